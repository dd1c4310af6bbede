#pragma once

#include "ai/AiConnection.h"
#include "ai/AiPromptHistory.h"
#include "ai/AiPrompt.h"
#include "ai/CandidateAudition.h"
#include "ai/ProviderRequest.h"
#include "engine/TalvorProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace talvor
{
/** The AI patch assistant's panel: the connection controls, the toolbar's AI choices,
    the prompt with its mode and history, the request buttons, progress, status texts and
    the buttons that audition, apply or discard a result. It lives in the assistant's
    window for as long as the editor does; hiding the window keeps a request running.

    Message thread only. The request job runs on its own thread and is read through its
    published state by the 10 Hz timer. */
class AiPatchPanel : public juce::Component, private juce::Timer
{
public:
    /** The panel of the processor, with its files in promptFolder ("AI Prompts") and its
        versions in archiveFolder ("Patch Archive"). editorRefresh re-applies the editor's
        look and toolbar after a change. */
    AiPatchPanel (TalvorProcessor& processor, std::function<void()> editorRefresh, const juce::File& promptFolder,
                  const juce::File& archiveFolder);
    ~AiPatchPanel() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** 930 for the API kinds, 728 for copy and paste, plus 76 below 480 px of width. */
    static int panelHeightFor (int kind, int width) noexcept;
    int panelHeight() const noexcept { return panelHeightFor (connection.kind, getWidth()); }

    // Controls and texts.
    void setBusy (bool busy);
    void showResultButtons (bool show);
    void updateGenerateButton();
    void updateStatusLine();
    juce::String currentModelName() const;
    /** The status line of an empty prompt: what to do first with this connection kind. */
    juce::String emptyPromptHint() const;
    void startNewPrompt();
    AiConnection connectionFromControls() const;
    void setStatusText (const juce::String& text);
    juce::String getStatusText() const { return statusLabel.getText(); }

    // Prompt history.
    void savePromptHistory();
    void reloadPromptHistory();
    void storePrompt (const juce::String& status, const juce::String& summary);

    // Requests.
    void prepareGeneration (std::optional<AiRollRequest> rollRequest = std::nullopt);
    void startGeneration (bool repatch);
    void checkConnection();
    void pasteResponse();
    void listenBefore();
    void listenAfter();
    void applyResult();

    /** One poll of the job and the draft (the timer calls it every 100 ms). */
    void timerCallback() override;

    struct Job;

    /** Deletes a job through its keeper (see Job::retire). */
    struct JobRetirer
    {
        void operator() (Job* job) const;
    };
    using JobPtr = std::unique_ptr<Job, JobRetirer>;

    // State shared with the free handlers below and read by tests. The look-and-feel comes
    // first so that it outlives every control.
    juce::LookAndFeel_V4 lookAndFeel;
    TalvorProcessor& processor;
    std::function<void()> editorRefresh;
    std::function<void()> onHide;
    const juce::File promptFolder, archiveFolder;
    AiPromptEntry currentPrompt;
    std::vector<AiPromptEntry> history;
    JobPtr job;
    AiConnection connection; // the last applied connection, never with a key

    /** Makes the private processor a generation's candidate is built in (tests may
        substitute one that plays a known signal). */
    std::function<std::unique_ptr<TalvorProcessor>()> candidateFactory;

    juce::TextButton apiPresetsButton { "API presets..." };
    juce::ComboBox connectionBox { "AI connection type" };
    juce::TextEditor endpointField { "API endpoint" };
    juce::TextEditor modelField { "API model ID" };
    juce::TextEditor keyField { "API key", (juce::juce_wchar) 0x2022 };
    juce::ToggleButton structuredToggle { "Request structured JSON (compatible APIs)" };
    juce::TextButton saveKeyButton { "Save key securely" };
    juce::TextButton forgetKeyButton { "Forget saved key" };
    juce::TextButton pasteButton { "Paste response" };
    juce::Label titleLabel { "AI Patch Assistant / BETA", "AI Patch Assistant / BETA" };
    juce::Label connectionStatus { "AI connection status" };
    juce::TextButton checkButton { "Check connection" };
    juce::ToggleButton aiRandomToggle { "Use AI for Random" };
    juce::ToggleButton aiRepatchToggle { "Use AI for Repatch" };
    juce::ComboBox historyBox { "Prompt history" };
    juce::TextButton newButton { "New" };
    juce::ComboBox modeBox { "AI patch mode" };
    juce::ComboBox rackBox { "AI new patch rack" };
    juce::TextEditor promptField { "AI patch prompt" };
    juce::ToggleButton applyWhenReadyToggle { "Apply and save when ready" };
    juce::TextButton generateButton;
    juce::TextButton cancelButton { "Cancel request" };
    juce::TextButton beforeButton { "Before" };
    juce::TextButton afterButton { "After" };
    juce::TextButton applyButton { "Apply + save" };
    juce::TextButton discardButton { "Discard" };
    juce::TextButton hideButton { "Hide" };
    juce::Label privacyLabel { "AI privacy note" };
    juce::Label summaryLabel { "AI summary" };
    juce::Label statusLabel { "AI status" };
    double progress = 0.0;
    juce::ProgressBar progressBar { progress };

    bool waitingForPaste = false;
    bool connectionReady = false;
    bool jobHandled = true;
    bool historyDirty = false;
    double dirtySince = 0.0; // high-resolution milliseconds

private:
    void markHistoryDirty();
    void historyChosen();
    void handleFinishedJob();
    void showRunningStage();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AiPatchPanel)
};

