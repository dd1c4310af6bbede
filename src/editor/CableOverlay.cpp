#include "editor/CableOverlay.h"

#include "editor/CableDrawing.h"
#include "editor/Fonts.h"
#include "editor/Theme.h"

#include <cstring>

namespace talvor
{
namespace
{
// Alphas of a cable and its shadow, normal and dimmed behind a selected cable.
constexpr float cableAlpha = 1.0f, dimmedCableAlpha = 0.22f;
constexpr float shadowAlpha = 0.26f, dimmedShadowAlpha = 0.05f;
constexpr float shadowWidth = 6.5f, shadowDrop = 3.0f;
constexpr float selectionHaloWidth = 8.0f;
// Inside the circle around a held knob the cables almost vanish.
constexpr float knobClearingOpacity = 0.12f;
// Height in pixels of the strips the cable layer is rasterised in.
constexpr int layerStripHeight = 128;

const juce::Colour removeGhostColour { 0xffb43a32 };
} // namespace

CableOverlay::CableOverlay()
{
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
}

CableOverlay::~CableOverlay()
{
    stopTimer();
}

//==============================================================================
float CableOverlay::cableSag (juce::Point<float> a, juce::Point<float> b) const noexcept
{
    return talvor::cableSag (a, b, (float) getHeight());
}

juce::Path CableOverlay::cablePath (juce::Point<float> a, juce::Point<float> b) const
{
    return talvor::cablePath (a, b, (float) getHeight());
}

juce::Rectangle<int> CableOverlay::cableBounds (juce::Point<float> a, juce::Point<float> b) noexcept
{
    return talvor::cableBounds (a, b);
}

void CableOverlay::drawCable (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour colour,
                              float alpha) const
{
    talvor::drawCable (g, a, b, colour, alpha, (float) getHeight());
}

void CableOverlay::drawPlug (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, float alpha)
{
    talvor::drawPlug (g, centre, colour, alpha);
}

void CableOverlay::drawCableShadow (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b,
                                    juce::Colour colour, float width, float yOffset) const
{
    talvor::drawCableShadow (g, a, b, colour, width, yOffset, (float) getHeight());
}

void CableOverlay::drawJackTag (juce::Graphics& g, juce::Point<float> centre, bool isOutput, float alpha)
{
    talvor::drawJackTag (g, centre, isOutput, alpha);
}

const CableView* CableOverlay::findCableView (const Cable& cable) const noexcept
{
    return talvor::findCableView (views, cable);
}

//==============================================================================
std::optional<CableOverlay::PlugHit> CableOverlay::hitTestCablePlugs (juce::Point<float> point) const
{
    // The last view is drawn on top, so it is tried first.
    for (auto it = views.rbegin(); it != views.rend(); ++it)
    {
        const float toStart = point.getDistanceFrom (it->start);
        const float toEnd = point.getDistanceFrom (it->end);
        if (toStart <= plugGrabRadius || toEnd <= plugGrabRadius)
            return PlugHit { it->cable(), toStart <= toEnd };
    }

    return std::nullopt;
}

std::optional<Cable> CableOverlay::hitTestCableCurve (juce::Point<float> point) const
{
    const float height = (float) getHeight();
    float bestDistance = 9999.0f;
    const CableView* best = nullptr;

    for (const auto& view : views)
    {
        // A curve whose sampled points all lie further than the grab distance away cannot
        // be the result, so it is passed over without measuring (the margin covers the edge).
        const auto& curve = view.curve (height);
        if (! curve.bounds.expanded (curveGrabDistance + 1.0f).contains (point))
            continue;

        const float distance = curve.distanceTo (point);
        if (distance <= bestDistance) // a tie goes to the later cable, drawn on top
        {
            bestDistance = distance;
            best = &view;
        }
    }

    if (best != nullptr && bestDistance <= curveGrabDistance)
        return best->cable();

    return std::nullopt;
}

bool CableOverlay::hitTest (int x, int y)
{
    const juce::Point<float> p ((float) x, (float) y);
    const bool chooserOpen = ! chooserCables.empty();

    if (chooserOpen && chooserBounds().contains (x, y))
        return true;
    if (! chooserOpen && isCableSet (selectedCable) && flowMode == 2 && readoutBounds().contains (x, y))
        return true;
    if (awaitingDestination)
        return true;
    if (hitTestCablePlugs (p))
        return true;
    // Knobs under a cable's curve stay usable; its plugs still win.
    if (isKnobAt && isKnobAt ({ x, y }))
        return false;

    return hitTestCableCurve (p).has_value();
}

//==============================================================================
void CableOverlay::clearSelection()
{
    selectedCable = noCable();
    chooserCables.clear();
    cycling = false;
    cycleClock = 0.0f;
    repaint();
}

void CableOverlay::clearSelectionAndChooser()
{
    selectedCable = noCable();
    chooserCables.clear();
    cycling = false;
    chooseToMove = false;
    cycleClock = 0.0f;
}

void CableOverlay::selectCable (const Cable& cable)
{
    if (! isCableSet (selectedCable))
    {
        selectedCable = cable;
        readoutAtDestination = false;

        if (const auto* view = findCableView (cable))
            if (! panelArea().toFloat().contains (view->start))
                showCableEnd (true);

        if (onSelectionChanged)
            onSelectionChanged (cable);
    }
    else
    {
        // A click on any cable while one is selected only deselects.
        selectedCable = noCable();
        chooserCables.clear();
        cycling = false;
        cycleClock = 0.0f;
    }

    repaint();
}

void CableOverlay::showCableEnd (bool sourceEnd)
{
    const auto* view = findCableView (selectedCable);
    if (view == nullptr)
        return;

    readoutAtDestination = ! sourceEnd;
    chooserAnchor = sourceEnd ? view->start : view->end;
    cycling = false;

    if (onRevealJack)
        onRevealJack (selectedCable, sourceEnd);

    repaint();
}

std::vector<CableView> CableOverlay::viewsAtJackEnd (const Cable& cable, bool sourceEnd) const
{
    std::vector<CableView> result;
    for (const auto& view : views)
    {
        const bool same = sourceEnd ? (view.sourceModule == cable.sourceModule && view.sourcePort == cable.sourcePort)
                                    : (view.destModule == cable.destModule && view.destPort == cable.destPort);
        if (same)
            result.push_back (view);
    }
    return result;
}

//==============================================================================
void CableOverlay::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.position;
    const bool right = e.mods.isRightButtonDown();
    const bool shiftOrAlt = e.mods.isShiftDown() || e.mods.isAltDown();
    const bool plainPress = ! right && ! shiftOrAlt;
    const bool chooserOpen = ! chooserCables.empty();

