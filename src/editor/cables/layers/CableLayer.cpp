#include "editor/cables/CableOverlay.h"

#include "editor/cables/CableDrawing.h"
#include "editor/cables/CableOverlayStyle.h"
#include "editor/cables/SignalLooks.h"
#include "editor/look/Fonts.h"
#include "editor/look/Theme.h"
#include "editor/render/ParallelDrawing.h"
#include "editor/render/Render.h"
#include "editor/repaint/RectangleJoins.h"
#include "editor/repaint/RepaintCovers.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>

namespace talvor
{
using namespace overlay;
using namespace repaintBudget;

namespace
{
/** A stroke's outline as the layer fills it: what the fill of the outline through the
    layer's scale covers, row by row, and the bounds of that in the layer's pixels. */
struct OutlineCoverage
{
    Coverage coverage;
    juce::Rectangle<float> bounds;

    static OutlineCoverage of (const juce::Path& outline, float scale)
    {
        const auto toPixels = juce::AffineTransform::scale (scale);
        OutlineCoverage made;
        made.bounds = outline.getBoundsTransformed (toPixels);

        if (! made.bounds.isEmpty())
            made.coverage = Coverage::of (outline, toPixels, made.bounds.expanded (2.0f).getSmallestIntegerContainer());

        return made;
    }
};

/** From this many new cables, a rebuild has their outlines made on the helpers while it
    goes on (strokeCablesAhead). */
constexpr size_t manyCablesStroked = 8;

/** Outlines made on each thread at least, when those a change lacks are shared out: each
    takes a good part of a millisecond, far longer than waking a helper. */
constexpr size_t outlinesPerThread = 2;

/** One drawing step of the cable layer: a filled stroke outline, or a plug. Areas are in
    the layer's pixels. */
struct LayerStep
{
    std::shared_ptr<const OutlineCoverage> outline;
    juce::Colour colour;
    juce::Point<float> plugCentre;
    float plugAlpha = 0.0f;
    bool isPlug = false;
    juce::Rectangle<float> area;
};
} // namespace

/** The stroked outlines of the cable layer, kept by the shape they were stroked from and
    the scale they are drawn at: a change of the layer strokes only the cables added or
    moved, and a selection, which changes only colours, strokes none. */
struct CableOverlay::CableStrokes
{
    struct Kept
    {
        std::shared_ptr<const OutlineCoverage> outline;
        uint64_t lastUse = 0;
    };

    /** An outline not kept yet, asked for while gathering. */
    struct Wanted
    {
        uint64_t key;
        const juce::Path* path;
        float width;
        juce::Point<float> offset;
    };

    std::unordered_map<uint64_t, Kept> outlines;
    uint64_t use = 0;

    /** While true, outlineOf only notes the outlines it lacks (makeWanted then makes them
        all at once) and answers with an empty one. */
    bool gathering = false;
    std::vector<Wanted> wanted;

    std::shared_ptr<const OutlineCoverage> outlineOf (const juce::Path& path, juce::Point<float> a, juce::Point<float> b,
                                                    float overlayHeight, float width, juce::Point<float> offset,
                                                    float scale)
    {
        Digest d;
        d.add (a);
        d.add (b);
        d.add (overlayHeight);
        d.add (width);
        d.add (offset);
        d.add (scale);

        if (gathering)
        {
            static const auto none = std::make_shared<const OutlineCoverage>();

            if (outlines.find (d.value) == outlines.end())
                wanted.push_back ({ d.value, &path, width, offset });

            return none;
        }

        auto& kept = outlines[d.value];

        if (kept.outline == nullptr)
            kept.outline = std::make_shared<const OutlineCoverage> (make (path, width, offset, scale));

        kept.lastUse = use;
        return kept.outline;
    }

    /** As Graphics::strokePath makes it, flattened for the pixel scale it is drawn at. */
    static OutlineCoverage make (const juce::Path& path, float width, juce::Point<float> offset, float scale)
    {
        juce::Path outline;
        cableStroke (width).createStrokedPath (outline, path, juce::AffineTransform::translation (offset), scale);
        return OutlineCoverage::of (outline, scale);
    }

    /** Outlines gathered for a new rack, being made on the helpers while the message thread
        goes on with the rebuild and the paint (makeWantedAhead). */
    struct Ahead
    {
        struct MakeOne
        {
            Ahead* ahead;

            void operator() (size_t i) const
            {
                const auto& w = ahead->wanted[i];
                ahead->made[i] = std::make_shared<const OutlineCoverage> (make (*w.path, w.width, w.offset, ahead->scale));
            }
        };

