/*
 * Builds the AI patch assistant's settings and prompt panel: connection controls, prompt history,
 * request mode and the result buttons, sized for the chosen connection kind. The constructor loads
 * the stored connection and the draft prompt, wires every control to a panel method or to one of
 * the free functions here, and ends with saveConnectionSettings. saveConnectionSettings is the one
 * place that turns the controls into `connection`, writes it without the key, shows or hides the
 * API fields, sets whether Generate is enabled and resizes the panel. The draft prompt is rebuilt
 * from the controls by savePromptHistory, and a history item replaces `currentPrompt` only when no
 * request outcome is still unhandled. The free functions reach straight into the panel's controls
 * and fields.
 */
#include "ai/AiPatchPanel.h"

#include "ai/AiPatchWindow.h"

#include "editor/look/Fonts.h"
#include "editor/look/Theme.h"
#include "editor/TalvorEditor.h"
#include "library/LibraryFiles.h"

namespace talvor
{
namespace
{
// Fixed panel colours that do not follow the theme; the prompt text colour alone comes from
// theme().
const juce::Colour panelBackground (0xff1a1a1f);
const juce::Colour labelInk (0xffe0e7ed);
const juce::Colour privacyInk (0xffa6b4c0);
const juce::Colour promptBackground (0xff242932);
const juce::Colour promptHint (0xff8d9ca9);

// Below this width the layout goes narrow: 12 px margins instead of 18, the paste button on its
// own row, and the result buttons on two rows. panelHeightFor adds narrowExtra to make room for
// those rows.
constexpr int narrowWidth = 480;
// Heights for the chat and Claude kinds, which have three more fields and a key-button row, and
// for every other kind. For example, otherApp at width 400 gives 728 + 76 = 804.
constexpr int apiKindsHeight = 930;
constexpr int copyPasteHeight = 728;
constexpr int narrowExtra = 76;

const char* const toolbarTooltip = "Opt in to online AI generation from the main toolbar using this model and your sound "
                                   "direction. Off keeps the instant offline generator. Your Apply and save when ready "
                                   "choice also applies.";
const char* const privacyText = "Generate shares your prompt, rack settings and module guide with the selected connection. "
                                "APIs use provider billing; local servers use their own setup. Other apps use explicit "
                                "copy/paste. No library or recordings are sent. Keys stay out of patch history.";
const char* const rackTooltip = "New rack chooses modules for your sound. Use current rack keeps the modules, positions "
                                "and case size, and creates new cabling and settings.";

// Only these two kinds show the endpoint, model and key fields. Codex, otherApp and any unknown
// kind count as non-API.
bool isApiKind (int kind) noexcept
{
    return kind == AiConnectionKind::chatApi || kind == AiConnectionKind::claudeApi;
}

// Where a stored key lives on this platform (the key store's own words for it).
#if JUCE_MAC
const char* const keyFieldHint = "API key (blank uses saved Keychain key)";
#else
// The hint reminds the user that leaving the field blank uses the stored key, since the connection
// carries a typed key only.
const char* const keyFieldHint = "API key (blank uses the key saved in the system keyring)";
#endif

const char* const apiPromptHint = "Check connection, then describe a new sound or an edit.";
const char* const copyPastePromptHint = "Describe a new sound or an edit, then Copy AI request and paste it into your AI app.";

/** What an API connection that is not usable yet lacks, in a few words for the
    connection status; the setting that fails first is named. */
juce::String missingApiSetting (const AiConnection& connection)
{
    // The first probe blanks the key and puts a placeholder model in, so any failure it still
    // finds is reported against the endpoint. The second probe restores the real model. A
    // connection that passes both is blamed on its key.
    auto probe = connection;
    probe.apiKey = {};
    probe.model = "model";
    if (probe.validate().isNotEmpty())
        return connection.endpoint.isEmpty() ? "enter the endpoint" : "check the endpoint";

    probe.model = connection.model;
    if (probe.validate().isNotEmpty())
        return connection.model.trim().isEmpty() ? "enter the model ID" : "check the model ID";

    return "check the key";
}

/** Lays rows out from the top of an area: each row at most its height and never more than
    what is left, then its gap. */
struct RowCutter
{
    // Shrinks from the top as rows are cut; whatever is left at the end goes to the privacy label.
    juce::Rectangle<int> area;

