#pragma once

/*  Stand-ins for the patch generator and Reknob, as the editor calls them. A roll only
    names the patch. Replaced (this header, GenerationStandIns.cpp and the includes of
    it) when the generator and Reknob land.
*/

#include "engine/TalvorProcessor.h"

/** Rolls a new patch (or rewires the rack when repatch). Stand-in: the patch gets a new
    name, made from the seed, as "patchName". */
void generateRandomPatch (TalvorProcessor& processor, juce::String& patchName, int seed, bool repatch);

/** New knob values for the current patch. Stand-in: nothing. */
void reknobPatch (TalvorProcessor& processor, juce::String& patchName, int seed);
