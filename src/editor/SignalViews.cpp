/*
 * Paints the cable overlay's signal display and keeps the chooser's cycling going. The flow
 * display draws, per cable, a glow along the curve, two fixed chevrons, and then either moving
 * chevrons and a detailed trace or gate dashes. The ring meters sit at the jacks, and a readout
 * panel with colour swatches belongs to the selected cable. Stroked outlines and their coverage
 * are kept per view in keptOutlines, keyed by digests of the values they are made from and of the
 * pixel scale, and are made again only when a key changes. paintFlowDisplay first tries
 * paintFlowFromLayer, which builds a flow layer over the plain cable layer and copies from it;
 * only when that returns false does it stroke each cable directly. overlayTick drops a selection
 * whose cable is gone, clamps the chooser page and steps the cycling selection every two seconds.
 */
#include "editor/SignalViews.h"

#include "editor/CableDrawing.h"
#include "editor/CableGeometry.h"
#include "editor/Digest.h"
#include "editor/EditorTimer.h"
#include "editor/Fonts.h"
#include "editor/PanelImageCache.h"
#include "editor/Theme.h"

namespace talvor
{
namespace
{
// The flow display: glow width and alpha against the level, the fixed chevrons' places,
// the moving chevrons' alpha, gate dashes and the detailed trace.
constexpr float glowBaseWidth = 3.5f, glowWidthPerLevel = 2.0f;
// Glow width and alpha grow linearly with the glow level; a level of 0.5 gives a width of 4.5 and
// an alpha of 0.27, a level of 1 gives 5.5 and 0.46.
constexpr float glowBaseAlpha = 0.08f, glowAlphaPerLevel = 0.38f;
constexpr float fixedChevronAlpha = 0.95f;
constexpr float movingChevronBaseAlpha = 0.45f, movingChevronAlphaPerLevel = 0.5f;
// Moving chevrons appear only on non-gate cables whose flow level is above this.
constexpr float movingChevronLevel = 0.015f;
// Half a gate dash's length in curve parameter: a pulse at r spans r - 0.025 to r + 0.025.
constexpr float dashHalfLength = 0.025f;
constexpr float dashAlpha = 0.95f, dashWidthDetailed = 7.0f, dashWidthSimple = 5.5f;
// A trace point's offset is gain times value, clamped to ±11 px. Audio at 7 V would give 14 and is
// clamped to 11; control at 7 V gives 7.7.
constexpr float traceLimit = 11.0f, traceAudioGain = 2.0f, traceControlGain = 1.1f;
constexpr float traceWidth = 1.35f, traceAlpha = 0.85f;
constexpr float chevronWidth = 1.8f;
// A chevron's tip, a mitre of two strokes 53 degrees apart, reaches 2 px past its point;
// the rest of it half its width. The antialiased edge takes a pixel more.
constexpr float chevronReach = 3.5f;

// The ring meters at the jacks.
constexpr float ringRadius = 12.5f;
constexpr float faintRingWidth = 1.4f, faintRingAlpha = 0.16f;
constexpr float meterWidth = 2.6f, meterAlpha = 0.95f;
constexpr float dimmedTagAlpha = 0.3f, dimmedRingFactor = 0.25f;

constexpr float pi = juce::MathConstants<float>::pi;

// Reads points[0] unconditionally, so count must be at least one.
juce::Path polyline (const juce::Point<float>* points, int count)
{
    juce::Path path;
    path.startNewSubPath (points[0]);

    for (int i = 1; i < count; ++i)
        path.lineTo (points[i]);

    return path;
}

// Mitred joints and butt ends, the stroke whose reach mitredPolylineReach bounds.
juce::PathStrokeType polylineStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

void strokePolyline (juce::Graphics& g, const juce::Point<float>* points, int count, float width)
{
    g.strokePath (polyline (points, count), polylineStroke (width));
}

// The views share a jack when module and port match at the end aSource picks (source or
// destination); callers pass the same end for both.
bool sameJack (const CableView& a, bool aSource, const CableView& b, bool bSource) noexcept
{
    return aSource ? (a.sourceModule == b.sourceModule && a.sourcePort == b.sourcePort)
                   : (a.destModule == b.destModule && a.destPort == b.destPort);
}

juce::String twoDecimals (float value)
{
    return juce::String (value, 2);
}

/** How far a polyline stroked with mitred joints and butt ends reaches beyond its points:
    half its width along a run, the mitre's tip at a joint (half the width over the cosine
    of half the turn, cut blunt past three widths beyond the edge), and a pixel of
    antialiasing. A gentle curve reaches far less than the most a mitre could. */
template <size_t count>
float mitredPolylineReach (const std::array<juce::Point<float>, count>& points, float width) noexcept
{
    // Starts from half the width, which is the reach of a straight run. Each interior joint may
    // raise it to its mitre tip, and one pixel is added at the end. For width 2 with one
    // right-angle turn: half is 1, cosHalfTurn is about 0.707, so the reach is 1.414 + 1 = 2.414.
    const float half = 0.5f * width;
    float most = half;

    for (size_t i = 1; i + 1 < count; ++i)
    {
        const auto a = points[i] - points[i - 1], b = points[i + 1] - points[i];
        const float lengths = a.getDistanceFromOrigin() * b.getDistanceFromOrigin();

        // A zero-length piece has no direction, so its joint is skipped rather than divided by
        // zero.
        if (lengths <= 0.0f)
            continue;

        // Half-angle identity: cos(θ/2) = sqrt((1 + cos θ) / 2), with cos θ the normalised dot
        // product of the two directions. A straight joint gives 1. jmax keeps rounding from making
        // the root's argument negative.
        const float cosHalfTurn = std::sqrt (juce::jmax (0.0f, 0.5f * (1.0f + (a.x * b.x + a.y * b.y) / lengths)));
        const float cut = 3.5f * width;
        // half < cut·cos is the same as half / cos < cut, so the mitre length is used until it
        // would pass 3.5 widths, and then the cut length is used. A full reversal (cos near 0)
        // takes the cut.
        most = std::max (most, half < cut * cosHalfTurn ? half / cosHalfTurn : cut);
    }

    return most + 1.0f;
}

// Width first, then the points in order, so two polylines differing only in width or in point
// order get different keys.
uint64_t digestOf (const juce::Point<float>* points, int count, float width)
{
    Digest d;
    d.add (width);

    for (int i = 0; i < count; ++i)
        d.add (points[i]);

    return d.value;
}
} // namespace

namespace
{
/** The outline of the path that makePath builds, stroked with the stroke type for this
    pixel scale (as Graphics::strokePath strokes it), kept under the key (the values the
    path is made from) and the scale, and made again only when they change. */
template <typename Kept, typename MakePath>
const juce::Path& keptStroke (Kept& kept, uint64_t key, float scale, MakePath&& makePath,
                              const juce::PathStrokeType& stroke)
{
    // The scale is mixed into the key, so the same path at another pixel scale is stroked again.
    Digest d;
    d.add (key);
    d.add (scale);

    if (kept.key != d.value)
    {
        kept.outline.clear();
        // makePath is called only here, so a kept outline costs no path building.
        stroke.createStrokedPath (kept.outline, makePath(), {}, scale);
        kept.key = d.value;
    }

    return kept.outline;
}
} // namespace

// Offers the kept outline to fillIntoStaleAreas first and returns if that took it. Otherwise it
// draws along the given pieces, or inside the outline's bounds when there are none.
template <typename MakePath>
void CableOverlay::fillStroke (juce::Graphics& g, juce::Colour colour, KeptOutline& kept, uint64_t key,
                               MakePath&& makePath, const juce::PathStrokeType& stroke,
                               const std::vector<juce::Rectangle<float>>* pieces)
{
    const auto& outline = keptStroke (kept, key, g.getInternalContext().getPhysicalPixelScaleFactor(),
                                      std::forward<MakePath> (makePath), stroke);
    // One pixel of margin for the antialiased edge.
    const auto area = outline.getBounds().expanded (1.0f);
    const auto fill = [&] (juce::Graphics& context)
    {
        context.setColour (colour);
        context.fillPath (outline);
    };

    // With no pieces, the outline's whole padded bounds stand as the single piece.
    if (fillIntoStaleAreas (pieces != nullptr ? *pieces : std::vector<juce::Rectangle<float>> { area }, outline,
                            colour))
        return;

    if (pieces != nullptr)
        drawAlong (g, *pieces, fill);
    else
        drawInside (g, area, [&] { fill (g); });
}

// keptOutlines is resized lazily to the number of views, and a view's slot is found from its
// index. A view at the same index after the list changes meets the old outlines, whose keys then
// differ, so they are made again.
CableOverlay::KeptViewOutlines& CableOverlay::outlinesOf (const CableView& view)
{
    if (keptOutlines.size() != views.size())
        keptOutlines.resize (views.size());

    // view must be an element of views itself; the pointer difference is its index.
    return keptOutlines[(size_t) (&view - views.data())];
}

namespace
{
/** A ring meter's arc around the jack, from one angle to another. */
struct RingArc
{
    juce::Point<float> centre;
    float from, to, width;

