#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string_view>

namespace talvor
{

/** A continuous range from start to end whose skew puts `centre` at the middle of a
    knob's travel: skew = ln 0.5 / ln ((centre - start) / (end - start)), in single
    precision. */
juce::NormalisableRange<float> skewForCentre (float start, float end, float centre);

/** How many parameters the processor's layout holds, all module instances together. */
constexpr int numLayoutParameters = 5469;

/** Where a parameter id stands in the layout's order (0 .. numLayoutParameters - 1), the
    id given as its UTF-8 bytes and compared exactly; -1 when no parameter has it. The
    ids are listed once, on first use, without making a processor. */
int layoutParameterIndex (std::string_view utf8Id);

/** The id at a place of the layout's order (0 .. numLayoutParameters - 1). */
const juce::String& layoutParameterId (int index);

} // namespace talvor
