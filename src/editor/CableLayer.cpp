#include "editor/CableOverlay.h"

#include "editor/CableOverlayStyle.h"
#include "editor/CableDrawing.h"
#include "editor/Digest.h"
#include "editor/EditorTimer.h"
#include "editor/Fonts.h"
#include "editor/PanelImageCache.h"
#include "editor/Theme.h"

#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <tuple>

namespace talvor
{
using namespace overlay;

namespace
{
/** One drawing step of the cable layer: a filled stroke outline, or a plug. */
struct LayerStep
{
    std::shared_ptr<const juce::Path> outline;
    juce::Colour colour;
    juce::Point<float> plugCentre;
    float plugAlpha = 0.0f;
    bool isPlug = false;
    juce::Rectangle<float> area;
};
} // namespace

/** The stroked outlines of the cable layer, kept by the shape they were stroked from: a
    change of the layer strokes only the cables added or moved, and a selection, which
    changes only colours, strokes none. */
struct CableOverlay::CableStrokes
{
    struct Kept
    {
        std::shared_ptr<const juce::Path> outline;
        uint64_t lastUse = 0;
    };

    std::unordered_map<uint64_t, Kept> outlines;
    uint64_t use = 0;

    std::shared_ptr<const juce::Path> outlineOf (const juce::Path& path, juce::Point<float> a, juce::Point<float> b,
                                                 float overlayHeight, float width, juce::Point<float> offset, float scale)
    {
        Digest d;
        d.add (a);
        d.add (b);
        d.add (overlayHeight);
        d.add (width);
        d.add (offset);
        d.add (scale);
        auto& kept = outlines[d.value];

        if (kept.outline == nullptr)
        {
            // As Graphics::strokePath makes it, flattened for the pixel scale it is drawn at.
            auto outline = std::make_shared<juce::Path>();
            cableStroke (width).createStrokedPath (*outline, path, juce::AffineTransform::translation (offset), scale);
            kept.outline = std::move (outline);
        }

        kept.lastUse = use;
        return kept.outline;
    }

    /** Forgets the outlines no layer change has used lately. */
    void forgetOld (size_t cables)
    {
        ++use;

        if (outlines.size() > 12 * cables + 64)
            for (auto it = outlines.begin(); it != outlines.end();)
                it = it->second.lastUse + 2 < use ? outlines.erase (it) : std::next (it);
    }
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
    step.area = step.outline->getBounds().expanded (1.0f);
    steps.push_back (std::move (step));
}

void addPlug (std::vector<LayerStep>& steps, juce::Point<float> centre, juce::Colour colour, float alpha)
{
    LayerStep step;
    step.isPlug = true;
    step.plugCentre = centre;
    step.colour = colour;
    step.plugAlpha = alpha;
    step.area = plugArea (centre);
    steps.push_back (std::move (step));
}

void addCable (std::vector<LayerStep>& steps, CableOverlay::CableStrokes& strokes, const CableShape& shape,
               juce::Colour colour, float alpha, float scale)
{
    for (const auto& layer : cableStrokeLayers (colour, alpha))
        addStroke (steps, strokes, shape, layer.width, layer.offset, layer.colour, scale);

    addPlug (steps, shape.a, colour, alpha);
    addPlug (steps, shape.b, colour, alpha);
}

void drawSteps (juce::Graphics& g, const std::vector<LayerStep>& steps, juce::Rectangle<float> area)
{
    for (const auto& step : steps)
    {
        if (! step.area.intersects (area))
            continue;

        if (step.isPlug)
        {
            drawPlug (g, step.plugCentre, step.colour, step.plugAlpha);
        }
        else
        {
            g.setColour (step.colour);
            g.fillPath (*step.outline);
        }
    }
}
} // namespace

// Built and destroyed here, where the kept strokes are complete.
CableOverlay::CableOverlay()
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
}

CableOverlay::~CableOverlay()
{
    stopTimer();
}

