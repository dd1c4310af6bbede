#include "editor/CableOverlay.h"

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
// The rectangles the window is asked to paint around the areas the overlay draws again, and
// how many pixels (in the overlay's own) joining two may add.
constexpr int maxWindowRepaints = 160;
// A change of the cable layer is drawn again in tiles of this many pixels, joined into at
// most this many rectangles where that adds at most this many pixels.
constexpr int layerTile = 32;
constexpr int maxLayerPasses = 32;
constexpr int64_t layerPassSlackPixels = 32 * 32;
constexpr int64_t windowRepaintSlackPixels = 16 * 16;
// Changed areas are counted and repainted in whole tiles of this size.
constexpr int repaintTile = 16;

const juce::Colour removeGhostColour { 0xffb43a32 };

// How far the cable in the hand is drawn around its curve: its shadow below it, and its
// plugs and tags at the ends.
constexpr float dragReach = 14.0f;
// How far a cable of the layer reaches around its curve: the shadow 3 px down and 3.25
// wide, the 8 px halo, the plugs (radius 8 and their shadow), the jack tags over them, and
// the curve between two of the points it is sampled at.
constexpr float cableReach = 16.0f;
// Past this many changed cables the whole layer is drawn again.
constexpr int maxCablesChangedApart = 24;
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
void CableOverlay::keepAsImage()
{
    cachePanelImage (*this);

    if (auto* cache = dynamic_cast<PanelImageCache*> (getCachedComponentImage()))
    {
        cache->drawStaleAreasAtOnce = true;
        cache->isWhollyStale = [this]
        {
            const auto digest = drawnStateDigest();
            const bool stale = digest != announcedDigest;
            announcedDigest = digest;
            return stale;
        };
    }
}

void CableOverlay::announceDrawnState()
{
    announcedDigest = drawnStateDigest();
}

void CableOverlay::drawAlong (juce::Graphics& g, juce::Rectangle<float> area,
                              const std::function<void (juce::Graphics&)>& draw)
{
    drawAlong (g, std::vector<juce::Rectangle<float>> { area }, draw);
}

void CableOverlay::drawAlong (juce::Graphics& g, const std::vector<juce::Rectangle<float>>& pieces,
                              const std::function<void (juce::Graphics&)>& draw)
{
    if (! drawingThroughLayers)
        if (auto* keptImage = dynamic_cast<PanelImageCache*> (getCachedComponentImage()))
            if (keptImage->drawInEachArea (pieces, draw))
                return;

    juce::Rectangle<float> area;
    for (const auto& piece : pieces)
        area = area.getUnion (piece);

    drawInside (g, area, [&] { draw (g); });
}

void CableOverlay::repaintAreas (const std::vector<juce::Rectangle<int>>& areas)
{
    auto* image = getCachedComponentImage();
    auto* parent = getParentComponent();

    if (image == nullptr || parent == nullptr || ! isVisible())
    {
        for (const auto& area : areas)
            repaint (area);
        return;
    }

    // Under the toolbar and the drawers nothing of the overlay shows; the kept image is
    // drawn there again whole when the visible rack area changes (it is part of the digest).
    const auto visible = (getRackArea ? getRackArea() : getLocalBounds()).getIntersection (getLocalBounds());
    std::vector<juce::Rectangle<int>> shown;

    for (const auto& area : areas)
        if (const auto r = area.getIntersection (visible); ! r.isEmpty())
            shown.push_back (r);

    for (const auto& area : shown)
        image->invalidate (area);

    for (const auto& area : fewRectanglesCovering (std::move (shown), maxWindowRepaints, windowRepaintSlackPixels))
        parent->repaint (area + getPosition());
}

