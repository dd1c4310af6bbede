/*
 * Drives the assistant's panel through its window, against a fresh test home, a processor and an
 * in-memory key store. The tests cover layout for each connection kind and width, toolbar
 * preferences, prompt history files, applying and listening to results, refusals, the
 * copy-and-paste exchange, progress lines and key handling. Fixture tests open the window through
 * open() and reach the panel through panel(). Fields are typed through type() so change handlers
 * run on the message loop. TearDown destroys the window before the processor and then waits for
 * retired jobs, so no job outlives the test.
 */
#include "ai/AiPatchWindow.h"
#include "ai/KeyStore.h"
#include "UnreachableKeyStore.h"
#include "editor/TalvorEditor.h"
#include "generation/Animator.h"
#include "library/LibraryFiles.h"
#include "FakeProvider.h"
#include "ReplyBuilder.h"
#include "ScriptedProcessor.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

using namespace marrowind::test;
using namespace talvor;
using Job = AiPatchPanel::Job;

namespace
{
// The status line shown when a prompt file cannot be written, for example for an id that is
// refused.
constexpr const char* promptSavedWrong = "Could not save prompt history. Your current patch is safe.";

/** A fresh home, a processor and the assistant's window as the editor makes it (without
    the editor), with an in-memory key store. */
struct AssistantTest : ::testing::Test
{
    MemoryKeyStore keys;
    // Declared after keys, so scope is destroyed first and the store is never used after it is
    // gone.
    ScopedKeyStore scope { keys };
    std::unique_ptr<TalvorProcessor> processor;
    std::unique_ptr<AiPatchWindow> window;
    // Counts calls of the callback the window is given. The toolbar test checks it rises only
    // after a successful save.
    int refreshes = 0;

    void SetUp() override
    {
        // The home is cleared before the processor is made, so nothing from an earlier test is
        // loaded.
        clearTestHome();
        processor = std::make_unique<TalvorProcessor>();
    }

    void TearDown() override
    {
        // The window goes first because its panel uses the processor. The wait then lets retired
        // jobs finish before the next test clears the home.
        window.reset();
        processor.reset();
        Job::waitForRetiredJobs (10000);
    }

    AiPatchPanel& open()
    {
        // The window gets a callback that counts refreshes.
        window = std::make_unique<AiPatchWindow> (*processor, [this] { ++refreshes; });
        window->setVisible (true);
        return *window->getPanel();
    }

    AiPatchPanel& panel() { return *window->getPanel(); }

    juce::File prompts() const { return patchArchiveFolder().getChildFile ("AI Prompts"); }

    /** Gives the window a client width and lets the viewport lay the panel out. */
    void setWindowWidth (int width)
    {
        // The panel then takes the viewport's width minus its scroll bar thickness and lays out
        // its own height, as the first test checks.
        window->getViewport()->setSize (width, 700);
    }

    // Box item ids are the kind plus one, so kind 0 is id 1. sendNotificationSync runs the box's
    // change handler at once.
    void chooseKind (int kind) { panel().connectionBox.setSelectedId (kind + 1, juce::sendNotificationSync); }

    juce::String fileText (const juce::String& name) const { return prompts().getChildFile (name).loadFileAsString(); }

    /** A job that has finished with a result, as a generation leaves it. */
    Job* finishedResult (const juce::String& name)
    {
        // A job that looks finished: the after state copies the current patch with only the name
        // changed, the reply names it, and a two-channel audition of 4800 samples stands ready.
        // The name goes into the JSON text unescaped, so it must hold no quote or backslash.
        AiPatchPanel::JobPtr job (new Job());
        job->beforeState = processor->createPatchState();
        job->afterState = std::make_unique<juce::XmlElement> (*job->beforeState);
        job->afterState->setAttribute ("patchName", name);
        job->reply = juce::JSON::parse ("{\"name\": \"" + name + "\"}");
        job->prompt = "make it glassy";
        job->modelLabel = "External app";
        job->connection.kind = AiConnectionKind::otherApp;
        job->audition.audio.setSize (2, 4800);
        job->finished = true;
        panel().job = std::move (job);
        // Marked handled, so the panel treats the job as already reported.
        panel().jobHandled = true;
        return panel().job.get();
    }
};

int bottomOf (const juce::Component& c) { return c.getBottom(); }

/** Types into a field as a user would: the field reports the change from the message loop. */
void type (juce::TextEditor& field, const juce::String& text)
{
    // setText with notification queues the field's change callback, and pumping the message loop
    // delivers it before the test reads the panel.
    field.setText (text, true);
    pumpMessages (30);
}
} // namespace

