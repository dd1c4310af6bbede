/*
 * Draws the cable overlay's signal displays: the glow, chevrons, gate dashes and detailed trace
 * along each cable's Bézier curve, the ring meters and tags at the jacks, and the readout panel of
 * the selected cable. Stroked outlines are kept per view under digests of their geometry, so a
 * stroke whose geometry did not change reuses its kept outline. Ring and tag looks are made as
 * small images per jack and blended into the stale areas of the kept image, either at once or, in
 * a whole-rack paint, made on helper threads first and then laid in bands. The repaint areas in
 * SignalLooks rely on the geometry here (chevronArea, shownSourceTrace, shownTraceAlong).
 * overlayTick keeps the selection and chooser valid and steps the cycling selection every two
 * seconds.
 */
#include "editor/cables/SignalViews.h"

#include "editor/cables/CableDrawing.h"
#include "editor/cables/CableGeometry.h"
#include "editor/cables/CableOverlayStyle.h"
#include "editor/cables/FlowDrawing.h"
#include "editor/cables/SignalLooks.h"
#include "editor/look/Fonts.h"
#include "editor/look/Theme.h"
#include "editor/render/Render.h"
#include "editor/repaint/AreasMet.h"
#include "editor/repaint/RectangleJoins.h"
#include "editor/widgets/JackTags.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace talvor
{
using namespace flowdrawing;

namespace
{
// The ring meters at the jacks.
constexpr float ringRadius = 12.5f;
// The faint full ring under each meter: its stroke width and alpha.
constexpr float faintRingWidth = 1.4f, faintRingAlpha = 0.16f;
constexpr float meterWidth = 2.6f, meterAlpha = 0.95f;
// Behind a selection, other jacks' tags drop to this alpha and their rings multiply their alphas
// by this factor.
constexpr float dimmedTagAlpha = 0.3f, dimmedRingFactor = 0.25f;

constexpr float pi = juce::MathConstants<float>::pi;

// Strokes an open polyline of count points with the shared polyline stroke type.
void strokePolyline (juce::Graphics& g, const juce::Point<float>* points, int count, float width)
{
    g.strokePath (polyline (points, count), polylineStroke (width));
}

// With aSource true the two views' source ends (module and port) are compared, else their
// destination ends.
bool sameJack (const CableView& a, bool aSource, const CableView& b, bool bSource) noexcept
{
    return aSource ? (a.sourceModule == b.sourceModule && a.sourcePort == b.sourcePort)
                   : (a.destModule == b.destModule && a.destPort == b.destPort);
}

} // namespace

// Blends the look's pixels over the target bitmap within part, row by row; part must lie inside
// both look.box and the bitmap. The source row pointer is offset by part's position inside
// look.box: with look.box at (100, 40) and part at (104, 42), the first row read starts 2 line
// strides and 4 pixels into look.pixels.
void CableOverlay::layLookWithin (const juce::Image::BitmapData& to, const LookLaid& look, juce::Rectangle<int> part)
{
    for (int y = part.getY(); y < part.getBottom(); ++y)
        blendRowOver (reinterpret_cast<juce::PixelARGB*> (to.getPixelPointer (part.getX(), y)),
                      reinterpret_cast<const juce::PixelARGB*> (look.pixels + (y - look.box.getY()) * look.lineStride)
                          + (part.getX() - look.box.getX()),
                      (size_t) part.getWidth());
}

namespace
{
// The readout's numbers, e.g. 3.14159 shows as 3.14.
juce::String twoDecimals (float value)
{
    return juce::String (value, 2);
}

} // namespace

// keptStroke gives the outline kept under key at the context's physical pixel scale, built from
// makePath and stroke. When pieces are given they are the areas the fill covers, otherwise the
// outline's bounds grown by a pixel; fillIntoStaleAreas gets the first chance to fill them and,
// when it reports success, nothing is drawn through g.
template <typename MakePath>
void CableOverlay::fillStroke (juce::Graphics& g, juce::Colour colour, KeptOutline& kept, uint64_t key,
                               MakePath&& makePath, const juce::PathStrokeType& stroke,
                               const std::vector<juce::Rectangle<float>>* pieces)
{
    const auto& outline = keptStroke (kept, key, g.getInternalContext().getPhysicalPixelScaleFactor(),
                                      std::forward<MakePath> (makePath), stroke);
    const auto area = outline.getBounds().expanded (1.0f);
    const auto fill = [&] (juce::Graphics& context)
    {
        context.setColour (colour);
        context.fillPath (outline);
    };

    // A single-area list is built here when no pieces were passed, so both cases go through the
    // same call.
    if (fillIntoStaleAreas (pieces != nullptr ? *pieces : std::vector<juce::Rectangle<float>> { area }, outline,
                            colour))
        return;

    if (pieces != nullptr)
        drawAlong (g, *pieces, fill);
    else
        drawInside (g, area, [&] { fill (g); });
}

// keptOutlines runs parallel to views and is resized whenever their counts differ; the index comes
// from the view's address, so view must be an element of views. It may not be called while the
// flow layer is drawn ahead.
CableOverlay::KeptViewOutlines& CableOverlay::outlinesOf (const CableView& view)
{
    jassert (! flowLayerBeingDrawnAhead());

    if (keptOutlines.size() != views.size())
        keptOutlines.resize (views.size());

    // Pointer difference against views.data() gives the view's position in views.
    return keptOutlines[(size_t) (&view - views.data())];
}

// The trace frame is rebuilt only when the digest of the curve's four control points changes, so a
// cable that did not move keeps its sampled points and tangents.
const TraceFrame& CableOverlay::traceFrameOf (const CableView& view, const CableCurve& curve)
{
    auto& kept = outlinesOf (view).traceFrame;
    Digest key;
    for (const auto& p : { curve.a, curve.c1, curve.c2, curve.b })
        key.add (p);

    if (kept.frame == nullptr || kept.key != key.value)
    {
        // Held as a shared pointer to const, so a new frame replaces the old one without changing
        // it in place.
        kept.frame = std::make_shared<const TraceFrame> (curve);
        kept.key = key.value;
    }

    return *kept.frame;
}

namespace
{
/** A ring meter's arc around the jack, from one angle to another. */
struct RingArc
{
    // The key digests all four fields, so any change of centre, angles or width gives a different
    // kept outline.
    juce::Point<float> centre;
    float from, to, width;

    uint64_t key() const noexcept
    {
        Digest d;
        d.add (centre);
        d.add (from);
        d.add (to);
        d.add (width);
        return d.value;
    }

    juce::Path path() const
    {
        juce::Path arc;
        // JUCE measures these angles in radians clockwise from 12 o'clock, so -π/2 is at 9 o'clock
        // and π/2 at 3 o'clock.
        arc.addCentredArc (centre.x, centre.y, ringRadius, ringRadius, 0.0f, from, to, true);
        return arc;
    }

    juce::PathStrokeType stroke() const
    {
        return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }
};
} // namespace

//==============================================================================
CableCurve::CableCurve (juce::Point<float> start, juce::Point<float> end, float overlayHeight) noexcept
    : a (start), b (end)
{
    // Both control points sit at the same height, the larger end y plus cableSag, a quarter and
    // three quarters of the way across. With a = (0, 100), b = (200, 50) and a sag of 40: controlY
    // = 140, c1 = (50, 140), c2 = (150, 140).
    const float controlY = std::max (a.y, b.y) + cableSag (a, b, overlayHeight);
    const float dx = b.x - a.x;
    c1 = { a.x + 0.25f * dx, controlY };
    c2 = { a.x + 0.75f * dx, controlY };
}

// Cubic Bézier from a (t = 0) to b (t = 1); t is clamped first, so dashes and pulses reaching past
// either end land on the jack.
juce::Point<float> CableCurve::at (float t) const noexcept
{
    t = juce::jlimit (0.0f, 1.0f, t);
    const float u = 1.0f - t;
    return a * (u * u * u) + c1 * (3.0f * u * u * t) + c2 * (3.0f * u * t * t) + b * (t * t * t);
}

// The two moving chevrons are half a cycle apart, each mapped into 0.08..0.92 of the curve. For j
// = 1 and phase 0.7: fmod (1.2, 1) = 0.2, giving 0.2 × 0.84 + 0.08 = 0.248.
float movingChevronPosition (int j, float flowPhase) noexcept
{
    return std::fmod (0.5f * (float) j + flowPhase, 1.0f) * 0.84f + 0.08f;
}

// The direction comes from a central difference over ±0.015 (clamped at the ends) and is
// normalised with a floor of 0.001, so coinciding points do not divide by zero. The tip lies 2 px
// ahead towards the destination, the wings 4 px back and 3 px to either side.
std::array<juce::Point<float>, 3> chevronPoints (const CableCurve& curve, float t) noexcept
{
    const auto p = curve.at (t);
    auto u = curve.at (std::min (t + 0.015f, 1.0f)) - curve.at (std::max (t - 0.015f, 0.0f));
    u /= std::max (u.getDistanceFromOrigin(), 0.001f);
    const juce::Point<float> n (-u.y, u.x);
    return { p - u * 4.0f + n * 3.0f, p + u * 2.0f, p - u * 4.0f - n * 3.0f };
}

juce::Rectangle<float> chevronArea (const CableCurve& curve, float t) noexcept
{
    const auto points = chevronPoints (curve, t);
    // The same box drawFlowArrow draws within, so a repaint area found from it covers the drawn
    // chevron.
    return juce::Rectangle<float>::findAreaContainingPoints (points.data(), 3).expanded (chevronReach);
}

TraceFrame::TraceFrame (const CableCurve& curve) noexcept
{
    for (size_t j = 0; j < points.size(); ++j)
    {
        // j = 0 gives t = 0.06 and j = 63 gives t = 0.94, so the trace keeps clear of both jacks.
        const float t = 0.06f + 0.88f * (float) j / 63.0f;
        points[j] = curve.at (t);
        tangents[j] = curve.at (t + 0.01f) - curve.at (t - 0.01f);
        // The length is floored at 0.001 so detailedTrace can divide by it.
        tangentLengths[j] = std::max (tangents[j].getDistanceFromOrigin(), 0.001f);
    }
}

// Each frame point moves along the curve's normal by the value times the gain, clamped to
// ±traceLimit. For a cable running left to right (tangent (1, 0)) a positive value moves the point
// down, towards larger y.
std::array<juce::Point<float>, CableView::historySize> detailedTrace (const TraceFrame& frame,
                                                                       const CableView::Trace& values,
                                                                       bool isAudio) noexcept
{
    const float gain = isAudio ? traceAudioGain : traceControlGain;
    std::array<juce::Point<float>, CableView::historySize> trace;

    for (size_t j = 0; j < trace.size(); ++j)
    {
        const auto p = frame.points[j], d = frame.tangents[j];
        const float n = frame.tangentLengths[j];
        const float o = juce::jlimit (-traceLimit, traceLimit, gain * values[j]);
        trace[j] = { p.x - o * d.y / n, p.y + o * d.x / n };
    }

    return trace;
}

namespace
{
/** The traces lately shown along one curve. */
struct TracesAlongCurve
{
    // One traced value set and its points; lastUse 0 marks a slot never filled.
    struct Shown
    {
        bool isAudio = false;
        CableView::Trace values {};
        ShownTrace trace {};
        uint64_t lastUse = 0;
    };

    std::unique_ptr<const TraceFrame> frame;
    std::array<Shown, 2> shown;
};

/** Curves kept at most: past it (the rack was rebuilt or zoomed) they are all let go. */
constexpr size_t mostCurvesKept = 256;
} // namespace

// Traces are kept per curve on each thread, keyed by the curve's digest, with two slots per curve:
// addChangedTraceArea asks for a tick's before and after traces, so this tick's after is found
// again as the next tick's before. A match needs the same values and the same audio flag;
// otherwise the slot with the smaller lastUse is refilled.
ShownTrace shownTraceAlong (const CableCurve& curve, const CableView::Trace& values, bool isAudio)
{
    thread_local std::unordered_map<uint64_t, TracesAlongCurve> kept;
    thread_local uint64_t uses = 0;
    ++uses;

    Digest key;
    for (const auto& p : { curve.a, curve.c1, curve.c2, curve.b })
        key.add (p);

    // The map is cleared only when a curve not yet kept would grow it past the limit; lookups of
    // kept curves never clear it.
    if (kept.size() >= mostCurvesKept && kept.find (key.value) == kept.end())
        kept.clear();

    auto& along = kept[key.value];

    if (along.frame == nullptr)
        along.frame = std::make_unique<const TraceFrame> (curve);

    for (auto& shown : along.shown)
        if (shown.lastUse != 0 && shown.isAudio == isAudio && shown.values == values)
        {
            shown.lastUse = uses;
            return shown.trace;
        }

    // Both slots unused (lastUse 0) or tied picks slot 0.
    auto& shown = along.shown[0].lastUse <= along.shown[1].lastUse ? along.shown[0] : along.shown[1];
    shown.isAudio = isAudio;
    shown.values = values;
    shown.trace.points = detailedTrace (*along.frame, values, isAudio);
    // The reach of the mitred stroke around these points, used to grow each repaint box.
    shown.trace.reach = mitredPolylineReach (shown.trace.points, traceWidth);
    shown.lastUse = uses;
    return shown.trace;
}

// Identical value sets change nothing. Otherwise each segment with an end that moved adds the box
// around its old and new end points, grown by the larger stroke reach of the two traces, so mitred
// joints at both ends are covered.
void addChangedTraceArea (std::vector<juce::Rectangle<int>>& area, const CableCurve& curve,
                          const CableView::Trace& before, const CableView::Trace& after, bool isAudio)
{
    if (before == after)
        return;

    const auto wasShown = shownTraceAlong (curve, before, isAudio);
    const auto isShown = shownTraceAlong (curve, after, isAudio);
    const auto& was = wasShown.points;
    const auto& is = isShown.points;

    // A moved point changes the two pieces that meet there, and their joints at both ends.
    const float reach = std::max (wasShown.reach, isShown.reach);

    for (size_t j = 0; j + 1 < is.size(); ++j)
    {
        if (was[j] == is[j] && was[j + 1] == is[j + 1])
            continue;

        const juce::Point<float> corners[] { was[j], was[j + 1], is[j], is[j + 1] };
        area.push_back (juce::Rectangle<float>::findAreaContainingPoints (corners, 4).expanded (reach)
                            .getSmallestIntegerContainer());
    }
}

// The same choice as signalLookOf's traceFromSnapshot: the block snapshot for audio or a moving
// signal, else the recent history. Drawing and repaint areas depend on this staying the same.
const CableView::Trace& shownSourceTrace (const CableView& view) noexcept
{
    return view.isAudio || view.sourceMoving ? view.sourceSnapshot : view.sourceHistory;
}

//==============================================================================
// Geometry shared with the cable chooser.

juce::Rectangle<int> CableOverlay::placePanelNear (juce::Point<float> p, int width, int height) const
{
    // The panel is capped to the panel area, so it always fits. Example: area 0..800 wide, p.x =
    // 700, w = 200: 800 ≥ 916 fails, so x = 700 − 200 − 16 = 484.
    const auto area = panelArea();
    const int w = std::min (width, area.getWidth());
    const int h = std::min (height, area.getHeight());
    const int px = (int) std::floor (p.x);
    const int py = (int) std::floor (p.y);

    // Right of the point when it fits, else left of it.
    int x = (float) area.getRight() >= p.x + 16.0f + (float) w ? px + 16 : px - w - 16;
    int y = py + 16;

    // The lower limit wins when both apply.
    x = std::max (std::min (x, area.getRight() - w), area.getX());
    // When the panel is as wide as the area, min gives area right − w, which equals area.getX().
    y = std::max (std::min (y, area.getBottom() - h), area.getY());
    return { x, y, w, h };
}

juce::Rectangle<int> CableOverlay::readoutBounds() const
{
    // Empty when no cable is selected or its view is gone; otherwise placed near the destination
    // or source jack as readoutAtDestination says.
    const auto* view = findCableView (selectedCable);

    if (! isCableSet (selectedCable) || view == nullptr)
        return {};

    return placePanelNear (readoutAtDestination ? view->end : view->start, readoutWidth, readoutHeight);
}

std::array<juce::Rectangle<int>, 2> CableOverlay::panelBounds() const
{
    // An empty panel stays empty and adds no repaint area; a shown one grows by the reach of its
    // outline. Index 0 is the readout, 1 the chooser.
    const auto drawn = [] (juce::Rectangle<int> panel) { return panel.isEmpty() ? panel : panel.expanded (repaintBudget::panelOutlineReach); };
    return { drawn (readoutBounds()), drawn (chooserBounds()) };
}

juce::Rectangle<int> CableOverlay::swatchBounds (int index) const
{
    const bool chooserOpen = ! chooserCables.empty();
    const auto panel = chooserOpen ? chooserBounds() : readoutBounds();
    // Swatch pitch from the panel width, clamped to 12..30 px: a 240 px panel gives (240 − 72) / 6
    // = 28, so swatch i starts at x + 66 + 28i and is 24 px wide and 20 tall. Swatches sit 52 px
    // above the bottom in the chooser, 24 in the readout.
    const int e = juce::jlimit (12, 30, (panel.getWidth() - 72) / 6);
    const int y = panel.getBottom() - (chooserOpen ? 52 : 24);
    return { panel.getX() + 66 + index * e, y, e - 4, 20 };
}

//==============================================================================
void CableOverlay::drawFlowArrow (juce::Graphics& g, const CableCurve& curve, float t, juce::Colour colour,
                                  float alpha) const
{
    // Drawing is limited to the same box chevronArea reports for repaints.
    const auto points = chevronPoints (curve, t);
    drawInside (g, juce::Rectangle<float>::findAreaContainingPoints (points.data(), 3).expanded (chevronReach),
                [&]
                {
                    g.setColour (colour.withAlpha (alpha));
                    strokePolyline (g, points.data(), 3, chevronWidth);
                });
}

// Paints the glow, two fixed chevrons and either gate dashes or, in flowMode 2, the detailed trace
// of each cable; with a selection only the selected cable is painted. Nothing is drawn when
// flowMode is 0 or when the flow display came from a layer.
void CableOverlay::paintFlowDisplay (juce::Graphics& g)
{
    if (flowMode == 0)
        return;

    if (paintFlowFromLayer())
        return;

    const float overlayHeight = (float) getHeight();
    const auto* selected = isCableSet (selectedCable) ? findCableView (selectedCable) : nullptr;

    for (const auto& view : views)
    {
        if (isCableSet (selectedCable) && &view != selected)
            continue;

        // A repaint of a few tiles leaves most cables out.
        if (! g.clipRegionIntersects (cableBounds (view.start, view.end).expanded (16)))
            continue;

        const CableCurve curve (view.start, view.end, overlayHeight);
        const auto flowColour = view.colour.brighter (0.65f);
        const float level = flowLevel (view);
        const float glowLevel = glowLevelOf (view);

        // 25 points give 24 chords, as many as SignalLooks covers the curve with for repaint
        // areas.
        std::array<juce::Point<float>, 25> glow;
        for (size_t k = 0; k < glow.size(); ++k)
            glow[k] = curve.at ((float) k / 24.0f);

        auto& outlines = outlinesOf (view);
        // Width and alpha follow glowLevel, the level takeTelemetry shows in steps, so the glow's
        // outline changes only when that level moved.
        const float glowWidth = glowWidthPerLevel * glowLevel + glowBaseWidth;
        const auto glowPieces = piecesAlong (glow, mitredPolylineReach (glow, glowWidth));
        // Keyed by the digest of the points and width, so an unchanged glow fills from its kept
        // outline.
        fillStroke (g, flowColour.withAlpha (glowAlphaPerLevel * glowLevel + glowBaseAlpha), outlines.glow,
                    digestOf (glow.data(), (int) glow.size(), glowWidth),
                    [&glow] { return polyline (glow.data(), (int) glow.size()); }, polylineStroke (glowWidth),
                    &glowPieces);

        drawFlowArrow (g, curve, 0.12f, flowColour, fixedChevronAlpha);
        drawFlowArrow (g, curve, 0.88f, flowColour, fixedChevronAlpha);

        // The same test addChangedSignalArea uses when it adds chevron areas.
        if (! view.isGate && level > movingChevronLevel)
            for (int j = 0; j < 2; ++j)
                drawFlowArrow (g, curve, movingChevronPosition (j, flowPhase), flowColour,
                               movingChevronAlphaPerLevel * level + movingChevronBaseAlpha);

        // Pulse positions can be below 0 when just born; at() clamps, so such dashes sit at the
        // source jack.
        if (view.isGate)
        {
            g.setColour (flowColour.withAlpha (dashAlpha));

            for (const float r : view.pulses)
            {
                std::array<juce::Point<float>, 5> dash;
                for (size_t k = 0; k < dash.size(); ++k)
                    dash[k] = curve.at (r - dashHalfLength + 2.0f * dashHalfLength * (float) k / 4.0f);

                const float width = flowMode == 2 ? dashWidthDetailed : dashWidthSimple;
                drawInside (g, juce::Rectangle<float>::findAreaContainingPoints (dash.data(), (int) dash.size())
                                   .expanded (mitredStrokeReach (width)),
                            [&] { strokePolyline (g, dash.data(), (int) dash.size(), width); });
            }
        }
        else if (flowMode == 2)
        {
            // Points come from the curve's kept frame; values from shownSourceTrace.
            const auto trace = detailedTrace (traceFrameOf (view, curve), shownSourceTrace (view), view.isAudio);

            const auto tracePieces = piecesAlong (trace, mitredPolylineReach (trace, traceWidth));
            fillStroke (g, flowColour.withAlpha (traceAlpha), outlines.trace,
                        digestOf (trace.data(), (int) trace.size(), traceWidth),
                        [&trace] { return polyline (trace.data(), (int) trace.size()); }, polylineStroke (traceWidth),
                        &tracePieces);
        }
    }
}

// When a kept image is being drawn over at least 1 << 20 = 1,048,576 pixels, jack looks are drawn
// in two passes: the first only gathers the looks not yet made, which are then made on helper
// threads; the second finds every look made, gathers them and lays them in bands. Smaller paints
// take one pass that makes and lays each look where it is met.
void CableOverlay::drawJackMeters (juce::Graphics& g)
{
    // In a whole-rack paint (a new rack: every jack's look is new) the ring and tag looks
    // not kept are first made together, on this thread and a few others; each jack's look
    // is an image (or a few) of its own, drawn from that jack's own kept outlines. The pass
    // that lays them follows. A tick's few new looks are made where they are laid.
    constexpr int64_t wholeRackPixels = 1 << 20;
    const auto* kept = keptImageBeingDrawn();

    if ((flowMode != 0 || hintsOn) && kept != nullptr && pixelsIn (kept->areasBeingDrawn()) >= wholeRackPixels)
    {
        std::vector<std::function<void()>> looksToMake;
        drawJackMeters (g, &looksToMake);

        if (! looksToMake.empty())
        {
            // Nothing the drawing of a look reads is changed meanwhile; it draws onto the
            // look's own images, never into the kept one. The tag words are laid out first.
            jackTagSteps (true);
            jackTagSteps (false);
            // Set for as long as the looks are made, as it is around a single make.
            const juce::ScopedValueSetter<bool> apart (drawingThroughLayers, true);
            forEachOnThreads (looksToMake.size(), ringLooksPerHelper, [&looksToMake] (size_t i) { looksToMake[i](); });
        }

        // The looks are then laid over most of the overlay: gathered in their order, and laid
        // in bands of rows a few at once, each pixel taking them in the same order.
        thread_local std::vector<LookLaid> gathered;
        gathered.clear();
        // While looksToLay points here, layLook only collects looks; layGatheredLooks then blends
        // them and empties the list.
        const juce::ScopedValueSetter<std::vector<LookLaid>*> gathering (looksToLay, &gathered);
        drawJackMeters (g, nullptr);
        layGatheredLooks (true);
        return;
    }

    drawJackMeters (g, nullptr);
}

// While gathering, the look is kept for later, so its pixels must stay valid until laid; the jack
// looks hold them. Otherwise it is blended at once into each area it meets, which needs a kept
// image being drawn.
void CableOverlay::layLook (const LookLaid& look, const std::vector<uint32_t>& areasMet)
{
    if (looksToLay != nullptr)
    {
        looksToLay->push_back (look);
        return;
    }

    auto* kept = keptImageBeingDrawn();
    const auto& areas = kept->areasBeingDrawn();
    const juce::Image::BitmapData to (*kept->imageBeingDrawn(), juce::Image::BitmapData::readWrite);

    for (const auto i : areasMet)
        layLookWithin (to, look, areas[i].getIntersection (look.box));
}

// Every look is laid over all areas in gathered order, so overlapping looks blend in the same
// order in every band. Called with false before a direct draw, so earlier looks land beneath what
// is drawn next.
void CableOverlay::layGatheredLooks (bool onThreads)
{
    if (looksToLay == nullptr || looksToLay->empty())
        return;

    auto* kept = keptImageBeingDrawn();
    const juce::Image::BitmapData to (*kept->imageBeingDrawn(), juce::Image::BitmapData::readWrite);
    const auto& looks = *looksToLay;

    const auto layWithin = [&to, &looks] (const std::vector<juce::Rectangle<int>>& within)
    {
        for (const auto& look : looks)
            for (const auto& area : within)
                layLookWithin (to, look, area.getIntersection (look.box));
    };

    if (onThreads)
        drawInBandsOnThreads (to, kept->areasBeingDrawn(), {},
                              [&layWithin] (const std::vector<juce::Rectangle<int>>& within, const juce::Image&) { layWithin (within); });
    else
        layWithin (kept->areasBeingDrawn());

    looksToLay->clear();
}

// Returns false only when no kept image is being drawn, telling the caller to draw the ring
// itself. The ring's 32 px box is taken to image pixels; a box meeting no stale area needs
// nothing. A look is made once per digest of key, box and scale; with looksToMake set, making is
// deferred and nothing is laid.
template <typename DrawFaint, typename DrawMeter>
bool CableOverlay::layRingIntoStaleAreas (KeptRingLooks& jack, uint64_t key, uint64_t faintKey, juce::Point<float> centre,
                                          const DrawFaint& drawFaint, const DrawMeter& drawMeter,
                                          std::vector<std::function<void()>>* looksToMake)
{
    auto* kept = keptImageBeingDrawn();

    if (kept == nullptr)
        return false;

    // A ring meter lies within 16 px of its jack's centre.
    const float scale = kept->scale();
    const auto box = (juce::Rectangle<float> (32.0f, 32.0f).withCentre (centre) * scale).getSmallestIntegerContainer();
    const auto& areas = kept->areasBeingDrawn();
    thread_local std::vector<uint32_t> met;
    areasMeeting (areas, box, met);

    if (met.empty())
        return true;

    Digest d;
    d.add (key);
    d.add (box.toFloat());
    d.add (scale);
    auto& look = jack.lookFor (d.value);

    if (! look.image.isValid())
    {
        Digest faint;
        faint.add (faintKey);
        faint.add (box.toFloat());
        faint.add (scale);

        const auto faintKept = [&jack, &faint] { return jack.faint[0].key == faint.value && jack.faint[0].image.isValid(); };
        bool drawFaintToo = false;

        // Two faint images are kept: slot 0 is tried, then slot 1 after a swap; only when neither
        // matches is slot 0 replaced, cleared and marked to be drawn.
        if (! faintKept())
        {
            std::swap (jack.faint[0], jack.faint[1]);

            if (! faintKept())
            {
                jack.faint[0].key = faint.value;
                jack.faint[0].image = juce::Image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
                drawFaintToo = true;
            }
        }

        look.origin = box.getPosition();

        // Drawn on the image's pixel grid, moved by whole pixels: the meter's arcs over a
        // copy of the faint ring, which is drawn first on clear pixels either way. Only the
        // jack's own images are touched.
        auto make = [&jack, &look, drawFaint, drawMeter, drawFaintToo, scale, box]
        {
            const auto drawOnto = [&] (juce::Image& onto, const auto& draw)
            {
                juce::Graphics sprite (onto);
                // Scaled to image pixels and shifted by the box's origin, so overlay coordinates
                // land inside the look's image.
                sprite.addTransform (juce::AffineTransform::scale (scale).translated ((float) -box.getX(), (float) -box.getY()));
                draw (sprite);
            };

            if (drawFaintToo)
                drawOnto (jack.faint[0].image, drawFaint);

            // The meter goes onto a copy, so the faint image stays bare for other looks with the
            // same faint key.
            look.image = jack.faint[0].image.createCopy();
            drawOnto (look.image, drawMeter);
        };

        if (looksToMake != nullptr)
        {
            looksToMake->push_back (std::move (make));
            return true;
        }

        const juce::ScopedValueSetter<bool> apart (drawingThroughLayers, true);
        make();
    }

    if (looksToMake != nullptr)
        return true;

    const juce::Image::BitmapData from (look.image, juce::Image::BitmapData::readOnly);
    layLook ({ from.data, from.lineStride, { look.origin.x, look.origin.y, from.width, from.height } }, met);
    return true;
}

// Ends are sorted by (is source, module, port, end index), so each jack's ends are adjacent and
// the first is the earliest view's. Example: views 0 and 1 both leaving module 3 port 0 give ends
// 0 and 2 side by side; end 0 gets users 2, end 2 drawnBefore, so the jack gets one ring, white
// for its two users. End 2i is view i's source, 2i + 1 its destination.
void CableOverlay::drawJackMeters (juce::Graphics& g, std::vector<std::function<void()>>* looksToMake)
{
    const auto* selected = isCableSet (selectedCable) ? findCableView (selectedCable) : nullptr;

    // Through a scaling transform the renderer tests a box against the bounds of its whole
    // clip, which it works out anew, area by area, on every call: taken once here.
    const bool scaled = g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f;
    const auto clipBounds = g.getClipBounds();

    // Each end's jack, how many views use it and whether an earlier view has it: the ends
    // sorted by jack and then by view, each jack's ends side by side (kept on this thread).
    struct JackUse
    {
        bool drawnBefore = false;
        int users = 0;
    };
    thread_local std::vector<std::tuple<bool, int32_t, int32_t, size_t>> ends;
    thread_local std::vector<JackUse> jackUses;
    ends.clear();
    for (size_t i = 0; i < views.size(); ++i)
    {
        ends.emplace_back (true, views[i].sourceModule, views[i].sourcePort, 2 * i);
        ends.emplace_back (false, views[i].destModule, views[i].destPort, 2 * i + 1);
    }
    std::sort (ends.begin(), ends.end());
    jackUses.assign (ends.size(), {});
    for (size_t first = 0; first < ends.size();)
    {
        size_t last = first + 1;
        while (last < ends.size() && std::get<0> (ends[last]) == std::get<0> (ends[first])
               && std::get<1> (ends[last]) == std::get<1> (ends[first]) && std::get<2> (ends[last]) == std::get<2> (ends[first]))
            ++last;

        for (size_t k = first; k < last; ++k)
            jackUses[std::get<3> (ends[k])] = { k != first, (int) (last - first) };

        first = last;
    }

    for (size_t i = 0; i < views.size(); ++i)
    {
        const auto& view = views[i];

        for (const bool sourceEnd : { true, false })
        {
            const auto point = sourceEnd ? view.start : view.end;
            const auto ringBox = juce::Rectangle<float> (32.0f, 32.0f).withCentre (point).getSmallestIntegerContainer();

            // Under scaling only the clip's bounds are tested, once taken above; otherwise the
            // exact clip region.
            if (! (scaled ? clipBounds.intersects (ringBox) : g.clipRegionIntersects (ringBox)))
                continue;

            const auto& use = jackUses[2 * i + (sourceEnd ? 0 : 1)];

            if (use.drawnBefore)
                continue;

            // A jack of the selected cable shows that cable's source values at both ends.
            const bool ofSelected = selected != nullptr && sameJack (*selected, sourceEnd, view, sourceEnd);
            const auto fills = ringFillsOf (ofSelected ? *selected : view);
            const size_t firstFill = ofSelected || sourceEnd ? 0 : 3;

            const bool dimmed = selected != nullptr && ! ofSelected;
            const float factor = dimmed ? dimmedRingFactor : 1.0f;
            // The selected cable's colour on its own jacks, else the view's colour on a jack with
            // one cable and white on a shared one.
            const auto colour = ofSelected ? selected->colour : (use.users < 2 ? view.colour : juce::Colours::white);
            const bool audio = ofSelected ? selected->isAudio : view.isAudio;

            // Audio shows its single level on both halves; a control voltage its positive part
            // above and negative part below.
            const float upper = fills[firstFill + (audio ? 0 : 1)];
            const float lower = fills[firstFill + (audio ? 0 : 2)];

            if (hintsOn)
            {
                const float tagAlpha = dimmed ? dimmedTagAlpha : 1.0f;

                // False means no kept image; unless looks are only being gathered, earlier
                // gathered looks are laid first and the tag is drawn directly over them.
                if (! layTagIntoStaleAreas (outlinesOf (view).tags[sourceEnd ? 0 : 1], point, sourceEnd, tagAlpha,
                                            looksToMake)
                    && looksToMake == nullptr)
                {
                    layGatheredLooks (false);
                    drawJackTag (g, point, sourceEnd, tagAlpha);
                }
            }

            if (flowMode == 0)
                continue;

            // Drawn later when the look is made apart: all that these read is copied in,
            // and the jack's own kept outlines.
            auto* outlines = &outlinesOf (view);
            // Four arcs per end: faint upper and lower half, then the two meter arcs.
            const size_t firstArc = sourceEnd ? 0 : 4;
            // Everything is captured by value except the kept outlines, so a deferred make can run
            // after this loop.
            const auto strokeArc = [this, outlines, point, firstArc] (juce::Graphics& context, size_t arc,
                                                                     juce::Colour arcColour, float from, float to,
                                                                     float width)
            {
                const RingArc ringArc { point, from, to, width };
                fillStroke (context, arcColour, outlines->rings[firstArc + arc], ringArc.key(),
                            [&ringArc] { return ringArc.path(); }, ringArc.stroke());
            };
            const auto drawFaint = [strokeArc, colour, factor] (juce::Graphics& context)
            {
                const auto faint = colour.withAlpha (faintRingAlpha * factor);
                strokeArc (context, 0, faint, -0.5f * pi, 0.5f * pi, faintRingWidth);
                strokeArc (context, 1, faint, 0.5f * pi, 1.5f * pi, faintRingWidth);
            };
            const auto drawMeter = [strokeArc, colour, factor, upper, lower] (juce::Graphics& context)
            {
                const auto meter = colour.withAlpha (meterAlpha * factor);

                // Fills up to 0.001 draw no arc; the look digest below folds them to 0 so they
                // share the bare ring's look.
                if (upper > 0.001f)
                    strokeArc (context, 2, meter, -0.5f * pi, -0.5f * pi + pi * upper, meterWidth);
                if (lower > 0.001f)
                    strokeArc (context, 3, meter, 0.5f * pi, 0.5f * pi + pi * lower, meterWidth);
            };

            // A ring is laid from the looks it kept (dimmed and not behind a selection,
            // empty after a rebuild started its signal afresh) rather than drawn again; a
            // new look starts from the jack's kept faint ring.
            Digest faintLook;
            faintLook.add (point);
            faintLook.add (colour);
            faintLook.add (factor);

            Digest look;
            look.add (faintLook.value);
            look.add (upper > 0.001f ? upper : 0.0f);
            look.add (lower > 0.001f ? lower : 0.0f);

            if (! layRingIntoStaleAreas (outlines->ringMeters[sourceEnd ? 0 : 1], look.value, faintLook.value, point,
                                         drawFaint, drawMeter, looksToMake)
                && looksToMake == nullptr)
            {
                layGatheredLooks (false);
                drawFaint (g);
                drawMeter (g);
            }
        }
    }
}

// Returns false when no kept image is being drawn or the tag's box starts left of or above the
// image. Steps are kept in two slots: the slot used last is tried first, then the other; a miss
// rebuilds the other slot, so alternating between two looks, e.g. dimmed and not, redraws neither.
// Example: slot 0 holds A; B rebuilds slot 1; A is then found in slot 0.
bool CableOverlay::layTagIntoStaleAreas (KeptTagSteps& kept, juce::Point<float> centre, bool isOutput, float alpha,
                                         std::vector<std::function<void()>>* looksToMake)
{
    auto* cache = keptImageBeingDrawn();

    if (cache == nullptr)
        return false;

    const float scale = cache->scale();
    const auto box = (jackTagArea (centre).expanded (1.0f) * scale).getSmallestIntegerContainer();

    // The steps are drawn where the tag lies in the image (see below).
    if (box.getX() < 0 || box.getY() < 0)
        return false;

    const auto& areas = cache->areasBeingDrawn();
    thread_local std::vector<uint32_t> met;
    areasMeeting (areas, box, met);

    if (met.empty())
        return true;

    Digest key;
    key.add (centre);
    key.add (isOutput);
    key.add (alpha);
    key.add (scale);
    key.add (box.toFloat());

    auto* look = &kept.looks[kept.lastUsed];
    if (look->key != key.value || look->steps.empty())
        look = &kept.looks[1 - kept.lastUsed];

    kept.lastUsed = (size_t) (look - kept.looks.data());

    if (look->key != key.value || look->steps.empty())
    {
        // Each step alone on clear pixels, drawn where it lies in the kept image and through
        // the same transform: drawn through one moved by whole pixels, the curves and
        // strokes would be worked out from other numbers and round differently (up to
        // 15/255 on the edge of a tag at zoom 0.576).
        look->key = key.value;
        look->origin = box.getPosition();
        look->steps.clear();

        auto make = [look, box, scale, centre, isOutput, alpha]
        {
            // jackTagSteps gives how many steps a tag of this kind has.
            for (int step = 0; step < jackTagSteps (isOutput); ++step)
                look->steps.push_back (drawnWithin (box, juce::AffineTransform::scale (scale), [&] (juce::Graphics& g)
                                                    { drawJackTagStep (g, centre, isOutput, alpha, step); }));
        };

        if (looksToMake != nullptr)
        {
            looksToMake->push_back (std::move (make));
            return true;
        }

        make();
    }

    if (looksToMake != nullptr)
        return true;

    // Step by step over the areas it meets: what a step holds on clear pixels is what it
    // blends over any. The steps are software images, whose pixels stay where they are while
    // the look keeps them.
    for (const auto& image : look->steps)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        layLook ({ pixels.data, pixels.lineStride, { look->origin.x, look->origin.y, pixels.width, pixels.height } }, met);
    }

    return true;
}

