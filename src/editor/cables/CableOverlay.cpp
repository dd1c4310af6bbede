#include "editor/cables/CableOverlay.h"

#include "editor/cables/CableDrawing.h"
#include "editor/cables/CableOverlayStyle.h"
#include "editor/cables/SignalLooks.h"
#include "editor/cables/SignalViews.h"
#include "editor/look/Fonts.h"
#include "editor/look/Theme.h"
#include "editor/render/Render.h"
#include "editor/repaint/AreasMet.h"
#include "editor/widgets/JackTags.h"

#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>
#include <tuple>

namespace talvor
{
using namespace overlay;
using namespace repaintBudget;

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
    const auto panelsBefore = panelBounds();
    selectedCable = noCable();
    chooserCables.clear();
    cycling = false;
    cycleClock = 0.0f;
    repaintEveryCable (panelsBefore);
}

void CableOverlay::clearSelectionAndChooser()
{
    selectedCable = noCable();
    chooserCables.clear();
    cycling = false;
    chooseToMove = false;
    cycleClock = 0.0f;
}

void CableOverlay::endSelection (bool closeChooser)
{
    const auto panelsBefore = panelBounds();
    const auto drawnBefore = drawnStateDigest();

    if (closeChooser)
        clearSelectionAndChooser();
    else
        selectedCable = noCable();

    if (drawnStateDigest() != drawnBefore)
        repaintEveryCable (panelsBefore);
}

void CableOverlay::selectCable (const Cable& cable)
{
    const auto panelsBefore = panelBounds();

    if (! isCableSet (selectedCable))
    {
        selectedCable = cable;
        readoutAtDestination = false;

        if (const auto* view = findCableView (cable))
            if (! panelArea().toFloat().contains (view->start))
                showCableEnd (true);

        if (onSelectionChanged)
        {
            const juce::ScopedValueSetter<bool> held (selectionRepaintHeld, true);
            onSelectionChanged (cable);
        }
    }
    else
    {
        // A click on any cable while one is selected only deselects.
        selectedCable = noCable();
        chooserCables.clear();
        cycling = false;
        cycleClock = 0.0f;
    }

    repaintEveryCable (panelsBefore);
}

