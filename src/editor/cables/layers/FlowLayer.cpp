// The flow layer: the plain cable layer with the fixed part of the flow display drawn over
// it, kept at the overlay's scale, from which a tick's areas are drawn again.

#include "editor/cables/CableDrawing.h"
#include "editor/cables/CableOverlay.h"
#include "editor/cables/FlowDrawing.h"
#include "editor/cables/SignalLooks.h"
#include "editor/cables/SignalViews.h"
#include "editor/render/ParallelDrawing.h"
#include "editor/render/Render.h"
#include "editor/repaint/AreasMet.h"
#include "editor/repaint/RectangleJoins.h"
#include "editor/repaint/RepaintCovers.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <utility>

namespace talvor
{
using namespace flowdrawing;

namespace
{
/** The flow layer's grid: an area is drawn from the layer or in full order cell by cell. */
constexpr int flowCell = 16;

/** Pixels of the flow layer drawn anew from which the work is shared out over threads. */
constexpr int64_t manyFlowPixels = 1 << 20;
// The same after an edit that changed the whole overlay, a wait the user sees.
constexpr int64_t fewFlowPixels = 1 << 15;

/** Copies these areas of one image into another of the same size and format. */
void copyAreas (const juce::Image& from, const juce::Image& to, const std::vector<juce::Rectangle<int>>& areas)
{
    const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData target (to, juce::Image::BitmapData::readWrite);
    const auto stride = (size_t) target.pixelStride;

    // The rows of an area lie a line of the image apart, too far for the processor to fetch
    // ahead by itself, and each is short: every row would wait for its own misses. The rows
    // a few ahead (on into the next areas) are asked for while this one is copied.
    constexpr int rowsAhead = 8;
    size_t next = 0;
    int nextY = areas.empty() ? 0 : areas.front().getY();

    const auto fetchNextRow = [&]
    {
        while (next < areas.size() && nextY >= areas[next].getBottom())
            if (++next < areas.size())
                nextY = areas[next].getY();

        if (next == areas.size())
            return;

        const auto& area = areas[next];
        const auto bytes = (size_t) area.getWidth() * stride;
        const auto* read = source.getPixelPointer (area.getX(), nextY);
        const auto* written = target.getPixelPointer (area.getX(), nextY);
        ++nextY;

        // Each cache line of the row, and its last byte's.
        for (size_t offset = 0; offset < bytes; offset += 64)
        {
            __builtin_prefetch (read + offset, 0);
            __builtin_prefetch (written + offset, 1);
        }

        if (bytes > 0)
        {
            __builtin_prefetch (read + bytes - 1, 0);
            __builtin_prefetch (written + bytes - 1, 1);
        }
    };

    for (int i = 0; i < rowsAhead; ++i)
        fetchNextRow();

    for (const auto& area : areas)
        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            fetchNextRow();
            std::memcpy (target.getPixelPointer (area.getX(), y), source.getPixelPointer (area.getX(), y),
                         (size_t) area.getWidth() * stride);
        }
}

/** The areas (in their order) that lie within a pixel of any of the pieces. */
void areasNearby (const std::vector<juce::Rectangle<int>>& pieces, const std::vector<juce::Rectangle<int>>& areas,
                  std::vector<juce::Rectangle<int>>& nearby)
{
    thread_local std::vector<uint32_t> met;
    areasMeeting (areas, pieces, 1, met);

    nearby.clear();
    for (const auto i : met)
        nearby.push_back (areas[i]);
}
} // namespace

bool CableOverlay::flowDrawsFromLayer()
{
    auto* kept = keptImageBeingDrawn();

    if (kept == nullptr || flowMode == 0 || isCableSet (selectedCable) || views.empty())
        return false;

    // The plain cable layer is what lies under the flow display.
    const auto& image = *kept->imageBeingDrawn();
    return layerScale == kept->scale() && plainLayer.image.isValid() && plainLayer.image.getBounds() == image.getBounds()
           && plainLayer.image.getFormat() == image.getFormat();
}

/** One paint of the flow display from the flow layer: what each cable shows, the layer
    brought up to date, the cells that must be drawn in full order, then the areas laid
    from the layers and what moves drawn over them. */
struct CableOverlay::FlowPaint
{
    /** What a cable shows: the fixed part (glow, fixed chevrons) and what moves. */
    struct Shown
    {
        const CableView* view = nullptr;
        bool isGate = false;
        CableCurve curve { {}, {}, 0.0f };
        juce::Colour colour;
        float level = 0.0f;
        std::array<juce::Point<float>, 25> glow;
        float glowWidth, glowReach;
        uint64_t glowShape; // the key of the glow's points and width
        juce::Rectangle<int> glowPiecesPixels; // the pixels of all its pieces
        juce::Colour glowColour;
        std::vector<juce::Rectangle<float>> glowPieces;
        std::array<std::array<juce::Point<float>, 3>, 2> fixedChevrons;
        std::array<juce::Rectangle<float>, 2> fixedChevronAreas;
        uint64_t fixedKey;
        uint64_t fixedMadeFrom = 0; // what the fixed part was last worked out from (0: nothing)
        std::vector<juce::Rectangle<int>> fixedPixels;
        std::vector<juce::Rectangle<float>> moving;
        std::vector<float> pulses; // of a gate
        std::array<juce::Point<float>, CableView::historySize> trace;
        std::vector<juce::Rectangle<float>> tracePieces;
    };

    /** A paint into the kept image's areas being drawn. One all in order draws every cell
        in full order over the plain cable layer and needs no flow layer. */
    FlowPaint (CableOverlay& owner, PanelImageCache& keptImage, bool allCellsInOrder = false)
        : FlowPaint (owner, *keptImage.imageBeingDrawn(), keptImage.areasBeingDrawn(), keptImage.scale(), allCellsInOrder)
    {
    }

