#pragma once

// Sizes and alphas shared by the overlay's drawing and its kept cable layer.

#include "editor/repaint/RepaintBudgets.h"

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

inline const juce::Colour removeGhostColour { 0xffb43a32 };

// How far the cable in the hand is drawn around its curve: its shadow below it, and its
// plugs and tags at the ends.
inline constexpr float dragReach = 14.0f;
static_assert (dragReach <= repaintBudget::dragRepaintReach, "a repaint of the cable in the hand covers all it draws");
} // namespace talvor::overlay