void CableOverlay::drawReadoutHeader (juce::Graphics& g, juce::Rectangle<int> panel) const
{
    g.setColour (theme().textPrimary);
    g.setFont (makeFont (11.0f));
    // The header splits the width inside 8 px margins into a left and a right half.
    const int a = std::max (panel.getWidth() - 16, 0);
    const int half = a / 2;
    g.drawText (juce::String::fromUTF8 ("OUT \xc2\xb7 sends \xe2\x86\x97 Click to pan"),
                panel.getX() + 8, panel.getY() + 8, half, 20, juce::Justification::centredLeft, true);
    g.drawText (juce::String::fromUTF8 ("IN \xc2\xb7 receives \xe2\x86\x97"),
                panel.getX() + 8 + half, panel.getY() + 8, a - half, 20, juce::Justification::centredRight, true);
}

void CableOverlay::drawColourSwatches (juce::Graphics& g) const
{
    const auto* view = findCableView (selectedCable);

    if (! isCableSet (selectedCable) || view == nullptr)
        return;

    const auto& colours = theme();
    g.setFont (makeFont (11.0f));
    g.setColour (colours.textPrimary);

    const auto first = swatchBounds (0);
    g.drawText ("Colour", first.getX() - 58, first.getY(), 52, 20, juce::Justification::centredLeft, true);

    // A colour slot outside 0..5 shows the slot effectiveColourSlot gives for the cable.
    const int shownSlot = view->colourSlot >= 0 && view->colourSlot < 6 ? view->colourSlot
                                                                          : effectiveColourSlot (view->cable());

    for (int i = 0; i < 6; ++i)
    {
        const auto swatch = swatchBounds (i);
        const int e = swatch.getWidth() + 4;
        g.setColour (colours.cableColours[(size_t) i]);
        // Each fill is inset 2 px and 4 px narrower than its swatch; the shown slot gets an
        // outline on the swatch's full bounds.
        g.fillRoundedRectangle ((float) swatch.getX() + 2.0f, (float) swatch.getY() + 2.0f,
                                (float) std::max (e - 8, 0), 16.0f, 3.0f);

        if (i == shownSlot)
        {
            g.setColour (colours.textPrimary);
            g.drawRoundedRectangle (swatch.toFloat(), 3.0f, 1.5f);
        }
    }
}