        std::vector<juce::Path> paths; // the wanted ones point into these
        std::vector<Wanted> wanted;
        std::vector<std::shared_ptr<const OutlineCoverage>> made;
        float scale = 0.0f;
        std::optional<drawing_helpers::ItemsToTake<MakeOne>> items;
        drawing_helpers::HandedTask task; // last, so that it is taken back before the rest goes
    };

    std::unique_ptr<Ahead> ahead;
    size_t madeAhead = 0;

    void sortWanted()
    {
        std::sort (wanted.begin(), wanted.end(), [] (const Wanted& x, const Wanted& y) { return x.key < y.key; });
        const auto sameKey = [] (const Wanted& x, const Wanted& y) { return x.key == y.key; };
        wanted.erase (std::unique (wanted.begin(), wanted.end(), sameKey), wanted.end());
    }

    /** Makes the outlines gathered, shared out over the helpers when there are several (a
        new rack's whole layer strokes every cable, an edit those stacked on its jacks: each
        outline is made apart from the others, from its own path, and kept as it would be
        made one by one). */
    void makeWanted (float scale)
    {
        sortWanted();

        std::vector<std::shared_ptr<const OutlineCoverage>> made (wanted.size());
        forEachOnThreads (wanted.size(), outlinesPerThread, [&] (size_t i)
        {
            const auto& w = wanted[i];
            made[i] = std::make_shared<const OutlineCoverage> (make (*w.path, w.width, w.offset, scale));
        });

        for (size_t i = 0; i < wanted.size(); ++i)
            outlines[wanted[i].key] = { std::move (made[i]), use };

        wanted.clear();
    }

    /** Hands the outlines gathered to the helpers, with the paths they are stroked from, and
        returns: the next stroking (finishAhead) takes them as they would be made there. */
    void makeWantedAhead (float scale, std::vector<juce::Path> paths)
    {
        finishAhead();
        sortWanted();

        if (wanted.empty())
            return;

        ahead = std::make_unique<Ahead>();
        ahead->paths = std::move (paths); // the same Path objects: the wanted still point at them
        ahead->wanted = std::exchange (wanted, {});
        ahead->made.resize (ahead->wanted.size());
        ahead->scale = scale;
        auto& items = ahead->items.emplace (ahead->wanted.size(), Ahead::MakeOne { ahead.get() });
        ahead->task.handOutItems (std::decay_t<decltype (items)>::take, &items);
    }

    /** Takes what the helpers have made, making what they have not begun here. */
    void finishAhead()
    {
        if (ahead == nullptr)
            return;

        const auto taken = std::move (ahead);
        taken->task.takeBack();

        for (size_t i = 0; i < taken->wanted.size(); ++i)
            outlines[taken->wanted[i].key] = { std::move (taken->made[i]), use };

        madeAhead += taken->wanted.size();
    }

