#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace talvor
{
//==============================================================================
/*  The shape of a patch cable between two points of the cable overlay: a cubic curve that
    hangs below both ends, lower the longer it is, but never into the last 12 px of the
    overlay. Every cable, the dragged cable, the shadows, the hit tests and the signal
    views use this one curve. Points are in overlay coordinates. */

/** How far below the lower end the curve's control points lie. */
float cableSag (juce::Point<float> a, juce::Point<float> b, float overlayHeight) noexcept;

/** The cable's curve from a to b. */
juce::Path cablePath (juce::Point<float> a, juce::Point<float> b, float overlayHeight);

/** An area that always covers the curve and both plugs, whatever the overlay height (the
    sag limit is left out): what a drag repaints. */
juce::Rectangle<int> cableBounds (juce::Point<float> a, juce::Point<float> b) noexcept;

//==============================================================================
/** The curve as 25 points at equal distances along it (both ends included), taken once per
    cable so that the mouse hit test, which runs on every move over the rack, never builds
    a path. */
struct CablePolyline
{
    static constexpr int numChords = 24;

    std::array<juce::Point<float>, numChords + 1> points {};
    juce::Rectangle<float> bounds; // the smallest rectangle holding every point

    /** The smallest rectangle holding the curve between each point and the next. Where the
        curve turns sharply (a long cable hanging nearly straight down turns back up below
        its lower end) it strays far past the chord between them. */
    std::array<juce::Rectangle<float>, numChords> chordBounds {};

    /** Boxes reaching this far around each stretch of the curve: what a shape drawn along
        the curve covers, far tighter than one box around it all. A stretch that bulges less
        than half the reach past its chord gets the box around the chord. */
    std::vector<juce::Rectangle<float>> piecesAround (float reach) const;

    /** Samples the curve of a cable from a to b. */
    static CablePolyline fromCurve (juce::Point<float> a, juce::Point<float> b, float overlayHeight);

    /** The distance from p to the nearest point of the polyline. */
    float distanceTo (juce::Point<float> p) const noexcept;
};

/** The distance from p to the segment a..b (to a when the segment has no length). */
float distanceToChord (juce::Point<float> p, juce::Point<float> a, juce::Point<float> b) noexcept;

} // namespace talvor