void CableOverlay::paintReadout (juce::Graphics& g)
{
    // The readout shows only in flowMode 2, outside drags, with the chooser closed and a cable
    // selected.
    if (flowMode != 2 || dragging || moduleDragActive || ! chooserCables.empty() || ! isCableSet (selectedCable))
        return;

    const auto* view = findCableView (selectedCable);

    if (view == nullptr)
        return;

    const auto r = readoutBounds();
    // Drawn within the readout's bounds grown by its outline reach, the area panelBounds reports
    // for repaints.
    drawAlong (g, panelBounds()[0].toFloat(), [&] (juce::Graphics& context) { paintReadoutPanel (context, *view, r); });
}

void CableOverlay::paintReadoutPanel (juce::Graphics& g, const CableView& view, juce::Rectangle<int> r)
{
    const auto& colours = theme();

    g.setColour (colours.panelMid.withAlpha (0.96f));
    g.fillRoundedRectangle (r.toFloat(), 6.0f);
    g.setColour (view.colour);
    g.drawRoundedRectangle (r.toFloat(), 6.0f, 1.5f);

    drawReadoutHeader (g, r);

    g.setColour (colours.textPrimary);
    g.setFont (makeFont (11.0f));
    const int innerWidth = std::max (r.getWidth() - 16, 0);
    g.drawFittedText (view.label, r.getX() + 8, r.getY() + 30, innerWidth, 20, juce::Justification::centredLeft, 1);

    juce::String value;
    if (view.isAudio)
        value = "AUDIO  |  block peak " + twoDecimals (view.peakHold) + " V";
    else if (view.isGate)
        value = juce::String ("GATE  |  ") + (view.lastSource >= 5.0f ? "HIGH" : "LOW");
    else
        value = "CV  |  " + twoDecimals (view.lastSource) + " V  |  "
              + (view.sourceMoving ? "block snapshot" : "recent trend");

    g.drawText (value, r.getX() + 8, r.getY() + 50, innerWidth, 18, juce::Justification::centredLeft, true);

    // The signal itself, around a zero line.
    const float x0 = (float) r.getX() + 10.0f;
    const float width = (float) std::max (r.getWidth() - 20, 0);
    const float top = (float) r.getY() + 76.0f;
    const float height = (float) std::max (std::max (r.getHeight() - 20, 0) - 66 - 28, 0);
    const float y0 = top + height / 2.0f;

    g.setColour (colours.textPrimary.withAlpha (0.2f));
    g.drawHorizontalLine ((int) std::floor (y0), x0, x0 + width);

    const auto& values = shownSourceTrace (view);
    const float scale = view.isAudio ? audioVolts : controlVolts;
    std::array<juce::Point<float>, CableView::historySize> trace;

    for (size_t i = 0; i < trace.size(); ++i)
        trace[i] = { x0 + (float) i * width / 63.0f, y0 - height * juce::jlimit (-1.0f, 1.0f, values[i] / scale) * 0.5f };

    g.setColour (view.colour.brighter (0.6f));
    strokePolyline (g, trace.data(), (int) trace.size(), 1.5f);

    drawColourSwatches (g);
}
} // namespace talvor

