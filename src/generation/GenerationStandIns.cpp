#include "generation/GenerationStandIns.h"

#include "editor/TalvorEditor.h"
#include "generation/HeldKnobs.h"
#include "generation/PatchNames.h"
#include "generation/RandomSettings.h"

void generateRandomPatch (TalvorProcessor& processor, juce::String& patchName, int seed, bool)
{
    juce::Random random (seed);
    patchName = makeRandomPatchName (random);
    processor.getParameterState().state.setProperty ("patchName", patchName, nullptr);
}

void rollRandomPatch (TalvorEditor& editor)
{
    juce::String patchName;
    generateRandomPatch (editor.processor, patchName, juce::Random::getSystemRandom().nextInt(), false);
}

void reknobPatch (TalvorProcessor&, juce::String&, int) {}

void showRandomOptions (TalvorEditor&) {}

talvor::RepatchOptions::RepatchOptions (juce::AudioProcessorValueTreeState&) { setSize (240, 60); }
talvor::ReknobOptions::ReknobOptions (juce::AudioProcessorValueTreeState&) { setSize (240, 60); }

AnimateOptions::AnimateOptions (juce::AudioProcessorValueTreeState&, std::function<void()> reseed,
                                std::function<void()> speed, std::function<void()> refresh)
    : onReseed (std::move (reseed)), onSpeed (std::move (speed)), onRefresh (std::move (refresh))
{
    setSize (240, 60);
}

void TalvorEditor::markAnimatedKnobs()
{
    for (auto& entry : moduleEntries)
        if (entry.panel != nullptr)
            entry.panel->repaint();
}

void TalvorEditor::syncAnimationButton()
{
    const auto& state = stateTree();
    hintsButton.setToggleState (readSettingBool (state, "patchHints", true), juce::dontSendNotification);
    cableOverlay.hintsOn = hintsButton.getToggleState();
    loadHeldKnobs (state.getProperty (knobHeldKey, juce::String()).toString());

    const bool on = readSettingBool (state, "animOn", false);
    animateButton.setToggleState (on, juce::dontSendNotification);
    animateButton.setButtonText (on ? "ANIM ON" : "ANIMATE");
    markAnimatedKnobs();
    content.repaint();
}