    grabKeyboardFocus();

    // The colour swatches of the readout or the chooser.
    if (! right && isCableSet (selectedCable) && ! chooseToMove && (chooserOpen || flowMode == 2))
    {
        for (int i = 0; i < 6; ++i)
        {
            if (swatchBounds (i).contains (p.toInt()))
            {
                if (onRecolourCable)
                    onRecolourCable (selectedCable, i);
                repaint();
                return;
            }
        }
    }

    // The panel's header and the plugs of the selected cable.
    if (isCableSet (selectedCable) && plainPress && ! awaitingDestination)
    {
        const auto panel = chooserOpen ? chooserBounds() : readoutBounds();
        if ((chooserOpen || flowMode == 2) && panel.withHeight (28).toFloat().contains (p))
        {
            // The left half names the source, the right half the destination.
            showCableEnd (p.x < (float) panel.getX() + (float) panel.getWidth() / 2.0f);
            return;
        }

        if (const auto* view = findCableView (selectedCable))
        {
            const float toStart = p.getDistanceFrom (view->start);
            const float toEnd = p.getDistanceFrom (view->end);
            if (toStart <= plugGrabRadius || toEnd <= plugGrabRadius)
            {
                pressedOnPlug = true;
                pressedCable = selectedCable;
                pressedSourceEnd = toStart <= toEnd;
                pressPosition = p;
                pressedViews = viewsAtJackEnd (selectedCable, pressedSourceEnd);
                return;
            }
        }
    }

    if (chooserOpen)
    {
        handleChooserClick (p);
        return;
    }

    // A cable taken from the chooser follows the pointer; this press puts it down.
    if (awaitingDestination)
    {
        awaitingDestination = false;
        if (right)
        {
            if (onCancelDrag)
                onCancelDrag();
        }
        else if (onDropAt)
        {
            onDropAt (e.getScreenPosition());
        }
        return;
    }