    juce::Rectangle<int> row (int height, int gapAfter)
    {
        // Both cuts are clamped to what remains, so a panel that is too short gives zero-height
        // rows instead of negative ones.
        auto r = area.removeFromTop (juce::jmin (height, area.getHeight()));
        area.removeFromTop (juce::jmin (gapAfter, area.getHeight()));
        return r;
    }
};

// Clamped like RowCutter, so a narrow row gives a zero-width control rather than one that spills
// outside.
juce::Rectangle<int> takeLeft (juce::Rectangle<int>& row, int width)
{
    return row.removeFromLeft (juce::jmin (width, row.getWidth()));
}

void skip (juce::Rectangle<int>& row, int gap)
{
    row.removeFromLeft (juce::jmin (gap, row.getWidth()));
}

// Every styled label starts top-left; the title and connection status are set back to centred-left
// after this call.
void styleLabel (juce::Label& label, float height, int style, juce::Colour ink)
{
    label.setFont (makeFont (height, style));
    label.setColour (juce::Label::textColourId, ink);
    label.setJustificationType (juce::Justification::topLeft);
}
} // namespace

// Used as the deleter of `job`, so job.reset() and destruction hand the job to Job::retire instead
// of deleting it here.
void AiPatchPanel::JobRetirer::operator() (Job* retiring) const
{
    Job::retire (retiring);
}

// Example: a Claude connection at width 620 gives 930; at width 400 it gives 930 + 76 = 1006.
int AiPatchPanel::panelHeightFor (int kind, int width) noexcept
{
    return (isApiKind (kind) ? apiKindsHeight : copyPasteHeight) + (width < narrowWidth ? narrowExtra : 0);
}

//==============================================================================
AiPatchPanel::AiPatchPanel (TalvorProcessor& p, std::function<void()> refresh, const juce::File& prompts,
                            const juce::File& archive)
    : processor (p), editorRefresh (std::move (refresh)), promptFolder (prompts), archiveFolder (archive),
      candidateFactory ([] { return std::make_unique<TalvorProcessor>(); })
{
    // The panel uses its own member look-and-feel; the destructor detaches it before the member is
    // destroyed.
    setLookAndFeel (&lookAndFeel);
    setName ("AI Patch Assistant Beta");

    // The controls with their texts.
    connectionBox.addItem ("OpenAI-compatible API / local model", AiConnectionKind::chatApi + 1);
    connectionBox.addItem ("Claude Messages API", AiConnectionKind::claudeApi + 1);
    connectionBox.addItem ("Other AI app / copy and paste", AiConnectionKind::otherApp + 1);
    endpointField.setTextToShowWhenEmpty ("Full API endpoint (https://.../chat/completions)", promptHint);
    modelField.setTextToShowWhenEmpty ("Model ID from your provider / local server", promptHint);
    keyField.setTextToShowWhenEmpty (keyFieldHint, promptHint);
    pasteButton.setName ("Paste AI response");
    styleLabel (titleLabel, 20.0f, juce::Font::bold, labelInk);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    styleLabel (connectionStatus, 14.0f, juce::Font::plain, labelInk);
    connectionStatus.setJustificationType (juce::Justification::centredLeft);
    checkButton.setName ("Connect Codex");
    aiRandomToggle.setTooltip (toolbarTooltip);
    aiRepatchToggle.setTooltip (toolbarTooltip);
    historyBox.setTextWhenNothingSelected ("Prompt history");
    newButton.setName ("New AI prompt");
    modeBox.addItem ("Edit current patch", 1);
    modeBox.addItem ("New patch", 2);
    modeBox.setSelectedId (1, juce::dontSendNotification);
    rackBox.addItem ("New rack", 1);
    rackBox.addItem ("Use current rack", 2);
    rackBox.setSelectedId (1, juce::dontSendNotification);
    rackBox.setTooltip (rackTooltip);
    promptField.setMultiLine (true, true);
    promptField.setReturnKeyStartsNewLine (true);
    // The prompt field accepts no more text than the stored prompt may hold.
    promptField.setInputRestrictions (maxStoredPromptLength);
    promptField.setTextToShowWhenEmpty ("Describe a sound or change...", promptHint);
    promptField.setColour (juce::TextEditor::backgroundColourId, promptBackground);
    promptField.setColour (juce::TextEditor::textColourId, theme().toolbarText);
    applyWhenReadyToggle.setName ("Apply and save when ready");
    // This is only the starting state; updateStatusLine later sets it from the restored prompt.
    applyWhenReadyToggle.setToggleState (true, juce::dontSendNotification);
    generateButton.setName ("Generate AI patch");
    applyButton.setName ("Keep AI patch");
    privacyLabel.setText (privacyText, juce::dontSendNotification);
    styleLabel (privacyLabel, 12.0f, juce::Font::plain, privacyInk);
    styleLabel (summaryLabel, 14.0f, juce::Font::plain, labelInk);
    styleLabel (statusLabel, 13.0f, juce::Font::plain, labelInk);
    progressBar.setPercentageDisplay (false);

    // The stored connection; the key never comes from a file.
    connection = readConnectionSettings (promptFolder);
    connectionBox.setSelectedId (connection.kind + 1, juce::dontSendNotification);
    endpointField.setText (connection.endpoint, false);
    modelField.setText (connection.model, false);
    structuredToggle.setToggleState (connection.structured, juce::dontSendNotification);

    // Handlers of the connection controls.
    apiPresetsButton.onClick = [this] { showApiPresetsMenu (*this); };
    // Clearing the key stops a key typed for one kind from being sent with another.
    // saveConnectionSettings then reads every control again, so `connection.kind` set here is only
    // a first step.
    connectionBox.onChange = [this]
    {
        keyField.clear();
        connection.kind = connectionBox.getSelectedId() - 1;
        saveConnectionSettings (*this);
    };
    endpointField.onTextChange = [this]
    {
        // A key typed for one endpoint is never sent to another.
        keyField.clear();
        saveConnectionSettings (*this);
    };
    // Model and structured-output edits are saved at once, and readiness is checked again on each
    // edit.
    modelField.onTextChange = [this] { saveConnectionSettings (*this); };
    structuredToggle.onClick = [this] { saveConnectionSettings (*this); };
    // connectionFromControls keeps the typed key, which saveConnectionSettings strips from
    // `connection`, so the key the user just typed is the one that is stored.
    saveKeyButton.onClick = [this] { setStatusText (saveApiKeySecurely (connectionFromControls())); };
    // The panel overload also clears the key field after removing the stored key.
    forgetKeyButton.onClick = [this] { forgetSavedApiKey (*this); };

    // The request buttons.
    pasteButton.onClick = [this] { pasteResponse(); };
    checkButton.onClick = [this] { checkConnection(); };
    generateButton.onClick = [this] { prepareGeneration(); };
    cancelButton.onClick = [this] { cancelAiRequest (*this); };
    beforeButton.onClick = [this] { listenBefore(); };
    afterButton.onClick = [this] { listenAfter(); };
    applyButton.onClick = [this] { applyResult(); };
    discardButton.onClick = [this] { discardAiResult (*this); };
    // Hiding saves the draft and stops any preview before handing control to the owner's onHide.
    hideButton.onClick = [this]
    {
        savePromptHistory();
        processor.stopPreview();
        if (onHide)
            onHide();
    };
    newButton.onClick = [this] { startNewPrompt(); };

    historyBox.onChange = [this] { historyChosen(); };
    aiRandomToggle.onClick = [this] { saveAiToolbarPrefs (*this); };
    aiRepatchToggle.onClick = [this] { saveAiToolbarPrefs (*this); };

    // The two AI toolbar choices come from the toolbar file in the prompt folder, shared with the
    // editor.
    const auto [random, repatch] = TalvorEditor::readToolbarXml (promptFolder);
    aiRandomToggle.setToggleState (random, juce::dontSendNotification);
    aiRepatchToggle.setToggleState (repatch, juce::dontSendNotification);

    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &apiPresetsButton, &connectionBox, &endpointField, &modelField, &keyField, &structuredToggle,
             &saveKeyButton, &forgetKeyButton, &pasteButton, &titleLabel, &connectionStatus, &checkButton,
             &aiRandomToggle, &aiRepatchToggle, &historyBox, &newButton, &modeBox, &rackBox, &promptField,
             &applyWhenReadyToggle, &generateButton, &cancelButton, &beforeButton, &afterButton, &applyButton,
             &discardButton, &hideButton, &privacyLabel, &summaryLabel, &statusLabel, &progressBar })
        addAndMakeVisible (control);

    // The starting height assumes an API kind; saveConnectionSettings at the end of the
    // constructor corrects it for the stored kind.
    setSize (620, apiKindsHeight);
    showResultButtons (false);
    // Generate stays off until saveConnectionSettings finds the connection valid.
    generateButton.setEnabled (false);
    cancelButton.setVisible (false);
    progressBar.setVisible (false);

    // The saved draft becomes the current prompt, and updateStatusLine copies it into the
    // controls.
    currentPrompt = loadDraftPrompt (promptFolder);
    updateStatusLine();
    reloadPromptHistory();

    // Each edit to the draft marks it dirty and records the time of the edit.
    promptField.onTextChange = [this] { markHistoryDirty(); };
    rackBox.onChange = [this] { markHistoryDirty(); };
    // Id 2 is "New patch"; the rack choice only applies to a new patch, so it is hidden otherwise.
    modeBox.onChange = [this]
    {
        rackBox.setVisible (modeBox.getSelectedId() == 2);
        markHistoryDirty();
    };
    // The toggle also changes the Generate button's text, so the button is updated here too.
    applyWhenReadyToggle.onClick = [this]
    {
        markHistoryDirty();
        updateGenerateButton();
    };

    // Brings field visibility, readiness, the status line and the height in line with the stored
    // kind, and writes the settings back.
    saveConnectionSettings (*this);
    pasteButton.setVisible (false);
    // Ten ticks a second drive the panel's timer callback.
    startTimerHz (10);
}

