/*
 * Drives the generation features through a real editor: random rolls and the look they choose,
 * knob holds and their undo steps, the animate button against the animOn state, which panels are
 * marked as animated, and the option panels opened by right-clicking the dice buttons. The
 * EditorGeneration fixture wraps EditorRig and clears the held-knob registry before setup and
 * after teardown, so each opened editor starts with no holds. Changes meant to land in the undo
 * history run inside processor->performEdit, and undoEntries reads the history length so the tests
 * can count steps.
 */
#include "editor/EditorTestRig.h"
#include "editor/look/Theme.h"
#include "editor/widgets/KnobBinding.h"
#include "generation/AnimateOptions.h"
#include "generation/Animator.h"
#include "generation/EditorGeneration.h"
#include "generation/GenerationControls.h"
#include "generation/HeldKnobs.h"
#include "generation/RepatchOptions.h"

using namespace marrowind::test;

namespace
{
struct EditorGeneration : EditorRig
{
    // Cleared before EditorRig::SetUp, so what it builds never loads holds left by an earlier
    // test.
    void SetUp() override
    {
        heldKnobRegistry().clear();
        EditorRig::SetUp();
    }

    // Cleared after the rig is torn down, so holds set here do not reach the next test.
    void TearDown() override
    {
        EditorRig::TearDown();
        heldKnobRegistry().clear();
    }

    size_t undoEntries() { return processor->getUndoHistory().entries.size(); }
};
} // namespace

// Over thirty rolls, each must pick a finish and a cable set that differ from the ones before it,
// and must store both in the state as theme and cableway. Once randTheme and randCableWay are
// false, a roll leaves both unchanged.
TEST_F (EditorGeneration, RollsAlwaysChangeTheLookWhileItIsUnlocked)
{
    auto& editor = openEditor();

    for (int i = 0; i < 30; ++i)
    {
        const int finish = talvor::theme().currentFinish;
        const int cables = talvor::theme().currentCableSet;

        processor->performEdit ([&] { rollRandomPatch (editor); });

        EXPECT_NE (talvor::theme().currentFinish, finish);
        EXPECT_NE (talvor::theme().currentCableSet, cables);
        EXPECT_EQ ((int) state().getProperty ("theme"), talvor::theme().currentFinish);
        EXPECT_EQ ((int) state().getProperty ("cableway"), talvor::theme().currentCableSet);
    }

    // Locked looks stay.
    state().setProperty ("randTheme", false, nullptr);
    state().setProperty ("randCableWay", false, nullptr);
    const int finish = talvor::theme().currentFinish;
    const int cables = talvor::theme().currentCableSet;
    processor->performEdit ([&] { rollRandomPatch (editor); });
    EXPECT_EQ (talvor::theme().currentFinish, finish);
    EXPECT_EQ (talvor::theme().currentCableSet, cables);
}

// Starting from animKnobMode "all", a hold toggle writes the held set to knobHeldKey as a
// comma-joined list and switches the mode to "custom". Each toggle adds one undo entry.
TEST_F (EditorGeneration, AHoldToggleIsOneUndoStepAndMakesTheChoiceCustom)
{
    state().setProperty ("animKnobMode", "all", nullptr);
    openEditor();
    juce::Component knob;

    const auto before = undoEntries();
    talvor::KnobBinding::toggleHold ("osc1.coarse", knob);
    EXPECT_EQ (state().getProperty (knobHeldKey).toString(), "osc1.coarse");
    EXPECT_EQ (state().getProperty ("animKnobMode").toString(), "custom");
    const auto afterOne = undoEntries();
    // An empty history holds 2 entries after the first toggle; otherwise there is one more than
    // before, so 5 becomes 6.
    EXPECT_EQ (afterOne, before == 0 ? 2u : before + 1);

    talvor::KnobBinding::toggleHold ("envA1.attack", knob);
    EXPECT_EQ (state().getProperty (knobHeldKey).toString(), "envA1.attack,osc1.coarse");
    talvor::KnobBinding::toggleHold ("envA1.attack", knob);
    EXPECT_EQ (state().getProperty (knobHeldKey).toString(), "osc1.coarse");
    // Adding and then removing envA1.attack are two separate entries.
    EXPECT_EQ (undoEntries(), afterOne + 2);

    // Undo brings the held set of that step back into the registry.
    editor->stepPatchHistory (-1);
    EXPECT_EQ (heldKnobsToString(), "envA1.attack,osc1.coarse");
}