    /** Forgets the outlines no layer change has used lately, once there are more than a
        few per cable (each cable draws four, five when selected). */
    void forgetOld (size_t cables)
    {
        ++use;

        if (outlines.size() > 6 * cables + 64)
            for (auto it = outlines.begin(); it != outlines.end();)
                it = it->second.lastUse + 2 < use ? outlines.erase (it) : std::next (it);
    }
};

/** Kept outlines the views no longer need, let go of on a helper: a new rack leaves
    thousands of small pieces behind, which take a while to free. */
struct CableOverlay::LetGo
{
    std::vector<KeptViewOutlines> outlines;
    drawing_helpers::HandedTask task; // last, so that it is taken back before the rest goes
};

namespace
{
/** What a cable's strokes are made from: its path and its ends, and the overlay's height. */
struct CableShape
{
    const juce::Path& path;
    juce::Point<float> a, b;
    float overlayHeight;
};

void addStroke (std::vector<LayerStep>& steps, CableOverlay::CableStrokes& strokes, const CableShape& shape, float width,
                juce::Point<float> offset, juce::Colour colour, float scale)
{
    LayerStep step;
    step.outline = strokes.outlineOf (shape.path, shape.a, shape.b, shape.overlayHeight, width, offset, scale);
    step.colour = colour;
    step.area = step.outline->bounds.expanded (1.0f);
    steps.push_back (std::move (step));
}

void addPlug (std::vector<LayerStep>& steps, juce::Point<float> centre, juce::Colour colour, float alpha, float scale)
{
    LayerStep step;
    step.isPlug = true;
    step.plugCentre = centre;
    step.colour = colour;
    step.plugAlpha = alpha;
    step.area = (plugArea (centre) * scale).expanded (2.0f);
    steps.push_back (std::move (step));
}

void addCable (std::vector<LayerStep>& steps, CableOverlay::CableStrokes& strokes, const CableShape& shape,
               juce::Colour colour, float alpha, float scale)
{
    for (const auto& layer : cableStrokeLayers (colour, alpha))
        addStroke (steps, strokes, shape, layer.width, layer.offset, layer.colour, scale);

    addPlug (steps, shape.a, colour, alpha, scale);
    addPlug (steps, shape.b, colour, alpha, scale);
}

/** Copies one layer into another, into the other's own pixels when the sizes match: a new
    image of the whole layer costs as much again as the copy to set up its memory. */
void copyLayer (const juce::Image& from, juce::Image& to)
{
    if (! to.isValid() || to.getBounds() != from.getBounds() || to.getFormat() != from.getFormat())
    {
        to = from.createCopy();
        return;
    }

    const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData dest (to, juce::Image::BitmapData::writeOnly);
    const auto rowBytes = (size_t) from.getWidth() * (size_t) source.pixelStride;

    for (int y = 0; y < from.getHeight(); ++y)
        std::memcpy (dest.getLinePointer (y), source.getLinePointer (y), rowBytes);
}

/** Draws one step into the given areas of the layer: an outline from its kept coverage, a
    plug through the scale once, in a clip of all the areas it reaches (the same pixels as
    drawing it in each area apart, for one pass over its shapes instead of one per area). */
void drawStep (const juce::Image& image, const juce::Image::BitmapData& pixels, const LayerStep& step,
               const std::vector<juce::Rectangle<int>>& areas, float scale)
{
    if (! step.isPlug)
    {
        for (const auto& area : areas)
            step.outline->coverage.fill (pixels, step.colour, area);

        return;
    }

    juce::RectangleList<int> clip;
    for (const auto& area : areas)
        clip.addWithoutMerging (area);

    juce::Graphics scaled (image);
    scaled.reduceClipRegion (clip);
    scaled.addTransform (juce::AffineTransform::scale (scale));
    drawPlug (scaled, step.plugCentre, step.colour, step.plugAlpha);
}
} // namespace

namespace
{
/** A cable is known by its four ends and how many cables with the same ends came before
    it in the list. */
using CableKey = std::tuple<int, int, int, int, int>;

/** The keys of a list of cables, views or layered cables: in the list's order, and sorted
    with each one's place in the list, where a key is found by halving. */
struct CableKeys
{
    std::vector<CableKey> inOrder;
    std::vector<std::pair<CableKey, size_t>> sorted;

    template <typename Item, typename CableOf>
    CableKeys (const std::vector<Item>& items, CableOf&& cableOf)
    {
        sorted.reserve (items.size());
        for (size_t i = 0; i < items.size(); ++i)
        {
            const Cable c = cableOf (items[i]);
            sorted.push_back ({ { c.sourceModule, c.sourcePort, c.destModule, c.destPort, 0 }, i });
        }

        // Sorted by the ends and then the place: the cables with the same ends are counted
        // in the list's order, which keeps the keys sorted.
        std::sort (sorted.begin(), sorted.end());
        for (size_t k = 1; k < sorted.size(); ++k)
        {
            auto& key = sorted[k].first;
            const auto& before = sorted[k - 1].first;
            if (std::get<0> (key) == std::get<0> (before) && std::get<1> (key) == std::get<1> (before)
                && std::get<2> (key) == std::get<2> (before) && std::get<3> (key) == std::get<3> (before))
                std::get<4> (key) = std::get<4> (before) + 1;
        }

        inOrder.resize (items.size());
        for (const auto& [key, place] : sorted)
            inOrder[place] = key;
    }

    /** The place in the list of the cable with this key, or none. */
    std::optional<size_t> find (const CableKey& key) const
    {
        const auto found = std::lower_bound (sorted.begin(), sorted.end(), key,
                                             [] (const auto& entry, const CableKey& k) { return entry.first < k; });
        if (found == sorted.end() || found->first != key)
            return std::nullopt;
        return found->second;
    }
};
} // namespace

// Built and destroyed here, where the kept strokes are complete.
CableOverlay::CableOverlay()
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
    drawsFlowLayerAhead = drawing_helpers::helperCount() > 0;
}

CableOverlay::~CableOverlay()
{
    stopTimer();
    abandonFlowDrawnAhead();
}