void CableOverlay::showCableEnd (bool sourceEnd)
{
    const auto* view = findCableView (selectedCable);
    if (view == nullptr)
        return;

    const auto panelsBefore = panelBounds();
    readoutAtDestination = ! sourceEnd;
    chooserAnchor = sourceEnd ? view->start : view->end;
    cycling = false;

    if (onRevealJack)
        onRevealJack (selectedCable, sourceEnd);

    // The readout and the chooser move to the other end; a scroll to it rebuilt the views.
    const auto panelsAfter = panelBounds();
    repaintChangedAreas ({ panelsBefore[0], panelsBefore[1], panelsAfter[0], panelsAfter[1] });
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

        // The selection and the chooser end, repainted only where what they showed changes:
        // with neither shown, a repaint of the whole overlay would draw again what it shows.
        const bool pressedTheSelected = isCableSet (selectedCable) && selectedCable.sameEnds (pressedCable);
        endSelection (true);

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
    // layOrClearStaleAreas writes the areas being drawn first.
    cachePanelImage (*this, PanelImageCache::Drawing::atOnceOverItsOwnPixels);

    if (auto* cache = dynamic_cast<PanelImageCache*> (getCachedComponentImage()))
    {
        // The flow drawn into it ahead of a paint is done before anything reads or draws it.
        cache->beforeDrawing = [this] { finishFlowLayerAhead(); };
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
        if (auto* kept = keptImage())
            if (kept->drawInEachArea (pieces, draw))
                return;

    juce::Rectangle<float> area;
    for (const auto& piece : pieces)
        area = area.getUnion (piece);

    drawInside (g, area, [&] { draw (g); });
}

PanelImageCache* CableOverlay::keptImage()
{
    if (auto* kept = dynamic_cast<PanelImageCache*> (getCachedComponentImage()))
        return kept;

    return paintingOwnImage ? ownImage.get() : nullptr;
}

bool CableOverlay::paintThroughOwnImage (juce::Graphics& g)
{
    if (getCachedComponentImage() != nullptr || paintingOwnImage)
        return false;

    const auto target = wholePixelTarget (g);

    if (! target.has_value())
        return false;

    if (ownImage == nullptr)
    {
        ownImage = std::make_unique<PanelImageCache> (*this, PanelImageCache::Drawing::atOnceOverItsOwnPixels);
    }

    // What the overlay draws may have changed anywhere since the last paint, which nothing
    // tells this image of: every pixel painted now is drawn again.
    for (const auto& area : target->clip)
        ownImage->invalidate (((area - target->at).toFloat() / target->scale).getSmallestIntegerContainer());

    const juce::ScopedValueSetter<bool> drawing (paintingOwnImage, true);
    const auto* image = ownImage->upToDateImage (target->scale);
    return image == nullptr || layAtWholePixels (g, *image);
}

PanelImageCache* CableOverlay::keptImageBeingDrawn()
{
    // Straight into the image only where nothing comes between (no layer of lower opacity).
    auto* kept = drawingThroughLayers ? nullptr : keptImage();
    const auto* image = kept != nullptr ? kept->imageBeingDrawn() : nullptr;
    return image != nullptr && image->getFormat() == juce::Image::ARGB ? kept : nullptr;
}

bool CableOverlay::fillIntoStaleAreas (const std::vector<juce::Rectangle<float>>& pieces, const juce::Path& shape,
                                       juce::Colour colour)
{
    auto* kept = keptImageBeingDrawn();

    if (kept == nullptr)
        return false;

    fillShapeInAreas (*kept->imageBeingDrawn(), kept->areasBeingDrawn(), kept->scale(), pieces, shape, colour);
    return true;
}

namespace
{
/** The parts of the areas that a shape within these pieces (overlay coordinates) may
    reach, cut to the shape's bounds (pixels): kept on this thread until its next call. */
const std::vector<juce::Rectangle<int>>& partsReached (const std::vector<juce::Rectangle<int>>& areas, float scale,
                                                       const std::vector<juce::Rectangle<float>>& pieces,
                                                       juce::Rectangle<int> shapeBounds)
{
    thread_local std::vector<juce::Rectangle<int>> pixels;
    pixels.clear();
    juce::Rectangle<int> pieceBounds;

    for (const auto& piece : pieces)
    {
        pixels.push_back (piecePixels (piece, scale));
        pieceBounds = pieceBounds.getUnion (pixels.back());
    }

    const auto reach = pieceBounds.getIntersection (shapeBounds);
    thread_local std::vector<juce::Rectangle<int>> parts;
    parts.clear();

    if (reach.isEmpty())
        return parts;

    thread_local std::vector<uint32_t> met;
    areasMeeting (areas, pixels, 0, met);

    for (const auto i : met)
        if (const auto part = areas[i].getIntersection (reach); ! part.isEmpty())
            parts.push_back (part);

    return parts;
}

/** Fills each part with its cut of the coverage, as the renderer fills the coverage's table
    cut to the part. */
void fillParts (const juce::Image& image, const std::vector<juce::Rectangle<int>>& parts, const Coverage& coverage,
                juce::Colour colour)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    for (const auto& part : parts)
        coverage.fillCut (pixels, colour, part);
}

/** A table of the shape's coverage over these pixels, reaching a pixel past them on the
    right: an edge beyond its right side is put there and takes a 256th of its coverage, so
    every column of the pixels holds the same coverage whichever columns they span. */
juce::EdgeTable tableOver (juce::Rectangle<int> pixels, const juce::Path& shape, float scale)
{
    return juce::EdgeTable (pixels.withWidth (pixels.getWidth() + 1), shape, juce::AffineTransform::scale (scale));
}
} // namespace