    FlowPaint (CableOverlay& owner, const juce::Image& into, const std::vector<juce::Rectangle<int>>& areasDrawn,
               float pixelScale, bool allCellsInOrder = false)
        : overlay (owner), image (into), areas (&areasDrawn), scale (pixelScale), bounds (image.getBounds()),
          columns ((bounds.getWidth() + flowCell - 1) / flowCell), rows ((bounds.getHeight() + flowCell - 1) / flowCell),
          mode (owner.flowMode), phase (owner.flowPhase), allInOrder (allCellsInOrder || owner.drawFlowAllInOrder),
          onThreads (owner.paintOnThreads)
    {
    }

    CableOverlay& overlay;
    const juce::Image& image;
    const std::vector<juce::Rectangle<int>>* areas; // those drawn
    const float scale;
    const juce::Rectangle<int> bounds;
    const int columns, rows; // of the flow layer's grid

    // The overlay's flow mode, its chevrons' phase, and how it draws, as they stood when
    // the paint was made: a helper may draw it while they change.
    const int mode;
    const float phase;
    const bool allInOrder;

    // Whether the work is shared out over a few threads: for a paint of the whole overlay or
    // a large part of it, and for a large part drawn ahead of a paint.
    bool onThreads;

    /** Set by the message thread while a helper draws this paint, when nothing will take
        what it draws into the areas (the views were rebuilt): it stops between cables. The
        layer is still brought up to date whole, since what it records must be true. */
    std::atomic<bool> abandoned { false };

    bool isAbandoned() const noexcept { return abandoned.load (std::memory_order_relaxed); }

    /** The lists a paint fills, kept from one paint to the next on the thread that paints
        (the message thread): a paint on every tick then allocates nothing once they have
        grown to the rack. */
    struct Lists
    {
        std::vector<Shown> shown;
        FixedParts parts;
        std::vector<juce::Rectangle<int>> nearby;
        std::vector<uint8_t> inOrder;
        std::vector<juce::Rectangle<int>> fromLayer, ordered;
        std::vector<juce::Rectangle<int>> staleTiles;
        std::vector<KeptViewOutlines*> outlines;
    };

    static Lists& listsOfThisThread()
    {
        thread_local Lists lists;
        return lists;
    }

    Lists& lists = listsOfThisThread();
    std::vector<Shown>& shown = lists.shown;
    FlowLayer* layer = nullptr;
    std::vector<juce::Rectangle<int>>& nearby = lists.nearby;
    std::vector<uint8_t>& inOrder = lists.inOrder;
    bool anyInOrder = false;
    std::vector<juce::Rectangle<int>>& fromLayer = lists.fromLayer;
    std::vector<juce::Rectangle<int>>& ordered = lists.ordered;

    juce::Rectangle<int> pixelsOf (juce::Rectangle<float> r) const { return (r * scale).getSmallestIntegerContainer(); }

    void gatherShown()
    {
        shown.resize (overlay.views.size());

        for (size_t i = 0; i < shown.size(); ++i)
            showOf (overlay.views[i], shown[i]);

        outlinesOfShown();
    }

    /** What a view shows, into an item of an earlier paint (whose lists are kept). */
    void showOf (const CableView& view, Shown& item) const
    {
        item.view = &view;
        item.isGate = view.isGate;
        item.curve = CableCurve (view.start, view.end, (float) overlay.getHeight());
        item.colour = view.colour.brighter (0.65f);
        item.level = flowLevel (view);
        item.moving.clear();
        item.pulses.assign (view.pulses.begin(), view.pulses.end());
        item.tracePieces.clear();
        const float glowLevel = glowLevelOf (view);

        // The fixed part follows only the cable's ends, the overlay's height, the colour, the
        // glow's level and the scale: on most ticks most cables keep theirs.
        Digest madeFrom;
        madeFrom.add (view.start);
        madeFrom.add (view.end);
        madeFrom.add (overlay.getHeight());
        madeFrom.add (view.colour);
        madeFrom.add (glowLevel);
        madeFrom.add (scale);

        if (item.fixedMadeFrom != madeFrom.value || madeFrom.value == 0)
        {
            showFixedPart (item, glowLevel);
            item.fixedMadeFrom = madeFrom.value;
        }

        showMovingParts (view, item);
    }

    /** The fixed part of what an item's cable shows: its glow and fixed chevrons, the pixels
        they reach and the key of their look. */
    void showFixedPart (Shown& item, float glowLevel) const
    {
        item.fixedPixels.clear();

        for (size_t k = 0; k < item.glow.size(); ++k)
            item.glow[k] = item.curve.at ((float) k / 24.0f);

        item.glowWidth = glowWidthPerLevel * glowLevel + glowBaseWidth;
        item.glowColour = item.colour.withAlpha (glowAlphaPerLevel * glowLevel + glowBaseAlpha);
        item.glowReach = mitredPolylineReach (item.glow, item.glowWidth);
        piecesAlong (item.glow, item.glowReach, item.glowPieces);

        item.glowShape = digestOf (item.glow.data(), (int) item.glow.size(), item.glowWidth);
        Digest key;
        key.add (item.glowShape);
        key.add (item.glowColour);
        key.add (item.colour);
        item.glowPiecesPixels = {};
        for (const auto& piece : item.glowPieces)
        {
            item.fixedPixels.push_back (pixelsOf (piece));
            item.glowPiecesPixels = item.glowPiecesPixels.getUnion (piecePixels (piece, scale));
        }

        for (size_t c = 0; c < 2; ++c)
        {
            const float t = c == 0 ? 0.12f : 0.88f;
            item.fixedChevrons[c] = chevronPoints (item.curve, t);
            item.fixedChevronAreas[c] = chevronArea (item.curve, t);
            item.fixedPixels.push_back (pixelsOf (item.fixedChevronAreas[c]));

            for (const auto& p : item.fixedChevrons[c])
                key.add (p);
        }

        item.fixedKey = key.value;
    }