void CableOverlay::replaceViews (std::vector<CableView> newViews)
{
    const auto layerBefore = layeredCables();
    const auto panelsBefore = std::array<juce::Rectangle<int>, 2> { readoutBounds(), chooserBounds() };
    auto oldViews = std::move (views);
    views = std::move (newViews);

    auto areas = changedCableAreas (layerBefore, layeredCables());
    areas.push_back (panelsBefore[0]);
    areas.push_back (panelsBefore[1]);
    areas.push_back (readoutBounds());
    areas.push_back (chooserBounds());

    // The signal views, where they look different: every one that showed a signal, since a
    // rebuild starts them afresh.
    const float height = (float) getHeight();
    const auto addSignalArea = [&] (const CableView& view)
    {
        const auto curve = signalCurveArea (view, flowMode, height);
        areas.insert (areas.end(), curve.begin(), curve.end());
    };

    for (const auto& view : views)
    {
        const auto* old = talvor::findCableView (oldViews, view.cable());
        const bool same = old != nullptr && old->start == view.start && old->end == view.end && old->colour == view.colour
                       && old->isAudio == view.isAudio && old->isGate == view.isGate;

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

    // The share of the overlay that changed, counted in tiles: a list of rectangles kept
    // disjoint would cost the square of their number.
    const auto tiles = coalesceRepaintAreas (areas, getLocalBounds(), repaintTile);
    int64_t pixels = 0;
    for (const auto& r : tiles)
        pixels += (int64_t) r.getWidth() * r.getHeight();

    if (pixels * 2 > (int64_t) getWidth() * getHeight())
        repaint();
    else
        repaintAreas (tiles);

    announceDrawnState();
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

std::vector<juce::Rectangle<int>> CableOverlay::changedCableAreas (const std::vector<LayeredCable>& before,
                                                                   const std::vector<LayeredCable>& after) const
{
    // A cable is known by its four ends and how many cables with the same ends came before it.
    using Key = std::tuple<int, int, int, int, int>;
    const auto keysOf = [] (const std::vector<LayeredCable>& cables)
    {
        std::map<std::tuple<int, int, int, int>, int> seen;
        std::vector<Key> keys;
        keys.reserve (cables.size());

        for (const auto& c : cables)
        {
            const auto ends = std::make_tuple (c.ends.sourceModule, c.ends.sourcePort, c.ends.destModule, c.ends.destPort);
            keys.emplace_back (std::get<0> (ends), std::get<1> (ends), std::get<2> (ends), std::get<3> (ends), seen[ends]++);
        }
        return keys;
    };

    const auto keysBefore = keysOf (before), keysAfter = keysOf (after);
    std::map<Key, size_t> indexBefore, indexAfter;
    for (size_t i = 0; i < keysBefore.size(); ++i)
        indexBefore[keysBefore[i]] = i;
    for (size_t i = 0; i < keysAfter.size(); ++i)
        indexAfter[keysAfter[i]] = i;

    const auto drawnAlike = [] (const LayeredCable& a, const LayeredCable& b)
    {
        return a.start == b.start && a.end == b.end && a.colour == b.colour && a.dimmed == b.dimmed
            && a.selected == b.selected && a.halo == b.halo;
    };

    // A cable's shadow, body, halo and plugs lie within reach of its curve: boxes along
    // the curve, far less than the box around all of it for a long cable across the rack.
    const float height = (float) getHeight();
    std::vector<juce::Rectangle<int>> areas;
    int changed = 0;
    const auto addArea = [&] (const LayeredCable& cable)
    {
        if (++changed > maxCablesChangedApart)
            return;

        for (const auto& piece : piecesAlong (CablePolyline::fromCurve (cable.start, cable.end, height).points, cableReach))
            areas.push_back (piece.getSmallestIntegerContainer());
    };

    std::vector<size_t> keptOrder;

    for (size_t i = 0; i < before.size(); ++i)
    {
        const auto found = indexAfter.find (keysBefore[i]);

        if (found == indexAfter.end() || ! drawnAlike (before[i], after[found->second]))
            addArea (before[i]);
        else
            keptOrder.push_back (found->second);
    }

    for (size_t i = 0; i < after.size(); ++i)
    {
        const auto found = indexBefore.find (keysAfter[i]);

        if (found == indexBefore.end() || ! drawnAlike (before[found->second], after[i]))
            addArea (after[i]);
    }

    // Later cables lie over earlier ones: cables that stay but change their order change
    // everything. So does a change of most cables (a selection dims all the others).
    if (! std::is_sorted (keptOrder.begin(), keptOrder.end()) || changed > maxCablesChangedApart)
        return { getLocalBounds() };

    return areas;
}

namespace
{
/** Steps 1 to 3 of the painter for the cables that reach into area (all when area is
    null): shadows, cables, then the selected cable in its halo on top of all others. */
std::vector<LayerStep> cableLayerSteps (const std::vector<CableOverlay::LayeredCable>& cables,
                                        CableOverlay::CableStrokes& strokes, float overlayHeight, float scale,
                                        const juce::RectangleList<int>* area)
{
    std::vector<juce::Path> paths (cables.size());
    std::vector<bool> reaches (cables.size());

    for (size_t i = 0; i < cables.size(); ++i)
    {
        reaches[i] = area == nullptr || area->intersects (cableBounds (cables[i].start, cables[i].end));
        if (reaches[i])
            paths[i] = talvor::cablePath (cables[i].start, cables[i].end, overlayHeight);
    }

    std::vector<LayerStep> steps;
    const auto shape = [&] (size_t i) { return CableShape { paths[i], cables[i].start, cables[i].end, overlayHeight }; };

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
}
} // namespace

void CableOverlay::rasteriseCableLayer (KeptLayer& layer, const std::vector<juce::Rectangle<int>>& pixels, float scale)
{
    juce::RectangleList<int> area;
    for (const auto& r : pixels)
        area.add ((r.toFloat() / scale).getSmallestIntegerContainer());

    if (strokes == nullptr)
        strokes = std::make_unique<CableStrokes>();

    const auto steps = cableLayerSteps (layer.drawn, *strokes, (float) getHeight(), scale, &area);
    strokes->forgetOld (layer.drawn.size());

    // Drawn in strips of whole pixels: the rasteriser's work for one outline grows with its
    // height times the most edges any of its lines crosses, and the flat bottom of a long
    // cable crosses many. Strips never overlap, so the pixels come out the same.
    for (const auto& r : pixels)
    {
        layer.image.clear (r);

        for (int top = r.getY(); top < r.getBottom(); top += layerStripHeight)
        {
            const juce::Rectangle<int> strip (r.getX(), top, r.getWidth(), std::min (layerStripHeight, r.getBottom() - top));
            auto stripImage = layer.image.getClippedImage (strip);
            juce::Graphics graphics (stripImage);
            graphics.addTransform (juce::AffineTransform::scale (scale).translated ((float) -strip.getX(), (float) -top));
            drawSteps (graphics, steps, strip.toFloat() / scale);
        }
    }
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
    // cables that reach there are drawn again, the rest of the layer stands.
    std::vector<juce::Rectangle<int>> pixels;
    for (const auto& area : changedCableAreas (layer.drawn, cables))
        pixels.push_back ((area.toFloat() * scale).getSmallestIntegerContainer().getIntersection (layer.image.getBounds()));

    layer.drawn = std::move (cables);
    juce::RectangleList<int> disjoint;
    for (const auto& r : fewRectanglesCovering (coalesceRepaintAreas (pixels, layer.image.getBounds(), layerTile),
                                                maxLayerPasses, layerPassSlackPixels))
        disjoint.add (r);
    rasteriseCableLayer (layer, { disjoint.begin(), disjoint.end() }, scale);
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
        selectionLayer.image = dimmedLayer.image.createCopy();
        selectionLayer.drawn = dimmedLayer.drawn;
    }

    updateCableLayer (selectionLayer, std::move (cables), scale, width, height);
    return selectionLayer.image;
}

void CableOverlay::paintCableLayers (juce::Graphics& g)
{
    if (views.empty() || getWidth() <= 0 || getHeight() <= 0)
    {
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
        plainLayer = {};
        dimmedLayer = {};
        selectionLayer = {};
        CableStrokes once;
        drawSteps (g, cableLayerSteps (layeredCables(), once, (float) getHeight(), scale, nullptr), g.getClipBounds().toFloat());
        return;
    }

    const auto& cableLayer = currentCableLayer (scale, width, height);

    // Drawn into the kept image area by area: a copy into a clip of many rectangles would
    // cut the whole layer by each of them.
    auto* keptImage = dynamic_cast<PanelImageCache*> (getCachedComponentImage());

    if (keptImage == nullptr || keptImage->areasBeingDrawn().empty() || keptImage->scale() != scale)
    {
        g.drawImageTransformed (cableLayer, juce::AffineTransform::scale (1.0f / scale));
        return;
    }

    // Laid first into areas just cleared, the layer is copied rather than blended.
    if (! drawingThroughLayers && keptImage->layIntoAreasBeingDrawn (cableLayer))
        return;

    // At whole pixels: the copy's translation carries float error.
    juce::Graphics::ScopedSaveState saved (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    for (const auto& area : keptImage->areasBeingDrawn())
    {
        const auto part = area.getIntersection (cableLayer.getBounds());

        if (! part.isEmpty())
            g.drawImageTransformed (cableLayer.getClippedImage (part),
                                    juce::AffineTransform::translation ((float) part.getX(), (float) part.getY())
                                        .scaled (1.0f / scale));
    }
}

} // namespace talvor