    // Digest of every value the arc depends on; ringRadius is constant and left out.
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
        // Angles in radians, clockwise from twelve o'clock, with no rotation; the arc starts a new
        // sub-path.
        arc.addCentredArc (centre.x, centre.y, ringRadius, ringRadius, 0.0f, from, to, true);
        return arc;
    }

    juce::PathStrokeType stroke() const
    {
        // Curved joints and rounded ends, unlike the mitred polylines.
        return juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    }
};
} // namespace

//==============================================================================
CableCurve::CableCurve (juce::Point<float> start, juce::Point<float> end, float overlayHeight) noexcept
    : a (start), b (end)
{
    // Both control points sit at one height, the sag beyond the end with the larger y, at a
    // quarter and three quarters of the horizontal span. From (0, 100) to (200, 50) with a sag of
    // 40, controlY is 140, c1 is (50, 140) and c2 is (150, 140).
    const float controlY = std::max (a.y, b.y) + cableSag (a, b, overlayHeight);
    const float dx = b.x - a.x;
    c1 = { a.x + 0.25f * dx, controlY };
    c2 = { a.x + 0.75f * dx, controlY };
}

juce::Point<float> CableCurve::at (float t) const noexcept
{
    // Clamped so callers may step past the ends, as the central differences in chevronPoints and
    // detailedTrace do.
    t = juce::jlimit (0.0f, 1.0f, t);
    const float u = 1.0f - t;
    return a * (u * u * u) + c1 * (3.0f * u * u * t) + c2 * (3.0f * u * t * t) + b * (t * t * t);
}

// The two chevrons are half a cycle apart, and the wrapped phase is mapped into [0.08, 0.92). With
// j = 1 and a phase of 0.7: fmod(1.2, 1) = 0.2, and 0.2 × 0.84 + 0.08 = 0.248.
float movingChevronPosition (int j, float flowPhase) noexcept
{
    return std::fmod (0.5f * (float) j + flowPhase, 1.0f) * 0.84f + 0.08f;
}