//==============================================================================
TEST_F (AssistantTest, FirstStartAndConnectionKindsSizeThePanel)
{
    // Kind 3 is the default: no endpoint row, a copy button in place of generate, and nothing to
    // check.
    auto& p = open();

    EXPECT_EQ (window->getName(), "AI Patch Assistant");
    EXPECT_EQ (p.getName(), "AI Patch Assistant Beta");
    EXPECT_EQ (p.connectionBox.getText(), "Other AI app / copy and paste");
    EXPECT_EQ (p.connectionStatus.getText(), "Other AI app / manual exchange");
    EXPECT_FALSE (p.aiRandomToggle.getToggleState());
    EXPECT_FALSE (p.aiRepatchToggle.getToggleState());
    EXPECT_EQ (p.generateButton.getButtonText(), "Copy AI request");
    EXPECT_TRUE (p.generateButton.isEnabled());
    EXPECT_FALSE (p.checkButton.isEnabled());
    EXPECT_FALSE (p.endpointField.isVisible());
    EXPECT_FALSE (p.pasteButton.isVisible());
    EXPECT_FALSE (p.afterButton.isVisible());
    // Copy and paste has no connection to check: the hint does not send the user to the
    // disabled button.
    EXPECT_EQ (p.statusLabel.getText(),
               "Describe a new sound or an edit, then Copy AI request and paste it into your AI app.");
    // The window is the panel's 728 plus 32, and it grows with the panel later.
    EXPECT_EQ (window->getHeight(), 32 + 728);

    setWindowWidth (640);
    EXPECT_EQ (p.getHeight(), 728);
    EXPECT_EQ (p.getWidth(), 640 - window->getViewport()->getScrollBarThickness());
    saveSnapshot (p, "ai_panel_copy_paste_wide");

    // Kind 1: the endpoint, model and key rows appear and the panel grows.
    chooseKind (AiConnectionKind::chatApi);
    setWindowWidth (640);
    // The API kinds add the endpoint, model and key rows, so the panel goes from 728 to 930.
    EXPECT_EQ (p.getHeight(), 930);
    EXPECT_TRUE (p.endpointField.isVisible());
    EXPECT_TRUE (p.modelField.isVisible());
    EXPECT_TRUE (p.keyField.isVisible());
    EXPECT_TRUE (p.structuredToggle.isVisible());
    EXPECT_TRUE (p.checkButton.isEnabled());
    EXPECT_FALSE (p.generateButton.isEnabled()) << "no endpoint yet";
    EXPECT_EQ (p.generateButton.getButtonText(), "Generate + apply");
    EXPECT_EQ (p.statusLabel.getText(), "Check connection, then describe a new sound or an edit.");
    EXPECT_EQ (window->getHeight(), 32 + 930) << "the window grows with the panel, so Hide stays in view";
    EXPECT_LT (p.endpointField.getBottom(), p.modelField.getY());
    EXPECT_EQ (readConnectionSettings (prompts()).kind, AiConnectionKind::chatApi);
    EXPECT_EQ (p.keyField.getTextToShowWhenEmpty(), "API key (blank uses the key saved in the system keyring)");

    // The key buttons touch neither the key field nor each other.
    EXPECT_GT (p.saveKeyButton.getY(), p.keyField.getBottom());
    EXPECT_GT (p.forgetKeyButton.getX(), p.saveKeyButton.getRight());

    // Nothing entered is not a configured connection; the status names what is missing.
    EXPECT_EQ (p.connectionStatus.getText(), "AI API / not configured: enter the endpoint");
    // Plain HTTP to a remote host fails the scheme rule, and the tooltip carries the full
    // validate() sentence.
    type (p.endpointField, "http://api.example.com/v1/chat/completions");
    EXPECT_EQ (p.connectionStatus.getText(), "AI API / not configured: check the endpoint");
    EXPECT_EQ (p.connectionStatus.getTooltip(), "Use an HTTPS endpoint, or HTTP on localhost for a local model.");
    type (p.endpointField, "https://api.example.com/v1/chat/completions");
    EXPECT_EQ (p.connectionStatus.getText(), "AI API / not configured: enter the model ID");
    EXPECT_FALSE (p.generateButton.isEnabled());
    // With both endpoint and model valid the connection counts as configured, and generate is
    // enabled before any check.
    type (p.modelField, "m-1");
    EXPECT_EQ (p.connectionStatus.getText(), "AI API / configured; Check connection to test");
    EXPECT_TRUE (p.generateButton.isEnabled());
    // The result buttons are shown so their row is laid out and can be checked.
    p.showResultButtons (true);
    p.setStatusText ("Preview ready. Use After to hear it, then Apply + save to change the rack.");
    saveSnapshot (p, "ai_panel_api_wide");

    // Wide: paste beside cancel, one row of result buttons.
    EXPECT_EQ (p.pasteButton.getY(), p.generateButton.getY());
    EXPECT_EQ (p.applyButton.getY(), p.beforeButton.getY());
    EXPECT_EQ (p.afterButton.getX(), p.beforeButton.getRight() + 6);
    EXPECT_EQ (p.hideButton.getRight(), p.getWidth() - 18);

    // Narrow: 76 more, paste on its own row, result buttons in two rows.
    setWindowWidth (460);
    EXPECT_LT (p.getWidth(), 480);
    EXPECT_EQ (p.getHeight(), 930 + 76);
    EXPECT_GT (p.pasteButton.getY(), bottomOf (p.generateButton));
    EXPECT_EQ (p.applyButton.getY(), p.beforeButton.getBottom() + 6);
    EXPECT_EQ (p.hideButton.getY(), p.applyButton.getY());
    // The last row ends 12 pixels above the panel's bottom edge.
    EXPECT_EQ (p.getHeight() - 12, p.applyButton.getBottom());
    saveSnapshot (p, "ai_panel_api_narrow");

    // Back on kind 3 the narrow layout keeps its extra 76: 728 + 76.
    chooseKind (AiConnectionKind::otherApp);
    setWindowWidth (460);
    EXPECT_EQ (p.getHeight(), 728 + 76);
    EXPECT_FALSE (p.endpointField.isVisible());
    saveSnapshot (p, "ai_panel_copy_paste_narrow");

    // A stored kind 0 opens as copy and paste.
    window.reset();
    AiConnection codex;
    codex.kind = AiConnectionKind::codex;
    ASSERT_TRUE (writeConnectionSettings (prompts(), codex));
    EXPECT_EQ (open().connectionBox.getSelectedId(), AiConnectionKind::otherApp + 1);
}

