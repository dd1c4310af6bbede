#pragma once

// Joining many small repaint areas into few rectangles, and into disjoint ones.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace talvor
{
/** At most maxCount rectangles that cover the given ones, from top to bottom: each joins
    the rectangle it costs the fewest new pixels to join when that is at most slackPixels
    (or when maxCount are already there), and rectangles that then lie that close are
    joined too. Every rectangle of a repaint costs a pass of its own; every pixel costs
    drawing. */
std::vector<juce::Rectangle<int>> fewRectanglesCovering (std::vector<juce::Rectangle<int>> areas, int maxCount,
                                                         int64_t slackPixels);

/** Disjoint rectangles covering exactly the pixels of the given ones, which may overlap:
    the union in bands of rows, from top to bottom, each band's runs from left to right, a
    run lengthening the one of the same columns right above it. In O(n log n) for n areas
    that meet few others (a RectangleList joins each new rectangle against all before it). */
std::vector<juce::Rectangle<int>> unionOfAreas (std::vector<juce::Rectangle<int>> areas);

/** The pixels of a list of areas, counted once per area (overlaps count twice). */
inline int64_t pixelsIn (const std::vector<juce::Rectangle<int>>& areas) noexcept
{
    int64_t pixels = 0;
    for (const auto& r : areas)
        pixels += (int64_t) r.getWidth() * r.getHeight();
    return pixels;
}

/** fewRectanglesCovering for areas that come back the same, step after step (the parts of
    the panels that read one or another of the drifting colours): the last few joins are
    kept, and the same areas take their join again. */
class KeptRectangleJoins
{
public:
    const std::vector<juce::Rectangle<int>>& join (std::vector<juce::Rectangle<int>> areas, int maxCount, int64_t slackPixels);

private:
    struct Join
    {
        std::vector<juce::Rectangle<int>> areas, joined;
        int maxCount = 0;
        int64_t slackPixels = 0;
    };

    static constexpr size_t keptJoins = 32;
    std::vector<Join> joins; // the one taken last first
};
} // namespace talvor