    /** What moves along an item's cable: its moving chevrons, gate dashes and trace. */
    void showMovingParts (const CableView& view, Shown& item) const
    {
        if (showsMovingChevrons (item))
            for (int j = 0; j < 2; ++j)
                item.moving.push_back (chevronArea (item.curve, movingChevronPosition (j, phase)));

        if (view.isGate)
        {
            for (const float r : view.pulses)
                item.moving.push_back (juce::Rectangle<float> (item.curve.at (r - dashHalfLength), item.curve.at (r + dashHalfLength))
                                           .expanded (mitredStrokeReach (dashWidthDetailed)));
        }
        else if (mode == 2)
        {
            const auto shownTrace = shownTraceAlong (item.curve, shownSourceTrace (view), view.isAudio);
            item.trace = shownTrace.points;
            piecesAlong (item.trace, shownTrace.reach, item.tracePieces);
            item.moving.insert (item.moving.end(), item.tracePieces.begin(), item.tracePieces.end());
        }
    }

    // The outlines and coverage of a cable's fixed part, made once and kept with its view.
    // A part that meets none of the areas is left alone: its outline is not even made.
    // The others are cut only to the areas near them (a pixel's margin for rounding).
    void prepareFixed (const Shown& item, KeptViewOutlines& outlines, const std::vector<juce::Rectangle<int>>& within,
                       std::vector<juce::Rectangle<int>>& near) const
    {
        areasNearby (item.fixedPixels, within, near);

        if (near.empty())
            return;

        const auto& glow = item.glow;
        const auto glowShape = item.glowShape;

        // The glow is filled again in many small areas; its coverage is kept with its
        // outline's key, the last few of them: a glow steps through the same levels again
        // and again as gates and envelopes fire and decay.
        auto& coverages = outlines.glowCoverage;
        Digest glowKey;
        glowKey.add (glowShape);
        glowKey.add (scale);

        const auto found = std::find_if (coverages.begin(), coverages.end(), [&glowKey] (const KeptCoverage& c)
                                         { return c.key == glowKey.value && c.table != nullptr; });

        if (found != coverages.begin())
        {
            // The one shown now goes first, the others keep their order from the latest
            // shown; a new one takes the place of the one shown longest ago.
            const auto moved = found != coverages.end() ? found : coverages.end() - 1;
            std::rotate (coverages.begin(), moved, moved + 1);

            if (found == coverages.end())
            {
                const auto& outline = keptStroke (outlines.glow, glowShape, scale,
                                                  [&glow] { return polyline (glow.data(), (int) glow.size()); },
                                                  polylineStroke (item.glowWidth));
                coverages[0].table = shapeCoverage (outline, scale);
                coverages[0].key = outlines.glow.key;
            }
        }

        for (size_t c = 0; c < 2; ++c)
            keptChevron (outlines.fixedChevronCoverage[c], item.fixedChevrons[c], true);
    }

    /** The kept coverage of a chevron with these points: made when it is not kept and
        asked to be, else null. */
    const Coverage* keptChevron (KeptCoverage& kept, const std::array<juce::Point<float>, 3>& points, bool make) const
    {
        Digest key;
        key.add (digestOf (points.data(), 3, chevronWidth));
        key.add (scale);

        if (kept.key != key.value || kept.table == nullptr)
        {
            if (! make)
                return nullptr;

            kept.table = shapeCoverage (strokedPolyline (points.data(), 3, chevronWidth, scale), scale);
            kept.key = key.value;
        }

        return kept.table.get();
    }

    /** The fixed part of a cable, in these areas of an image (those near it). Each shape is
        filled cut to each area within the pixels of its pieces and its own: an area near the
        cable that none of a shape's pieces reach holds none of its pixels, and its cut of the
        shape fills nothing. */
    void fillFixedNearby (const Shown& item, const KeptViewOutlines& outlines, const juce::Image& into,
                          const std::vector<juce::Rectangle<int>>& near) const
    {
        if (near.empty())
            return;

        const juce::Image::BitmapData pixels (into, juce::Image::BitmapData::readWrite);

        const auto fillNear = [&near, &pixels] (const Coverage& coverage, juce::Rectangle<int> piecesPixels,
                                                juce::Colour colour)
        {
            const auto reach = piecesPixels.getIntersection (coverage.area);

            if (reach.isEmpty())
                return;

            for (const auto& area : near)
                if (const auto part = area.getIntersection (reach); ! part.isEmpty())
                    coverage.fillCut (pixels, colour, part);
        };

        fillNear (*outlines.glowCoverage[0].table, item.glowPiecesPixels, item.glowColour);

        for (size_t c = 0; c < 2; ++c)
            fillNear (*outlines.fixedChevronCoverage[c].table, piecePixels (item.fixedChevronAreas[c], scale),
                      item.colour.withAlpha (fixedChevronAlpha));
    }

    void fillFixed (size_t i, const juce::Image& into, const std::vector<juce::Rectangle<int>>& within)
    {
        prepareFixed (shown[i], *lists.outlines[i], within, nearby);
        fillFixedNearby (shown[i], *lists.outlines[i], into, nearby);
    }

    /** Brings the layer up to date where the cables or the fixed parts changed; whether
        anything of it was drawn. */
    bool bringLayerUpToDate()
    {
        const auto& tiles = staleLayerTiles();

        if (tiles.empty())
            return false;

        drawStaleTiles (tiles);
        layerDrawn();
        return true;
    }

