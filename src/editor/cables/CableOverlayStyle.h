#pragma once

// Sizes and alphas shared by the overlay's drawing and its kept cable layer.

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace talvor::overlay
{
// Alphas of a cable and its shadow, normal and dimmed behind a selected cable.
inline constexpr float cableAlpha = 1.0f, dimmedCableAlpha = 0.22f;
inline constexpr float shadowAlpha = 0.26f, dimmedShadowAlpha = 0.05f;
inline constexpr float shadowWidth = 6.5f, shadowDrop = 3.0f;
inline constexpr float selectionHaloWidth = 8.0f;
// Inside the circle around a held knob the cables almost vanish.
inline constexpr float knobClearingOpacity = 0.12f;
// A change of the cable layer is drawn again in tiles of this many pixels.
inline constexpr int layerTile = 16;
// The rectangles the window is asked to paint around the areas the overlay draws again, and
// how many pixels (in the overlay's own) joining two may add.
inline constexpr int maxWindowRepaints = 160;
inline constexpr int64_t windowRepaintSlackPixels = 16 * 16;
// From this many, the window is handed their pixels joined into disjoint rectangles.
inline constexpr size_t manyWindowAreas = 16;
// Changed areas are counted and repainted in whole tiles of this size; past this share of
// the overlay, all of it that the rack shows is repainted instead.
inline constexpr int repaintTile = 16;
inline constexpr double wholeRepaintShare = 0.25;

inline const juce::Colour removeGhostColour { 0xffb43a32 };

// How far the cable in the hand is drawn around its curve: its shadow below it, and its
// plugs and tags at the ends.
inline constexpr float dragReach = 14.0f;
// How far a cable of the layer reaches around its curve: the shadow 3 px down and 3.25
// wide, the 8 px halo, the plugs (radius 8 and their shadow), the jack tags over them, and
// the curve between two of the points it is sampled at.
inline constexpr float cableReach = 16.0f;
// How far the readout and the chooser are drawn past their bounds: their outlines are
// stroked on the bounds' edges.
inline constexpr int panelOutlineReach = 2;
// Past this many changed cables the whole layer is drawn again.
inline constexpr int maxCablesChangedApart = 24;
} // namespace talvor::overlay