void CableOverlay::replaceViews (std::vector<CableView> newViews)
{
    abandonFlowDrawnAhead();
    const auto layerBefore = layeredCables();
    const auto panelsBefore = panelBounds();
    const bool selectionShownBefore = findCableView (selectedCable) != nullptr;
    auto oldViews = std::move (views);
    views = std::move (newViews);
    auto oldOutlines = keepOutlinesOfSameCables (oldViews);

    auto areas = changedCableAreas (layerBefore, layeredCables());
    const auto panelsAfter = panelBounds();
    areas.insert (areas.end(), { panelsBefore[0], panelsBefore[1], panelsAfter[0], panelsAfter[1] });

    // The signal views, where they look different: every one that showed a signal, since a
    // rebuild starts them afresh.
    const float height = (float) getHeight();
    const auto addSignalArea = [&] (const CableView& view)
    {
        const auto curve = signalCurveArea (view, flowMode, height);
        areas.insert (areas.end(), curve.begin(), curve.end());
    };

    size_t viewsKept = 0, viewsNew = 0;

    for (auto& view : views)
    {
        const auto* old = talvor::findCableView (oldViews, view.cable());
        view.glowBefore = old == nullptr ? -1.0f : old->glowLevel >= 0.0f ? old->glowLevel : old->glowBefore;

        const bool same = old != nullptr && old->start == view.start && old->end == view.end && old->colour == view.colour
                       && old->isAudio == view.isAudio && old->isGate == view.isGate;
        viewsKept += same ? 1 : 0;
        viewsNew += old == nullptr ? 1 : 0;

        // A glow silenced by the rebuild: the flow layer showing it is kept for the tick
        // that most likely brings it back.
        if (same && flowMode != 0 && glowLevelOf (*old) != glowLevelOf (view))
            keepFlowLayerAside = true;

        if (! same || (flowMode != 0 && signalLookOf (*old) != signalLookOf (view)))
        {
            if (flowMode != 0)
                addSignalArea (view);
            if (old != nullptr && flowMode != 0)
                addSignalArea (*old);
        }
    }

    for (const auto& old : oldViews)
        if (flowMode != 0 && findCableView (old.cable()) == nullptr)
            addSignalArea (old);

    // Most cables staying where they were (an edit, an undo of one), the glows their
    // signals bring back are those the flow layers keep.
    if (repaintChangedAreas (areas))
        flowRestartedWhole = 4 * viewsKept >= 3 * views.size();

    // A selected cable that goes, or comes back, while it stays selected: every other jack's
    // ring and tag dims only beside a selected cable shown, and the flow display shows for
    // the selected cable alone or, when it is not shown, for none.
    if (isCableSet (selectedCable) && selectionShownBefore != (findCableView (selectedCable) != nullptr))
        repaintEveryCable (panelsBefore);

    if (viewsNew >= manyCablesStroked)
    {
        strokeCablesAhead();
        letGoOfOutlines (std::move (oldOutlines));
    }
}

void CableOverlay::letGoOfOutlines (std::vector<KeptViewOutlines> old)
{
    if (outlinesLetGo == nullptr)
        outlinesLetGo = std::make_unique<LetGo>();

    auto& letGo = *outlinesLetGo;
    letGo.task.takeBack();
    letGo.outlines = std::move (old);
    letGo.task.handOver ([] (void* outlines)
    {
        const auto gone = std::move (*static_cast<std::vector<KeptViewOutlines>*> (outlines));
    }, &letGo.outlines);
}

void CableOverlay::repaintEveryCable (std::array<juce::Rectangle<int>, 2> panelsBefore)
{
    if (selectionRepaintHeld)
        return;

    // On a dense rack the cables' areas alone cover the share past which the whole overlay
    // is repainted; they stay the same from one selection to the next while no cable moves.
    Digest places;
    places.add (getWidth());
    places.add (getHeight());
    places.add (flowMode);
    places.add ((uint64_t) views.size());
    for (const auto& view : views)
    {
        places.add (view.start);
        places.add (view.end);
    }

    if (places.value == everyCableRepaintsWhole)
    {
        repaintChangedAreas ({ getLocalBounds() });
        return;
    }

    std::vector<juce::Rectangle<int>> areas;
    const float height = (float) getHeight();

    for (const auto& view : views)
    {
        for (const auto& piece : view.curve (height).piecesAround (cableReach))
            areas.push_back (piece.getSmallestIntegerContainer());

        if (flowMode != 0)
        {
            const auto curve = signalCurveArea (view, flowMode, height);
            areas.insert (areas.end(), curve.begin(), curve.end());
        }
    }

    if (coversShare (coalesceRepaintAreas (areas, getLocalBounds(), repaintTile), wholeRepaintShare))
    {
        everyCableRepaintsWhole = places.value;
        repaintChangedAreas ({ getLocalBounds() });
        return;
    }

    const auto panelsAfter = panelBounds();
    areas.insert (areas.end(), { panelsBefore[0], panelsBefore[1], panelsAfter[0], panelsAfter[1] });
    repaintChangedAreas (areas);
}