std::array<juce::Point<float>, 3> chevronPoints (const CableCurve& curve, float t) noexcept
{
    // The direction comes from a central difference of ±0.015, clamped at the ends. The 0.001
    // floor avoids a zero division on a degenerate curve. n is u turned a quarter turn; the wings
    // lie 4 px back and 3 px aside and the tip 2 px ahead, so each wing is (6, 3) from the tip,
    // about 26.6 degrees off the axis.
    const auto p = curve.at (t);
    auto u = curve.at (std::min (t + 0.015f, 1.0f)) - curve.at (std::max (t - 0.015f, 0.0f));
    u /= std::max (u.getDistanceFromOrigin(), 0.001f);
    const juce::Point<float> n (-u.y, u.x);
    return { p - u * 4.0f + n * 3.0f, p + u * 2.0f, p - u * 4.0f - n * 3.0f };
}

juce::Rectangle<float> chevronArea (const CableCurve& curve, float t) noexcept
{
    const auto points = chevronPoints (curve, t);
    // chevronReach pads the points' box for the mitred tip, the stroke's half width and
    // antialiasing.
    return juce::Rectangle<float>::findAreaContainingPoints (points.data(), 3).expanded (chevronReach);
}

std::array<juce::Point<float>, CableView::historySize> detailedTrace (const CableCurve& curve,
                                                                       const CableView::Trace& values,
                                                                       bool isAudio) noexcept
{
    // Samples run t = 0.06 + 0.88·j/63, so j = 63 lands on 0.94. Each point moves off the curve by
    // the clamped offset along the normal (-d.y, d.x)/n; on a left-to-right cable a positive value
    // moves it to larger y.
    const float gain = isAudio ? traceAudioGain : traceControlGain;
    std::array<juce::Point<float>, CableView::historySize> trace;

    for (size_t j = 0; j < trace.size(); ++j)
    {
        const float t = 0.06f + 0.88f * (float) j / 63.0f;
        const auto p = curve.at (t);
        const auto d = curve.at (t + 0.01f) - curve.at (t - 0.01f);
        const float n = std::max (d.getDistanceFromOrigin(), 0.001f);
        const float o = juce::jlimit (-traceLimit, traceLimit, gain * values[j]);
        trace[j] = { p.x - o * d.y / n, p.y + o * d.x / n };
    }

    return trace;
}

void addChangedTraceArea (std::vector<juce::Rectangle<int>>& area, const CableCurve& curve,
                          const CableView::Trace& before, const CableView::Trace& after, bool isAudio)
{
    // Identical traces add no area.
    if (before == after)
        return;

    const auto was = detailedTrace (curve, before, isAudio);
    const auto is = detailedTrace (curve, after, isAudio);

    // A moved point changes the two pieces that meet there, and their joints at both ends.
    const float reach = std::max (mitredPolylineReach (was, traceWidth), mitredPolylineReach (is, traceWidth));

    // Each segment with a moved end adds a box around its old and new ends, padded by the larger
    // reach of the two traces. If only point 5 moved, segments 4–5 and 5–6 add boxes, covering the
    // joints at both their ends.
    for (size_t j = 0; j + 1 < is.size(); ++j)
    {
        if (was[j] == is[j] && was[j + 1] == is[j + 1])
            continue;

        const juce::Point<float> corners[] { was[j], was[j + 1], is[j], is[j + 1] };
        area.push_back (juce::Rectangle<float>::findAreaContainingPoints (corners, 4).expanded (reach)
                            .getSmallestIntegerContainer());
    }
}

// Audio and moving sources show the block snapshot; a still control source shows its recent
// history.
const CableView::Trace& shownSourceTrace (const CableView& view) noexcept
{
    return view.isAudio || view.sourceMoving ? view.sourceSnapshot : view.sourceHistory;
}

//==============================================================================
// Geometry shared with the cable chooser.

juce::Rectangle<int> CableOverlay::placePanelNear (juce::Point<float> p, int width, int height) const
{
    // The panel's size is limited to the panel area. With the area 800 wide, p.x at 700 and w at
    // 200, 700 + 16 + 200 exceeds 800, so x = 700 - 200 - 16 = 484, which the clamp keeps within
    // [0, 600].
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
    y = std::max (std::min (y, area.getBottom() - h), area.getY());
    return { x, y, w, h };
}

juce::Rectangle<int> CableOverlay::readoutBounds() const
{
    const auto* view = findCableView (selectedCable);

    if (! isCableSet (selectedCable) || view == nullptr)
        return {};

    // Placed by the destination end when readoutAtDestination is set, else by the source end.
    return placePanelNear (readoutAtDestination ? view->end : view->start, readoutWidth, readoutHeight);
}

juce::Rectangle<int> CableOverlay::swatchBounds (int index) const
{
    const bool chooserOpen = ! chooserCables.empty();
    const auto panel = chooserOpen ? chooserBounds() : readoutBounds();
    // The swatch pitch is (panel width - 72) / 6, clamped to 12..30; a 240 px panel gives 28.
    // Swatch i starts at 66 + i·e and is e - 4 wide and 20 tall, its top 52 px above the chooser's
    // bottom or 24 px above the readout's.
    const int e = juce::jlimit (12, 30, (panel.getWidth() - 72) / 6);
    const int y = panel.getBottom() - (chooserOpen ? 52 : 24);
    return { panel.getX() + 66 + index * e, y, e - 4, 20 };
}

//==============================================================================
void CableOverlay::drawFlowArrow (juce::Graphics& g, const CableCurve& curve, float t, juce::Colour colour,
                                  float alpha) const
{
    // The stroke is limited to the chevron's padded area, the same box chevronArea gives.
    const auto points = chevronPoints (curve, t);
    drawInside (g, juce::Rectangle<float>::findAreaContainingPoints (points.data(), 3).expanded (chevronReach),
                [&]
                {
                    g.setColour (colour.withAlpha (alpha));
                    strokePolyline (g, points.data(), 3, chevronWidth);
                });
}

