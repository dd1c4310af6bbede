/*
 * Tests the editor's header toolbar through EditorRig: each test opens the editor with
 * openEditor(), presses buttons with click or with hand-built mouse events, and then checks button
 * texts, bounds, tooltips, the shared state() tree and the processor's undo counter. The labels
 * and actions of the random and repatch buttons depend on a Toolbar.xml file written by
 * writeToolbarFile, which is read when the editor is built or when refreshToolbar is called. Tests
 * that need popups or depend on the parent window put the editor in a DocumentWindow and pump
 * messages so that queued work can run.
 */
#include "EditorTestRig.h"

#include "generation/HeldKnobs.h"

using namespace marrowind::test;

namespace
{
// One row of the expected layout; x and width are compared with the button bounds, while y is
// fixed at 8 and height at 22 for every button.
struct ExpectedButton
{
    const char* text;
    int x;
    int width;
    const char* name;
    const char* tooltip; // nullptr: set elsewhere, not checked here
};

// The toolbar in the order its buttons are added to the header.
const ExpectedButton expectedToolbar[] = {
    { "SYSTEM", 360, 70, "SYSTEM", "" },
    { "", 440, 162, "", nullptr },
    { "<", 638, 24, "Previous library patch", "Previous patch in the current library collection (wraps at the start)." },
    { ">", 664, 24, "Next library patch", "Next patch in the current library collection (wraps at the end)." },
    { "LIBRARY", 694, 74, "LIBRARY", "" },
    { "QUICK SAVE", 774, 72, "Quick save patch", "Generate a new name and save this patch to My Patches." },
    { "\xe2\x98\x86", 608, 24, "Favorite current patch", "Save this exact patch to Favorites." },
    { "AI BETA", 264, 82, "AI Patch Assistant Beta", "Prompt a new patch or an edit with Codex." },
    { "\xe2\x86\x90", 1028, 24, "Patch history back", nullptr },
    { "\xe2\x86\x92", 1056, 24, "Patch history forward", nullptr },
    { "FLOW", 852, 50, "FLOW", "Signal flow: Simple, Detailed or Off. Detailed shows a readout when you select a cable." },
    { "HINTS", 906, 54, "HINTS", "Show IN/OUT labels and suggested patch destinations while dragging a cable." },
    { "THEME", 964, 58, "THEME", "" },
    { "RANDOM / ANY", 1086, 176, "RANDOM", "Create a patch instantly with the offline generator." },
    { "REPATCH", 1266, 72, "REPATCH", "Rewire this rack instantly with the offline generator." },
    { "REKNOB", 1342, 68, "REKNOB", "" },
    { "ANIMATE", 1414, 74, "ANIMATE", "" },
    { "-", 1566, 22, "-", "" },
    { "+", 1590, 22, "+", "" },
    { "FIT", 1614, 34, "FIT", "" },
    { "FULL", 1652, 46, "FULL", "" },
};

// Empty fixture that gives these tests EditorRig's helpers under their own suite name.
class EditorToolbar : public EditorRig
{
};

// Looks only at direct children and returns on the first name match, so the result is null both
// when no child has the name and when the first match is not a TextButton.
juce::TextButton* buttonNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return dynamic_cast<juce::TextButton*> (child);

    return nullptr;
}
} // namespace

// Children are checked by index, so the order in which buttons are added to the header matters:
// inserting a button shifts every later index and breaks both the table and the identity checks
// below.
TEST_F (EditorToolbar, HasTheTwentyOneButtonsInPlaceWithTextsNamesAndTooltips)
{
    auto& editor = openEditor();
    auto& header = editor.header;
    // Exactly 21 children are required, and any child that is not a TextButton also fails the null
    // check in the loop.
    ASSERT_EQ (header.getNumChildComponents(), 21);

    for (int i = 0; i < 21; ++i)
    {
        const auto& expected = expectedToolbar[i];
        auto* button = dynamic_cast<juce::TextButton*> (header.getChildComponent (i));
        ASSERT_NE (button, nullptr) << i;
        // The trace tags each failure with the index and expected text, so a mismatch inside the
        // loop is easy to find.
        SCOPED_TRACE (juce::String ("button ") + juce::String (i) + " " + juce::String::fromUTF8 (expected.text));

        // Every button sits in one row; for example LIBRARY must have bounds (694, 8, 74, 22).
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (expected.x, 8, expected.width, 22));
        EXPECT_EQ (button->getButtonText(), juce::String::fromUTF8 (expected.text));
        EXPECT_EQ (button->getName(), juce::String::fromUTF8 (expected.name));

        // Empty-string tooltips are still checked, so SYSTEM, for example, must have no tooltip at
        // all.
        if (expected.tooltip != nullptr)
            EXPECT_EQ (button->getTooltip(), juce::String (expected.tooltip));
    }

    // Besides texts and names, these tie the header slots to the editor's own member buttons.
    EXPECT_EQ (header.getChildComponent (0), &editor.systemButton);
    EXPECT_EQ (header.getChildComponent (13), &editor.randomButton);
    EXPECT_EQ (header.getChildComponent (20), &editor.fullButton);
}

