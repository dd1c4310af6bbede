#pragma once

#include <juce_core/juce_core.h>

/** A new patch name: a word of the first list, a blank and a word of the second list,
    drawn with nextInt (40), then nextInt (36). Never empty. */
juce::String pickPatchNameWords (juce::Random& random);

/** The name the quick save gives a patch; the same draw as pickPatchNameWords. */
juce::String makeRandomPatchName (juce::Random& random);