namespace
{
/** The outline of a polyline stroked as the flow display strokes it, for this pixel scale. */
juce::Path strokedPolyline (const juce::Point<float>* points, int count, float width, float scale)
{
    // The outline at this pixel scale, from which shape coverage is taken.
    juce::Path outline;
    polylineStroke (width).createStrokedPath (outline, polyline (points, count), {}, scale);
    return outline;
}

/** The flow layer's grid: an area is drawn from the layer or in full order cell by cell. */
constexpr int flowCell = 16;

/** Copies these areas of one image into another of the same size and format. */
void copyAreas (const juce::Image& from, const juce::Image& to, const std::vector<juce::Rectangle<int>>& areas)
{
    // The images must have the same size and format and the areas must lie inside them; rows are
    // copied as raw bytes, width times pixel stride, without clipping.
    const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData target (to, juce::Image::BitmapData::readWrite);

    for (const auto& area : areas)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            std::memcpy (target.getPixelPointer (area.getX(), y), source.getPixelPointer (area.getX(), y),
                         (size_t) area.getWidth() * (size_t) target.pixelStride);
}
} // namespace

// Returns false whenever the normal path must draw instead: no kept image is being drawn, flow is
// off, a cable is selected, there are no views, or the plain layer does not match the image's
// scale, bounds or format. Otherwise it brings the flow layer up to date, copies it into the areas
// being drawn, and draws over them what moves.
bool CableOverlay::paintFlowFromLayer()
{
    auto* kept = keptImageBeingDrawn();

    if (kept == nullptr || flowMode == 0 || isCableSet (selectedCable) || views.empty())
        return false;

    const auto& image = *kept->imageBeingDrawn();
    const float scale = kept->scale();
    const auto bounds = image.getBounds();

    // The plain cable layer is what the cable layers laid into the areas just now.
    if (layerScale != scale || ! plainLayer.image.isValid() || plainLayer.image.getBounds() != bounds
        || plainLayer.image.getFormat() != image.getFormat())
        return false;

    const float overlayHeight = (float) getHeight();
    // Logical rectangles to physical pixel rectangles, rounded outward.
    const auto pixelsOf = [scale] (juce::Rectangle<float> r) { return (r * scale).getSmallestIntegerContainer(); };

    // What each cable shows: the fixed part (glow, fixed chevrons) and what moves.
    struct Shown
    {
        // Points into views, so views must not change while shown is alive.
        const CableView* view;
        CableCurve curve;
        juce::Colour colour;
        float level;
        // The glow is sampled at 25 points, t = k/24.
        std::array<juce::Point<float>, 25> glow;
        float glowWidth;
        juce::Colour glowColour;
        std::vector<juce::Rectangle<float>> glowPieces;
        std::array<std::array<juce::Point<float>, 3>, 2> fixedChevrons;
        std::array<juce::Rectangle<float>, 2> fixedChevronAreas;
        // Digest of the glow's points, width and colour, the flow colour and both fixed chevrons.
        // Scale is left out, since a scale change rebuilds the whole layer.
        uint64_t fixedKey;
        // The physical-pixel boxes of the glow pieces and both fixed chevron areas, redrawn in the
        // layer when the key changes.
        std::vector<juce::Rectangle<int>> fixedPixels;
        // Logical boxes of the moving chevrons, gate dashes or trace pieces, used to find cells
        // that need full order.
        std::vector<juce::Rectangle<float>> moving;
    };

    std::vector<Shown> shown;
    shown.reserve (views.size());

    for (const auto& view : views)
    {
        Shown item { &view, CableCurve (view.start, view.end, overlayHeight), view.colour.brighter (0.65f),
                     flowLevel (view), {}, 0.0f, {}, {}, {}, {}, 0, {}, {} };
        const float glowLevel = glowLevelOf (view);

        for (size_t k = 0; k < item.glow.size(); ++k)
            item.glow[k] = item.curve.at ((float) k / 24.0f);

        item.glowWidth = glowWidthPerLevel * glowLevel + glowBaseWidth;
        item.glowColour = item.colour.withAlpha (glowAlphaPerLevel * glowLevel + glowBaseAlpha);
        // The glow's pieces from piecesAlong, given the stroke's reach.
        item.glowPieces = piecesAlong (item.glow, mitredPolylineReach (item.glow, item.glowWidth));

        Digest key;
        key.add (digestOf (item.glow.data(), (int) item.glow.size(), item.glowWidth));
        key.add (item.glowColour);
        key.add (item.colour);
        for (const auto& piece : item.glowPieces)
            item.fixedPixels.push_back (pixelsOf (piece));

        for (size_t c = 0; c < 2; ++c)
        {
            // The fixed chevrons sit at t = 0.12 and 0.88, inside the moving chevrons' range of
            // 0.08 to 0.92.
            const float t = c == 0 ? 0.12f : 0.88f;
            item.fixedChevrons[c] = chevronPoints (item.curve, t);
            item.fixedChevronAreas[c] = chevronArea (item.curve, t);
            item.fixedPixels.push_back (pixelsOf (item.fixedChevronAreas[c]));

            for (const auto& p : item.fixedChevrons[c])
                key.add (p);
        }

        item.fixedKey = key.value;

        if (! view.isGate && item.level > movingChevronLevel)
            for (int j = 0; j < 2; ++j)
                item.moving.push_back (chevronArea (item.curve, movingChevronPosition (j, flowPhase)));

        if (view.isGate)
        {
            // Dash boxes use the wider detailed dash width, so they cover the dash in either mode.
            for (const float r : view.pulses)
                item.moving.push_back (juce::Rectangle<float> (item.curve.at (r - dashHalfLength), item.curve.at (r + dashHalfLength))
                                           .expanded (mitredStrokeReach (dashWidthDetailed)));
        }
        else if (flowMode == 2)
        {
            // The trace moves only in detailed mode (flowMode 2) and on non-gate cables.
            const auto trace = detailedTrace (item.curve, shownSourceTrace (view), view.isAudio);
            const auto pieces = piecesAlong (trace, mitredPolylineReach (trace, traceWidth));
            item.moving.insert (item.moving.end(), pieces.begin(), pieces.end());
        }

        shown.push_back (std::move (item));
    }

    // The fixed part of a cable, in these areas of an image.
    const auto fillFixed = [&] (const Shown& item, const juce::Image& into, const std::vector<juce::Rectangle<int>>& areas)
    {
        // Lays the glow and both fixed chevrons of one cable into the image, but only inside
        // areas. The outlines and coverage it uses are kept per view.
        const auto& glow = item.glow;
        auto& outlines = outlinesOf (*item.view);
        const auto& outline = keptStroke (outlines.glow, digestOf (glow.data(), (int) glow.size(), item.glowWidth),
                                          scale, [&glow] { return polyline (glow.data(), (int) glow.size()); },
                                          polylineStroke (item.glowWidth));

        // The glow is filled again in many small areas; its coverage is kept with its outline.
        if (outlines.glowCoverage.key != outlines.glow.key || outlines.glowCoverage.table == nullptr)
        {
            // The glow outline's key already includes the scale, so the coverage follows scale
            // changes as well.
            outlines.glowCoverage.table = shapeCoverage (outline, scale);
            outlines.glowCoverage.key = outlines.glow.key;
        }

        fillCoverageInAreas (into, areas, scale, item.glowPieces, *outlines.glowCoverage.table, item.glowColour);

        for (size_t c = 0; c < 2; ++c)
        {
            auto& kept = outlines.fixedChevronCoverage[c];
            const auto& points = item.fixedChevrons[c];
            // The chevron has no kept outline, so its coverage key mixes in the scale itself.
            Digest key;
            key.add (digestOf (points.data(), 3, chevronWidth));
            key.add (scale);

            if (kept.key != key.value || kept.table == nullptr)
            {
                kept.table = shapeCoverage (strokedPolyline (points.data(), 3, chevronWidth, scale), scale);
                kept.key = key.value;
            }

            fillCoverageInAreas (into, areas, scale, { item.fixedChevronAreas[c] }, *kept.table,
                                 item.colour.withAlpha (fixedChevronAlpha));
        }
    };

    // Bring the layer up to date where the cables or the fixed parts changed.
    std::vector<juce::Rectangle<int>> dirty;
    // The plain layer's pixel address; a new address means a new plain image, and the flow layer
    // is rebuilt.
    const void* cablePixels = plainLayer.image.getPixelData();

    if (! flowLayer.image.isValid() || flowLayer.scale != scale || flowLayer.image.getBounds() != bounds
        || flowLayer.image.getFormat() != image.getFormat() || flowLayer.cablePixels != cablePixels)
    {
        // The new image is not cleared; the whole bounds go into dirty, so every pixel is copied
        // and filled before use.
        flowLayer.image = juce::Image (image.getFormat(), bounds.getWidth(), bounds.getHeight(), false);
        flowLayer.scale = scale;
        flowLayer.cablePixels = cablePixels;
        flowLayer.cables.clear();
        flowLayer.fixedParts.clear();
        dirty.push_back (bounds);
    }
    else
    {
        // Areas where the cables drawn in the plain layer differ from those the flow layer was
        // made from, grown by a pixel.
        if (flowLayer.cables != plainLayer.drawn)
            for (const auto& area : changedCableAreas (flowLayer.cables, plainLayer.drawn))
                dirty.push_back (pixelsOf (area.toFloat()).expanded (1));

        auto& before = flowLayer.fixedParts;

        // Keys are compared by index. A changed, added or removed cable dirties both its old and
        // new fixed areas, so the old glow is wiped and the new one laid.
        for (size_t i = 0; i < std::max (before.size(), shown.size()); ++i)
        {
            const bool was = i < before.size(), is = i < shown.size();

            if (was && is && before[i].first == shown[i].fixedKey)
                continue;

            if (was)
                dirty.insert (dirty.end(), before[i].second.begin(), before[i].second.end());
            if (is)
                dirty.insert (dirty.end(), shown[i].fixedPixels.begin(), shown[i].fixedPixels.end());
        }
    }

    if (! dirty.empty())
    {
        // The dirty areas are merged by coalesceRepaintAreas on the cell size. The plain cables
        // are copied in first, then the fixed parts are laid in view order, so a later cable's
        // glow covers an earlier one.
        const auto tiles = coalesceRepaintAreas (dirty, bounds, flowCell);
        copyAreas (plainLayer.image, flowLayer.image, tiles);

        for (const auto& item : shown)
            fillFixed (item, flowLayer.image, tiles);

        // Records what the layer now holds, for the next call's comparisons.
        flowLayer.cables = plainLayer.drawn;
        flowLayer.fixedParts.clear();

        for (const auto& item : shown)
            flowLayer.fixedParts.emplace_back (item.fixedKey, item.fixedPixels);
    }

    // Cells where something that moves lies under the fixed part of a later cable are
    // drawn in full order; everywhere else the layer holds all that lies under what moves.
    const int columns = (bounds.getWidth() + flowCell - 1) / flowCell;
    const int rows = (bounds.getHeight() + flowCell - 1) / flowCell;
    // lastFixed holds, per cell, the highest index of a cable whose fixed part touches it (-1 when
    // none); inOrder marks cells to draw in full order.
    std::vector<int> lastFixed ((size_t) columns * (size_t) rows, -1);
    std::vector<uint8_t> inOrder ((size_t) columns * (size_t) rows, 0);

    const auto forCells = [&] (juce::Rectangle<float> area, auto&& visit)
    {
        // Visits each cell the pixel box touches, clipped to bounds. A box from x 10 to 40 visits
        // columns 0 to 2, since (40 - 1) / 16 = 2.
        const auto r = pixelsOf (area).getIntersection (bounds);

        if (r.isEmpty())
            return;

        for (int y = r.getY() / flowCell; y <= (r.getBottom() - 1) / flowCell; ++y)
            for (int x = r.getX() / flowCell; x <= (r.getRight() - 1) / flowCell; ++x)
                visit ((size_t) (y * columns + x));
    };

    for (int i = 0; i < (int) shown.size(); ++i)
    {
        const auto mark = [&lastFixed, i] (size_t cell) { lastFixed[cell] = i; };

        // The glow's chords in quarters: a box around a whole chord of a steep curve holds
        // far more than the glow.
        const auto& item = shown[(size_t) i];
        // 24 chords split into quarters give 96 boxes, each grown by the glow's reach.
        const float reach = mitredPolylineReach (item.glow, item.glowWidth);

        for (size_t k = 1; k < item.glow.size(); ++k)
            for (int q = 0; q < 4; ++q)
            {
                const auto from = item.glow[k - 1] + (item.glow[k] - item.glow[k - 1]) * ((float) q / 4.0f);
                const auto to = item.glow[k - 1] + (item.glow[k] - item.glow[k - 1]) * ((float) (q + 1) / 4.0f);
                forCells (juce::Rectangle<float> (from, to).expanded (reach), mark);
            }
        for (const auto& area : shown[(size_t) i].fixedChevronAreas)
            forCells (area, mark);
    }

    bool anyInOrder = false;

    for (int i = 0; i < (int) shown.size(); ++i)
        for (const auto& piece : shown[(size_t) i].moving)
            forCells (piece, [&] (size_t cell)
            {
                // A moving part of cable i under a fixed part of a later cable must be covered by
                // it. The layer cannot give that, because what moves is drawn over the layer.
                if (lastFixed[cell] > i)
                {
                    inOrder[cell] = 1;
                    anyInOrder = true;
                }
            });

    const auto& areas = kept->areasBeingDrawn();
    std::vector<juce::Rectangle<int>> fromLayer, ordered;

    // Each area is split, row of cells by row, into runs of cells with the same flag. Flags 0, 1,
    // 1, 0 give three parts: layer, ordered, layer. With no ordered cell, whole areas come from
    // the layer.
    for (const auto& area : areas)
    {
        if (! anyInOrder)
        {
            fromLayer.push_back (area);
            continue;
        }

        for (int y = area.getY() / flowCell; y * flowCell < area.getBottom(); ++y)
        {
            for (int x = area.getX() / flowCell; x * flowCell < area.getRight();)
            {
                const auto flag = inOrder[(size_t) (y * columns + x)];
                int end = x + 1;

                while (end * flowCell < area.getRight() && inOrder[(size_t) (y * columns + end)] == flag)
                    ++end;

                const auto part = area.getIntersection ({ x * flowCell, y * flowCell, (end - x) * flowCell, flowCell });
                (flag != 0 ? ordered : fromLayer).push_back (part);
                x = end;
            }
        }
    }

    // Layer first; then, cable by cable, the fixed part in ordered cells and what moves in every
    // area, which keeps full order in the ordered cells.
    copyAreas (flowLayer.image, image, fromLayer);

    for (const auto& item : shown)
    {
        const auto& view = *item.view;

        if (! ordered.empty())
            fillFixed (item, image, ordered);

        // Moving chevrons go into all areas being drawn, since the layer holds none of them.
        if (! view.isGate && item.level > movingChevronLevel)
        {
            const auto alpha = movingChevronAlphaPerLevel * item.level + movingChevronBaseAlpha;

            for (int j = 0; j < 2; ++j)
            {
                const float t = movingChevronPosition (j, flowPhase);
                const auto points = chevronPoints (item.curve, t);
                fillShapeInAreas (image, areas, scale, { chevronArea (item.curve, t) },
                                  strokedPolyline (points.data(), 3, chevronWidth, scale), item.colour.withAlpha (alpha));
            }
        }

        if (view.isGate)
        {
            // Gate dashes are wider in detailed mode.
            const float width = flowMode == 2 ? dashWidthDetailed : dashWidthSimple;

            for (const float r : view.pulses)
            {
                std::array<juce::Point<float>, 5> dash;
                for (size_t k = 0; k < dash.size(); ++k)
                    dash[k] = item.curve.at (r - dashHalfLength + 2.0f * dashHalfLength * (float) k / 4.0f);

                fillShapeInAreas (image, areas, scale,
                                  { juce::Rectangle<float>::findAreaContainingPoints (dash.data(), (int) dash.size())
                                        .expanded (mitredStrokeReach (width)) },
                                  strokedPolyline (dash.data(), (int) dash.size(), width, scale),
                                  item.colour.withAlpha (dashAlpha));
            }
        }
        else if (flowMode == 2)
        {
            const auto trace = detailedTrace (item.curve, shownSourceTrace (view), view.isAudio);
            const auto pieces = piecesAlong (trace, mitredPolylineReach (trace, traceWidth));
            // The trace outline is kept per view, like the glow's, and made again only when the
            // trace or scale changes.
            const auto& outline = keptStroke (outlinesOf (view).trace, digestOf (trace.data(), (int) trace.size(), traceWidth),
                                              scale, [&trace] { return polyline (trace.data(), (int) trace.size()); },
                                              polylineStroke (traceWidth));
            fillShapeInAreas (image, areas, scale, pieces, outline, item.colour.withAlpha (traceAlpha));
        }
    }

    // The flow display is now fully drawn in the areas being drawn.
    return true;
}