uint64_t CableOverlay::drawnStateDigest() const
{
    Digest d;
    const auto& colours = theme();
    d.add (getWidth());
    d.add (getHeight());
    d.add ((getRackArea ? getRackArea() : getLocalBounds()).toFloat());

    // The accent drifts with the animated finish; it is drawn only around a selected cable,
    // the module drop target and the hint panel.
    if (isCableSet (selectedCable) || moduleDragActive || (dragging && ! hintNotes.empty()))
        d.add (colours.accent);

    d.add (colours.textPrimary);
    d.add (colours.panelMid);
    d.addAll (colours.cableColours);

    d.add (flowMode);
    d.add (flowPhase);
    d.add (hintsOn);
    d.add (selectedCable);
    d.add (readoutAtDestination);
    d.add (dragging);

    if (dragging)
    {
        d.add (dragStart);
        d.add (dragEnd);
        d.add (dragStartIsOutput);
        d.add (dragColour);
        d.add (hintPhase);

        for (const auto& target : hintTargets)
        {
            d.add (target.centre);
            d.add (target.compatible);
            d.add (target.recommended);
        }

        for (const auto& note : hintNotes)
        {
            d.add (note.jackCentre);
            d.add (note.title);
            d.add (note.text);
        }
    }

    d.add (moduleDragActive);

    if (moduleDragActive)
    {
        d.add (moduleDragRemoving);
        d.add (moduleGhost);
        d.add (moduleTarget);
        d.add (moduleDragTitle);
    }

    d.add (knobClearingRadius);
    d.add (knobClearingCentre);

    d.addAll (chooserCables);
    d.add (chooserAnchor);
    d.add (cycling);
    d.add (chooseToMove);
    d.add (chooserAtSource);
    d.add (chooserPage);

    for (const auto& view : views)
    {
        d.add (view.start);
        d.add (view.end);
        d.add (view.colour);
        d.add (view.cable());
        d.add (view.isAudio);
        d.add (view.isGate);

        const auto look = signalLookOf (view);
        d.add (look.level);
        d.addAll (look.ringFills);
        d.add (look.numPulses);
        d.addAll (look.pulses);
        d.add (look.traceFromSnapshot);
        d.addAll (look.trace);

        // The readout and the chooser write out the values of the cables they show.
        const bool shownInFull = view.hasEnds (selectedCable)
                              || std::any_of (chooserCables.begin(), chooserCables.end(),
                                              [&view] (const Cable& c) { return view.hasEnds (c); });
        if (shownInFull)
        {
            d.add (view.label);
            d.add (view.peakHold);
            d.add (view.lastSource);
            d.add (view.lastDestination);
            d.add (view.destinationPeak);
            d.add (view.sourceMoving);
            d.add (view.destinationMoving);
            d.addAll (view.destinationHistory);
            d.addAll (view.destinationSnapshot);
        }
    }

    return d.value;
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
    const juce::ScopedValueSetter<bool> throughLayers (drawingThroughLayers, true);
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
        drawAlong (g, piecesAlong (CablePolyline::fromCurve (dragStart, dragEnd, (float) getHeight()).points, dragReach),
                   [&] (juce::Graphics& context)
        {
            drawCableShadow (context, dragStart, dragEnd, juce::Colours::black.withAlpha (0.18f), shadowWidth, shadowDrop);
            drawCable (context, dragStart, dragEnd, dragColour, 0.8f);
        });
        if (hintsOn)
        {
            drawJackTag (g, dragStart, dragStartIsOutput, 1.0f);
            drawJackTag (g, dragEnd, ! dragStartIsOutput, 1.0f);
        }
        paintHintPanel (g);
    }

    if (moduleDragActive)
        drawInside (g, moduleGhost.getUnion (moduleTarget).expanded (3.0f), [&] { paintModuleGhost (g); });

    if (! chooserCables.empty())
        paintCableChooser (g);
}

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
    const auto* keptImage = dynamic_cast<const PanelImageCache*> (getCachedComponentImage());

    if (keptImage == nullptr || keptImage->areasBeingDrawn().empty() || keptImage->scale() != scale)
    {
        g.drawImageTransformed (cableLayer, juce::AffineTransform::scale (1.0f / scale));
        return;
    }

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