// Each case clears the test home first so that a file from one case cannot leak into the next, and
// the editor is opened after the file is written so that it reads the file when it is built.
TEST_F (EditorToolbar, ToolbarFileRoutesRandomAndRepatch)
{
    struct Case
    {
        const char* file; // nullptr: no file
        const char* randomText;
        const char* repatchText;
        const char* randomTooltip;
    };

    // The third case shows that any element name is accepted and that "true" counts as on; the
    // fourth is plain text, so both buttons keep their offline texts.
    const Case cases[] = {
        { nullptr, "RANDOM / ANY", "REPATCH", "Create a patch instantly with the offline generator." },
        { "<AIToolbar random=\"1\" repatch=\"0\"/>", "AI RANDOM / ANY", "REPATCH",
          "Create a new patch with your selected AI model. Opens AI Beta with progress." },
        { "<Whatever random=\"0\" repatch=\"true\"/>", "RANDOM / ANY", "AI REPATCH",
          "Create a patch instantly with the offline generator." },
        { "random=\"1\" repatch=\"1\" but no XML", "RANDOM / ANY", "REPATCH",
          "Create a patch instantly with the offline generator." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file != nullptr ? c.file : "no file");
        clearTestHome();

        if (c.file != nullptr)
            writeToolbarFile (c.file);

        auto& e = openEditor();
        EXPECT_EQ (e.randomButton.getButtonText(), c.randomText);
        EXPECT_EQ (e.repatchButton.getButtonText(), c.repatchText);
        EXPECT_EQ (e.randomButton.getTooltip(), c.randomTooltip);
        // The name stays RANDOM whatever the text, so lookups by name keep working when the label
        // gains the AI prefix.
        EXPECT_EQ (e.randomButton.getName(), "RANDOM");
        // aiRepatch must agree with the label: it is true exactly when the repatch text is AI
        // REPATCH.
        EXPECT_EQ (e.aiRepatch, juce::String (c.repatchText) == "AI REPATCH");
        // Destroys this case's editor before the next case clears the home folder and opens a new
        // one.
        editor.reset();
    }
}

// Here the file is written after the editor opens, so the new texts can only come from
// refreshToolbar rereading the file and the soundDirection property; a soundDirection of 3 gives
// the MELODY + RHYTHM suffix.
TEST_F (EditorToolbar, RefreshFollowsTheToolbarFileAndTheSoundDirection)
{
    auto& editor = openEditor();
    writeToolbarFile ("<AIToolbar random=\"0\" repatch=\"1\"/>");
    state().setProperty ("soundDirection", 3, nullptr);
    editor.refreshToolbar();

    EXPECT_EQ (editor.randomButton.getButtonText(), "RANDOM / MELODY + RHYTHM");
    EXPECT_EQ (editor.repatchButton.getButtonText(), "AI REPATCH");
    EXPECT_EQ (editor.repatchButton.getTooltip(),
               "Use your selected AI model to rewire this rack. Opens AI Beta with progress.");
}

// With AI random on, clicking RANDOM must open the assistant instead of generating, leaving
// patchName and the undo history untouched.
TEST_F (EditorToolbar, AiRandomOpensTheAssistantInsteadOfRolling)
{
    writeToolbarFile ("<AIToolbar random=\"1\" repatch=\"0\"/>");
    auto& editor = openEditor();
    state().setProperty ("patchName", "Kept", nullptr);
    const auto undoBefore = processor->getUndoHistory().changeCounter;

    click (editor.randomButton);
    // Pumping lets any work queued by the click run before the desktop is scanned.
    pumpMessages (20);

    ASSERT_NE (editor.aiWindow, nullptr);
    bool assistantShown = false;
    // The assistant is looked up among top-level desktop components by name and visibility rather
    // than through aiWindow, so the test confirms it is actually on screen.
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* window = juce::Desktop::getInstance().getComponent (i))
            assistantShown = assistantShown || (window->getName() == "AI Patch Assistant" && window->isVisible());
    EXPECT_TRUE (assistantShown);
    EXPECT_EQ (state()["patchName"].toString(), "Kept");
    EXPECT_EQ (processor->getUndoHistory().changeCounter, undoBefore) << "an AI roll is no local edit";
}