void CableOverlay::paintFlowDisplay (juce::Graphics& g)
{
    // Falls back to stroking each cable when the layer path declines.
    if (flowMode == 0 || paintFlowFromLayer())
        return;

    const float overlayHeight = (float) getHeight();
    const auto* selected = isCableSet (selectedCable) ? findCableView (selectedCable) : nullptr;

    for (const auto& view : views)
    {
        // While a cable is selected, only its flow is shown.
        if (isCableSet (selectedCable) && &view != selected)
            continue;

        // A repaint of a few tiles leaves most cables out.
        if (! g.clipRegionIntersects (cableBounds (view.start, view.end).expanded (16)))
            continue;

        // Drawn in this order: glow, fixed chevrons, then moving chevrons and trace or dashes, so
        // the later ones lie on top.
        const CableCurve curve (view.start, view.end, overlayHeight);
        const auto flowColour = view.colour.brighter (0.65f);
        const float level = flowLevel (view);
        const float glowLevel = glowLevelOf (view);

        std::array<juce::Point<float>, 25> glow;
        for (size_t k = 0; k < glow.size(); ++k)
            glow[k] = curve.at ((float) k / 24.0f);

        auto& outlines = outlinesOf (view);
        const float glowWidth = glowWidthPerLevel * glowLevel + glowBaseWidth;
        const auto glowPieces = piecesAlong (glow, mitredPolylineReach (glow, glowWidth));
        // The glow's outline comes from outlines.glow, the same kept outline that
        // paintFlowFromLayer uses.
        fillStroke (g, flowColour.withAlpha (glowAlphaPerLevel * glowLevel + glowBaseAlpha), outlines.glow,
                    digestOf (glow.data(), (int) glow.size(), glowWidth),
                    [&glow] { return polyline (glow.data(), (int) glow.size()); }, polylineStroke (glowWidth),
                    &glowPieces);

        drawFlowArrow (g, curve, 0.12f, flowColour, fixedChevronAlpha);
        drawFlowArrow (g, curve, 0.88f, flowColour, fixedChevronAlpha);

        if (! view.isGate && level > movingChevronLevel)
            for (int j = 0; j < 2; ++j)
                drawFlowArrow (g, curve, movingChevronPosition (j, flowPhase), flowColour,
                               movingChevronAlphaPerLevel * level + movingChevronBaseAlpha);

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
            const auto trace = detailedTrace (curve, shownSourceTrace (view), view.isAudio);

            const auto tracePieces = piecesAlong (trace, mitredPolylineReach (trace, traceWidth));
            fillStroke (g, flowColour.withAlpha (traceAlpha), outlines.trace,
                        digestOf (trace.data(), (int) trace.size(), traceWidth),
                        [&trace] { return polyline (trace.data(), (int) trace.size()); }, polylineStroke (traceWidth),
                        &tracePieces);
        }
    }
}