    if (! right)
    {
        const auto plug = hitTestCablePlugs (p);
        if (! plug)
        {
            if (const auto cable = hitTestCableCurve (p))
                selectCable (*cable);
            else
                clearSelection();
        }
        else if (shiftOrAlt)
        {
            // A new cable from that jack, on top of the ones already there.
            clearSelection();
            if (onStartDragFromEnd)
                onStartDragFromEnd (plug->cable, plug->sourceEnd);
        }
        else
        {
            pressedOnPlug = true;
            pressedCable = plug->cable;
            pressedSourceEnd = plug->sourceEnd;
            pressPosition = p;
            pressedViews = viewsAtJackEnd (plug->cable, plug->sourceEnd);
            if (pressedViews.size() > 1)
            {
                holdPending = true;
                startTimer (holdMilliseconds);
            }
        }
        return;
    }

    // The right button deletes the cable under it.
    std::optional<Cable> target;
    if (const auto plug = hitTestCablePlugs (p))
        target = plug->cable;
    else
        target = hitTestCableCurve (p);

    if (target && onDeleteCable)
        onDeleteCable (*target);
}

void CableOverlay::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedOnPlug && pressPosition.getDistanceFrom (e.position) > dragThreshold)
    {
        stopTimer();
        holdPending = false;
        pressedOnPlug = false;

        const bool pressedTheSelected = isCableSet (selectedCable) && selectedCable.sameEnds (pressedCable);
        clearSelectionAndChooser();
        repaint();

        // Stacked plugs: which one is meant is asked first.
        if (pressedViews.size() > 1 && ! pressedTheSelected)
        {
            openCableChooser (pressedViews, pressPosition, true);
            return;
        }

        if (onPickUpCable)
            onPickUpCable (pressedCable, pressedSourceEnd);
    }

    if (dragging && onDragMove)
        onDragMove (e.getScreenPosition());
}

void CableOverlay::mouseMove (const juce::MouseEvent& e)
{
    if (awaitingDestination && onDragMove)
        onDragMove (e.getScreenPosition());
}

void CableOverlay::mouseUp (const juce::MouseEvent& e)
{
    if (pressedOnPlug)
    {
        // The press never became a drag: a click.
        stopTimer();
        holdPending = false;
        pressedOnPlug = false;

        if (isCableSet (selectedCable) && selectedCable.sameEnds (pressedCable))
            showCableEnd (pressedSourceEnd);
        else if (pressedViews.size() > 1 && ! isCableSet (selectedCable))
            openCableChooser (pressedViews, pressPosition, false);
        else
            selectCable (pressedCable);
        return;
    }

    if (dragging && ! awaitingDestination && onDragEnd)
        onDragEnd (e.getScreenPosition());
}

void CableOverlay::timerCallback()
{
    // The press was held still on stacked plugs.
    stopTimer();
    if (holdPending)
    {
        holdPending = false;
        pressedOnPlug = false;
        openCableChooser (pressedViews, pressPosition, true);
    }
}

bool CableOverlay::keyPressed (const juce::KeyPress& key)
{
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::escapeKey)
    {
        if (dragging || holdPending)
        {
            stopTimer();
            holdPending = false;
            awaitingDestination = false;
            pressedOnPlug = false;
            chooseToMove = false;
            if (onCancelDrag)
                onCancelDrag();
            return true;
        }

        if (isCableSet (selectedCable) || ! chooserCables.empty())
        {
            clearSelectionAndChooser();
            repaint();
            return true;
        }
    }

    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && isCableSet (selectedCable))
    {
        if (onDeleteCable)
            onDeleteCable (selectedCable);
        return true;
    }

    return false;
}

//==============================================================================
void CableOverlay::openCableChooser (const std::vector<CableView>& chooserViews, juce::Point<float> anchor, bool moveMode)
{
    clearSelectionAndChooser();
    repaint();

    chooserAtSource = pressedSourceEnd;
    chooserAnchor = anchor;
    chooseToMove = moveMode;
    chooserPage = 0;

    for (const auto& view : chooserViews)
        chooserCables.push_back (view.cable());

    repaint();
}

juce::Rectangle<int> CableOverlay::panelArea() const
{
    const auto bounds = getLocalBounds();
    const auto rack = getRackArea ? getRackArea() : bounds;
    const auto area = rack.getIntersection (bounds);
    if (area.isEmpty())
        return {};

    return { area.getX() + 8, area.getY() + 8, std::max (area.getWidth() - 16, 0), std::max (area.getHeight() - 16, 0) };
}

//==============================================================================
bool CableOverlay::isDimmed (const CableView& view) const noexcept
{
    return isCableSet (selectedCable) && ! view.hasEnds (selectedCable);
}