TEST_F (AssistantTest, ToolbarChoicesAreSavedOrPutBack)
{
    auto& p = open();

    // The state is set quietly and onClick is called directly, as a click would run it after
    // toggling.
    p.aiRandomToggle.setToggleState (true, juce::dontSendNotification);
    p.aiRandomToggle.onClick();
    // The file holds random on and repatch off, and one refresh followed the save.
    EXPECT_EQ (TalvorEditor::readToolbarXml (prompts()), std::make_pair (true, false));
    EXPECT_EQ (refreshes, 1);

    // "Toolbar.xml" that cannot be replaced: both toggles return to what the file holds.
    const auto file = prompts().getChildFile ("Toolbar.xml");
    // A folder replaces Toolbar.xml, so the save fails. Both toggles then reread as off, random
    // included, and no refresh is sent.
    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (file.createDirectory());
    ASSERT_TRUE (file.getChildFile ("keep").replaceWithText ("x"));
    p.aiRepatchToggle.setToggleState (true, juce::dontSendNotification);
    p.aiRepatchToggle.onClick();
    EXPECT_FALSE (p.aiRandomToggle.getToggleState());
    EXPECT_FALSE (p.aiRepatchToggle.getToggleState());
    EXPECT_EQ (p.statusLabel.getText(), "Could not save AI button preferences.");
    EXPECT_EQ (refreshes, 1);
}

TEST_F (AssistantTest, HistoryFilesAndItems)
{
    auto& p = open();
    const auto connectionBefore = fileText ("Connection.xml");

    // 8001 characters are stored as 8000.
    p.currentPrompt.prompt = juce::String::repeatedString ("p", 8001);
    p.storePrompt ("Draft", "");
    // The status is the given status, a period, and the empty summary.
    EXPECT_EQ (p.statusLabel.getText(), "Draft. ");
    const auto stored = readXmlFile (prompts().getChildFile (p.currentPrompt.id + ".xml"));
    ASSERT_NE (stored, nullptr);
    EXPECT_EQ (stored->getStringAttribute ("prompt").length(), 8000);

    // Ids that are not ours are refused and never reach another file.
    for (const auto* id : { "a.b", "Connection", "Toolbar" })
    {
        p.currentPrompt.id = id;
        p.storePrompt ("Applied", "x");
        EXPECT_EQ (p.statusLabel.getText(), promptSavedWrong) << id;
    }
    EXPECT_EQ (fileText ("Connection.xml"), connectionBefore);
    EXPECT_FALSE (prompts().getChildFile ("Toolbar.xml").exists());

    // Item texts, and neither the draft nor the connection listed.
    AiPromptEntry entry;
    entry.id = newAiIdentifier();
    entry.prompt = "a\nb";
    entry.status = "Applied";
    entry.updated = "2024-05-01T10:20:30.123+02:00";
    ASSERT_TRUE (writeXmlFile (prompts().getChildFile (entry.id + ".xml"), *writePromptXml (entry)));
    AiPromptEntry longOne = entry;
    longOne.id = newAiIdentifier();
    longOne.prompt = juce::String::repeatedString ("q", 100);
    longOne.updated = "2024-04-01T10:20:30.123+02:00";
    ASSERT_TRUE (writeXmlFile (prompts().getChildFile (longOne.id + ".xml"), *writePromptXml (longOne)));

    p.reloadPromptHistory();
    ASSERT_EQ (p.historyBox.getNumItems(), 3) << "the stored prompt and the two written here";
    EXPECT_TRUE (prompts().getChildFile ("Draft.xml").existsAsFile());
    // Items run newest first: index 0 is the prompt stored above, index 1 the May entry, and index
    // 2 the April one. The text is month-day, time, the prompt with its newline shown as a space,
    // and the status in brackets.
    EXPECT_EQ (p.historyBox.getItemText (1), "05-01 10:20  a b  [Applied]");
    // The 100-character prompt is cut to 68 characters in the item text.
    EXPECT_EQ (p.historyBox.getItemText (2), "04-01 10:20  " + juce::String::repeatedString ("q", 68) + "  [Applied]");

    // Choosing an entry restores it.
    p.historyBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (p.currentPrompt.id, entry.id);
    EXPECT_EQ (p.promptField.getText(), "a\nb");
    EXPECT_EQ (p.statusLabel.getText(), "Last prompt restored. Applied");

    // New starts an empty fresh prompt with the kind's model name.
    p.startNewPrompt();
    EXPECT_TRUE (p.currentPrompt.fresh);
    EXPECT_EQ (p.currentPrompt.model, "External app");
    EXPECT_EQ (p.currentPrompt.provider, "Other AI app");
    EXPECT_EQ (p.historyBox.getSelectedId(), 0);
    EXPECT_TRUE (p.rackBox.isVisible());
}

