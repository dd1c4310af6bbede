#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <iterator>
#include <vector>

namespace talvor
{
/*  Drawing a patch cable, its plugs and its shadow (a jack's IN/OUT tag is
    widgets/JackTags.h). Alphas replace a colour's own alpha. The curve is the one of cablePath, so the overlay's height (which
    limits the sag) comes along. */

/** A cable from a to b: dark rim, body, highlight line, then a plug at each end. */
void drawCable (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour colour, float alpha,
                float overlayHeight);

/** A 16 px plug: drop shadow, shaded body, rim, dark hole and a glint. */
void drawPlug (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, float alpha);

/** The cable's curve moved down by yOffset, stroked in colour. */
void drawCableShadow (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour colour,
                      float width, float yOffset, float overlayHeight);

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

/** How far a polyline stroked with mitred joints reaches beyond its points: a mitre may
    reach three times the stroke's width past a joint. */
inline float mitredStrokeReach (float width) noexcept { return 3.5f * width + 1.0f; }

/** Boxes around each chord of a polyline, reach beyond it: what a shape drawn along it
    covers, far tighter than one box around it all. */
template <typename Points>
void piecesAlong (const Points& points, float reach, std::vector<juce::Rectangle<float>>& pieces)
{
    pieces.clear();

    for (size_t i = 1; i < std::size (points); ++i)
        pieces.push_back (juce::Rectangle<float> (points[i - 1], points[i]).expanded (reach));
}

/** The same, as a list of their own. */
template <typename Points>
std::vector<juce::Rectangle<float>> piecesAlong (const Points& points, float reach)
{
    std::vector<juce::Rectangle<float>> pieces;
    pieces.reserve (std::size (points));
    piecesAlong (points, reach, pieces);
    return pieces;
}

} // namespace talvor