// The timer stops first, so no tick runs during teardown. The draft is then saved and the preview
// stopped before the job is released.
AiPatchPanel::~AiPatchPanel()
{
    stopTimer();
    savePromptHistory();
    processor.stopPreview();
    job.reset(); // waits up to 5 seconds for its thread, then leaves it to the keeper

    // A prompt still marked Generating never finished. It is written back as Interrupted, so the
    // history does not show it as running.
    if (currentPrompt.status == "Generating")
    {
        currentPrompt.status = "Interrupted";
        currentPrompt.summary = "The app closed before this request completed. Your prompt is saved.";
        setStatusText (writePromptFile (promptFolder, currentPrompt)
                           ? currentPrompt.status + ". " + currentPrompt.summary
                           : juce::String ("Could not save prompt history. Your current patch is safe."));
        reloadPromptHistory();
    }

    // Detached before the member look-and-feel is destroyed.
    setLookAndFeel (nullptr);
}

//==============================================================================
void AiPatchPanel::paint (juce::Graphics& g)
{
    g.fillAll (panelBackground);
}

// Cuts the panel top-down with RowCutter. The bottom strip is reserved first: 32 px for one button
// row, or 70 px when narrow for two rows of 32 with a 6 px gap.
void AiPatchPanel::resized()
{
    const bool narrow = getWidth() < narrowWidth;
    auto content = getLocalBounds().reduced (narrow ? 12 : 18);

    // The result buttons keep a strip at the bottom.
    auto strip = content.removeFromBottom (juce::jmin (narrow ? 70 : 32, content.getHeight()));
    RowCutter rows { content };

    titleLabel.setBounds (rows.row (30, 8));

    {
        auto row = rows.row (30, 6);
        apiPresetsButton.setBounds (row.removeFromRight (juce::jmin (130, row.getWidth())));
        connectionBox.setBounds (row.withTrimmedRight (8));
    }

    // Non-API kinds skip these rows, which is why their panel height is 202 px smaller.
    if (isApiKind (connection.kind))
    {
        endpointField.setBounds (rows.row (28, 4));
        modelField.setBounds (rows.row (28, 4));
        keyField.setBounds (rows.row (28, 0));
        // The key buttons stand apart from the key field and from each other.
        auto keyRow = rows.row (30, 0).withTrimmedTop (4);
        saveKeyButton.setBounds (takeLeft (keyRow, 180));
        skip (keyRow, 8);
        forgetKeyButton.setBounds (takeLeft (keyRow, 160));
        structuredToggle.setBounds (rows.row (30, 10));
    }

    {
        auto row = rows.row (30, 10);
        // When the row is too narrow for the 145 px check button, the button takes the whole row
        // and the status gets zero width.
        if (row.getWidth() <= 144)
        {
            checkButton.setBounds (row);
            connectionStatus.setBounds (row.withWidth (0));
        }
        else
        {
            checkButton.setBounds (row.removeFromRight (145));
            connectionStatus.setBounds (row);
        }
    }

    {
        auto row = rows.row (36, 12);
        // The two toolbar toggles split the row in half.
        aiRandomToggle.setBounds (row.removeFromLeft (row.getWidth() / 2));
        aiRepatchToggle.setBounds (row);
    }

    {
        auto row = rows.row (30, 10);
        newButton.setBounds (row.removeFromRight (juce::jmin (65, row.getWidth())));
        historyBox.setBounds (row.withTrimmedRight (8));
    }

    {
        auto row = rows.row (30, 8);
        // The mode box is 210 px wide, or half the row when narrow; the rack box takes the rest
        // after a 10 px gap.
        modeBox.setBounds (takeLeft (row, narrow ? row.getWidth() / 2 : 210));
        skip (row, 10);
        rackBox.setBounds (row);
    }

    promptField.setBounds (rows.row (105, 6));
    applyWhenReadyToggle.setBounds (rows.row (26, 8));

    {
        auto row = rows.row (32, narrow ? 6 : 10);
        generateButton.setBounds (takeLeft (row, 160));
        skip (row, 8);
        cancelButton.setBounds (takeLeft (row, narrow ? 125 : 145));

        // When narrow, the paste button gets its own row under Generate and Cancel.
        if (narrow)
        {
            pasteButton.setBounds (rows.row (32, 10));
        }
        else
        {
            skip (row, 8);
            pasteButton.setBounds (row);
        }
    }

    progressBar.setBounds (rows.row (8, 8));
    statusLabel.setBounds (rows.row (54, 0));
    summaryLabel.setBounds (rows.row (60, 0));
    // The privacy text takes all remaining space, less an 8 px bottom margin.
    privacyLabel.setBounds (rows.area.withTrimmedBottom (juce::jmin (8, rows.area.getHeight())));

    // When wide, `second` is the same row as `first`. Skipping 72 + 6 + 72 + 10 = 160 px moves
    // Apply and Discard past Before and After, plus a 10 px gap. When narrow, they go on a second
    // row 6 px lower.
    auto first = strip.removeFromTop (juce::jmin (32, strip.getHeight()));
    auto second = first;
    if (narrow)
    {
        strip.removeFromTop (juce::jmin (6, strip.getHeight()));
        second = strip.removeFromTop (juce::jmin (32, strip.getHeight()));
    }

    beforeButton.setBounds (takeLeft (first, 72));
    skip (first, 6);
    afterButton.setBounds (takeLeft (first, 72));
    if (! narrow)
        skip (second, 72 + 6 + 72 + 10);

    // Hide sits on the right edge; Apply and Discard fill from the left.
    hideButton.setBounds (second.removeFromRight (juce::jmin (65, second.getWidth())));
    applyButton.setBounds (takeLeft (second, 114));
    skip (second, 6);
    discardButton.setBounds (takeLeft (second, 80));
}

