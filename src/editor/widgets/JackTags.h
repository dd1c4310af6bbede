#pragma once

// The small "OUT" or "IN" tag a jack wears while patch hints are on: drawn by the jack and,
// over the cables, by the overlay.

#include <juce_graphics/juce_graphics.h>

namespace talvor
{
/** The small "OUT" or "IN" tag over a jack. */
void drawJackTag (juce::Graphics& g, juce::Point<float> centre, bool isOutput, float alpha);

/** A tag is drawn in steps, each one shape in one colour (its body, its face or rim, then
    each letter): drawn alone onto clear pixels, a step holds exactly what it lays over any
    pixels, so the steps laid in order over them give what drawJackTag draws there. The
    first call lays the words out: on the message thread, before tags are drawn on others. */
int jackTagSteps (bool isOutput);

/** One step of drawJackTag, clipped as drawJackTag clips it. */
void drawJackTagStep (juce::Graphics& g, juce::Point<float> centre, bool isOutput, float alpha, int step);

/** What drawJackTag may draw on. */
juce::Rectangle<float> jackTagArea (juce::Point<float> centre);
} // namespace talvor