// Each jack is drawn once, by the first view using it; later views at the same jack skip it, a
// quadratic check over views.
void CableOverlay::drawJackMeters (juce::Graphics& g)
{
    const auto* selected = isCableSet (selectedCable) ? findCableView (selectedCable) : nullptr;

    for (size_t i = 0; i < views.size(); ++i)
    {
        const auto& view = views[i];

        for (const bool sourceEnd : { true, false })
        {
            const auto point = sourceEnd ? view.start : view.end;

            // A 32 px box around the jack holds the ring of radius 12.5 with its stroke.
            if (! g.clipRegionIntersects (juce::Rectangle<float> (32.0f, 32.0f).withCentre (point).getSmallestIntegerContainer()))
                continue;

            bool drawnBefore = false;
            for (size_t k = 0; k < i && ! drawnBefore; ++k)
                drawnBefore = sameJack (views[k], sourceEnd, view, sourceEnd);

            if (drawnBefore)
                continue;

            // A jack of the selected cable shows that cable's source values at both ends.
            const bool ofSelected = selected != nullptr && sameJack (*selected, sourceEnd, view, sourceEnd);
            // Level drives audio rings; the signed value drives control rings.
            float level, value;

            if (ofSelected)
            {
                level = selected->peakHold;
                value = selected->lastSource;
            }
            else
            {
                level = sourceEnd ? view.peakHold : view.destinationPeak;
                value = sourceEnd ? view.lastSource : view.lastDestination;
            }

            // Rings of other jacks are dimmed to a quarter while a cable is selected.
            const bool dimmed = selected != nullptr && ! ofSelected;
            const float factor = dimmed ? dimmedRingFactor : 1.0f;
            // A jack with two or more cables is drawn white unless it belongs to the selected
            // cable.
            const int users = (int) std::count_if (views.begin(), views.end(), [&] (const CableView& other)
                                                   { return sameJack (other, sourceEnd, view, sourceEnd); });
            const auto colour = ofSelected ? selected->colour : (users < 2 ? view.colour : juce::Colours::white);
            const bool audio = ofSelected ? selected->isAudio : view.isAudio;

            // Audio fills both halves with the level. Control fills the upper half for positive
            // values and the lower half for negative ones; at half of controlVolts, upper is
            // ringFill(0.5) and lower is ringFill(-0.5).
            const float levelFill = ringFill (level / audioVolts);
            const float signedValue = juce::jlimit (-1.0f, 1.0f, value / controlVolts);
            const float upper = audio ? levelFill : ringFill (signedValue);
            const float lower = audio ? levelFill : ringFill (-signedValue);

            // Tags are drawn even when flow is off; only the rings are skipped then.
            if (hintsOn)
                drawJackTag (g, point, sourceEnd, dimmed ? dimmedTagAlpha : 1.0f);

            if (flowMode == 0)
                continue;

            auto& outlines = outlinesOf (view);
            const auto drawRing = [&] (juce::Graphics& context)
            {
                // outlines.rings holds four arcs per end: 0 to 3 for the source, 4 to 7 for the
                // destination.
                const size_t firstArc = sourceEnd ? 0 : 4;
                const auto strokeArc = [&] (size_t arc, juce::Colour arcColour, float from, float to, float width)
                {
                    const RingArc ringArc { point, from, to, width };
                    fillStroke (context, arcColour, outlines.rings[firstArc + arc], ringArc.key(),
                                [&ringArc] { return ringArc.path(); }, ringArc.stroke());
                };

                const auto faint = colour.withAlpha (faintRingAlpha * factor);
                // A faint full ring in two halves: the upper from nine o'clock over twelve to
                // three o'clock, and the lower from three over six to nine.
                strokeArc (0, faint, -0.5f * pi, 0.5f * pi, faintRingWidth);
                strokeArc (1, faint, 0.5f * pi, 1.5f * pi, faintRingWidth);

                const auto meter = colour.withAlpha (meterAlpha * factor);

                // The meter arcs grow clockwise from nine o'clock over the top and from three
                // o'clock under the bottom, by π times the fill.
                if (upper > 0.001f)
                    strokeArc (2, meter, -0.5f * pi, -0.5f * pi + pi * upper, meterWidth);
                if (lower > 0.001f)
                    strokeArc (3, meter, 0.5f * pi, 0.5f * pi + pi * lower, meterWidth);
            };

            // A ring is laid from the looks it kept (dimmed and not behind a selection,
            // empty after a rebuild started its signal afresh) rather than drawn again.
            Digest look;
            // Digest of all that changes the ring's look; fills at or below 0.001 count as zero,
            // matching the arcs skipped above.
            look.add (point);
            look.add (colour);
            look.add (factor);
            look.add (upper > 0.001f ? upper : 0.0f);
            look.add (lower > 0.001f ? lower : 0.0f);

            // Slot 0 keeps the source ring's look and slot 1 the destination's; the ring is drawn
            // only when layRingIntoStaleAreas did not lay it.
            if (! layRingIntoStaleAreas (outlines.ringMeters[sourceEnd ? 0 : 1], look.value, point, drawRing))
                drawRing (g);
        }
    }
}