//==============================================================================
void AiPatchPanel::setBusy (bool busy)
{
    // While busy, every input is disabled. Otherwise the same rules as saveConnectionSettings
    // apply: the key and endpoint controls only for API kinds, structured output only for chatApi,
    // and Check for every kind but otherApp.
    const bool apiKind = isApiKind (connection.kind);

    apiPresetsButton.setEnabled (! busy);
    connectionBox.setEnabled (! busy);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &endpointField, &modelField, &keyField,
                                                                       &saveKeyButton, &forgetKeyButton })
        c->setEnabled (! busy && apiKind);
    structuredToggle.setEnabled (! busy && connection.kind == AiConnectionKind::chatApi);
    checkButton.setEnabled (! busy && connection.kind != AiConnectionKind::otherApp);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &modeBox, &rackBox, &historyBox, &promptField,
                                                                       &newButton, &applyWhenReadyToggle })
        c->setEnabled (! busy);

    // Generate stays tied to the last validation result, so finishing a request does not enable it
    // for an invalid connection.
    generateButton.setEnabled (! busy && connectionReady);
    cancelButton.setVisible (busy);
    progressBar.setVisible (busy);
    // While busy, progress is set to a negative value, which a JUCE progress bar shows as unknown
    // progress.
    progress = busy ? -1.0 : 0.0;
}