TEST_F (AssistantTest, TheHistoryChoiceWaitsForAnUnhandledOutcome)
{
    auto& p = open();
    AiPromptEntry entry;
    entry.prompt = "older";
    entry.status = "Applied";
    ASSERT_TRUE (writePromptFile (prompts(), entry));
    p.reloadPromptHistory();

    type (p.promptField, "a bell");
    // With kind 3 the request is copied and the job waits for a pasted reply, so an outcome is
    // still pending.
    p.prepareGeneration(); // copy and paste: the job waits for its reply
    ASSERT_TRUE (p.waitingForPaste);
    const auto id = p.currentPrompt.id;

    // Item ids run from 1 and the oldest entry is last, so the item count is its id.
    const int older = p.historyBox.getNumItems(); // the older entry lists last
    p.historyBox.setSelectedId (older, juce::sendNotificationSync);
    EXPECT_EQ (p.currentPrompt.id, id) << "a request awaiting its reply keeps its prompt";
    EXPECT_NE (p.job, nullptr);
    // The box shows the current prompt's item again in place of the choice just made.
    EXPECT_EQ (p.historyBox.getText(), promptHistoryItemText (p.currentPrompt));
}

TEST_F (AssistantTest, ApplyingAResultIsOneUndoableVersion)
{
    auto& p = open();
    bool hidden = false;
    p.onHide = [&hidden] { hidden = true; };
    const auto originalName = processor->createPatchState()->getStringAttribute ("patchName");

    // Renamed during the request: refused, the patch stays.
    finishedResult ("Glass Garden");
    auto renamed = processor->createPatchState();
    renamed->setAttribute ("patchName", "Mine Now");
    ASSERT_TRUE (processor->loadPatchState (*renamed));
    p.applyResult();
    EXPECT_TRUE (p.statusLabel.getText().startsWith ("Needs attention. Your patch changed while AI was working."));
    EXPECT_EQ (processor->createPatchState()->getStringAttribute ("patchName"), "Mine Now");
    EXPECT_FALSE (hidden);

    // On top of an AI version: one undo step, the version marked, its parent named.
    ASSERT_TRUE (processor->loadPatchState (*p.job->beforeState));
    finishedResult ("Glass Garden");
    p.applyResult();
    const auto first = processor->createPatchState();
    EXPECT_EQ (first->getStringAttribute ("patchName"), "Glass Garden");
    EXPECT_EQ (first->getStringAttribute ("libraryCollection"), "AI Versions");
    // The revision id names the version folder, and After.k310k inside it becomes the patch's
    // library file.
    const auto firstVersion = first->getStringAttribute ("aiRevision");
    EXPECT_EQ (first->getStringAttribute ("libraryFile"),
               patchArchiveFolder().getChildFile ("AI Versions").getChildFile (firstVersion).getChildFile ("After.k310k").getFullPathName());
    EXPECT_EQ (p.statusLabel.getText(), "Applied. Glass Garden is saved in AI Versions. Undo restores your previous patch.");
    EXPECT_EQ (p.job, nullptr);
    EXPECT_TRUE (hidden);
    EXPECT_GE (refreshes, 1);

    // The second result is applied on top of the first AI version, so its Revision.xml names the
    // first version as parent.
    finishedResult ("Deeper Garden");
    p.applyResult();
    const auto secondVersion = processor->createPatchState()->getStringAttribute ("aiRevision");
    const auto revision = readXmlFile (patchArchiveFolder().getChildFile ("AI Versions").getChildFile (secondVersion).getChildFile ("Revision.xml"));
    ASSERT_NE (revision, nullptr);
    EXPECT_EQ (revision->getStringAttribute ("parent"), firstVersion);

    // Each apply is one undo step: two undos return to the patch from before both results.
    ASSERT_TRUE (processor->undoRedo (-1));
    EXPECT_EQ (processor->createPatchState()->getStringAttribute ("patchName"), "Glass Garden");
    ASSERT_TRUE (processor->undoRedo (-1));
    EXPECT_EQ (processor->createPatchState()->getStringAttribute ("patchName"), originalName);
}

