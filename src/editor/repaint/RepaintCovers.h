#pragma once

// Covering many small changed areas with few rectangles for a repaint: each rectangle the
// window paints costs every component under it a pass of its own.

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace talvor
{
/** Covers the areas with few rectangles for a repaint: whole tiles of `tile` pixels
    within bounds, joined along rows and then down columns. A long list of small
    overlapping boxes would make every clip operation of the paint that follows slow. */
std::vector<juce::Rectangle<int>> coalesceRepaintAreas (const std::vector<juce::Rectangle<int>>& areas,
                                                        juce::Rectangle<int> bounds, int tile);

/** Covers the areas with disjoint rectangles for a repaint, in linear time: whole tiles of
    `tile` pixels within bounds, taken in bands of `bandTiles` rows of tiles. In each band the
    columns holding a marked tile form runs, joined across gaps of at most `gapTiles`; each
    run covers the rows of its band from its first marked tile to its last. A run lying
    right under one of the same columns in the band above lengthens it. */
std::vector<juce::Rectangle<int>> bandedRepaintAreas (const std::vector<juce::Rectangle<int>>& areas,
                                                      juce::Rectangle<int> bounds, int tile, int bandTiles, int gapTiles);
} // namespace talvor
