#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <iterator>
#include <vector>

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

/** A tag is drawn in steps, each one shape in one colour (its body, its face or rim, then
    each letter): drawn alone onto clear pixels, a step holds exactly what it lays over any
    pixels, so the steps laid in order over them give what drawJackTag draws there. The
    first call lays the words out: on the message thread, before tags are drawn on others. */
int jackTagSteps (bool isOutput);

/** One step of drawJackTag, clipped as drawJackTag clips it. */
void drawJackTagStep (juce::Graphics& g, juce::Point<float> centre, bool isOutput, float alpha, int step);

/** What drawJackTag may draw on. */
juce::Rectangle<float> jackTagArea (juce::Point<float> centre);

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

/** Calls draw() with the clip cut down to the whole pixels around area, or not at all when
    the clip misses area. Everything the overlay fills is first made into a table of the
    clip's full height; a small shape drawn into a tall clip would pay for all of it. */
template <typename Draw>
void drawInside (juce::Graphics& g, juce::Rectangle<float> area, Draw&& draw)
{
    const auto pixels = area.getSmallestIntegerContainer();

    if (! g.clipRegionIntersects (pixels))
        return;

    juce::Graphics::ScopedSaveState saved (g);

    if (g.reduceClipRegion (pixels))
        draw();
}

/** How far a polyline stroked with mitred joints reaches beyond its points: a mitre may
    reach three times the stroke's width past a joint. */
inline float mitredStrokeReach (float width) noexcept { return 3.5f * width + 1.0f; }

/** Boxes around each chord of a polyline, reach beyond it: what a shape drawn along it
    covers, far tighter than one box around it all. */
template <typename Points>
std::vector<juce::Rectangle<float>> piecesAlong (const Points& points, float reach)
{
    std::vector<juce::Rectangle<float>> pieces;
    pieces.reserve (std::size (points));

    for (size_t i = 1; i < std::size (points); ++i)
        pieces.push_back (juce::Rectangle<float> (points[i - 1], points[i]).expanded (reach));

    return pieces;
}

} // namespace talvor