void fillShapeInAreas (const juce::Image& image, const std::vector<juce::Rectangle<int>>& areas, float scale,
                       const std::vector<juce::Rectangle<float>>& pieces, const juce::Path& shape, juce::Colour colour)
{
    const auto shapeBounds = shape.getBoundsTransformed (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
    const auto& parts = partsReached (areas, scale, pieces, shapeBounds);

    if (parts.empty())
        return;

    juce::Rectangle<int> partBounds;
    for (const auto& part : parts)
        partBounds = partBounds.getUnion (part);

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    auto& rows = ShapeRows::ofThisThread();
    rows.take (shape, juce::AffineTransform::scale (scale), partBounds);
    fillCutsToParts (pixels, colour, rows, parts);
}

std::shared_ptr<const Coverage> shapeCoverage (const juce::Path& shape, float scale)
{
    // Kept as the runs of its cut to its own pixels, which leaves no two edges in a row at
    // the same level, as the fill of its cuts to parts of them needs; only in the columns of
    // an image (the renderer's fill counts pixel columns from 0 and lays none left of it).
    const auto bounds = shape.getBoundsTransformed (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();
    const auto pixels = bounds.withLeft (std::max (bounds.getX(), 0));

    if (pixels.isEmpty())
    {
        juce::EdgeTable cut (pixels);
        cut.clipToEdgeTable (tableOver (pixels, shape, scale));
        return std::make_shared<const Coverage> (Coverage::of (cut));
    }

    auto& rows = ShapeRows::ofThisThread();
    rows.take (shape, juce::AffineTransform::scale (scale), pixels);
    return std::make_shared<const Coverage> (Coverage::of (rows));
}

void fillCoverageInAreas (const juce::Image& image, const std::vector<juce::Rectangle<int>>& areas, float scale,
                          const std::vector<juce::Rectangle<float>>& pieces, const Coverage& coverage,
                          juce::Colour colour)
{
    const auto& parts = partsReached (areas, scale, pieces, coverage.area);

    if (! parts.empty())
        fillParts (image, parts, coverage, colour);
}

CableOverlay::KeptRingLooks::Look& CableOverlay::KeptRingLooks::lookFor (uint64_t key) noexcept
{
    ++uses;
    auto* chosen = &looks.front();

    for (auto& look : looks)
    {
        if (look.key == key && look.image.isValid())
        {
            look.lastUse = uses;
            return look;
        }

        if (look.lastUse < chosen->lastUse)
            chosen = &look;
    }

    chosen->key = key;
    chosen->image = {};
    chosen->lastUse = uses;
    return *chosen;
}

void CableOverlay::repaintAreas (const std::vector<juce::Rectangle<int>>& areas)
{
    repaintAreas (areas, fewRectanglesCovering (areas, maxWindowRepaints, windowRepaintSlackPixels));
}

void CableOverlay::repaintAreas (const std::vector<juce::Rectangle<int>>& areas,
                                 const std::vector<juce::Rectangle<int>>& windowCover)
{
    auto* image = getCachedComponentImage();
    auto* parent = getParentComponent();

    if (image == nullptr || parent == nullptr || ! isVisible())
    {
        for (const auto& area : areas)
            repaint (area);
        return;
    }

    // Under the toolbar and the module drawer nothing of the overlay shows; the kept image
    // is drawn there again whole when the visible rack area changes (it is part of the digest).
    const auto visible = visibleArea();

    for (const auto& area : areas)
        if (const auto r = area.getIntersection (visible); ! r.isEmpty())
            image->invalidate (r);

    std::vector<juce::Rectangle<int>> inParent;
    for (const auto& area : windowCover)
        if (const auto r = area.getIntersection (visible); ! r.isEmpty())
            inParent.push_back (r + getPosition());

    // Many areas (strips along moving traces) overlap by a pixel under the zoom: the window
    // is handed their pixels joined.
    if (inParent.size() < manyWindowAreas || ! repaintAsDisjointAreas (*parent, inParent))
        for (const auto& r : inParent)
            parent->repaint (r);
}

std::vector<juce::Rectangle<int>> CableOverlay::accentAreas()
{
    std::vector<juce::Rectangle<int>> areas;

    if (const auto* view = findCableView (selectedCable))
        for (const auto& piece : view->curve ((float) getHeight()).piecesAround (cableReach))
            areas.push_back (piece.getSmallestIntegerContainer());

    if (moduleDragActive)
        areas.push_back (moduleTarget.expanded (2.0f).getSmallestIntegerContainer());

    if (dragging && ! hintNotes.empty())
        areas.push_back (hintPanelBounds().expanded (2.0f).getSmallestIntegerContainer());

    return areas;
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

    // A held knob's circle is not here: it changes its own area alone, and whoever holds
    // or lets go of a knob repaints that (knobClearingArea).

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

        // The readout and the chooser write out the values of the cables they show.
        const bool shownInFull = view.hasEnds (selectedCable)
                              || std::any_of (chooserCables.begin(), chooserCables.end(),
                                              [&view] (const Cable& c) { return view.hasEnds (c); });

        // The signal is drawn only with the flow display on, its trace only in detail.
        if (flowMode != 0 || shownInFull)
        {
            const auto look = signalLookOf (view);
            d.add (look.glowLevel);
            d.add (look.level);
            d.addAll (look.ringFills);
            d.add (look.numPulses);
            d.addAll (look.pulses);

            if (flowMode == 2 || shownInFull)
            {
                d.add (look.traceFromSnapshot);
                d.addAll (look.trace);
            }
        }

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
    finishFlowLayerAhead();

    // The flag holds for this paint alone, and what was drawn ahead of it is drawn now.
    struct EndOfPaint
    {
        CableOverlay& overlay;
        ~EndOfPaint()
        {
            overlay.wholeRepaintPending = false;
            overlay.paintOnThreads = false;
            overlay.flowRestartedWhole = false;
            overlay.forgetFlowDrawnAhead();
        }
    } endOfPaint { *this };

    if (paintThroughOwnImage (g))
        return;

    // Away from a held knob the overlay draws as it always does.
    if (knobClearingRadius <= 0.0f || ! g.clipRegionIntersects (knobClearingArea()))
    {
        paintLayers (g);
        return;
    }

    // Cables over a held knob almost vanish so that the knob stays readable.
    layOrClearStaleAreas();
    const juce::ScopedValueSetter<bool> throughLayers (drawingThroughLayers, true);
    const auto circle = juce::Rectangle<float> (2.0f * knobClearingRadius, 2.0f * knobClearingRadius)
                            .withCentre (knobClearingCentre);
    const auto around = knobClearingArea();
    {
        // Away from the circle's square the clip stays a list of rectangles: one shaped
        // like the circle would be copied for every piece drawn in it.
        juce::Graphics::ScopedSaveState saved (g);
        g.excludeClipRegion (around);
        paintLayers (g);
    }
    {
        juce::Path outside;
        outside.addRectangle (around.toFloat());
        outside.addEllipse (circle);
        outside.setUsingNonZeroWinding (false);

        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (around);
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

juce::Rectangle<int> CableOverlay::knobClearingArea() const
{
    if (knobClearingRadius <= 0.0f)
        return {};

    // A pixel around the circle for its smoothed edge.
    return juce::Rectangle<float> (2.0f * knobClearingRadius, 2.0f * knobClearingRadius)
        .withCentre (knobClearingCentre)
        .getSmallestIntegerContainer()
        .expanded (2);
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
        drawAlong (g, CablePolyline::fromCurve (dragStart, dragEnd, (float) getHeight()).piecesAround (dragReach),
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
