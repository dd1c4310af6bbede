#pragma once

#include "editor/cables/CableOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

/*  The signal views of the cable overlay: the flow display along the cables (glow,
    chevrons, gate dashes, the detailed trace), the ring meters and tags at the jacks, the
    readout of the selected cable with its colour swatches, the panel geometry they share
    with the cable chooser, and the overlay's share of the editor's tick. Everything is
    drawn from the views' copies of the telemetry; the paint code reads no telemetry. */

namespace talvor
{
/** The cubic curve of a cable view (the curve of cablePath), evaluated at a parameter. */
struct CableCurve
{
    CableCurve (juce::Point<float> start, juce::Point<float> end, float overlayHeight) noexcept;

    /** The point at t, t limited to 0..1. */
    juce::Point<float> at (float t) const noexcept;

    juce::Point<float> a, c1, c2, b;
};

/** Control voltages and gates are shown against ±10 V, audio against ±5 V. */
constexpr float controlVolts = 10.0f;
constexpr float audioVolts = 5.0f;

/** The readout of the selected cable: its size, and the panels' distance from a plug. */
constexpr int readoutWidth = 370;
constexpr int readoutHeight = 152;

/** Where a moving chevron sits along the cable, 0.08..0.92, for chevron j (0 or 1). */
float movingChevronPosition (int j, float flowPhase) noexcept;

/** The three points of a chevron on the curve at t, pointing towards the input. */
std::array<juce::Point<float>, 3> chevronPoints (const CableCurve& curve, float t) noexcept;

/** What a chevron at t covers: its points, its stroke and its mitred tip. */
juce::Rectangle<float> chevronArea (const CableCurve& curve, float t) noexcept;

/** Where the detailed trace's points lie on a curve and the way across it at each: all
    that a trace takes from its curve, kept while the curve stays. */
struct TraceFrame
{
    explicit TraceFrame (const CableCurve& curve) noexcept;

    std::array<juce::Point<float>, CableView::historySize> points, tangents;
    std::array<float, CableView::historySize> tangentLengths;
};

/** The detailed trace of these values along a curve (its frame): each value offset across
    it, audio at twice the gain of control voltages, at most 11 px either side. */
std::array<juce::Point<float>, CableView::historySize> detailedTrace (const TraceFrame& frame,
                                                                       const CableView::Trace& values,
                                                                       bool isAudio) noexcept;

/** A detailed trace and how far a stroke of it at the trace's width reaches past its
    points (mitredPolylineReach). */
struct ShownTrace
{
    std::array<juce::Point<float>, CableView::historySize> points;
    float reach;
};

/** The detailed trace of these values along a curve, with its reach. A tick asks for the
    trace of each cable before and after it, and its paint for the one after, so the last
    two shown along each curve met lately are kept (on this thread). */
ShownTrace shownTraceAlong (const CableCurve& curve, const CableView::Trace& values, bool isAudio);

/** Where the detailed trace changes between two sets of values: a box around each piece
    of it that moved, where it was and where it is. A strip along the trace, far narrower
    than the band it may swing across. */
void addChangedTraceArea (std::vector<juce::Rectangle<int>>& area, const CableCurve& curve,
                          const CableView::Trace& before, const CableView::Trace& after, bool isAudio);

/** Fills a shape that lies within the given pieces (overlay coordinates) with a colour
    straight into these areas of an image (its pixels, disjoint) drawn at this scale: the
    shape made into one table of pixel coverage for them all, each area filled with its
    own cut of it. A pixel comes out the same whichever areas it is filled with. */
void fillShapeInAreas (const juce::Image& image, const std::vector<juce::Rectangle<int>>& areas, float scale,
                       const std::vector<juce::Rectangle<float>>& pieces, const juce::Path& shape, juce::Colour colour);

/** The coverage of a shape at this pixel scale, over all of it: kept for a shape that is
    filled again and again in different areas. */
std::shared_ptr<const Coverage> shapeCoverage (const juce::Path& shape, float scale);

/** fillShapeInAreas with the shape's kept coverage. */
void fillCoverageInAreas (const juce::Image& image, const std::vector<juce::Rectangle<int>>& areas, float scale,
                          const std::vector<juce::Rectangle<float>>& pieces, const Coverage& coverage,
                          juce::Colour colour);

/** The trace a view shows: its source snapshot for audio and moving signals, else the
    history of its last values. */
const CableView::Trace& shownSourceTrace (const CableView& view) noexcept;
} // namespace talvor

/** The overlay's share of a tick (dt in seconds): cycling stops while the flow display is
    off; a selection or chooser whose cable went away closes; the chooser's page stays
    among those that exist; cycling moves to the next row every 2 s. */
void overlayTick (talvor::CableOverlay& overlay, float dt);
