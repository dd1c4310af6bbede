/*
 * Draws only a patch name from a stream seeded with seed and stores it as "patchName"; reknobPatch
 * changes nothing.
 */
#include "generation/GenerationStandIns.h"

#include "generation/PatchNames.h"

void generateRandomPatch (TalvorProcessor& processor, juce::String& patchName, int seed, bool)
{
    juce::Random random (seed);
    patchName = makeRandomPatchName (random);
    processor.getParameterState().state.setProperty ("patchName", patchName, nullptr);
}

void reknobPatch (TalvorProcessor&, juce::String&, int) {}
