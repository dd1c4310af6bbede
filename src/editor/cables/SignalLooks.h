#pragma once

// The signal views as a tick sees them: the telemetry a view takes, the look it shows as
// far as a tick can change it, and the areas a change of that look reaches.

#include "editor/cables/CableViews.h"
#include "engine/PatchGraph.h"

#include <array>
#include <vector>

namespace talvor
{
/** One tick's copy of the graph's telemetry into a view: peak hold, last values,
    histories, snapshots, the moving flags, roughness and gate pulses. The glow, drawn along
    the whole cable, follows flowLevel once it has moved by a step of 1/32 (its alpha by at
    most 3 of 255, its edges by 1/16 px), and at once to silence and to full level; a steady
    signal (a peak hold that did not move) shows its exact level. Views whose cable index
    lies outside the telemetry are left alone; non-finite values arrive as 0. Returns
    whether the view took telemetry. */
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

/** The fills of a view's rings for its values now: at the source and then the destination,
    the level of audio, the positive and the negative part of a control voltage. */
std::array<float, 6> ringFillsOf (const CableView& view) noexcept;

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
} // namespace talvor
