#pragma once

#include "ai/AiConnection.h"
#include "ai/AiPrompt.h"
#include "ai/CandidateAudition.h"
#include "ai/ProviderRequest.h"
#include "engine/TalvorProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace talvor
{
/** The AI assistant's panel. Its controls are still a stand-in (an empty panel that
    starts nothing, see AiStandIns.cpp); its request job is real. */
class AiPatchPanel : public juce::Component
{
public:
    AiPatchPanel (TalvorProcessor& processor, std::function<void()> editorRefresh);

    /** Starts an AI roll from the toolbar (stand-in: nothing). */
    void startGeneration (bool repatch);

    std::function<void()> editorRefresh;

    struct Job;
};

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
