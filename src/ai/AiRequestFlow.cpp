// The message-thread side of the assistant's requests: starting generations, AI rolls and
// connection checks, the copy-and-paste exchange, the 10 Hz poll of the job, listening,
// applying, discarding and cancelling.

#include "ai/AiPatchPanel.h"

#include "generation/Animator.h"

namespace talvor
{
namespace
{
// Stored with the prompt when a preview becomes ready.
const char* const previewReadyText = "Use After to hear it, then Apply + save to change the rack.";
const char* const unchangedText = "Your patch is unchanged.";

/** Seconds since data at which the progress line says the reply is late. */
constexpr int lateReplySeconds = 45;
// History edits are saved by timerCallback only once this many milliseconds have passed since
// dirtySince.
constexpr double draftSaveDelayMs = 600.0;

juce::String twoDigits (int value)
{
    // Example: 5 becomes "05", so 65 seconds shows as 1:05.
    return juce::String (value).paddedLeft ('0', 2);
}
} // namespace

//==============================================================================
void AiPatchPanel::prepareGeneration (std::optional<AiRollRequest> rollRequest)
{
    // Whitespace-only text counts as empty and starts nothing.
    const auto text = promptField.getText().trim();
    if (text.isEmpty())
    {
        setStatusText ("Describe the patch or change you want.");
        return;
    }

    if (isAnimationOn (processor))
    {
        setStatusText ("Pause Animate before generating so this patch stays stable.");
        return;
    }

    const auto controls = connectionFromControls();
    // An invalid connection shows its problem sentence and saves nothing.
    if (const auto problem = controls.validate(); problem.isNotEmpty())
    {
        setStatusText (problem);
        return;
    }

    AiPromptEntry entry;
    entry.prompt = text;
    // Mode id 2 makes a new patch. Rack id 2 keeps the rack, but only together with a new patch.
    entry.fresh = modeBox.getSelectedId() == 2;
    entry.applyWhenReady = applyWhenReadyToggle.getToggleState();
    entry.status = "Generating";
    entry.model = currentModelName();
    entry.provider = connectionKindName (controls.kind);
    entry.keepRack = entry.fresh && rackBox.getSelectedId() == 2;
    currentPrompt = entry;

    // The prompt file is written before any job state changes, so a failed write leaves the
    // current job and result buttons as they were.
    if (! writePromptFile (promptFolder, currentPrompt))
    {
        setStatusText ("Could not save this prompt. Check the local archive is writable.");
        return;
    }

    // writePromptFile has just rewritten the draft, so no delayed history save is still owed.
    historyDirty = false;
    reloadPromptHistory();
    summaryLabel.setText ({}, juce::dontSendNotification);
    processor.stopPreview();
    job.reset();
    showResultButtons (false);

    JobPtr next (new Job());
    // The snapshot that saveAiVersion later compares with the live patch before applying.
    next->beforeState = processor.createPatchState();
    next->fresh = currentPrompt.fresh;
    next->prompt = currentPrompt.prompt;
    next->applyWhenReady = currentPrompt.applyWhenReady;
    next->keepRack = currentPrompt.keepRack;
    next->modelLabel = currentPrompt.model;
    next->connection = controls;
    next->rollRequest = std::move (rollRequest);

    // The candidate: a private processor holding the patch as it was, with nothing that
    // would move its knobs while the job works on it.
    auto candidate = candidateFactory ? candidateFactory() : std::make_unique<TalvorProcessor>();
    // candidateFactory lets the owner supply the candidate processor; otherwise a default one is
    // made.
    candidate->detachFromMessageThread();
    // Without a snapshot, the candidate keeps its default patch.
    if (next->beforeState != nullptr)
        candidate->loadPatchState (*next->beforeState);
    setAnimationOn (*candidate, false);
    candidate->setAnimator (nullptr);
    next->candidate = std::move (candidate);

    job = std::move (next);
    // Cleared so timerCallback polls the new job.
    jobHandled = false;
    setBusy (true);

    // Every kind except otherApp starts the job thread now; otherApp waits for pasteResponse.
    if (controls.kind != AiConnectionKind::otherApp)
    {
        job->startThread();
        return;
    }

    // The request is built from the candidate, which holds the same patch as the snapshot.
    const auto request = appendResponseSchema (buildPatchPrompt (*job->candidate, job->prompt, job->fresh, job->keepRack));
    juce::SystemClipboard::copyTextToClipboard (request);
    // While this is set, timerCallback does not poll, and pasteResponse is allowed to start the
    // thread.
    waitingForPaste = true;
    pasteButton.setVisible (true);
    setStatusText ("Request copied. Paste it into your AI app, then copy its full JSON reply and choose Paste response here.");
}

void AiPatchPanel::startGeneration (bool repatch)
{
    // A job that finished and was handled may be replaced; one still unhandled blocks the roll.
    if (job != nullptr && ! jobHandled)
    {
        setStatusText ("An AI request is already running. Cancel it before starting another AI roll.");
        return;
    }

    if (isAnimationOn (processor))
    {
        setStatusText ("Pause Animate before AI generation so the patch stays stable.");
        return;
    }

    savePromptHistory();

    // The prompt the user was editing becomes an entry of its own before the roll replaces it.
    auto draft = loadDraftPrompt (promptFolder);
    // The draft is stored as its own entry when it differs from the current prompt, or when the
    // current prompt was never stored. Clearing the id makes writePromptFile create a new file
    // instead of overwriting the draft's original.
    if (draft.prompt.isNotEmpty() && (currentPrompt.id.isEmpty() || draft.prompt != currentPrompt.prompt))
    {
        draft.id = {};
        draft.status = "Draft";
        if (! writePromptFile (promptFolder, draft))
        {
            setStatusText ("Could not save your current prompt. Try again after checking the archive.");
            return;
        }
    }

    const auto model = currentModelName();
    const bool applyWhenReady = applyWhenReadyToggle.getToggleState();
    const int seed = juce::Random::getSystemRandom().nextInt();
    // A random seed for each roll, passed on with the repatch flag.
    auto roll = buildAiRollRequest (processor, repatch, seed);

    processor.stopPreview();
    job.reset();
    showResultButtons (false);

    // The roll replaces the current prompt: always a new patch, keeping the rack when repatching.
    currentPrompt = AiPromptEntry();
    currentPrompt.fresh = true;
    currentPrompt.keepRack = repatch;
    currentPrompt.model = model;
    currentPrompt.applyWhenReady = applyWhenReady;
    currentPrompt.provider = connectionKindName (connection.kind);
    currentPrompt.prompt = roll.text;
    updateStatusLine();
    reloadPromptHistory();
    savePromptHistory();

    // prepareGeneration repeats its own checks, then builds the job and carries the roll request
    // along.
    prepareGeneration (std::move (roll));
}

// Unlike startGeneration, this drops any existing job without checking whether it is still
// running.
void AiPatchPanel::checkConnection()
{
    processor.stopPreview();
    job.reset();
    showResultButtons (false);

    JobPtr next (new Job());
    // checkOnly makes timerCallback skip the progress lines and handleFinishedJob report only on
    // the connection.
    next->checkOnly = true;
    next->connection = connectionFromControls();
    job = std::move (next);
    jobHandled = false;
    setBusy (true);
    setStatusText ("Checking connection...");
    job->startThread();
}

void AiPatchPanel::pasteResponse()
{
    // Ignored unless a pasted reply is expected.
    if (! waitingForPaste || job == nullptr)
        return;

    job->pastedReply = juce::SystemClipboard::getTextFromClipboard();
    // An empty clipboard keeps the panel waiting, so the user can copy and paste again.
    if (job->pastedReply.isEmpty())
    {
        setStatusText ("Copy the complete JSON response from your AI app first.");
        return;
    }

    waitingForPaste = false;
    pasteButton.setVisible (false);
    job->startThread();
}

//==============================================================================
void AiPatchPanel::timerCallback()
{
    // Saves history edits once they have been left alone for longer than draftSaveDelayMs.
    if (historyDirty && juce::Time::getMillisecondCounterHiRes() - dirtySince > draftSaveDelayMs)
        savePromptHistory();

    if (job == nullptr || waitingForPaste || jobHandled)
        return;

    // finished is atomic. handleFinishedJob sets jobHandled, so each job is handled once.
    if (job->finished.load())
        handleFinishedJob();
    else if (! job->checkOnly)
        showRunningStage();
}

void AiPatchPanel::handleFinishedJob()
{
    jobHandled = true;
    setBusy (false);
    const bool ok = job->status.isEmpty();

    if (job->checkOnly)
    {
        // Generate stays enabled after a failed check as long as the controls themselves validate.
        connectionReady = ok || connectionFromControls().validate().isEmpty();
        connectionStatus.setText (connectionKindName (connection.kind) + (ok ? " / connection checked" : " / needs attention"),
                                  juce::dontSendNotification);
        generateButton.setEnabled (connectionReady);
        setStatusText (ok ? juce::String ("Connection checked. Generate + apply changes the rack and saves an undoable version.")
                          : job->status);
        return;
    }

    // A generation only counts as a result when it left a candidate to listen to and apply.
    if (ok && job->afterState != nullptr)
    {
        showResultButtons (true);
        summaryLabel.setText (job->summary, juce::dontSendNotification);
        // The preview is stored first, so an automatic apply below replaces this status with its
        // own outcome.
        storePrompt ("Preview ready", previewReadyText);
        if (job->applyWhenReady)
            applyResult();
        return;
    }

    // Success without an after state still counts as a failure. A status starting with "Cancelled"
    // is stored as Cancelled.
    const auto sentence = ok ? juce::String (AiJobText::couldNotFinish) : job->status;
    storePrompt (sentence.startsWith ("Cancelled") ? "Cancelled" : "Could not finish", sentence);
}

void AiPatchPanel::showRunningStage()
{
    // Stages below 2 are preparation, stage 2 is waiting on the AI, and 3 or more is checking and
    // rendering.
    const int stage = job->stage.load();

    if (stage >= 3)
    {
        setStatusText ("Checking routing and rendering a 24-second preview...");
        return;
    }

    if (stage < 2)
    {
        setStatusText ("Preparing the module guide...");
        return;
    }

    // Negative counters are clamped to 0.
    const int elapsed = juce::jmax (0, job->elapsedSeconds.load());
    const int sinceData = juce::jmax (0, job->secondsSinceData.load());
    const bool late = sinceData >= lateReplySeconds;

    // Example: 125 seconds elapsed shows as "2:05 elapsed".
    juce::String first = job->modelLabel + (late ? " / waiting" : " / generating") + " / " + juce::String (elapsed / 60)
                         + ":" + twoDigits (elapsed % 60) + " elapsed";
    juce::String second = job->receiving.load() ? "Last response update " + juce::String (sinceData) + "s ago. "
                                                : juce::String ("Waiting for the AI response. ");
    second += late ? "Cancel is available. Times out at 3 minutes." : "You can hide this window.";
    setStatusText (first + "\n" + second);
}

//==============================================================================
void AiPatchPanel::listenBefore()
{
    processor.stopPreview();
    setStatusText ("Listening to the current rack. Apply + save changes it.");
}

void AiPatchPanel::listenAfter()
{
    // The job's plain members are only read once its thread has finished with them.
    if (job == nullptr || ! job->finished.load() || job->afterState == nullptr || job->audition.audio.getNumSamples() == 0)
        return;

    // The preview gets its own copy of the audition audio, so resetting the job does not affect
    // playback.
    processor.startPreview (std::make_unique<juce::AudioBuffer<float>> (job->audition.audio));
    setStatusText ("Listening to the candidate / 24-second preview loop.");
}

void AiPatchPanel::applyResult()
{
    // Both states are needed, because saveAiVersion compares before and writes after.
    if (job == nullptr || ! job->finished.load() || job->afterState == nullptr || job->beforeState == nullptr)
        return;

    const auto result = saveAiVersion (processor, *job->beforeState, *job->afterState, job->prompt, job->summary,
                                       archiveFolder, connectionKindName (job->connection.kind), job->modelLabel);
    // On failure the job is kept, so the result can still be discarded or tried again.
    if (result.isNotEmpty())
    {
        storePrompt ("Needs attention", result);
        return;
    }

    // Read before job.reset below, which releases the reply.
    auto name = job->reply["name"].toString().trim();
    if (name.isEmpty())
        name = "AI patch";

    processor.stopPreview();
    showResultButtons (false);
    job.reset();
    storePrompt ("Applied", name + " is saved in AI Versions. Undo restores your previous patch.");

    // The editor refresh and hide callbacks are optional; each runs only when set.
    if (editorRefresh)
        editorRefresh();

    savePromptHistory();
    processor.stopPreview();
    if (onHide)
        onHide();
}

void discardAiResult (AiPatchPanel& panel)
{
    // Stops the preview, drops the job and stores the prompt as discarded; the live patch is not
    // touched.
    panel.processor.stopPreview();
    panel.job.reset();
    panel.showResultButtons (false);
    panel.storePrompt ("Discarded", unchangedText);
}

void cancelAiRequest (AiPatchPanel& panel)
{
    // In paste mode no thread has started yet, so the job is dropped at once and marked handled.
    if (panel.waitingForPaste)
    {
        panel.waitingForPaste = false;
        panel.pasteButton.setVisible (false);
        panel.job.reset();
        panel.jobHandled = true;
        panel.setBusy (false);
        panel.storePrompt ("Cancelled", unchangedText);
        return;
    }

    if (panel.job != nullptr)
    {
        // A running thread is only asked to stop. timerCallback reports the outcome once the job
        // sets finished.
        panel.job->signalThreadShouldExit();
        panel.setStatusText ("Cancelling request... Your current patch is safe.");
    }
}
} // namespace talvor
