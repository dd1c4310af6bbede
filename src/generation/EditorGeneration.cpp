/*
 * Connects the editor's random and animation controls to the generator and the Animator. A roll
 * may first switch the panel finish and the cable colour set, then generates a patch from a seed
 * drawn from the same stream. syncAnimationButton brings the buttons, the held-knob set and the
 * Animator in line with the state tree. It then repaints only what changed.
 */
#include "generation/EditorGeneration.h"

#include "editor/look/Theme.h"
#include "editor/ScreenPlacement.h"
#include "editor/TalvorEditor.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/MiniKnob.h"
#include "engine/StateTreeNames.h"
#include "generation/Animator.h"
#include "generation/GenerationControls.h"
#include "generation/Generator.h"
#include "generation/HeldKnobs.h"
#include "generation/RandomSettings.h"

#include <set>

void rollRandomPatch (TalvorEditor& editor)
{
    // The system generator gives an unrepeatable roll; the overload below takes any stream.
    rollRandomPatch (editor, juce::Random::getSystemRandom());
}

void rollRandomPatch (TalvorEditor& editor, juce::Random& random)
{
    auto& state = editor.stateTree();

    if (readSettingBool (state, "randTheme", true))
    {
        const int current = juce::jlimit (0, talvor::numPanelFinishes - 1, talvor::theme().currentFinish);
        // A draw from 0..N-2 shifted past current and wrapped never gives current: with 4 finishes
        // and current 2, the draws 0, 1 and 2 give 3, 0 or 1.
        const int finish = (random.nextInt (talvor::numPanelFinishes - 1) + current + 1) % talvor::numPanelFinishes;
        talvor::selectPanelFinish (finish);
        editor.lookAndFeel.applyThemeColours (&editor);
        // No undo manager is passed, so a theme change made by a roll leaves no undo entry.
        state.setProperty (stateTree::themeKey, finish, nullptr);
    }

    if (readSettingBool (state, "randCableWay", true))
    {
        const int current = juce::jlimit (0, talvor::numCableColourSets - 1, talvor::theme().currentCableSet);
        const int set = (random.nextInt (talvor::numCableColourSets - 1) + current + 1) % talvor::numCableColourSets;
        talvor::selectCableColourSet (set);
        state.setProperty (stateTree::cablewayKey, set, nullptr);
    }

    juce::String patchName;
    // The seed is drawn after the theme and cable draws, so with a seeded stream the patch depends
    // on which of those options are on. The generated name is not used here.
    generateRandomPatch (editor.processor, patchName, random.nextInt(), false);
}

void showRandomOptions (TalvorEditor& editor)
{
    // In the first, one-row window the settings are taller than the editor: they open on
    // the screen then, not cut off at the window's edge.
    const auto area = editor.getLocalArea (&editor.randomButton, editor.randomButton.getLocalBounds());
    // area is the random button's bounds in editor coordinates, which is where the call-out
    // points.
    talvor::launchCallOutOnScreen (std::make_unique<talvor::RandomOptions> (editor.stateTree()), area, editor);
}

//==============================================================================
namespace
{
template <typename Visit>
void forEachKnob (juce::Component& parent, Visit&& visit)
{
    for (auto* child : parent.getChildren())
    {
        // A knob is visited and not searched further; any other component is searched for knobs
        // inside it.
        if (auto* knob = dynamic_cast<talvor::LabeledKnob*> (child))
            visit (*knob, knob->parameterId);
        else if (auto* mini = dynamic_cast<talvor::MiniKnob*> (child))
            visit (*mini, mini->parameterId);
        else
            forEachKnob (*child, visit);
    }
}
} // namespace

void repaintHeldMarks (TalvorEditor& editor, const HeldKnobSet& heldBefore, bool animationBefore)
{
    const auto& held = heldKnobRegistry();
    const bool animationOn = editor.animateButton.getToggleState();

    // Held marks show only while the animation runs, so nothing changes when it stays off, or
    // stays on with the same held set.
    if (animationBefore == animationOn && (! animationOn || heldBefore == held))
        return;

    for (auto& entry : editor.moduleEntries)
    {
        if (entry.panel == nullptr || ! entry.panel->isVisible())
            continue;

        forEachKnob (*entry.panel, [&] (juce::Component& knob, const juce::String& id)
        {
            const bool markedBefore = animationBefore && heldBefore.count (id) != 0;
            const bool markedNow = animationOn && held.count (id) != 0;

            // Only knobs whose mark appeared or vanished are repainted; panels that are not
            // visible are skipped.
            if (markedBefore != markedNow)
                knob.repaint();
        });
    }
}

void TalvorEditor::markAnimatedKnobs()
{
    // The modules whose knobs the Animator moves.
    std::set<juce::String> moving;
    // Only an Animator that is on marks modules, and entries whose parameter is null mark none.
    if (isAnimationOn (processor))
        for (const auto& entry : processor.getAnimator()->entries)
            if (entry.parameter != nullptr)
                moving.insert (processor.moduleKeyOfParameter (entry.parameter->getParameterID()));

    for (auto& entry : moduleEntries)
    {
        if (entry.panel == nullptr)
            continue;

        const bool marked = moving.count (entry.key) != 0;
        // The flag changes and the panel repaints only when the mark differs.
        if (entry.panel->animated != marked)
        {
            entry.panel->animated = marked;
            entry.panel->repaint();
        }
    }
}

void TalvorEditor::syncAnimationButton()
{
    auto& state = stateTree();

    // What the rack shows of the values synced here: the jack tags of HINTS and the marks
    // of held knobs while the animation runs.
    const bool hintsBefore = hintsButton.getToggleState(), animationBefore = animateButton.getToggleState();
    // A copy of the held set, compared after loadHeldKnobs below.
    const auto heldBefore = heldKnobRegistry();

    hintsButton.setToggleState (readSettingBool (state, "patchHints", true), juce::dontSendNotification);
    cableOverlay.hintsOn = hintsButton.getToggleState();

    // Undo, redo and loads bring the held set of the patch with them.
    loadHeldKnobs (state.getProperty (knobHeldKey, juce::String()).toString());

    const bool on = readSettingBool (state, "animOn", false);
    // This does nothing when the animation already matches animOn. The reseed below still gives a
    // running Animator a fresh set-up with the next seed, after the held set has been loaded.
    setAnimationOn (processor, on);
    animateButton.setToggleState (on, juce::dontSendNotification);
    animateButton.setButtonText (on ? "ANIM ON" : "ANIMATE");

    reseedAnimation (processor);
    // This runs after the reseed, so the module marks follow the new entries.
    markAnimatedKnobs();

    // A repaint of the whole rack costs a frame; a cable edit, which syncs too, changes none
    // of this.
    if (hintsBefore != hintsButton.getToggleState() || animationBefore != on || heldBefore != heldKnobRegistry())
        content.repaint();

    repaintHeldMarks (*this, heldBefore, animationBefore);

    // The jacks show their tags with HINTS on.
    if (hintsBefore != hintsButton.getToggleState())
        repaintJackTags();
}

void TalvorEditor::repaintJackTags()
{
    for (auto* jack : jacks)
        jack->repaint();

    cableOverlay.repaint();
}