void CableOverlay::paint (juce::Graphics& g)
{
    if (knobClearingRadius <= 0.0f)
    {
        paintLayers (g);
        return;
    }

    // Cables over a held knob almost vanish so that the knob stays readable.
    const auto circle = juce::Rectangle<float> (2.0f * knobClearingRadius, 2.0f * knobClearingRadius)
                            .withCentre (knobClearingCentre);
    {
        juce::Path outside;
        outside.addRectangle (getLocalBounds().toFloat());
        outside.addEllipse (circle);
        outside.setUsingNonZeroWinding (false);

        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (outside);
        paintLayers (g);
    }
    {
        juce::Path inside;
        inside.addEllipse (circle);

        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (inside);
        g.beginTransparencyLayer (knobClearingOpacity);
        paintLayers (g);
        g.endTransparencyLayer();
    }
}

void CableOverlay::paintLayers (juce::Graphics& g)
{
    paintCableLayers (g);

    if (flowMode != 0)
        paintFlowDisplay (g);
    drawJackMeters (g);
    paintReadout (g);

    if (dragging)
    {
        paintHintTargets (g);
        drawCableShadow (g, dragStart, dragEnd, juce::Colours::black.withAlpha (0.18f), shadowWidth, shadowDrop);
        drawCable (g, dragStart, dragEnd, dragColour, 0.8f);
        if (hintsOn)
        {
            drawJackTag (g, dragStart, dragStartIsOutput, 1.0f);
            drawJackTag (g, dragEnd, ! dragStartIsOutput, 1.0f);
        }
        paintHintPanel (g);
    }

    if (moduleDragActive)
        paintModuleGhost (g);

    if (! chooserCables.empty())
        paintCableChooser (g);
}

namespace
{
/** One drawing step of the cable layer: a filled stroke outline, or a plug. */
struct LayerStep
{
    juce::Path outline;
    juce::Colour colour;
    juce::Point<float> plugCentre;
    float plugAlpha = 0.0f;
    bool isPlug = false;
    juce::Rectangle<float> area;
};

void addStroke (std::vector<LayerStep>& steps, const juce::Path& path, float width, juce::Point<float> offset,
                juce::Colour colour, float scale)
{
    // As Graphics::strokePath makes it, flattened for the pixel scale it is drawn at.
    LayerStep step;
    cableStroke (width).createStrokedPath (step.outline, path, juce::AffineTransform::translation (offset), scale);
    step.colour = colour;
    step.area = step.outline.getBounds().expanded (1.0f);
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

void addCable (std::vector<LayerStep>& steps, const juce::Path& path, juce::Point<float> a, juce::Point<float> b,
               juce::Colour colour, float alpha, float scale)
{
    for (const auto& layer : cableStrokeLayers (colour, alpha))
        addStroke (steps, path, layer.width, layer.offset, layer.colour, scale);

    addPlug (steps, a, colour, alpha);
    addPlug (steps, b, colour, alpha);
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
            g.fillPath (step.outline);
        }
    }
}
} // namespace