    /** Draws the layer's stale tiles, on a few threads when they are many pixels. */
    void drawStaleTiles (const std::vector<juce::Rectangle<int>>& tiles)
    {
        if (pixelsIn (tiles) < (onThreads ? fewFlowPixels : manyFlowPixels))
            drawLayer (tiles, lists.outlines);
        else
            drawLayerOnThreads (tiles);
    }

    /** Picks the layer to bring up to date, and returns its tiles that no longer show the
        cables and fixed parts shown now: none when it is up to date. */
    const std::vector<juce::Rectangle<int>>& staleLayerTiles()
    {
        auto& parts = lists.parts;
        parts.resize (shown.size());
        for (size_t i = 0; i < shown.size(); ++i)
        {
            parts[i].first = shown[i].fixedKey;
            parts[i].second = shown[i].fixedPixels;
        }

        layer = &overlay.flowLayerFor (parts, image, scale);
        const auto dirty = staleLayerPixels (parts);

        lists.staleTiles.clear();
        if (! dirty.empty())
            lists.staleTiles = coalesceRepaintAreas (dirty, bounds, flowCell);

        return lists.staleTiles;
    }

    /** Marks the layer as showing what is shown now, once its stale tiles are drawn. */
    void layerDrawn()
    {
        layer->cables = overlay.plainLayer.drawn;
        layer->fixedParts = lists.parts;
    }

    /** The kept outlines of each shown cable, in their order (found here: finding one may
        make room for them all), which the paint draws with: gatherShown finds them. */
    const std::vector<KeptViewOutlines*>& outlinesOfShown()
    {
        lists.outlines.clear();
        for (const auto& item : shown)
            lists.outlines.push_back (&overlay.outlinesOf (*item.view));

        return lists.outlines;
    }

    /** The layer's pixels that no longer show these parts over the plain cable layer: all
        of them when the layer is made afresh. */
    std::vector<juce::Rectangle<int>> staleLayerPixels (const FixedParts& parts)
    {
        auto& flowLayer = *layer;
        const auto& plainLayer = overlay.plainLayer;
        std::vector<juce::Rectangle<int>> dirty;
        const void* cablePixels = plainLayer.image.getPixelData();

        if (! overlay.flowLayerUsable (flowLayer, image, scale))
        {
            flowLayer.image = juce::Image (image.getFormat(), bounds.getWidth(), bounds.getHeight(), false);
            flowLayer.scale = scale;
            flowLayer.cablePixels = cablePixels;
            flowLayer.cables.clear();
            flowLayer.fixedParts.clear();
            dirty.push_back (bounds);
            return dirty;
        }

        if (flowLayer.cables != plainLayer.drawn)
            for (const auto& area : overlay.changedCableAreas (flowLayer.cables, plainLayer.drawn))
                dirty.push_back (pixelsOf (area.toFloat()).expanded (1));

        thread_local std::vector<juce::Rectangle<int>> changed;
        changedFixedParts (flowLayer.fixedParts, parts, changed);
        dirty.insert (dirty.end(), changed.begin(), changed.end());
        return dirty;
    }

    void drawLayer (const std::vector<juce::Rectangle<int>>& tiles, const std::vector<KeptViewOutlines*>& outlines)
    {
        copyAreas (overlay.plainLayer.image, layer->image, tiles);

        for (size_t i = 0; i < shown.size(); ++i)
        {
            prepareFixed (shown[i], *outlines[i], tiles, nearby);
            fillFixedNearby (shown[i], *outlines[i], layer->image, nearby);
        }
    }