bool CableOverlay::repaintChangedAreas (const std::vector<juce::Rectangle<int>>& areas)
{
    // The share of the overlay that changed, counted in tiles: a list of rectangles kept
    // disjoint would cost the square of their number. Past a share, all that the rack shows:
    // every rectangle costs the window a pass over each component under it.
    const auto tiles = coalesceRepaintAreas (areas, getLocalBounds(), repaintTile);
    const bool whole = coversShare (tiles, wholeRepaintShare);

    // The user waits for the paint of the whole overlay (an edit, a selection, a drag
    // across most of it), or of a large part of it (the targets a plug picked up may go
    // to): it shares its work with a few threads.
    if (whole)
    {
        repaintAreas ({ getLocalBounds() });
        wholeRepaintPending = true;
        paintOnThreads = true;
    }
    else
    {
        repaintAreas (tiles);
        if (coversShare (tiles, threadedRepaintShare))
            paintOnThreads = true;
    }

    announceDrawnState();
    return whole;
}

bool CableOverlay::coversShare (const std::vector<juce::Rectangle<int>>& tiles, double share) const
{
    return (double) pixelsIn (tiles) > share * (double) getWidth() * (double) getHeight();
}

std::vector<CableOverlay::KeptViewOutlines> CableOverlay::keepOutlinesOfSameCables (const std::vector<CableView>& oldViews)
{
    if (keptOutlines.size() != oldViews.size())
        return {};

    // The outlines of a cable's signal views follow it to its new place in the list.
    const auto viewCable = [] (const CableView& view) { return view.cable(); };
    const CableKeys oldKeys (oldViews, viewCable), newKeys (views, viewCable);

    std::vector<KeptViewOutlines> moved (views.size());

    for (size_t i = 0; i < views.size(); ++i)
        if (const auto found = oldKeys.find (newKeys.inOrder[i]))
            moved[i] = std::move (keptOutlines[*found]);

    return std::exchange (keptOutlines, std::move (moved));
}

std::vector<CableOverlay::LayeredCable> CableOverlay::layeredCables() const
{
    std::vector<LayeredCable> cables;
    cables.reserve (views.size());
    const auto* selected = findCableView (selectedCable);

    for (const auto& view : views)
        cables.push_back ({ view.cable(), view.start, view.end, view.colour, isDimmed (view), &view == selected,
                            &view == selected ? theme().accent : juce::Colour() });

    return cables;
}

std::optional<std::vector<CableOverlay::LayeredCable>>
    CableOverlay::changedCables (const std::vector<LayeredCable>& before, const std::vector<LayeredCable>& after)
{
    const auto layeredCable = [] (const LayeredCable& c) { return c.ends; };
    const CableKeys keysBefore (before, layeredCable), keysAfter (after, layeredCable);

    const auto drawnAlike = [] (const LayeredCable& a, const LayeredCable& b)
    {
        return a.start == b.start && a.end == b.end && a.colour == b.colour && a.dimmed == b.dimmed
            && a.selected == b.selected && a.halo == b.halo;
    };

    std::vector<LayeredCable> changed;
    std::vector<size_t> keptOrder;

    for (size_t i = 0; i < before.size(); ++i)
    {
        const auto found = keysAfter.find (keysBefore.inOrder[i]);

        if (! found || ! drawnAlike (before[i], after[*found]))
            changed.push_back (before[i]);
        else
            keptOrder.push_back (*found);
    }

    for (size_t i = 0; i < after.size(); ++i)
    {
        const auto found = keysBefore.find (keysAfter.inOrder[i]);

        if (! found || ! drawnAlike (before[*found], after[i]))
            changed.push_back (after[i]);
    }

    // Later cables lie over earlier ones: cables that stay but change their order change
    // everything. So does a change of most cables (a selection dims all the others).
    if (! std::is_sorted (keptOrder.begin(), keptOrder.end()) || (int) changed.size() > maxCablesChangedApart)
        return std::nullopt;

    return changed;
}

