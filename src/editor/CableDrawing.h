#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace talvor
{
/*  Drawing a patch cable, its plugs, its shadow and the IN/OUT tag of a jack. Alphas replace
    a colour's own alpha. The curve is the one of cablePath, so the overlay's height (which
    limits the sag) comes along. */

/** A cable from a to b: dark rim, body, highlight line, then a plug at each end. */
void drawCable (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour colour, float alpha,
                float overlayHeight);

/** A 16 px plug: drop shadow, shaded body, rim, dark hole and a glint. */
void drawPlug (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, float alpha);

/** The cable's curve moved down by yOffset, stroked in colour. */
void drawCableShadow (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour colour,
                      float width, float yOffset, float overlayHeight);

/** The small "OUT" or "IN" tag over a jack. */
void drawJackTag (juce::Graphics& g, juce::Point<float> centre, bool isOutput, float alpha);

/** The stroke every cable curve is drawn with: curved joints, rounded ends. */
juce::PathStrokeType cableStroke (float width);

/** One of the three strokes of a cable's body: rim, body and highlight line. */
struct CableStrokeLayer
{
    juce::Colour colour;
    float width;
    juce::Point<float> offset;
};

/** The body strokes of a cable in colour at alpha, in drawing order. */
std::array<CableStrokeLayer, 3> cableStrokeLayers (juce::Colour colour, float alpha);

/** How far a plug's drawing reaches around its centre (its drop shadow included). */
juce::Rectangle<float> plugArea (juce::Point<float> centre);

} // namespace talvor
