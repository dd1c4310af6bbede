#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace talvor
{

/** A continuous range from start to end whose skew puts `centre` at the middle of a
    knob's travel: skew = ln 0.5 / ln ((centre - start) / (end - start)), in single
    precision. */
juce::NormalisableRange<float> skewForCentre (float start, float end, float centre);

/** How many parameters the processor's layout holds, all module instances together. */
constexpr int numLayoutParameters = 5469;

} // namespace talvor