TEST_F (AssistantTest, ListeningNeedsAFinishedCandidate)
{
    auto& p = open();
    auto* job = finishedResult ("Bells");

    // An unfinished job must not start the preview.
    job->finished = false; // still running: nothing to hear yet
    p.listenAfter();
    EXPECT_FALSE (processor->isPreviewPlaying());

    job->finished = true;
    p.listenAfter();
    EXPECT_TRUE (processor->isPreviewPlaying());
    EXPECT_EQ (p.statusLabel.getText(), "Listening to the candidate / 24-second preview loop.");
    // Listening to the current rack stops the candidate preview.
    p.listenBefore();
    EXPECT_FALSE (processor->isPreviewPlaying());
    EXPECT_EQ (p.statusLabel.getText(), "Listening to the current rack. Apply + save changes it.");

    discardAiResult (p);
    EXPECT_EQ (p.job, nullptr);
    EXPECT_FALSE (p.afterButton.isVisible());
    EXPECT_EQ (p.statusLabel.getText(), "Discarded. Your patch is unchanged.");
}

//==============================================================================
TEST_F (AssistantTest, RefusalsLeaveNoTrace)
{
    auto& p = open();

    // A prompt of only whitespace is refused before anything is saved or any job exists.
    type (p.promptField, "   \n ");
    p.prepareGeneration();
    EXPECT_EQ (p.statusLabel.getText(), "Describe the patch or change you want.");
    EXPECT_TRUE (listSavedPrompts (prompts()).empty());
    EXPECT_EQ (p.job, nullptr);

    // While animation is on, both preparing and starting a generation are refused, each with its
    // own sentence.
    setAnimationOn (*processor, true);
    type (p.promptField, "a bell");
    p.prepareGeneration();
    EXPECT_EQ (p.statusLabel.getText(), "Pause Animate before generating so this patch stays stable.");
    p.startGeneration (false);
    EXPECT_EQ (p.statusLabel.getText(), "Pause Animate before AI generation so the patch stays stable.");
    EXPECT_EQ (p.job, nullptr);
    setAnimationOn (*processor, false);

    // An AI roll with copy and paste waits for its reply; a second roll is refused.
    p.startGeneration (false);
    ASSERT_NE (p.job, nullptr);
    EXPECT_TRUE (p.waitingForPaste);
    EXPECT_FALSE (p.generateButton.isEnabled());
    EXPECT_TRUE (p.cancelButton.isVisible());
    EXPECT_EQ (p.currentPrompt.status, "Generating");
    EXPECT_TRUE (p.currentPrompt.fresh);
    const auto rollId = p.currentPrompt.id;

    // The prompt typed before the roll became an entry of its own.
    bool draftKept = false;
    for (const auto& e : listSavedPrompts (prompts()))
        draftKept = draftKept || (e.prompt == "a bell" && e.status == "Draft");
    EXPECT_TRUE (draftKept);

    // A second roll is refused while the first is pending, and the current prompt stays the
    // roll's.
    p.startGeneration (true);
    EXPECT_EQ (p.statusLabel.getText(), "An AI request is already running. Cancel it before starting another AI roll.");
    EXPECT_EQ (p.currentPrompt.id, rollId);
}

TEST_F (AssistantTest, CopyAndPasteExchange)
{
    auto& p = open();
    // The stored prompt is the typed text with its surrounding spaces trimmed.
    type (p.promptField, "  a slow glass pad  ");
    p.prepareGeneration();

    const auto copied = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (copied.contains ("a slow glass pad"));
    EXPECT_TRUE (copied.contains ("REQUIRED JSON RESPONSE SCHEMA"));
    EXPECT_TRUE (p.pasteButton.isVisible());
    EXPECT_EQ (p.currentPrompt.prompt, "a slow glass pad");
    EXPECT_TRUE (p.statusLabel.getText().startsWith ("Request copied."));

    // An empty clipboard keeps waiting.
    juce::SystemClipboard::copyTextToClipboard ({});
    p.pasteResponse();
    EXPECT_EQ (p.statusLabel.getText(), "Copy the complete JSON response from your AI app first.");
    EXPECT_TRUE (p.waitingForPaste);
    EXPECT_FALSE (p.job->isThreadRunning());

    // Cancelling drops the job, restores the idle buttons and writes the prompt's file with status
    // Cancelled.
    cancelAiRequest (p);
    EXPECT_EQ (p.statusLabel.getText(), "Cancelled. Your patch is unchanged.");
    EXPECT_EQ (p.job, nullptr);
    EXPECT_FALSE (p.pasteButton.isVisible());
    EXPECT_FALSE (p.cancelButton.isVisible());
    EXPECT_TRUE (p.generateButton.isEnabled());
    const auto saved = readXmlFile (prompts().getChildFile (p.currentPrompt.id + ".xml"));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("status"), "Cancelled");
}