// No animator exists until the button is clicked. A click turns animation on, writes animOn and
// relabels the button. Undoing that step turns animation off, and the button's label and toggle
// follow the state. After a redo, a fresh editor opened on that state keeps animation on and shows
// the button toggled.
TEST_F (EditorGeneration, AnimateFollowsTheButtonAndTheState)
{
    auto& editor = openEditor();
    EXPECT_EQ (processor->getAnimator(), nullptr);

    click (editor.animateButton);
    EXPECT_TRUE (isAnimationOn (*processor));
    EXPECT_TRUE ((bool) state().getProperty ("animOn"));
    EXPECT_EQ (editor.animateButton.getButtonText(), "ANIM ON");

    // Undo of the switch: the state says off, and the editor follows it.
    editor.stepPatchHistory (-1);
    EXPECT_FALSE (isAnimationOn (*processor));
    EXPECT_FALSE (editor.animateButton.getToggleState());
    EXPECT_EQ (editor.animateButton.getButtonText(), "ANIMATE");

    // A new editor on a state that animates switches the animation on.
    editor.stepPatchHistory (+1);
    EXPECT_TRUE (isAnimationOn (*processor));
    // Destroys the rig's editor, which the earlier editor reference points to; that reference is
    // not used after this.
    this->editor.reset();
    openEditor();
    EXPECT_TRUE (isAnimationOn (*processor));
    EXPECT_TRUE (this->editor->animateButton.getToggleState());
}

// markAnimatedKnobs marks only racked panels that still have a knob to move: osc1 is marked, envA
// is not, and osc10 is not in the rack. Switching off and marking again clears osc1.
TEST_F (EditorGeneration, OnlyPanelsWithMovingKnobsAreMarked)
{
    auto& editor = openEditor();
    processor->setCabinetLayout ({ { "osc1", 0 }, { "envA", 1 } });

    // Panels of their own, whatever the rack slots have built.
    const auto addEntry = [&editor] (const char* key) {
        talvor::ModuleEntry entry;
        entry.key = key;
        entry.panel = std::make_unique<talvor::PanelBase> (key, "", "A");
        editor.moduleEntries.push_back (std::move (entry));
        return editor.moduleEntries.back().panel.get();
    };
    auto* osc = addEntry ("osc1");
    auto* env = addEntry ("envA");
    auto* unracked = addEntry ("osc10");

    // Collects every float parameter whose module key is envA, so holding them leaves that panel
    // nothing to animate.
    juce::StringArray envFloats;
    for (auto* p : processor->getParameters())
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (p))
            if (processor->moduleKeyOfParameter (f->getParameterID()) == "envA")
                envFloats.add (f->getParameterID());
    replaceHeldKnobs (false, envFloats);

    processor->performEdit ([&] { setAnimationOn (*processor, true); });
    editor.markAnimatedKnobs();
    EXPECT_TRUE (osc->animated);
    EXPECT_FALSE (env->animated); // every knob of it held
    EXPECT_FALSE (unracked->animated);

    processor->performEdit ([&] { setAnimationOn (*processor, false); });
    editor.markAnimatedKnobs();
    EXPECT_FALSE (osc->animated);
}

// Each dice button's onRightClick must open a CallOutBox that holds its own options panel; a
// snapshot of each box is saved at a fixed 1824 by 936 editor size.
TEST_F (EditorGeneration, DiceRightClicksOpenTheirOptions)
{
    auto& editor = openEditor();
    editor.setBounds (0, 0, 1824, 936);

    // The button to right-click, the component the box should appear under, a check that a child
    // is that button's panel, and the snapshot name, which also labels failures.
    struct Case
    {
        TalvorEditor::DiceButton& button;
        juce::Component& parent;
        std::function<bool (juce::Component*)> isPanel;
        const char* snapshot;
    };
    // The animate options box is looked for under editor.content; the other three are looked for
    // directly under the editor.
    const Case cases[] = {
        { editor.randomButton, editor, [] (juce::Component* c) { return dynamic_cast<RandomOptions*> (c) != nullptr; }, "editor-random-options" },
        { editor.repatchButton, editor, [] (juce::Component* c) { return dynamic_cast<talvor::RepatchOptions*> (c) != nullptr; }, "editor-repatch-options" },
        { editor.reknobButton, editor, [] (juce::Component* c) { return dynamic_cast<talvor::ReknobOptions*> (c) != nullptr; }, "editor-reknob-options" },
        { editor.animateButton, editor.content, [] (juce::Component* c) { return dynamic_cast<AnimateOptions*> (c) != nullptr; }, "editor-animate-options" },
    };

    for (const auto& c : cases)
    {
        ASSERT_TRUE (c.button.onRightClick != nullptr) << c.snapshot;
        c.button.onRightClick();

        juce::CallOutBox* box = nullptr;
        // Pumps messages until some CallOutBox child of the parent holds the expected panel,
        // giving up at 2000; on timeout box stays null and the ASSERT reports which case failed.
        pumpMessagesUntil ([&] {
            for (auto* child : c.parent.getChildren())
                if (auto* b = dynamic_cast<juce::CallOutBox*> (child))
                    for (auto* inner : b->getChildren())
                        if (c.isPanel (inner))
                            box = b;
            return box != nullptr;
        }, 2000);

        ASSERT_NE (box, nullptr) << c.snapshot;
        saveSnapshot (*box, c.snapshot);
        // JUCE's dismiss closes the box asynchronously, so messages are pumped before the next
        // case searches the same parent.
        box->dismiss();
        pumpMessages (50);
    }
}