void CableOverlay::drawReadoutHeader (juce::Graphics& g, juce::Rectangle<int> panel) const
{
    g.setColour (theme().textPrimary);
    g.setFont (makeFont (11.0f));
    // The inner width is split in two; the left text takes the first half and the right text the
    // rest.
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

    // A colourSlot within the six swatches is shown as is; otherwise effectiveColourSlot decides.
    const int shownSlot = view->colourSlot >= 0 && view->colourSlot < 6 ? view->colourSlot
                                                                          : effectiveColourSlot (view->cable());

    for (int i = 0; i < 6; ++i)
    {
        const auto swatch = swatchBounds (i);
        // e recovers the pitch, so the fill is 4 px narrower than the swatch, inset 2 px.
        const int e = swatch.getWidth() + 4;
        g.setColour (colours.cableColours[(size_t) i]);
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
    // The readout shows only in detailed mode, with a selection and no drag or open chooser.
    if (flowMode != 2 || dragging || moduleDragActive || ! chooserCables.empty() || ! isCableSet (selectedCable))
        return;

    const auto* view = findCableView (selectedCable);

    if (view == nullptr)
        return;

    const auto r = readoutBounds();
    // Grown by 2 px for the border's stroke.
    drawAlong (g, r.toFloat().expanded (2.0f), [&] (juce::Graphics& context) { paintReadoutPanel (context, *view, r); });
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
    // A gate counts as high from 5 V up.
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

    // Points are spread over the width by i/63; values are clamped to ±1 of the full-scale
    // voltage.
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
    // Cycling stops when flow is off. A selection or chooser cable that has vanished closes
    // everything. The page is clamped, and then the clock advances.
    constexpr float cycleSeconds = 2.0f;

    if (overlay.flowMode == 0)
        overlay.cycling = false;

    const auto closeAll = [&overlay]
    {
        overlay.clearSelectionAndChooser();
        overlay.repaint();
    };

    if (talvor::isCableSet (overlay.selectedCable) && overlay.findCableView (overlay.selectedCable) == nullptr)
        return closeAll();

    for (const auto& cable : overlay.chooserCables)
        if (overlay.findCableView (cable) == nullptr)
            return closeAll();

    if (overlay.chooserCables.empty())
        return;

    const int count = (int) overlay.chooserCables.size();
    const int perPage = overlay.chooserRowsPerPage();
    // perPage must be positive. With 7 cables and 3 per page, the pages run 0 to 2.
    overlay.chooserPage = juce::jlimit (0, (count - 1) / perPage, overlay.chooserPage);

    if (! overlay.cycling)
        return;

    overlay.cycleClock += dt;

    // Sixty ticks of 1/30 s add up to a hair under 2 in float; they still make 2 s.
    if (overlay.cycleClock >= cycleSeconds - 1.0e-4f)
    {
        // A clock past 2 s keeps its overshoot; one just under 2, such as 1.99995, restarts at 0.
        overlay.cycleClock = overlay.cycleClock >= cycleSeconds ? std::fmod (overlay.cycleClock, cycleSeconds) : 0.0f;

        const auto& list = overlay.chooserCables;
        const auto found = std::find_if (list.begin(), list.end(), [&overlay] (const talvor::Cable& c)
                                         { return talvor::isCableSet (overlay.selectedCable) && c.sameEnds (overlay.selectedCable); });
        // The cable after the selected one, wrapping to the first; the page follows so the
        // selection stays in view.
        const int next = found == list.end() ? 0 : ((int) (found - list.begin()) + 1) % count;

        overlay.selectedCable = list[(size_t) next];
        overlay.chooserPage = next / perPage;
    }
}