namespace
{
enum class Stroking
{
    now,
    ahead // the outlines lacking begun on the helpers, and no steps
};

/** Steps 1 to 3 of the painter for the cables that reach into area (all when area is
    null): shadows, cables, then the selected cable in its halo on top of all others. */
std::vector<LayerStep> cableLayerSteps (const std::vector<CableOverlay::LayeredCable>& cables,
                                        CableOverlay::CableStrokes& strokes, float overlayHeight, float scale,
                                        const juce::RectangleList<int>* area, Stroking stroking = Stroking::now)
{
    strokes.finishAhead();

    std::vector<juce::Path> paths (cables.size());
    std::vector<bool> reaches (cables.size());

    for (size_t i = 0; i < cables.size(); ++i)
    {
        reaches[i] = area == nullptr || area->intersects (cableBounds (cables[i].start, cables[i].end));
        if (reaches[i])
            paths[i] = talvor::cablePath (cables[i].start, cables[i].end, overlayHeight);
    }

    const auto shape = [&] (size_t i) { return CableShape { paths[i], cables[i].start, cables[i].end, overlayHeight }; };

    const auto makeSteps = [&]
    {
        std::vector<LayerStep> steps;

        for (size_t i = 0; i < cables.size(); ++i)
            if (reaches[i])
                addStroke (steps, strokes, shape (i), shadowWidth, { 0.0f, shadowDrop },
                           juce::Colours::black.withAlpha (cables[i].dimmed ? dimmedShadowAlpha : shadowAlpha), scale);

        for (size_t i = 0; i < cables.size(); ++i)
            if (reaches[i])
                addCable (steps, strokes, shape (i), cables[i].colour, cables[i].dimmed ? dimmedCableAlpha : cableAlpha, scale);

        for (size_t i = 0; i < cables.size(); ++i)
            if (reaches[i] && cables[i].selected)
            {
                addStroke (steps, strokes, shape (i), selectionHaloWidth, {}, cables[i].halo.withAlpha (0.95f), scale);
                addCable (steps, strokes, shape (i), cables[i].colour, 1.0f, scale);
            }

        return steps;
    };

    // The outlines lacking are made together first, shared out over the helpers: a new rack
    // or a new scale strokes every cable, and a cable that joins or leaves a jack moves
    // those stacked on it, each stroked anew.
    if (std::find (reaches.begin(), reaches.end(), true) != reaches.end())
    {
        strokes.gathering = true;
        makeSteps();
        strokes.gathering = false;

        if (stroking == Stroking::ahead)
        {
            strokes.makeWantedAhead (scale, std::move (paths));
            return {};
        }

        strokes.makeWanted (scale);
    }

    if (stroking == Stroking::ahead)
        return {};

    return makeSteps();
}

/** Steps 1 to 3 of the painter stroked straight into g, for an overlay too large to keep
    a layer of. */
void drawCablesDirectly (juce::Graphics& g, const std::vector<CableOverlay::LayeredCable>& cables, float overlayHeight)
{
    for (const auto& c : cables)
        drawCableShadow (g, c.start, c.end, juce::Colours::black.withAlpha (c.dimmed ? dimmedShadowAlpha : shadowAlpha),
                         shadowWidth, shadowDrop, overlayHeight);

    for (const auto& c : cables)
        drawCable (g, c.start, c.end, c.colour, c.dimmed ? dimmedCableAlpha : cableAlpha, overlayHeight);

    for (const auto& c : cables)
        if (c.selected)
        {
            g.setColour (c.halo.withAlpha (0.95f));
            g.strokePath (cablePath (c.start, c.end, overlayHeight), cableStroke (selectionHaloWidth));
            drawCable (g, c.start, c.end, c.colour, 1.0f, overlayHeight);
        }
}
} // namespace

size_t CableOverlay::cableOutlinesStrokedAhead() const noexcept
{
    return strokes != nullptr ? strokes->madeAhead : 0;
}

void CableOverlay::strokeCablesAhead()
{
    // A new rack (a roll, a patch opened): the helpers stroke its cables while the rebuild
    // and the paint go on, up to the cable layer, at the scale it is kept at now.
    if (strokes != nullptr && layerScale > 0.0f && drawing_helpers::helperCount() > 0)
        cableLayerSteps (layeredCables(), *strokes, (float) getHeight(), layerScale, nullptr, Stroking::ahead);
}

std::vector<juce::Rectangle<int>> CableOverlay::changedCableAreas (const std::vector<LayeredCable>& before,
                                                                   const std::vector<LayeredCable>& after) const
{
    const auto changed = changedCables (before, after);

    if (! changed.has_value())
        return { getLocalBounds() };

    const float height = (float) getHeight();
    std::vector<juce::Rectangle<int>> areas;

    // Once the layer is kept at a scale: the rows its strokes and plugs cover there, from the
    // coverage they are filled from (kept for the layer's next change, which fills them), and
    // around each end the plug's rings and tag.
    if (strokes != nullptr && layerScale > 0.0f)
    {
        std::vector<juce::Rectangle<int>> bands;

        for (const auto& step : cableLayerSteps (*changed, *strokes, height, layerScale, nullptr))
        {
            if (step.isPlug)
                areas.push_back ((step.area / layerScale).getSmallestIntegerContainer());
            else
                step.outline->coverage.addCoveredBands (bands);
        }

        for (const auto& band : bands)
            areas.push_back ((band.toFloat() / layerScale).getSmallestIntegerContainer().expanded (1));

        for (const auto& cable : *changed)
            for (const auto end : { cable.start, cable.end })
                areas.push_back (juce::Rectangle<float> (2.0f * cableReach, 2.0f * cableReach).withCentre (end)
                                     .getSmallestIntegerContainer());

        return areas;
    }

    // A cable's shadow, body, halo and plugs lie within reach of its curve: boxes along
    // the curve, far less than the box around all of it for a long cable across the rack.
    for (const auto& cable : *changed)
        for (const auto& piece : CablePolyline::fromCurve (cable.start, cable.end, height).piecesAround (cableReach))
            areas.push_back (piece.getSmallestIntegerContainer());

    return areas;
}