/** The panel of the processor with the user's folders: "AI Prompts" in "Patch Archive",
    beside the library's "Patches" in the documents folder's "QOVA 310-K". */
std::unique_ptr<AiPatchPanel> makeAiPatchPanel (TalvorProcessor& processor, std::function<void()> editorRefresh);

// Handlers of the connection controls.
void saveConnectionSettings (AiPatchPanel& panel);
void showApiPresetsMenu (AiPatchPanel& panel);
void applyApiPreset (AiPatchPanel& panel, int itemId);
void forgetSavedApiKey (AiPatchPanel& panel);

/** Either AI choice toggle clicked: writes "Toolbar.xml" and refreshes the editor, or puts
    both toggles back and says so. */
void saveAiToolbarPrefs (AiPatchPanel& panel);

/** "Discard": drops the result; the patch stays as it is. */
void discardAiResult (AiPatchPanel& panel);

/** "Cancel request": ends a paste wait at once, or asks a running job to stop. */
void cancelAiRequest (AiPatchPanel& panel);

/** One AI request away from the message thread: a connection check, or a generation
    that builds the prompt from a private candidate processor, obtains a reply, applies it
    to the candidate and auditions it. The live processor is never touched.

    The panel fills the members before startThread and reads the plain members only once
    `finished` is true; until then it reads only the atomics. Delete a job through a
    std::unique_ptr (or retire()): a job whose thread has not ended 5 seconds after the
    stop request goes to a keeper that deletes it once the thread has ended. A thread is
    never killed, and nothing the thread uses is freed under it.

    The candidate's parameter state flushes into its state tree from a message-thread
    timer, so the steps that read or rewrite that tree (prompt, apply, the roll's
    properties, the master raise, the after document) run holding the message-manager
    lock, taken with this thread so that a stop request ends the wait. The 24-second
    render runs without it. */
struct AiPatchPanel::Job : public juce::Thread
{
    Job();
    ~Job() override;

    void run() override;

    bool checkOnly = false;        // a connection check instead of a generation
    bool fresh = false;            // something new (not "EDIT CURRENT")
    bool keepRack = false;         // with fresh: a new sound in the current rack
    bool applyWhenReady = true;    // read by the panel only
    std::atomic<bool> finished { false };      // set last, on every path
    std::atomic<bool> receiving { false };     // some reply bytes have arrived
    std::atomic<int> stage { 0 };              // 0 not started, 1 prompt, 2 reply, 3 validating and auditioning
    std::atomic<int> elapsedSeconds { 0 };
    std::atomic<int> secondsSinceData { 0 };
    AiConnection connection;
    juce::String pastedReply;
    juce::String prompt;
    juce::String status;           // "" while running and on success, else the sentence to show
    juce::String summary;
    juce::String modelLabel;       // set and read by the panel
    juce::var reply;
    std::optional<AiRollRequest> rollRequest;
    std::unique_ptr<juce::XmlElement> beforeState;
    std::unique_ptr<juce::XmlElement> afterState;
    std::unique_ptr<TalvorProcessor> candidate;
    AuditionResult audition;

    /** The provider request's time-outs and limits (tests shorten them). */
    ProviderRequestLimits requestLimits;

    /** Asks the thread to stop and deletes the job: at once when its thread ends within
        5 seconds, else later, from the keeper, once it has ended. Message thread or any
        other thread; a null job is fine. */
    static void retire (Job* job);

    /** Jobs handed to the keeper whose threads have not ended yet. */
    static int numRetiredJobsRunning();

    /** Waits until every job handed to the keeper has ended and been deleted, at most
        timeoutMs (-1: no limit); true when none is left. */
    static bool waitForRetiredJobs (int timeoutMs);

    static constexpr int stopWaitMs = 5000;

private:
    void runGeneration();

    /** The stored value of "out.master" raised once for a quiet new patch, or a negative
        number when no raise is due. Holding the message-manager lock. */
    float masterRaiseFor (const AuditionResult& result);

    JUCE_DECLARE_NON_COPYABLE (Job)
};

/** The sentences of the job's outcomes. */
namespace AiJobText
{
inline constexpr const char* cancelledBeforeSending = "Cancelled.";
inline constexpr const char* cancelled = "Cancelled. Your patch is unchanged.";
inline constexpr const char* needsAnotherTry = "Candidate needs another try: ";
inline constexpr const char* couldNotFinish = "The request could not finish. Your prompt is saved and your patch is unchanged.";
inline constexpr const char* masterRaised = " MWD raised the master level for a clearer audition.";
} // namespace AiJobText

} // namespace talvor

/** Every std::unique_ptr of a job retires it (see AiPatchPanel::Job::retire), so that a
    job still running after the 5-second wait is kept until its thread ends instead of
    being freed under it. */
namespace std
{
template <>
struct default_delete<talvor::AiPatchPanel::Job>
{
    void operator() (talvor::AiPatchPanel::Job* job) const { talvor::AiPatchPanel::Job::retire (job); }
};
} // namespace std