// readToolbarXml returns the pair (random, repatch) read from Toolbar.xml inside the given folder.
TEST_F (EditorToolbar, ReadToolbarXmlAcceptsAnyElementAndDefaultsToOff)
{
    const auto folder = testHomeFolder().getChildFile ("prompts");
    folder.createDirectory();
    const auto file = folder.getChildFile ("Toolbar.xml");

    EXPECT_EQ (TalvorEditor::readToolbarXml (folder), std::make_pair (false, false)) << "missing file";

    // "yes" counts as on and the element name is ignored, while the missing random attribute
    // defaults to off.
    file.replaceWithText ("<Other repatch=\"yes\"/>");
    EXPECT_EQ (TalvorEditor::readToolbarXml (folder), std::make_pair (false, true));

    file.replaceWithText ("<AIToolbar random=\"1\" repatch=\"1\"/>");
    EXPECT_EQ (TalvorEditor::readToolbarXml (folder), std::make_pair (true, true));

    // Content that does not parse falls back to both off, the same as a missing file.
    file.replaceWithText ("not xml at all");
    EXPECT_EQ (TalvorEditor::readToolbarXml (folder), std::make_pair (false, false));
}

// A roll must change patchName and raise the undo counter by exactly one, so the whole roll has to
// form a single undoable edit; it also enables history back.
TEST_F (EditorToolbar, DiceRollIsOneUndoableEdit)
{
    auto& editor = openEditor();
    state().setProperty ("patchName", "Before the roll", nullptr);
    const auto editsBefore = processor->getUndoHistory().changeCounter;

    click (editor.randomButton);

    EXPECT_NE (state()["patchName"].toString(), "Before the roll");
    EXPECT_EQ (processor->getUndoHistory().changeCounter, editsBefore + 1);
    EXPECT_TRUE (editor.historyBackButton.isEnabled());
}

// Hints default to on; turning them off writes patchHints to state, clears the cable overlay's
// hintsOn and makes patchHintsEnabled false.
TEST_F (EditorToolbar, HintsAndAnimateToggleThemselvesAndStoreTheirState)
{
    auto& editor = openEditor();
    EXPECT_TRUE (editor.hintsButton.getToggleState()) << "patch hints default on";
    EXPECT_TRUE (editor.patchHintsEnabled());

    click (editor.hintsButton);
    EXPECT_FALSE (editor.hintsButton.getToggleState());
    EXPECT_FALSE ((bool) state()["patchHints"]);
    EXPECT_FALSE (editor.cableOverlay.hintsOn);
    EXPECT_FALSE (editor.patchHintsEnabled());

    EXPECT_EQ (editor.animateButton.getButtonText(), "ANIMATE");
    // ANIMATE's text changes to ANIM ON while it is toggled, and animOn is stored in state.
    click (editor.animateButton);
    EXPECT_TRUE (editor.animateButton.getToggleState());
    EXPECT_EQ (editor.animateButton.getButtonText(), "ANIM ON");
    EXPECT_TRUE ((bool) state()["animOn"]);

    // FLOW shows the flow mode but a click does not toggle it.
    const bool flowShown = editor.flowButton.getToggleState();
    click (editor.flowButton);
    EXPECT_EQ (editor.flowButton.getToggleState(), flowShown);
}

// State is set before openEditor, so these values must be applied while the editor is built, with
// no later change event.
TEST_F (EditorToolbar, StoredUiSettingsAreRead)
{
    state().setProperty ("patchHints", false, nullptr);
    state().setProperty ("animOn", true, nullptr);
    state().setProperty ("flowMode", 0, nullptr);
    state().setProperty ("shelfOpen", false, nullptr);
    state().setProperty ("sysOpen", true, nullptr);
    auto& editor = openEditor();

    EXPECT_FALSE (editor.hintsButton.getToggleState());
    EXPECT_TRUE (editor.animateButton.getToggleState());
    EXPECT_EQ (editor.animateButton.getButtonText(), "ANIM ON");
    // A flowMode of 0 leaves FLOW untoggled and reaches the cable overlay unchanged.
    EXPECT_FALSE (editor.flowButton.getToggleState());
    EXPECT_EQ (editor.cableOverlay.flowMode, 0);
    EXPECT_FALSE (editor.shelfOpen);
    EXPECT_TRUE (editor.systemDrawerOpen);
}

// The shelf starts open by default; each drawer button flips its flag, writes it to state and
// shows or hides its drawer to match.
TEST_F (EditorToolbar, DrawerButtonsFlipAndStoreTheirDrawer)
{
    auto& editor = openEditor();
    ASSERT_TRUE (editor.shelfOpen);

    click (editor.modulesButton);
    EXPECT_FALSE (editor.shelfOpen);
    EXPECT_FALSE ((bool) state()["shelfOpen"]);
    EXPECT_FALSE (editor.moduleDrawer.isVisible());

    click (editor.computerButton);
    EXPECT_TRUE (editor.systemDrawerOpen);
    EXPECT_TRUE ((bool) state()["sysOpen"]);
    EXPECT_TRUE (editor.computerDrawer.isVisible());
}