TEST_F (AssistantTest, ProgressLinesOfARunningRequest)
{
    auto& p = open();
    // A running job built by hand: stage 2, 125 seconds elapsed (2:05), with the last data 50
    // seconds ago while receiving.
    AiPatchPanel::JobPtr job (new Job());
    job->modelLabel = "m";
    job->stage = 2;
    job->elapsedSeconds = 125;
    job->secondsSinceData = 50;
    job->receiving = true;
    p.job = std::move (job);
    p.jobHandled = false;

    // Called directly, so the status lines are checked without waiting for the timer.
    p.timerCallback();
    EXPECT_EQ (p.statusLabel.getText(),
               "m / waiting / 2:05 elapsed\nLast response update 50s ago. Cancel is available. Times out at 3 minutes.");

    // Not receiving, with recent data: the line reads "generating" and adds the hint about hiding
    // the window.
    p.job->secondsSinceData = 3;
    p.job->receiving = false;
    p.job->elapsedSeconds = 7;
    p.timerCallback();
    EXPECT_EQ (p.statusLabel.getText(), "m / generating / 0:07 elapsed\nWaiting for the AI response. You can hide this window.");

    // Stages 3 and 1 show fixed lines with no elapsed time.
    p.job->stage = 3;
    p.timerCallback();
    EXPECT_EQ (p.statusLabel.getText(), "Checking routing and rendering a 24-second preview...");
    p.job->stage = 1;
    p.timerCallback();
    EXPECT_EQ (p.statusLabel.getText(), "Preparing the module guide...");
}

TEST_F (AssistantTest, AGoodPastedReplyIsAppliedWhenReady)
{
    auto& p = open();
    bool hidden = false;
    p.onHide = [&hidden] { hidden = true; };
    // Candidates become a scripted processor that plays a sine at 0.3 amplitude with a 480-sample
    // period, so the preview render has signal.
    p.candidateFactory = []
    {
        auto candidate = std::make_unique<ScriptedProcessor>();
        candidate->signal = [] (juce::int64 position, int)
        { return 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * static_cast<float> (position % 480) / 480.0f); };
        return candidate;
    };

    type (p.promptField, "a choir");
    // Apply-when-ready is on by default, so a good reply is applied without another click.
    ASSERT_TRUE (p.applyWhenReadyToggle.getToggleState());
    p.prepareGeneration();
    ASSERT_TRUE (p.waitingForPaste);

    juce::SystemClipboard::copyTextToClipboard (ReplyBuilder().set ("name", R"("Glass Choir")").text());
    p.pasteResponse();
    EXPECT_FALSE (p.waitingForPaste);
    // Waits up to 120000 for the job to go or be handled, pumping messages so the background work
    // can report.
    ASSERT_TRUE (pumpMessagesUntil ([&p] { return p.job == nullptr || p.jobHandled; }, 120000));

    EXPECT_EQ (p.statusLabel.getText(), "Applied. Glass Choir is saved in AI Versions. Undo restores your previous patch.");
    EXPECT_TRUE (hidden);
    EXPECT_EQ (processor->createPatchState()->getStringAttribute ("libraryCollection"), "AI Versions");
    EXPECT_EQ (listSavedPrompts (prompts()).front().status, "Applied");
}

TEST_F (AssistantTest, AFailedCheckWithValidSettingsKeepsGenerate)
{
    auto& p = open();
    chooseKind (AiConnectionKind::chatApi);
    // A port on which nothing listens, so the check must fail to reach the server.
    const auto server = "127.0.0.1:" + juce::String (FakeProvider::unusedPort());
    type (p.endpointField, "http://" + server + "/v1/chat/completions");
    type (p.modelField, "local-model");
    // The settings alone make the connection ready, whether or not a check has passed.
    ASSERT_TRUE (p.connectionReady);

    p.checkConnection();
    EXPECT_EQ (p.statusLabel.getText(), "Checking connection...");
    EXPECT_FALSE (p.generateButton.isEnabled());
    // Generate is disabled during the check and must come back once it fails, since the settings
    // are still valid.
    ASSERT_TRUE (pumpMessagesUntil ([&p] { return p.jobHandled; }, 60000));

    EXPECT_EQ (p.connectionStatus.getText(), "AI API / needs attention");
    EXPECT_TRUE (p.generateButton.isEnabled());
    EXPECT_TRUE (p.connectionReady);
    EXPECT_EQ (p.statusLabel.getText(), "The AI server " + server + " could not be reached. Check the endpoint, that the "
                                        "server is running and your network connection.");
    saveSnapshot (p, "ai_panel_unreachable_server");
}

TEST_F (AssistantTest, AnEmptyApiConnectionIsNotConfigured)
{
    auto& p = open();
    // Choosing an API kind with no endpoint leaves it not configured and generate disabled.
    chooseKind (AiConnectionKind::claudeApi);

    EXPECT_EQ (p.connectionStatus.getText(), "Claude API / not configured: enter the endpoint");
    EXPECT_FALSE (p.connectionReady);
    EXPECT_FALSE (p.generateButton.isEnabled());
    saveSnapshot (p, "ai_panel_api_not_configured");

    // Back to copy and paste, the hint of the empty prompt follows the kind.
    chooseKind (AiConnectionKind::otherApp);
    EXPECT_EQ (p.statusLabel.getText(),
               "Describe a new sound or an edit, then Copy AI request and paste it into your AI app.");
}