void CableOverlay::rasteriseCableLayer (KeptLayer& layer, const std::vector<juce::Rectangle<int>>& pixels, float scale)
{
    juce::RectangleList<int> area;
    for (const auto& r : pixels)
        area.add ((r.toFloat() / scale).getSmallestIntegerContainer());

    if (strokes == nullptr)
        strokes = std::make_unique<CableStrokes>();

    const auto steps = cableLayerSteps (layer.drawn, *strokes, (float) getHeight(), scale, &area);
    strokes->forgetOld (layer.drawn.size());

    // Each outline is filled from its kept coverage in the layer's own pixels, so a pixel
    // comes out the same whichever area it is drawn in. The areas are apart, so each step
    // may go into all of them before the next.
    const juce::Image::BitmapData layerPixels (layer.image, juce::Image::BitmapData::readWrite);
    std::vector<juce::Rectangle<int>> areas;

    for (const auto& area : pixels)
        if (const auto r = area.getIntersection (layer.image.getBounds()); ! r.isEmpty())
            areas.push_back (r);

    const auto drawWithin = [&] (const juce::Image& target, const std::vector<juce::Rectangle<int>>& within)
    {
        for (const auto& r : within)
            for (int y = r.getY(); y < r.getBottom(); ++y)
                std::memset (layerPixels.getPixelPointer (r.getX(), y), 0,
                             (size_t) r.getWidth() * (size_t) layerPixels.pixelStride);

        std::vector<juce::Rectangle<int>> reached;

        for (const auto& step : steps)
        {
            reached.clear();
            for (const auto& r : within)
                if (step.area.intersects (r.toFloat()))
                    reached.push_back (r);

            if (! reached.empty())
                drawStep (target, layerPixels, step, reached, scale);
        }
    };

    // More than a little of the layer (an edit on a dense rack, a new rack) is drawn in
    // bands of rows, a few at once: a pixel takes the same steps in the same order whichever
    // band it lies in. Each band passes over every step, so small areas stay on this thread.
    constexpr int64_t pixelsWorthBands = 1 << 13;

    if (pixelsIn (areas) < pixelsWorthBands)
    {
        drawWithin (layer.image, areas);
        return;
    }

    // Plugs are drawn through the renderer, which may round their edges apart when a
    // band's clip cuts them: each lies within one band.
    std::vector<juce::Range<int>> plugRows;
    for (const auto& step : steps)
        if (step.isPlug)
        {
            const auto box = step.area.getSmallestIntegerContainer().expanded (1);
            plugRows.push_back ({ box.getY(), box.getBottom() });
        }

    drawInBandsOnThreads (layerPixels, areas, plugRows, [&] (const std::vector<juce::Rectangle<int>>& within,
                                                             const juce::Image& view) { drawWithin (view, within); });
}

void CableOverlay::updateCableLayer (KeptLayer& layer, std::vector<LayeredCable> cables, float scale, int width,
                                     int height)
{
    if (! layer.image.isValid() || layer.image.getWidth() != width || layer.image.getHeight() != height)
    {
        layer.image = juce::Image (juce::Image::ARGB, width, height, true);
        layer.drawn = std::move (cables);
        rasteriseCableLayer (layer, { layer.image.getBounds() }, scale);
        return;
    }

    if (layer.drawn == cables)
        return;

    // Only where a cable was added, removed or drawn differently, in whole tiles: the
    // cables that reach there are drawn again, the rest of the layer stands. A pass costs
    // little more than the coverage it blends, so the tiles are small and not joined. The
    // tiles are those the changed cables' own strokes and plugs cover, found from the
    // coverage they are filled from, not boxes around their curves.
    const auto changed = changedCables (layer.drawn, cables);
    std::vector<juce::Rectangle<int>> pixels;

    if (! changed.has_value())
    {
        pixels.push_back (layer.image.getBounds());
    }
    else
    {
        if (strokes == nullptr)
            strokes = std::make_unique<CableStrokes>();

        for (const auto& step : cableLayerSteps (*changed, *strokes, (float) getHeight(), scale, nullptr))
        {
            if (step.isPlug)
                pixels.push_back (step.area.getSmallestIntegerContainer());
            else
                step.outline->coverage.addCoveredBands (pixels);
        }
    }

    layer.drawn = std::move (cables);
    rasteriseCableLayer (layer, coalesceRepaintAreas (pixels, layer.image.getBounds(), layerTile), scale);
}