    // Much of the layer (a new rack): the outlines are made a few cables at once, then the
    // layer is drawn in bands of rows a few at once, each pixel in the same order as
    // drawLayer draws it (every part is filled from coverage kept whole).
    void drawLayerOnThreads (const std::vector<juce::Rectangle<int>>& tiles)
    {
        const auto& outlines = lists.outlines;

        forEachOnThreads (shown.size(), 8, [&] (size_t i)
        {
            std::vector<juce::Rectangle<int>> near;
            prepareFixed (shown[i], *outlines[i], tiles, near);
        });

        const juce::Image::BitmapData cablePixelsData (overlay.plainLayer.image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData flowPixels (layer->image, juce::Image::BitmapData::readWrite);

        const auto drawBand = [&] (const std::vector<juce::Rectangle<int>>& within, const juce::Image& view)
        {
            for (const auto& area : within)
                for (int y = area.getY(); y < area.getBottom(); ++y)
                    std::memcpy (flowPixels.getPixelPointer (area.getX(), y),
                                 cablePixelsData.getPixelPointer (area.getX(), y),
                                 (size_t) area.getWidth() * (size_t) flowPixels.pixelStride);

            std::vector<juce::Rectangle<int>> near;
            for (size_t i = 0; i < shown.size(); ++i)
            {
                areasNearby (shown[i].fixedPixels, within, near);
                fillFixedNearby (shown[i], *outlines[i], view, near);
            }
        };

        drawInBandsOnThreads (flowPixels, tiles, {}, drawBand);
    }

    /** Visits the cells that the pixels of an area (as pixelsOf finds them) reach within the layer. */
    template <typename Visit>
    void forCells (juce::Rectangle<float> area, Visit&& visit) const
    {
        const auto pixels = scaledPixels (area, scale);
        const int left = std::max (pixels.getX(), 0), top = std::max (pixels.getY(), 0);
        const int right = std::min (pixels.getRight(), bounds.getWidth());
        const int bottom = std::min (pixels.getBottom(), bounds.getHeight());

        if (left >= right || top >= bottom)
            return;

        const int firstColumn = left / flowCell, lastColumn = (right - 1) / flowCell;

        for (int row = top / flowCell; row <= (bottom - 1) / flowCell; ++row)
            for (int column = firstColumn; column <= lastColumn; ++column)
                visit ((size_t) (row * columns + column));
    }

    // The cells a glow covers, found from its kept coverage (once for each coverage and
    // grid), when the coverage of the glow shown now is kept: far fewer than the cells of
    // boxes around it.
    const std::vector<uint32_t>* keptGlowCells (const Shown& item, KeptViewOutlines& outlines) const
    {
        Digest glowKey;
        glowKey.add (item.glowShape);
        glowKey.add (scale);

        for (auto& kept : outlines.glowCoverage)
        {
            if (kept.key != glowKey.value || kept.table == nullptr)
                continue;

            if (kept.cellsKey != kept.key || kept.cellColumns != columns || kept.cellRows != rows)
            {
                listCellsCovered (*kept.table, kept.cells);
                kept.cellsKey = kept.key;
                kept.cellColumns = columns;
                kept.cellRows = rows;
            }

            return &kept.cells;
        }

        return nullptr;
    }

    /** The cells that a coverage reaches, row by row. */
    void listCellsCovered (const Coverage& coverage, std::vector<uint32_t>& cells) const
    {
        cells.clear();

        // The rows come from top to bottom: the columns met in a row of cells are marked,
        // then listed in order once its last pixel row is passed.
        thread_local std::vector<uint8_t> met;
        met.assign ((size_t) columns, 0);
        int cellRow = -1, firstMet = columns, lastMet = -1;

        const auto listCellRow = [&]
        {
            for (int x = firstMet; x <= lastMet; ++x)
                if (std::exchange (met[(size_t) x], (uint8_t) 0) != 0)
                    cells.push_back ((uint32_t) cellRow * (uint32_t) columns + (uint32_t) x);

            firstMet = columns;
            lastMet = -1;
        };

        for (size_t r = 0; r + 1 < coverage.rowStarts.size(); ++r)
        {
            const int y = coverage.top + (int) r;

            if (y < 0 || y >= bounds.getBottom())
                continue;

            if (y / flowCell != cellRow)
            {
                listCellRow();
                cellRow = y / flowCell;
            }

            for (auto k = coverage.rowStarts[r]; k < coverage.rowStarts[r + 1]; ++k)
            {
                const auto& run = coverage.runs[k];
                const int left = std::max (run.x, 0);
                const int right = std::min (run.x + (int) run.width, bounds.getRight());

                if (left >= right)
                    continue;

                firstMet = std::min (firstMet, left / flowCell);
                lastMet = std::max (lastMet, (right - 1) / flowCell);

                for (int x = left / flowCell; x <= (right - 1) / flowCell; ++x)
                    met[(size_t) x] = 1;
            }
        }

        listCellRow();
    }

    /** For each cell, the last cable whose fixed part reaches it (-1 for none): it changes
        only with the fixed parts, so the layer keeps it under a key of them all. */
    const std::vector<int>& lastFixedInCells() const
    {
        Digest fixedKey;
        fixedKey.add (columns);
        fixedKey.add (rows);
        fixedKey.add (scale);
        fixedKey.add ((uint64_t) shown.size());

        for (const auto& item : shown)
            fixedKey.add (item.fixedKey);

        auto& lastFixed = layer->lastFixed;
        const auto cells = (size_t) columns * (size_t) rows;

        if (layer->lastFixedKey == fixedKey.value && lastFixed.size() == cells)
            return lastFixed;

        layer->lastFixedKey = fixedKey.value;
        lastFixed.assign (cells, -1);

        for (int i = 0; i < (int) shown.size(); ++i)
            markFixedCells (i, lastFixed);

        return lastFixed;
    }

    void markFixedCells (int i, std::vector<int>& lastFixed) const
    {
        const auto mark = [&lastFixed, i] (size_t cell) { lastFixed[cell] = i; };

        const auto& item = shown[(size_t) i];

        if (auto* glowCells = keptGlowCells (item, *lists.outlines[(size_t) i]))
        {
            for (const auto cell : *glowCells)
                mark (cell);
        }
        else
        {
            // The glow's chords in quarters: a box around a whole chord of a steep curve
            // holds far more than the glow.
            const float reach = item.glowReach;

            for (size_t k = 1; k < item.glow.size(); ++k)
                for (int q = 0; q < 4; ++q)
                {
                    const auto from = item.glow[k - 1] + (item.glow[k] - item.glow[k - 1]) * ((float) q / 4.0f);
                    const auto to = item.glow[k - 1] + (item.glow[k] - item.glow[k - 1]) * ((float) (q + 1) / 4.0f);
                    forCells (juce::Rectangle<float> (from, to).expanded (reach), mark);
                }
        }

        for (const auto& area : item.fixedChevronAreas)
            forCells (area, mark);
    }

    // Cells where something that moves lies under the fixed part of a later cable are
    // drawn in full order; everywhere else the layer holds all that lies under what moves.
    void findCellsInOrder()
    {
        if (allInOrder)
        {
            inOrder.assign ((size_t) columns * (size_t) rows, 1);
            anyInOrder = true;
            return;
        }

        inOrder.assign ((size_t) columns * (size_t) rows, 0);
        const auto& lastFixed = lastFixedInCells();

        for (int i = 0; i < (int) shown.size(); ++i)
            for (const auto& piece : shown[(size_t) i].moving)
                forCells (piece, [&] (size_t cell)
                {
                    if (lastFixed[cell] > i)
                    {
                        inOrder[cell] = 1;
                        anyInOrder = true;
                    }
                });
    }

    /** Splits the areas being drawn into those laid from the layer and those drawn in order. */
    void splitAreas()
    {
        fromLayer.clear();
        ordered.clear();

        for (const auto& area : *areas)
        {
            if (anyInOrder)
                splitArea (area);
            else
                fromLayer.push_back (area);
        }
    }

    void splitArea (juce::Rectangle<int> area)
    {
        // A run of ordered cells right under one of the same columns in the row above
        // lengthens that part: every part drawn in order costs a cut of each glow it meets.
        const size_t firstOrdered = ordered.size();
        const auto addOrdered = [this, firstOrdered] (juce::Rectangle<int> part)
        {
            for (size_t k = firstOrdered; k < ordered.size(); ++k)
                if (auto& above = ordered[k]; above.getBottom() == part.getY() && above.getX() == part.getX()
                                              && above.getWidth() == part.getWidth())
                {
                    above.setBottom (part.getBottom());
                    return;
                }

            ordered.push_back (part);
        };

        for (int y = area.getY() / flowCell; y * flowCell < area.getBottom(); ++y)
        {
            for (int x = area.getX() / flowCell; x * flowCell < area.getRight();)
            {
                const auto flag = inOrder[(size_t) (y * columns + x)];
                int end = x + 1;

                while (end * flowCell < area.getRight() && inOrder[(size_t) (y * columns + end)] == flag)
                    ++end;

                const auto part = area.getIntersection ({ x * flowCell, y * flowCell, (end - x) * flowCell, flowCell });
                if (flag != 0)
                    addOrdered (part);
                else
                    fromLayer.push_back (part);
                x = end;
            }
        }
    }

    void layFromLayers (bool plainLayerLeft) const
    {
        const auto copy = [this] (const juce::Image& from, const std::vector<juce::Rectangle<int>>& within)
        {
            if (within.empty())
                return;

            if (onThreads)
                copyAreasInBands (from, image, within);
            else
                copyAreas (from, image, within);
        };

        if (! fromLayer.empty())
            copy (layer->image, fromLayer);

        // A paint on threads lays the plain layer band by band, each just before it is drawn
        // over: laid all at once, the first bands would be out of the cache again by then.
        if (plainLayerLeft && ! onThreads)
            copy (overlay.plainLayer.image, ordered);
    }

    /** Each cable in turn: its fixed part where drawn in order, then what moves. */
    void drawOverLayers (bool plainLayerLeft)
    {
        if (onThreads)
        {
            drawOverLayersOnThreads (plainLayerLeft);
            return;
        }

        for (size_t i = 0; i < shown.size() && ! isAbandoned(); ++i)
        {
            if (! ordered.empty())
                fillFixed (i, image, ordered);

            forEachMovingShape (shown[i], [this] (const std::vector<juce::Rectangle<float>>& pieces,
                                                  const juce::Path& outline, juce::Colour colour)
                                { fillShapeInAreas (image, *areas, scale, pieces, outline, colour); });

            if (showsTrace (shown[i]))
                drawTrace (shown[i], *lists.outlines[i]);
        }
    }

    /** The areas being drawn as laid from the layers, with what moves over them. */
    void drawAreas (bool plainLayerLeft)
    {
        findCellsInOrder();
        splitAreas();

        if (isAbandoned())
            return;

        layFromLayers (plainLayerLeft);
        drawOverLayers (plainLayerLeft);
    }

    bool showsTrace (const Shown& item) const { return ! item.isGate && mode == 2; }

    /** The moving chevrons and the gate dashes of a cable, in the order they are drawn:
        visit (pieces, outline, colour) for each. */
    template <typename Visit>
    void forEachMovingShape (const Shown& item, Visit&& visit) const
    {
        // The piece and the outline of each shape are kept on this thread: these are drawn
        // on every tick, and a visit uses them before the next shape is made.
        thread_local std::vector<juce::Rectangle<float>> pieces;
        thread_local juce::Path outline;

        if (showsMovingChevrons (item))
        {
            const auto alpha = movingChevronAlphaPerLevel * item.level + movingChevronBaseAlpha;

            for (int j = 0; j < 2; ++j)
            {
                const float t = movingChevronPosition (j, phase);
                const auto points = chevronPoints (item.curve, t);
                pieces.assign (1, chevronArea (item.curve, t));
                strokePolylineInto (outline, points.data(), 3, chevronWidth, scale);
                visit (pieces, outline, item.colour.withAlpha (alpha));
            }
        }

        if (! item.isGate)
            return;

        const float width = mode == 2 ? dashWidthDetailed : dashWidthSimple;

        for (const float r : item.pulses)
        {
            std::array<juce::Point<float>, 5> dash;
            for (size_t k = 0; k < dash.size(); ++k)
                dash[k] = item.curve.at (r - dashHalfLength + 2.0f * dashHalfLength * (float) k / 4.0f);

            pieces.assign (1, juce::Rectangle<float>::findAreaContainingPoints (dash.data(), (int) dash.size())
                                  .expanded (mitredStrokeReach (width)));
            strokePolylineInto (outline, dash.data(), (int) dash.size(), width, scale);
            visit (pieces, outline, item.colour.withAlpha (dashAlpha));
        }
    }

    /** The outline of a cable's trace, kept with its view; whether it moved since it was
        last made. */
    std::pair<const juce::Path&, bool> traceOutline (const Shown& item, KeptViewOutlines& outlines) const
    {
        const auto& trace = item.trace;
        const auto keptKey = outlines.trace.key;
        const auto& outline = keptStroke (outlines.trace, digestOf (trace.data(), (int) trace.size(), traceWidth),
                                          scale, [&trace] { return polyline (trace.data(), (int) trace.size()); },
                                          polylineStroke (traceWidth));
        return { outline, outlines.trace.key != keptKey };
    }

    /** The kept coverage of a cable's trace as its outline stands, made when missing. */
    static const std::shared_ptr<const Coverage>& keptTraceCoverage (KeptViewOutlines& outlines, const juce::Path& outline,
                                                                     float scale)
    {
        auto& kept = outlines.traceCoverage;

        if (kept.key != outlines.trace.key || kept.table == nullptr)
        {
            kept.table = shapeCoverage (outline, scale);
            kept.key = outlines.trace.key;
        }

        return kept.table;
    }

    void drawTrace (const Shown& item, KeptViewOutlines& outlines) const
    {
        const auto [outline, moved] = traceOutline (item, outlines);
        const auto colour = item.colour.withAlpha (traceAlpha);

        // A trace that stood still since it was last drawn keeps its coverage while it
        // stays; one that moved is made into a table only where it is drawn.
        if (moved || allInOrder)
            fillShapeInAreas (image, *areas, scale, item.tracePieces, outline, colour);
        else
            fillCoverageInAreas (image, *areas, scale, item.tracePieces, *keptTraceCoverage (outlines, outline, scale), colour);
    }

    bool showsMovingChevrons (const Shown& item) const { return ! item.isGate && item.level > movingChevronLevel; }

    /** A key of all that the flow drawn here shows: two paints with the same key over the same
        layers draw the same pixels. */
    uint64_t shownKey() const
    {
        Digest key;
        key.add (mode);
        key.add (phase);
        key.add (allInOrder);
        key.add (scale);
        key.add ((uint64_t) reinterpret_cast<uintptr_t> (layer));
        key.add ((uint64_t) shown.size());

        for (const auto& item : shown)
        {
            key.add (item.fixedKey);
            key.add (item.isGate);
            key.add (item.curve.a);
            key.add (item.curve.c1);
            key.add (item.curve.c2);
            key.add (item.curve.b);
            key.add (item.colour);
            key.add (item.level);
            key.addAll (item.pulses);

            if (showsTrace (item))
                key.addAll (item.trace);
        }

        return key.value;
    }

    /** A shape that moves, its coverage taken whole, to be filled in any areas. */
    struct MovingFill
    {
        std::shared_ptr<const Coverage> coverage;
        std::vector<juce::Rectangle<float>> pieces;
        juce::Colour colour;
    };

    // A paint on threads (the whole overlay after an edit, or a large part of it): what
    // moves along every cable shown is drawn over its areas. Each cable's shapes are made a
    // few cables at once, then filled in bands of rows a few at once, each pixel in the same
    // order as drawOverLayers draws it (every shape is filled from coverage taken whole).
    void drawOverLayersOnThreads (bool plainLayerLeft)
    {
        const auto& outlines = lists.outlines;

        std::vector<std::vector<MovingFill>> fills (shown.size());

        // A paint drawn ahead stops once abandoned, as drawOverLayers does.
        forEachOnThreads (shown.size(), 8, [&] (size_t i)
        {
            if (isAbandoned())
                return;

            const auto& item = shown[i];

            if (! ordered.empty())
            {
                std::vector<juce::Rectangle<int>> near;
                prepareFixed (item, *outlines[i], ordered, near);
            }

            forEachMovingShape (item, [&] (const std::vector<juce::Rectangle<float>>& pieces, const juce::Path& outline,
                                           juce::Colour colour)
                                { fills[i].push_back ({ shapeCoverage (outline, scale), pieces, colour }); });

            if (showsTrace (item))
                fills[i].push_back ({ keptTraceCoverage (*outlines[i], traceOutline (item, *outlines[i]).first, scale),
                                      item.tracePieces, item.colour.withAlpha (traceAlpha) });
        });

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
        std::optional<juce::Image::BitmapData> plain;
        if (plainLayerLeft)
            plain.emplace (overlay.plainLayer.image, juce::Image::BitmapData::readOnly);

        drawInBandsOnThreads (pixels, *areas, {}, [&] (const std::vector<juce::Rectangle<int>>& within, const juce::Image& view)
        {
            if (isAbandoned())
                return;

            // The areas drawn in order lie within the areas drawn: those of this band lie
            // within its rows of them.
            juce::Rectangle<int> rows;
            for (const auto& area : within)
                rows = rows.getUnion (area);

            std::vector<juce::Rectangle<int>> orderedWithin, near;
            for (const auto& area : ordered)
                if (const auto part = area.getIntersection (rows); ! part.isEmpty())
                    orderedWithin.push_back (part);

            if (plain.has_value())
                for (const auto& area : orderedWithin)
                    copyRectangle (*plain, pixels, area);

            for (size_t i = 0; i < shown.size(); ++i)
            {
                if (! orderedWithin.empty())
                {
                    areasNearby (shown[i].fixedPixels, orderedWithin, near);
                    fillFixedNearby (shown[i], *outlines[i], view, near);
                }

                for (const auto& fill : fills[i])
                    if (fill.coverage->area.getY() < rows.getBottom() && fill.coverage->area.getBottom() > rows.getY())
                        fillCoverageInAreas (view, within, scale, fill.pieces, *fill.coverage, fill.colour);
            }
        });
    }
};

struct CableOverlay::FlowAhead
{
    // The flow drawn by a helper into the kept image's stale pixels: they stand for the next
    // paint while it shows the same (the key) from the same layer into the same image.
    juce::Image image;
    std::vector<juce::Rectangle<int>> areas;
    uint64_t key = 0;
    bool drawn = false;