//==============================================================================
void overlayTick (talvor::CableOverlay& overlay, float dt)
{
    // While cycling, the selection steps to the next chooser cable every two seconds; turning flow
    // off stops it.
    constexpr float cycleSeconds = 2.0f;

    if (overlay.flowMode == 0)
        overlay.cycling = false;

    const auto closeAll = [&overlay]
    {
        overlay.clearSelectionAndChooser();
        overlay.repaint();
    };

    // A selected cable whose view is gone, or any chooser cable gone, clears selection and chooser
    // and repaints.
    if (talvor::isCableSet (overlay.selectedCable) && overlay.findCableView (overlay.selectedCable) == nullptr)
        return closeAll();

    for (const auto& cable : overlay.chooserCables)
        if (overlay.findCableView (cable) == nullptr)
            return closeAll();

    if (overlay.chooserCables.empty())
        return;

    const int count = (int) overlay.chooserCables.size();
    const int perPage = overlay.chooserRowsPerPage();
    // The page is clamped to those the list fills: 7 cables at 3 per page allow pages 0..2.
    overlay.chooserPage = juce::jlimit (0, (count - 1) / perPage, overlay.chooserPage);

    if (! overlay.cycling)
        return;

    overlay.cycleClock += dt;

    // Sixty ticks of 1/30 s add up to a hair under 2 in float; they still make 2 s.
    if (overlay.cycleClock >= cycleSeconds - 1.0e-4f)
    {
        // Past 2 s the remainder carries over; just under it the clock restarts at 0 rather than
        // going negative.
        overlay.cycleClock = overlay.cycleClock >= cycleSeconds ? std::fmod (overlay.cycleClock, cycleSeconds) : 0.0f;

        const auto& list = overlay.chooserCables;
        const auto found = std::find_if (list.begin(), list.end(), [&overlay] (const talvor::Cable& c)
                                         { return talvor::isCableSet (overlay.selectedCable) && c.sameEnds (overlay.selectedCable); });
        // The cable after the selected one, wrapping to the first; 0 when the selection is not in
        // the list.
        const int next = found == list.end() ? 0 : ((int) (found - list.begin()) + 1) % count;

        // The panels' bounds before the change are passed on so their old areas are repainted too.
        const auto panelsBefore = overlay.panelBounds();
        overlay.selectedCable = list[(size_t) next];
        overlay.chooserPage = next / perPage;

        // Another cable shown bright among the dimmed, and another row in the chooser.
        overlay.repaintEveryCable (panelsBefore);
    }
}