// The before/after and keep/discard buttons are shown and enabled together.
void AiPatchPanel::showResultButtons (bool show)
{
    for (juce::Button* b : { &beforeButton, &afterButton, &applyButton, &discardButton })
    {
        b->setVisible (show);
        b->setEnabled (show);
    }
}

void AiPatchPanel::updateGenerateButton()
{
    // Copy and paste sends no request, so its button copies the request; API kinds say whether the
    // result is applied or only previewed.
    if (connection.kind == AiConnectionKind::otherApp)
        generateButton.setButtonText ("Copy AI request");
    else
        generateButton.setButtonText (applyWhenReadyToggle.getToggleState() ? "Generate + apply" : "Generate preview");
}

// Copies `currentPrompt` into the prompt, mode, rack and apply controls without firing their
// handlers. A stored Generating status is shown as an interrupted request, not as still running.
void AiPatchPanel::updateStatusLine()
{
    promptField.setText (currentPrompt.prompt, false);
    modeBox.setSelectedId (currentPrompt.fresh ? 2 : 1, juce::dontSendNotification);
    rackBox.setSelectedId (currentPrompt.keepRack ? 2 : 1, juce::dontSendNotification);
    rackBox.setVisible (currentPrompt.fresh);
    applyWhenReadyToggle.setToggleState (currentPrompt.applyWhenReady, juce::dontSendNotification);
    updateGenerateButton();
    summaryLabel.setText (currentPrompt.summary, juce::dontSendNotification);

    if (currentPrompt.prompt.isEmpty())
        setStatusText (emptyPromptHint());
    else
        setStatusText ("Last prompt restored. "
                       + (currentPrompt.status == "Generating" ? juce::String ("Previous request was interrupted; generate again.")
                                                                : currentPrompt.status));
}