    std::optional<FlowPaint> paint;
    drawing_helpers::HandedTask task;
};

void CableOverlay::FlowAheadDeleter::operator() (FlowAhead* ahead) const noexcept
{
    delete ahead;
}

void CableOverlay::drawFlowLayerAhead()
{
    finishFlowLayerAhead();

    // Only where the next paint will draw the flow from the layer, as it now stands: an
    // edit's rebuild leaves it to the paint to choose the layer (KeptFlowLayers.cpp). A
    // change of the whole overlay, or of a large part of it, is left to the paint too, which
    // the user waits for and which shares it out over the helpers. A tick that changes a
    // large part of the layer (the glows coming back after an edit) has it drawn here, on a
    // few helpers: the paint then only lays what they drew.
    auto* kept = keptImage();

    if (! drawsFlowLayerAhead || flowMode == 0 || isCableSet (selectedCable) || views.empty() || paintOnThreads
        || keepFlowLayerAside || knobClearingRadius > 0.0f || kept == nullptr || ! kept->holdsImage()
        || kept->scale() != layerScale || ! plainLayer.image.isValid() || plainLayer.image.getFormat() != juce::Image::ARGB)
        return;

    auto next = kept->stalePixelsToDrawNext (layerScale);

    if (! next.has_value() || next->image.getBounds() != plainLayer.image.getBounds()
        || next->image.getFormat() != juce::Image::ARGB)
        return;

    if (flowAhead == nullptr)
        flowAhead.reset (new FlowAhead());

    auto& ahead = *flowAhead;
    ahead.drawn = false;
    ahead.image = std::move (next->image);
    ahead.areas = std::move (next->pixels);

    auto& paint = ahead.paint.emplace (*this, ahead.image, ahead.areas, layerScale);
    paint.gatherShown();

    const auto& tiles = paint.staleLayerTiles();

    if (tiles.empty() && ahead.areas.empty())
    {
        ahead.paint.reset();
        ahead.image = {};
        return;
    }

    paint.onThreads = pixelsIn (tiles) >= flowAheadSharedPixels;
    ahead.key = paint.shownKey();
    ahead.task.handOver ([] (void* context)
    {
        auto& drawing = *static_cast<FlowPaint*> (context);

        if (! drawing.lists.staleTiles.empty())
            drawing.drawStaleTiles (drawing.lists.staleTiles);

        // The plain layer under the flow is laid by the flow (paintCableLayers).
        if (! drawing.areas->empty() && ! drawing.isAbandoned())
            drawing.drawAreas (true);
    }, &paint);
}

void CableOverlay::finishFlowLayerAhead()
{
    if (flowAhead == nullptr || ! flowAhead->task.isHandedOver())
        return;

    auto& ahead = *flowAhead;
    auto& paint = *ahead.paint;

    try
    {
        ahead.task.takeBack();
        paint.layerDrawn();
        ahead.drawn = ! ahead.areas.empty() && ! paint.isAbandoned();
    }
    catch (...)
    {
        // Left half drawn: the next paint draws the layer whole, and the areas again.
        paint.layer->image = {};
        ahead.drawn = false;
    }

    ahead.paint.reset();
}

void CableOverlay::abandonFlowDrawnAhead()
{
    // The areas it drew are stale ones the next paint draws again in any case.
    if (flowAhead != nullptr && flowAhead->task.isHandedOver())
        flowAhead->paint->abandoned = true;

    finishFlowLayerAhead();
}

void CableOverlay::forgetFlowDrawnAhead() noexcept
{
    if (flowAhead != nullptr && ! flowAhead->task.isHandedOver())
    {
        flowAhead->drawn = false;
        flowAhead->image = {};
    }
}

bool CableOverlay::flowLayerBeingDrawnAhead() const noexcept
{
    return flowAhead != nullptr && flowAhead->task.isHandedOver();
}

bool CableOverlay::paintFlowFromLayer()
{
    const bool plainLayerLeft = std::exchange (plainLayerLeftToFlow, false);

    if (! flowDrawsFromLayer())
    {
        jassert (! plainLayerLeft);
        return false;
    }

    auto& kept = *keptImageBeingDrawn();

    // A rebuild that repaints the whole overlay restarts every signal: the glows fall silent
    // and come back within a few ticks, to what the layers keep. Its paint leaves them as
    // they stand, and draws every cell in full order over the plain cable layer: less than
    // bringing a layer to silence, laying it, and drawing again in full order the many cells
    // where a trace or chevron lies under a later cable's glow.
    if (wholeRepaintPending && flowRestartedWhole
        && std::any_of (flowLayers.begin(), flowLayers.end(), [this, &kept] (const FlowLayer& layer)
                        { return flowLayerUsable (layer, *kept.imageBeingDrawn(), kept.scale()); }))
    {
        FlowPaint paint (*this, kept, true);
        paint.gatherShown();
        paint.drawAreas (plainLayerLeft);
        ++flowLayersLeft;
        return true;
    }

    FlowPaint paint (*this, kept);
    paint.gatherShown();
    const bool layerDrawnNow = paint.bringLayerUpToDate();

    // The areas a helper drew ahead of this paint stand when they are those it draws and
    // show what is shown now, from the same layer. (When an input repainted more since, all
    // are drawn again: a shape drawn in two passes, each cut to its own areas, may differ in
    // the last bit from the shape drawn in one.)
    if (flowAhead != nullptr && flowAhead->drawn && plainLayerLeft && ! layerDrawnNow
        && flowAhead->image == *kept.imageBeingDrawn() && flowAhead->areas == kept.areasBeingDrawn()
        && flowAhead->key == paint.shownKey())
    {
        ++flowDrawnAheadUsed;
        return true;
    }

    paint.drawAreas (plainLayerLeft);
    return true;
}
} // namespace talvor