TEST_F (AssistantTest, ATypedKeyNeverReachesAFile)
{
    // A distinctive key, so any copy of it in any file can be found.
    const juce::String key = "sk-test-7d1c0e5aa8f24c";
    auto& p = open();
    chooseKind (AiConnectionKind::chatApi);
    type (p.endpointField, "https://api.example.com/v1/chat/completions");
    type (p.modelField, "m-1");
    type (p.keyField, key);
    p.structuredToggle.setToggleState (false, juce::dontSendNotification);
    p.structuredToggle.onClick();
    type (p.promptField, "a bell");
    // History and the key are both saved, and destroying the window flushes the rest, before every
    // file under the test home is searched.
    p.savePromptHistory();
    p.saveKeyButton.onClick();
    EXPECT_EQ (p.statusLabel.getText(), "Key saved in secure system storage.");
    window.reset();

    for (const auto& file : testHomeFolder().findChildFiles (juce::File::findFiles, true))
        EXPECT_FALSE (file.loadFileAsString().contains (key)) << file.getFullPathName();
}

TEST (AssistantEditor, DeletingTheEditorMidRequestMarksThePromptInterrupted)
{
    clearTestHome();
    TalvorProcessor processor;
    juce::File promptFile;
    {
        // The editor is destroyed inside this block while the request is still pending, and the
        // prompt file is read after it is gone.
        auto editor = std::make_unique<TalvorEditor> (processor);
        editor->openAiPatchWindow();
        auto* panel = editor->aiWindow->getPanel();
        ASSERT_NE (panel, nullptr);
        panel->promptField.setText ("a drone", true);
        panel->prepareGeneration();
        ASSERT_EQ (panel->currentPrompt.status, "Generating");
        promptFile = panel->promptFolder.getChildFile (panel->currentPrompt.id + ".xml");
    }

    const auto saved = readXmlFile (promptFile);
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getStringAttribute ("status"), "Interrupted");
    EXPECT_EQ (saved->getStringAttribute ("summary"), "The app closed before this request completed. Your prompt is saved.");
}

TEST_F (AssistantTest, ConnectionControlsPresetsAndKeys)
{
    auto& p = open();
    setWindowWidth (640);

    // A preset chooses the kind, fills the endpoint and clears model and key.
    type (p.keyField, "typed-key");
    // Preset 2 selects kind 2: HTTPS, the messages path, and structured output off and hidden. The
    // height stays 930, the same as for kind 1.
    applyApiPreset (p, 2);
    EXPECT_EQ (p.connectionBox.getSelectedId(), AiConnectionKind::claudeApi + 1);
    EXPECT_TRUE (p.endpointField.getText().startsWith ("https://"));
    EXPECT_TRUE (p.endpointField.getText().endsWith ("/v1/messages"));
    EXPECT_TRUE (p.modelField.isEmpty());
    EXPECT_TRUE (p.keyField.isEmpty());
    EXPECT_FALSE (p.structuredToggle.getToggleState());
    EXPECT_FALSE (p.structuredToggle.isVisible()) << "structured output is for compatible APIs only";
    EXPECT_EQ (p.getHeight(), 930);

    // Preset 5 selects kind 1 on a local endpoint with structured output on, and the settings file
    // takes the new endpoint at once.
    applyApiPreset (p, 5);
    EXPECT_EQ (p.connectionFromControls().kind, AiConnectionKind::chatApi);
    EXPECT_EQ (p.endpointField.getText(), "http://localhost:11434/v1/chat/completions");
    EXPECT_TRUE (p.structuredToggle.getToggleState());
    EXPECT_EQ (readConnectionSettings (prompts()).endpoint, p.endpointField.getText());

    // A key typed for one endpoint goes when the endpoint changes.
    type (p.modelField, "llama");
    type (p.keyField, "typed-key");
    // Changing the endpoint clears the typed key, so a key is never kept for a different endpoint.
    type (p.endpointField, "http://localhost:1234/v1/chat/completions");
    EXPECT_TRUE (p.keyField.isEmpty());

    // Saving wants a key; forgetting a key never saved still succeeds and clears the field.
    p.saveKeyButton.onClick();
    EXPECT_EQ (p.statusLabel.getText(), "Enter a valid API connection and key first.");
    type (p.keyField, "typed-key");
    p.saveKeyButton.onClick();
    EXPECT_EQ (p.statusLabel.getText(), "Key saved in secure system storage.");
    EXPECT_EQ (readSavedApiKey (p.connectionFromControls()), "typed-key");
    forgetSavedApiKey (p);
    EXPECT_EQ (p.statusLabel.getText(), "Saved key removed.");
    EXPECT_TRUE (p.keyField.isEmpty());
    // A second forget, with nothing saved any more, still succeeds.
    forgetSavedApiKey (p);
    EXPECT_EQ (p.statusLabel.getText(), "Saved key removed.");

    // Busy: the connection controls and the prompt rest; cancel and progress show.
    p.setBusy (true);
    EXPECT_FALSE (p.connectionBox.isEnabled());
    EXPECT_FALSE (p.endpointField.isEnabled());
    EXPECT_FALSE (p.checkButton.isEnabled());
    EXPECT_FALSE (p.promptField.isEnabled());
    EXPECT_FALSE (p.generateButton.isEnabled());
    EXPECT_TRUE (p.cancelButton.isVisible());
    EXPECT_TRUE (p.progressBar.isVisible());
    EXPECT_EQ (p.progress, -1.0);
    p.setBusy (false);
    EXPECT_TRUE (p.checkButton.isEnabled());
    EXPECT_TRUE (p.generateButton.isEnabled());
    EXPECT_FALSE (p.cancelButton.isVisible());
    EXPECT_EQ (p.progress, 0.0);

    // Turning apply-when-ready off relabels generate and marks the history dirty. Pumping the
    // message loop then lets the panel's timer save the draft.
    p.applyWhenReadyToggle.setToggleState (false, juce::dontSendNotification);
    p.applyWhenReadyToggle.onClick();
    EXPECT_EQ (p.generateButton.getButtonText(), "Generate preview");
    EXPECT_TRUE (p.historyDirty);
    pumpMessages (800);
    EXPECT_FALSE (p.historyDirty) << "the timer saved the draft";
    EXPECT_FALSE (loadDraftPrompt (prompts()).applyWhenReady);
}

