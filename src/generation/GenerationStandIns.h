#pragma once

/*  Stand-ins for the patch generator, Repatch, Reknob, the knob Animator and their
    option panels, as the editor calls them. A roll only names the patch; the option
    panels are empty. Replaced (this header, GenerationStandIns.cpp and the includes of
    it) when patch generation lands.
*/

#include "engine/TalvorProcessor.h"
#include "generation/Animator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TalvorEditor;

/** Rolls a new patch (or rewires the rack when repatch). Stand-in: the patch gets a new
    name, made from the seed, as "patchName". */
void generateRandomPatch (TalvorProcessor& processor, juce::String& patchName, int seed, bool repatch);

/** The dice: new look when chosen, then a new patch. Stand-in: a new name only. */
void rollRandomPatch (TalvorEditor& editor);

/** New knob values for the current patch. Stand-in: nothing. */
void reknobPatch (TalvorProcessor& processor, juce::String& patchName, int seed);


/** The RANDOM button's options. Stand-in: nothing. */
void showRandomOptions (TalvorEditor& editor);

namespace talvor
{
/** Options of Repatch (stand-in: an empty panel). */
class RepatchOptions : public juce::Component
{
public:
    explicit RepatchOptions (juce::AudioProcessorValueTreeState& parameters);
};

/** Options of Reknob (stand-in: an empty panel). */
class ReknobOptions : public juce::Component
{
public:
    explicit ReknobOptions (juce::AudioProcessorValueTreeState& parameters);
};
} // namespace talvor

/** Options of the knob animation (stand-in: an empty panel). */
class AnimateOptions : public juce::Component
{
public:
    AnimateOptions (juce::AudioProcessorValueTreeState& parameters, std::function<void()> reseed,
                    std::function<void()> speed, std::function<void()> refresh);

private:
    std::function<void()> onReseed, onSpeed, onRefresh;
};
