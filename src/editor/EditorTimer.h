#pragma once

#include "editor/cables/CableViews.h"
#include "engine/PatchGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

class TalvorEditor;
class TalvorProcessor;

/*  The pieces of the editor's 30 Hz tick that work on plain data: panel lights and
    displays, and the cable views' signal copies. TalvorEditor::timerCallback runs them in
    its fixed order (EditorTimer.cpp); tests call them directly. Message thread only. */

namespace talvor
{
class Led;
class PanelBase;

//==============================================================================
// Panel lights.

/** How far a light, a position or a loop pointer must move before it is drawn again. */
constexpr float lightThreshold = 0.02f;
constexpr float positionThreshold = 0.01f;
constexpr float loopPositionThreshold = 0.004f;

/** A published value as a light shows it: 0..1, and 0 for a non-finite value. */
float lightLevel (float value) noexcept;

/** What the Vector Field panel draws of one of its four sources. */
struct SourceDisplay
{
    float level = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};

/** What the Memory Core panel draws of its loop. */
struct LoopDisplay
{
    float position = 0.0f;
    int noteCount = 0;
    bool recording = false;
};

/** The panel areas the timer repaints when a display moved: all that the display draws.
    The Vector Field's field (350, 60, 222, 210) and as far as a source's circle reaches
    past it, from a centre on its edge (radius 9 at full level, half its outline, a pixel
    of smoothing); the Memory Core's loop strip (18, 144, 550, 44) and the note count
    under it, down to y 198. */
const juce::Rectangle<int> sourceDisplayArea = juce::Rectangle<int> (350, 60, 222, 210).expanded (11);
const juce::Rectangle<int> loopDisplayArea { 18, 144, 550, 54 };

/** Stores the three values when the level moved by more than 0.02 or a position by more
    than 0.01; true when it stored them. Non-finite values count as 0. */
bool storeSourceDisplay (SourceDisplay& display, float level, float x, float y) noexcept;

/** Stores the loop's values when the position moved by more than 0.004 or the count or
    the flag changed; true when it stored them. */
bool storeLoopDisplay (LoopDisplay& display, float position, int noteCount, bool recording) noexcept;

/** The source display of a Vector Field panel, null for any other panel (defined with
    the panel). */
std::array<SourceDisplay, 4>* vectorFieldDisplay (PanelBase& panel);

/** The loop display of a Memory Core panel, null for any other panel (defined with the
    panel). */
LoopDisplay* memoryCoreDisplay (PanelBase& panel);

/** Brings every visible module panel's lights and displays up to date with what its
    module published, and the computer drawer's panel with the loaded slot. Only what
    moved past its threshold is repainted. */
void refreshPanelLights (TalvorEditor& editor);

//==============================================================================
// Signal views.

/** One tick's copy of the graph's telemetry into a view: peak hold, last values,
    histories, snapshots, the moving flags, roughness and gate pulses. The glow, drawn along
    the whole cable, follows flowLevel once it has moved by a step (a step moves the glow's
    alpha by at most 3 of 255 and its edges by 1/32 px), and at once to silence and to full
    level. Views whose cable
    index lies outside the telemetry are left alone; non-finite values arrive as 0.
    Returns whether the view took telemetry. */
bool takeTelemetry (CableView& view, const CableTelemetry& telemetry);

/** The level a view's glow and chevrons show, 0..1: its peak hold against 5 V for audio
    and 10 V otherwise, in steps of 1/256 (finer than a glow's alpha can show), so a
    steady signal's glow does not count as changed on every tick. */
float flowLevel (const CableView& view) noexcept;

/** The level a view's glow is drawn at: the level the tick last showed, or flowLevel
    before the first tick. */
float glowLevelOf (const CableView& view) noexcept;

/** A ring meter's fill, 0..1, in steps of 1/256 (a sixth of a pixel along the ring). */
float ringFill (float value) noexcept;

/** What a view's signal display shows, as far as a tick can change it: the glow level, the
    level of the moving chevrons,
    the fills of the two jack rings, the gate pulses and the trace. */
struct SignalLook
{
    float glowLevel = 0.0f;
    float level = 0.0f;
    std::array<float, 6> ringFills {};
    std::array<float, 6> pulses {};
    int numPulses = 0;
    bool traceFromSnapshot = false;
    CableView::Trace trace {};
};

/** The look of a view now. */
SignalLook signalLookOf (const CableView& view);

inline bool operator== (const SignalLook& a, const SignalLook& b) noexcept
{
    return a.glowLevel == b.glowLevel && a.level == b.level && a.ringFills == b.ringFills && a.numPulses == b.numPulses && a.pulses == b.pulses
        && a.traceFromSnapshot == b.traceFromSnapshot && a.trace == b.trace;
}

inline bool operator!= (const SignalLook& a, const SignalLook& b) noexcept { return ! (a == b); }

/** Where a tick changed what a view shows, between two looks and two flow phases: the
    whole curve when its glow changed, else boxes around the moving chevrons and pulses
    before and after; strips along the pieces of the detailed trace that moved; and boxes
    around both rings when their fills changed. Overlay
    coordinates; overlayHeight bounds the curve's sag. */
void addChangedSignalArea (std::vector<juce::Rectangle<int>>& area, const CableView& view, const SignalLook& before,
                           const SignalLook& after, float phaseBefore, float phaseAfter, int flowMode,
                           float overlayHeight);

/** The area of the ring meter and tag around a jack. */
juce::Rectangle<int> ringArea (juce::Point<float> jack);

/** The area of a whole cable's signal display: its curve, glow, trace and rings. */
std::vector<juce::Rectangle<int>> signalCurveArea (const CableView& view, int flowMode, float overlayHeight);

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

/** The pixels of a list of areas, counted once per area (overlaps count twice). */
inline int64_t pixelsIn (const std::vector<juce::Rectangle<int>>& areas) noexcept
{
    int64_t pixels = 0;
    for (const auto& r : areas)
        pixels += (int64_t) r.getWidth() * r.getHeight();
    return pixels;
}

} // namespace talvor