TEST_F (AssistantTest, ClosingHidesTheWindowAndTheRequestGoesOn)
{
    auto& p = open();
    type (p.promptField, "a bell");
    p.prepareGeneration();
    ASSERT_NE (p.job, nullptr);

    // Closing only hides the window: the pending job and its paste wait go on, and the draft is
    // saved.
    window->closeButtonPressed();
    EXPECT_FALSE (window->isVisible());
    EXPECT_NE (window->getPanel()->job, nullptr);
    EXPECT_TRUE (window->getPanel()->waitingForPaste);
    EXPECT_EQ (loadDraftPrompt (prompts()).prompt, "a bell");
}

TEST (AssistantEditor, AiToolbarChoiceRoutesRandomToTheAssistant)
{
    clearTestHome();
    TalvorProcessor processor;
    TalvorEditor editor (processor);
    juce::XmlElement toolbar ("AIToolbar");
    toolbar.setAttribute ("random", 1);
    toolbar.setAttribute ("repatch", 0);
    // The toolbar file is written before refreshToolbar, so the random button takes its AI label
    // from it.
    ASSERT_TRUE (writeXmlFile (TalvorEditor::aiPromptFolder().getChildFile ("Toolbar.xml"), toolbar));
    editor.refreshToolbar();
    EXPECT_TRUE (editor.randomButton.getButtonText().startsWith ("AI RANDOM / "));
    EXPECT_EQ (editor.repatchButton.getButtonText(), "REPATCH");

    // With AI random on, the random button opens the assistant and starts a roll that waits for a
    // paste, with keepRack off.
    editor.randomButton.onClick();
    ASSERT_NE (editor.aiWindow, nullptr);
    EXPECT_TRUE (editor.aiWindow->isVisible());
    auto* panel = editor.aiWindow->getPanel();
    ASSERT_NE (panel, nullptr);
    EXPECT_TRUE (panel->aiRandomToggle.getToggleState());
    EXPECT_TRUE (panel->waitingForPaste) << "the AI roll waits for its pasted reply";
    EXPECT_EQ (panel->currentPrompt.status, "Generating");
    EXPECT_FALSE (panel->currentPrompt.keepRack);

    // A DOCTYPE makes the file unreadable: both choices off.
    ASSERT_TRUE (TalvorEditor::aiPromptFolder().getChildFile ("Toolbar.xml")
                     .replaceWithText ("<!DOCTYPE x [<!ENTITY e \"1\">]><AIToolbar random=\"1\"/>"));
    EXPECT_EQ (TalvorEditor::readToolbarXml (TalvorEditor::aiPromptFolder()), std::make_pair (false, false));
}

TEST_F (AssistantTest, ForgettingAKeyWithoutASecureStoreSaysWhatHappened)
{
    // No secure store answers (no session bus): the key kept for this session goes, and
    // the line says that a copy saved earlier could not be reached.
    marrowind::test::UnreachableKeyStore store;
    // This scope is made after the fixture's, so the unreachable store is the one in use for the
    // rest of the test.
    const ScopedKeyStore unreachable (store);

    auto& p = open();
    chooseKind (AiConnectionKind::chatApi);
    type (p.endpointField, "https://api.example.com/v1/chat/completions");
    type (p.modelField, "m-1");
    type (p.keyField, "typed-key");
    p.saveKeyButton.onClick();
    EXPECT_EQ (p.statusLabel.getText(), "Could not save the key in secure storage.");

    // Forgetting drops the session key and empties the field, and the line says the store could
    // not be reached.
    forgetSavedApiKey (p);
    EXPECT_EQ (p.statusLabel.getText(),
               "Key forgotten for this session. Secure storage could not be reached.");
    EXPECT_TRUE (p.keyField.isEmpty());
    EXPECT_EQ (readSavedApiKey (p.connectionFromControls()), "");
    setWindowWidth (460);
    saveSnapshot (p, "ai_panel_key_forgotten_narrow");
}