// The editor sits in a visible window so that the call-out box has somewhere to open.
TEST_F (EditorToolbar, ARightClickOnADiceButtonOpensItsOptionsAndDoesNotPressIt)
{
    auto& editor = openEditor();
    editor.setVisible (true);
    juce::DocumentWindow window ("t", juce::Colours::black, 0);
    window.setContentNonOwned (&editor, true);
    window.setVisible (true);
    pumpMessages (50);

    const auto undoBefore = processor->getUndoHistory().changeCounter;
    auto& repatch = editor.repatchButton;
    // The right press goes straight to mouseDown, and the button must stay in its normal state
    // instead of going down.
    repatch.mouseDown (makeMouseEvent (repatch, { 10, 10 }, juce::ModifierKeys::rightButtonModifier));

    EXPECT_EQ (repatch.getState(), juce::Button::buttonNormal);
    ASSERT_TRUE (pumpMessagesUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; },
                                    2000));
    auto* box = dynamic_cast<juce::CallOutBox*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    EXPECT_NE (box, nullptr) << "the options open in a call-out box";
    EXPECT_EQ (processor->getUndoHistory().changeCounter, undoBefore) << "the button's action did not run";

    // Dismissing the modal box and detaching the editor, which the fixture still owns, must happen
    // before the local window is destroyed.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pumpMessages (50);
    window.clearContentComponent();
}

TEST_F (EditorToolbar, DiceButtonRightClickRunsOnlyTheRightClickCallback)
{
    TalvorEditor::DiceButton button;
    button.setSize (80, 22);
    button.setVisible (true);
    int rightClicks = 0;
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };

    // Without a right-click action a right press is a normal press.
    button.mouseDown (makeMouseEvent (button, { 5, 5 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (button.getState(), juce::Button::buttonDown);
    // The cast calls mouseUp through Component's public virtual, which still dispatches to the
    // button's own override.
    static_cast<juce::Component&> (button).mouseUp (makeMouseEvent (button, { 5, 5 }, 0));
    EXPECT_EQ (clicks, 1);
    clicks = 0;

    button.onRightClick = [&rightClicks] { ++rightClicks; };
    button.mouseDown (makeMouseEvent (button, { 5, 5 }, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (rightClicks, 1);
    // Once onRightClick is set, a right press runs it and never puts the button down, so the
    // release that follows fires no click.
    EXPECT_NE (button.getState(), juce::Button::buttonDown);
    static_cast<juce::Component&> (button).mouseUp (makeMouseEvent (button, { 5, 5 }, 0));
    EXPECT_EQ (clicks, 0) << "the right click never runs the click";

    // A left press never opens the options.
    button.mouseDown (makeMouseEvent (button, { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (rightClicks, 1);
}

// FULL is enabled only while the editor's parent is a DocumentWindow; a plain Component parent or
// no parent keeps it disabled, and taking the editor out of the window disables it again.
TEST_F (EditorToolbar, FullIsEnabledOnlyInsideAResizableWindow)
{
    auto& editor = openEditor();
    EXPECT_FALSE (editor.fullButton.isEnabled());
    EXPECT_EQ (editor.fullButton.getButtonText(), "FULL");

    juce::Component plainParent;
    plainParent.addAndMakeVisible (editor);
    EXPECT_FALSE (editor.fullButton.isEnabled());
    plainParent.removeChildComponent (&editor);

    juce::DocumentWindow window ("t", juce::Colours::black, 0);
    window.setContentNonOwned (&editor, true);
    EXPECT_TRUE (editor.fullButton.isEnabled());
    window.clearContentComponent();
    EXPECT_FALSE (editor.fullButton.isEnabled());
}

TEST_F (EditorToolbar, ZoomButtonsStepByFifteenPercentWithinLimits)
{
    auto& editor = openEditor();
    // Two zoom-in clicks give 1.3225, which is 1.15 × 1.15, that is two 15% steps up from a zoom
    // of 1.0; the result is also stored as the zoom property.
    click (editor.zoomInButton);
    click (editor.zoomInButton);
    EXPECT_NEAR (editor.zoom, 1.3225, 1e-9);
    EXPECT_NEAR ((double) state()["zoom"], 1.3225, 1e-9);

    // 0.25 is the lower limit: zooming out from it leaves the zoom unchanged.
    editor.setZoom (0.25);
    click (editor.zoomOutButton);
    EXPECT_DOUBLE_EQ (editor.zoom, 0.25);
}