const juce::Image& CableOverlay::currentCableLayer (float scale, int width, int height)
{
    if (layerScale != scale)
    {
        plainLayer = {};
        dimmedLayer = {};
        selectionLayer = {};
        layerScale = scale;
    }

    auto cables = layeredCables();
    const bool anySelected = std::any_of (cables.begin(), cables.end(), [] (const auto& c) { return c.selected; });

    if (! anySelected && std::none_of (cables.begin(), cables.end(), [] (const auto& c) { return c.dimmed; }))
    {
        updateCableLayer (plainLayer, std::move (cables), scale, width, height);
        return plainLayer.image;
    }

    // A new selection starts from every cable dimmed; the selected cable and what lies
    // around it are then drawn again.
    auto allDimmed = cables;
    for (auto& c : allDimmed)
    {
        c.dimmed = true;
        c.selected = false;
        c.halo = {};
    }

    const auto changed = changedCableAreas (selectionLayer.drawn, cables);

    if (! selectionLayer.image.isValid() || (changed.size() == 1 && changed.front() == getLocalBounds()))
    {
        updateCableLayer (dimmedLayer, allDimmed, scale, width, height);
        copyLayer (dimmedLayer.image, selectionLayer.image);
        selectionLayer.drawn = dimmedLayer.drawn;
    }

    updateCableLayer (selectionLayer, std::move (cables), scale, width, height);
    return selectionLayer.image;
}

bool CableOverlay::layOrClearStaleAreas (const juce::Image* layer)
{
    // The kept image leaves the areas it draws again as they were: the cable layer, laid
    // first, replaces every pixel of them, or they are cleared before anything is drawn.
    auto* kept = keptImage();

    if (drawingThroughLayers || kept == nullptr || kept->imageBeingDrawn() == nullptr)
        return false;

    if (layer != nullptr && kept->layIntoAreasBeingDrawn (*layer))
        return true;

    kept->clearAreasBeingDrawn();
    return false;
}

void CableOverlay::paintCableLayers (juce::Graphics& g)
{
    if (views.empty() || getWidth() <= 0 || getHeight() <= 0)
    {
        layOrClearStaleAreas();
        plainLayer = {};
        dimmedLayer = {};
        selectionLayer = {};
        return;
    }

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int width = (int) std::ceil ((float) getWidth() * scale);
    const int height = (int) std::ceil ((float) getHeight() * scale);

    // A layer this large would cost more memory than drawing the cables each time.
    constexpr int64_t largestLayerPixels = 8192 * 8192;
    if (! (scale > 0.0f) || width <= 0 || height <= 0 || (int64_t) width * height > largestLayerPixels)
    {
        layOrClearStaleAreas();
        plainLayer = {};
        dimmedLayer = {};
        selectionLayer = {};
        drawCablesDirectly (g, layeredCables(), (float) getHeight());
        return;
    }

    const auto& cableLayer = currentCableLayer (scale, width, height);

    // Drawn into the kept image area by area: a copy into a clip of many rectangles would
    // cut the whole layer by each of them.
    auto* kept = keptImage();

    if (kept == nullptr || kept->areasBeingDrawn().empty() || kept->scale() != scale)
    {
        layOrClearStaleAreas();

        // Most of the layer is clear, which the renderer's copy would blend pixel by pixel.
        if (drawingThroughLayers || ! layAtWholePixels (g, cableLayer))
            g.drawImageTransformed (cableLayer, juce::AffineTransform::scale (1.0f / scale));

        return;
    }

    // The flow layer replaces these areas whole (holding the plain layer under the flow);
    // copying the plain layer here too would write every pixel twice.
    if (&cableLayer == &plainLayer.image && flowDrawsFromLayer())
    {
        plainLayerLeftToFlow = true;
        return;
    }

    // Laid first, the layer is copied rather than blended.
    if (layOrClearStaleAreas (&cableLayer))
        return;

    // At whole pixels: the copy's translation carries float error.
    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    for (const auto& area : kept->areasBeingDrawn())
    {
        const auto part = area.getIntersection (cableLayer.getBounds());

        if (! part.isEmpty())
            g.drawImageTransformed (cableLayer.getClippedImage (part),
                                    juce::AffineTransform::translation ((float) part.getX(), (float) part.getY())
                                        .scaled (1.0f / scale));
    }
}

} // namespace talvor