juce::String AiPatchPanel::emptyPromptHint() const
{
    // Copy and paste needs no connection check (its button is off): the hint says what
    // does happen.
    return connection.kind == AiConnectionKind::otherApp ? copyPastePromptHint : apiPromptHint;
}

// Copy-and-paste prompts are tagged "External app", since the model field is hidden for that kind.
juce::String AiPatchPanel::currentModelName() const
{
    if (connection.kind == AiConnectionKind::otherApp)
        return "External app";
    return modelField.getText().trim();
}

void AiPatchPanel::setStatusText (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

// The model is read before anything is reset. The old draft is saved first. The new prompt is then
// saved again, so the draft on disk becomes the blank new-patch prompt.
void AiPatchPanel::startNewPrompt()
{
    const auto model = currentModelName();
    savePromptHistory();
    processor.stopPreview();
    job.reset();
    showResultButtons (false);

    currentPrompt = AiPromptEntry();
    currentPrompt.fresh = true;
    currentPrompt.model = model;
    currentPrompt.provider = connectionKindName (connection.kind);
    updateStatusLine();
    historyBox.setSelectedId (0, juce::dontSendNotification);
    savePromptHistory();

    // Only a showing component can take keyboard focus.
    if (isShowing())
        promptField.grabKeyboardFocus();
}

// Reads the controls as they stand, including the typed key. With nothing selected, the kind comes
// out as -1.
AiConnection AiPatchPanel::connectionFromControls() const
{
    AiConnection c;
    c.kind = connectionBox.getSelectedId() - 1;
    c.endpoint = endpointField.getText().trim();
    c.model = modelField.getText().trim();
    c.apiKey = keyField.getText().trim();
    c.structured = structuredToggle.getToggleState();
    return c;
}

// The time is in milliseconds from JUCE's high-resolution counter.
void AiPatchPanel::markHistoryDirty()
{
    historyDirty = true;
    dirtySince = juce::Time::getMillisecondCounterHiRes();
}

//==============================================================================
void AiPatchPanel::savePromptHistory()
{
    // Builds the draft from the controls on top of a copy, so `currentPrompt` itself keeps its old
    // prompt text and settings.
    auto draft = currentPrompt;
    draft.prompt = promptField.getText();
    draft.fresh = modeBox.getSelectedId() == 2;
    draft.applyWhenReady = applyWhenReadyToggle.getToggleState();
    draft.keepRack = rackBox.getSelectedId() == 2;
    draft.model = currentModelName();
    draft.provider = connectionKindName (connection.kind);

    if (! writeDraftPrompt (promptFolder, draft))
        setStatusText ("Could not save prompt history. Check the local archive is writable.");

    // Cleared even when the write failed; the failure is reported only in the status line.
    historyDirty = false;
}

void AiPatchPanel::reloadPromptHistory()
{
    // Item ids are index + 1, because id 0 means no selection in a combo box.
    history = listSavedPrompts (promptFolder);
    historyBox.clear (juce::dontSendNotification);

    for (size_t i = 0; i < history.size(); ++i)
        historyBox.addItem (promptHistoryItemText (history[i]), static_cast<int> (i) + 1);

    // Selects the item whose id matches the current prompt. A prompt with an empty id, such as a
    // new one, leaves nothing selected.
    for (size_t i = 0; i < history.size(); ++i)
        if (currentPrompt.id.isNotEmpty() && history[i].id == currentPrompt.id)
        {
            historyBox.setSelectedId (static_cast<int> (i) + 1, juce::dontSendNotification);
            break;
        }
}

void AiPatchPanel::storePrompt (const juce::String& status, const juce::String& summary)
{
    currentPrompt.status = status;
    currentPrompt.summary = summary;

    // The entry is written under its own id. The history is then reloaded, so the list and
    // selection show the new status.
    setStatusText (writePromptFile (promptFolder, currentPrompt) ? status + ". " + summary
                                                                 : juce::String ("Could not save prompt history. Your current patch is safe."));
    reloadPromptHistory();
}

void AiPatchPanel::historyChosen()
{
    // Example: with three saved prompts, ids 1 to 3 are valid, and 0 (nothing chosen) is refused.
    const int n = historyBox.getSelectedId();
    const bool known = n >= 1 && n <= static_cast<int> (history.size());

    // An unhandled outcome (running, awaiting a paste, or not yet seen) keeps its prompt.
    if (! known || (job != nullptr && ! jobHandled))
    {
        // Refusing puts the current prompt's item back in the box, so the box never shows a prompt
        // the panel did not load.
        reloadPromptHistory(); // shows the current prompt's item again
        return;
    }

    // The chosen entry is copied before the current draft is saved and the job dropped; the draft
    // is then saved again under the chosen prompt.
    const auto chosen = history[static_cast<size_t> (n - 1)];
    savePromptHistory();
    processor.stopPreview();
    job.reset();
    showResultButtons (false);
    currentPrompt = chosen;
    updateStatusLine();
    savePromptHistory();
}

//==============================================================================
std::unique_ptr<AiPatchPanel> makeAiPatchPanel (TalvorProcessor& processor, std::function<void()> editorRefresh)
{
    // Prompts are kept in an "AI Prompts" folder inside the patch archive folder.
    const auto archive = patchArchiveFolder();
    return std::make_unique<AiPatchPanel> (processor, std::move (editorRefresh), archive.getChildFile ("AI Prompts"), archive);
}

void saveConnectionSettings (AiPatchPanel& panel)
{
    // Every control is read again, so this function also serves the model, endpoint and structured
    // handlers.
    auto current = panel.connectionFromControls();
    current.apiKey = {}; // the panel keeps a key only in its field
    panel.connection = current;

    // A failed write only sets a status message; the panel still uses the new settings for this
    // run.
    if (! writeConnectionSettings (panel.promptFolder, current))
        panel.setStatusText ("Could not save connection settings.");

    const bool apiKind = isApiKind (current.kind);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &panel.endpointField, &panel.modelField,
                                                                       &panel.keyField, &panel.saveKeyButton,
                                                                       &panel.forgetKeyButton })
    {
        c->setVisible (apiKind);
        c->setEnabled (apiKind);
    }

    const bool chat = current.kind == AiConnectionKind::chatApi;
    panel.structuredToggle.setVisible (chat);
    panel.structuredToggle.setEnabled (chat);
    panel.checkButton.setEnabled (current.kind != AiConnectionKind::otherApp);

    // The validation sentence becomes the status tooltip, and an empty sentence enables Generate.
    const auto problem = current.validate();
    panel.connectionReady = problem.isEmpty();
    panel.generateButton.setEnabled (panel.connectionReady);

    // Example: a Claude connection with no endpoint reads "Claude API / not configured: enter the
    // endpoint".
    juce::String status = " / manual exchange";
    if (apiKind)
        status = panel.connectionReady ? " / configured; Check connection to test" : " / not configured: " + missingApiSetting (current);
    panel.connectionStatus.setText (connectionKindName (current.kind) + status, juce::dontSendNotification);
    panel.connectionStatus.setTooltip (problem);

    // The hint of an empty prompt follows the connection kind.
    for (const auto* hint : { apiPromptHint, copyPastePromptHint })
        if (panel.statusLabel.getText() == hint)
            panel.setStatusText (panel.emptyPromptHint());

    panel.updateGenerateButton();

    // In its window the window takes the new height where the screen has room and the
    // viewport sizes the panel (the scroll bar may come or go with the new height); on
    // its own the panel takes the height itself.
    if (auto* window = panel.findParentComponentOfClass<AiPatchWindow>())
        window->fitToPanel();

    if (auto* viewport = panel.findParentComponentOfClass<AiPatchViewport>())
        viewport->resized();
    else
        panel.setSize (panel.getWidth(), panel.panelHeight());
    // Called directly because setSize with an unchanged size does not call resized, yet the rows
    // depend on the kind.
    panel.resized();
}