void CableOverlay::paintCableLayers (juce::Graphics& g)
{
    if (views.empty() || getWidth() <= 0 || getHeight() <= 0)
    {
        cableLayer = {};
        return;
    }

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const int width = (int) std::ceil ((float) getWidth() * scale);
    const int height = (int) std::ceil ((float) getHeight() * scale);

    // Steps 1 to 3 of the painter: shadows, cables, then the selected cable in its halo on
    // top of all others.
    auto makeSteps = [this, scale]
    {
        const float overlayHeight = (float) getHeight();
        std::vector<juce::Path> paths;
        paths.reserve (views.size());
        for (const auto& view : views)
            paths.push_back (talvor::cablePath (view.start, view.end, overlayHeight));

        std::vector<LayerStep> steps;
        steps.reserve (views.size() * 6 + 6);

        for (size_t i = 0; i < views.size(); ++i)
            addStroke (steps, paths[i], shadowWidth, { 0.0f, shadowDrop },
                       juce::Colours::black.withAlpha (isDimmed (views[i]) ? dimmedShadowAlpha : shadowAlpha), scale);

        for (size_t i = 0; i < views.size(); ++i)
            addCable (steps, paths[i], views[i].start, views[i].end, views[i].colour,
                      isDimmed (views[i]) ? dimmedCableAlpha : cableAlpha, scale);

        if (const auto* selected = findCableView (selectedCable))
        {
            const auto path = talvor::cablePath (selected->start, selected->end, overlayHeight);
            addStroke (steps, path, selectionHaloWidth, {}, theme().accent.withAlpha (0.95f), scale);
            addCable (steps, path, selected->start, selected->end, selected->colour, 1.0f, scale);
        }
        return steps;
    };

    // A layer this large would cost more memory than drawing the cables each time.
    constexpr int64_t largestLayerPixels = 8192 * 8192;
    if (! (scale > 0.0f) || width <= 0 || height <= 0 || (int64_t) width * height > largestLayerPixels)
    {
        cableLayer = {};
        drawSteps (g, makeSteps(), g.getClipBounds().toFloat());
        return;
    }

    const auto key = cableLayerSignature (scale);
    if (! cableLayer.isValid() || cableLayer.getWidth() != width || cableLayer.getHeight() != height
        || key != cableLayerKey)
    {
        if (cableLayer.isValid() && cableLayer.getWidth() == width && cableLayer.getHeight() == height)
            cableLayer.clear (cableLayer.getBounds());
        else
            cableLayer = juce::Image (juce::Image::ARGB, width, height, true);

        const auto steps = makeSteps();

        // Drawn in strips of whole pixels: the rasteriser's work for one outline grows with
        // its height times the most edges any of its lines crosses, and the flat bottom of a
        // long cable crosses many. Strips never overlap, so the pixels come out the same.
        for (int top = 0; top < height; top += layerStripHeight)
        {
            const juce::Rectangle<int> strip (0, top, width, std::min (layerStripHeight, height - top));
            auto stripImage = cableLayer.getClippedImage (strip);
            juce::Graphics layer (stripImage);
            layer.addTransform (juce::AffineTransform::scale (scale).translated (0.0f, (float) -top));
            drawSteps (layer, steps, strip.toFloat() / scale);
        }
        cableLayerKey = key;
    }

    g.drawImageTransformed (cableLayer, juce::AffineTransform::scale (1.0f / scale));
}

uint64_t CableOverlay::cableLayerSignature (float scale) const noexcept
{
    // FNV-1a over everything steps 1 to 3 draw from.
    uint64_t hash = 0xcbf29ce484222325ull;
    auto add = [&hash] (uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
        {
            hash ^= (value >> (8 * i)) & 0xff;
            hash *= 0x100000001b3ull;
        }
    };
    auto addFloat = [&add] (float value)
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof (bits));
        add (bits);
    };

    addFloat (scale);
    add ((uint64_t) (uint32_t) getWidth() << 32 | (uint32_t) getHeight());
    add (theme().accent.getARGB());
    add ((uint64_t) (uint32_t) selectedCable.sourceModule << 32 | (uint32_t) selectedCable.sourcePort);
    add ((uint64_t) (uint32_t) selectedCable.destModule << 32 | (uint32_t) selectedCable.destPort);
    add (views.size());

    for (const auto& view : views)
    {
        addFloat (view.start.x);
        addFloat (view.start.y);
        addFloat (view.end.x);
        addFloat (view.end.y);
        add (view.colour.getARGB());
        add ((uint64_t) (uint32_t) view.sourceModule << 32 | (uint32_t) view.sourcePort);
        add ((uint64_t) (uint32_t) view.destModule << 32 | (uint32_t) view.destPort);
    }

    return hash;
}

void CableOverlay::paintModuleGhost (juce::Graphics& g)
{
    const auto& colours = theme();

    if (moduleTarget.getWidth() > 0.0f && moduleTarget.getHeight() > 0.0f)
    {
        g.setColour (colours.accent.withAlpha (0.15f));
        g.fillRoundedRectangle (moduleTarget, 4.0f);
        g.setColour (colours.accent);
        g.drawRoundedRectangle (moduleTarget, 4.0f, 2.5f);
    }

    g.setColour (moduleDragRemoving ? removeGhostColour.withAlpha (0.88f) : colours.panelMid.withAlpha (0.85f));
    g.fillRoundedRectangle (moduleGhost, 4.0f);

    const auto ink = moduleDragRemoving ? juce::Colours::white : colours.textPrimary;
    g.setColour (ink);
    g.drawRoundedRectangle (moduleGhost, 4.0f, 1.5f);
    g.setFont (makeFont (12.0f, juce::Font::bold));
    g.drawText (moduleDragRemoving ? juce::String ("REMOVE") : moduleDragTitle, moduleGhost,
                juce::Justification::centred, true);
}

} // namespace talvor