void showApiPresetsMenu (AiPatchPanel& panel)
{
    juce::PopupMenu menu;
    for (const auto& preset : apiPresets())
        menu.addItem (preset.itemId, preset.label);

    // The menu is asynchronous, so the panel may be gone when it closes; a result of 0 means the
    // menu was dismissed.
    juce::Component::SafePointer<AiPatchPanel> safePanel (&panel);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&panel.apiPresetsButton),
                        [safePanel] (int result)
                        {
                            if (auto* p = safePanel.getComponent(); p != nullptr && result != 0)
                                applyApiPreset (*p, result);
                        });
}

void applyApiPreset (AiPatchPanel& panel, int itemId)
{
    const auto* preset = findApiPreset (itemId);
    if (preset == nullptr)
        return;

    // A synchronous notification runs the connection box's handler at once, clearing the key and
    // saving under the new kind before the preset's endpoint is filled in.
    panel.connectionBox.setSelectedId (preset->kind + 1, juce::sendNotificationSync);
    panel.endpointField.setText (preset->endpoint, false);
    panel.modelField.clear();
    panel.keyField.clear();
    panel.structuredToggle.setToggleState (preset->structured, juce::dontSendNotification);
    // Saves and validates the preset with its model still empty, so the status asks for the model
    // ID.
    saveConnectionSettings (panel);
}

void forgetSavedApiKey (AiPatchPanel& panel)
{
    // The stored key is removed for the connection currently in the controls; the typed key is
    // then cleared too.
    const auto sentence = forgetSavedApiKey (panel.connectionFromControls());
    panel.keyField.clear();
    panel.setStatusText (sentence);
}

void saveAiToolbarPrefs (AiPatchPanel& panel)
{
    // The previous values are read first, so the toggles can be put back if the write fails.
    const auto [random, repatch] = TalvorEditor::readToolbarXml (panel.promptFolder);

    juce::XmlElement element ("AIToolbar");
    element.setAttribute ("random", panel.aiRandomToggle.getToggleState() ? 1 : 0);
    element.setAttribute ("repatch", panel.aiRepatchToggle.getToggleState() ? 1 : 0);

    if (writeXmlFile (panel.promptFolder.getChildFile ("Toolbar.xml"), element))
    {
        // Only after a successful write is the editor told to refresh its toolbar.
        if (panel.editorRefresh)
            panel.editorRefresh();
        return;
    }

    panel.aiRandomToggle.setToggleState (random, juce::dontSendNotification);
    panel.aiRepatchToggle.setToggleState (repatch, juce::dontSendNotification);
    panel.setStatusText ("Could not save AI button preferences.");
}
} // namespace talvor
