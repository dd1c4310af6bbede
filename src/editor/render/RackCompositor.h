#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace talvor
{
class PanelImageCache;

/** Puts the zoomed rack on screen from the images its children keep.

    The rack is a component shown through the zoom whose children are mostly kept as
    images (the panels with the rack surface under them, the cable overlay) over a kept
    surface. Painted the usual way, every child is clipped to its bounds under the zoom and
    every image is copied through the window's clip, which after a tick of the playing rack
    is a list of hundreds of small rectangles: the software renderer cuts each copy by each
    of them. This paints instead, rectangle by rectangle of the window's clip, the kept
    surface and the kept images straight into the window's pixels, one layer over the other
    in the children's order, each at the whole device pixel and inside the clip the usual
    way would give it, so the pixels are the same.

    Where something that keeps no image shows in a rectangle (the fixed frame's bands and
    drawers, a call-out box), that rectangle is painted the usual way; so is the whole rack
    when the context is not the software renderer, the zoom is not a plain scale, or the
    surface is not kept. */
class RackCompositor : public juce::CachedComponentImage
{
public:
    /** `keptSurface` gives what the rack paints under its children as an image at a pixel
        scale, laid at the rack's origin (null when it is not kept at that scale);
        `paintedArea` gives where a child that keeps no image draws, in the rack's
        coordinates. */
    RackCompositor (juce::Component& rack, std::function<juce::Image (float scale)> keptSurface,
                    std::function<juce::RectangleList<int> (const juce::Component& child)> paintedArea);

    /** Where a child that keeps no image paints opaquely, so that nothing under it shows,
        in the rack's coordinates: where the topmost child covers, it alone is painted. */
    std::function<juce::RectangleList<int> (const juce::Component& child)> coveredArea;

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override { return true; }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}

    /** Whether a paint of many pixels is laid in bands of rows on a few threads (on a
        machine with helpers), each pixel as on one: the flow display moves over much of a
        dense rack on every tick, and the message thread would lay it all. */
    bool laysLargePaintsOnThreads = true;

private:
    bool composeInto (juce::Graphics& g);

    struct Layer;
    bool takeChildLayers (juce::Graphics& g, juce::Rectangle<int> clipBounds, std::vector<Layer>& layers,
                          juce::RectangleList<int>& paintedAsUsual);

    /** A child painted the usual way, or (unkept null) the kept layer of that index. */
    struct PaintStep
    {
        juce::Component* unkept;
        size_t layer;
    };

    template <typename Lay>
    void paintInOrder (juce::Graphics& g, const juce::RectangleList<int>& areas, const std::vector<PaintStep>& steps,
                       Lay&& lay);

    template <typename Compose>
    void composeAreas (const std::vector<juce::Rectangle<int>>& areas, Compose&& compose);

    // Lists a paint fills, kept from one paint to the next with their room: a paint of the
    // playing rack allocates none of them anew.
    std::vector<PanelImageCache*> shown;
    std::vector<PaintStep> inOrder;
    std::vector<juce::Rectangle<int>> covers, composed;
    std::vector<std::vector<uint32_t>> layersInBand;

    juce::Component& owner;
    std::function<juce::Image (float)> keptSurface;
    std::function<juce::RectangleList<int> (const juce::Component&)> paintedArea;
};
/** Repaints the areas of a component (its coordinates) as a repaint of each would, where
    nothing between it and its window keeps an image but a RackCompositor: their pixels in
    the window are worked out as the repaint works them out, level by level, then joined
    and handed to the window as disjoint rectangles. Its list of areas to repaint joins each
    new one against all it holds; many small areas that overlap by a pixel under the zoom
    split there into many more. Returns false, repainting nothing, where the repaint would
    pass something else that keeps an image (but the window itself), or a transformed window. */
bool repaintAsDisjointAreas (juce::Component& component, const std::vector<juce::Rectangle<int>>& areas);

/** Where the kept image (a PanelImageCache) of a component lands in its window's pixels:
    the pixel of its top left, the pixel scale it is drawn at, and the window's pixels. */
struct WindowPixels
{
    juce::Point<int> origin;
    float scale = 1.0f;
    juce::Rectangle<int> window;
};

/** Where a component's kept image lands in its window, when its window's pixels are those
    of the screen (no scaling between them), it lies at a whole pixel, its image is drawn at
    the scale it is shown at, and nothing between it and its window keeps an image but a
    RackCompositor; else nothing. */
std::optional<WindowPixels> keptImageInWindow (juce::Component& component);

/** Repaints these pixels of the window (placed from keptImageInWindow), disjoint: the
    component's kept image draws them again in its own pixels, and the window is handed
    them as they are. The same pixels in both, with no rounding to the component's
    coordinates and no joins. */
void repaintWindowPixels (juce::Component& component, const WindowPixels& placed,
                          const std::vector<juce::Rectangle<int>>& pixels);

/** Lays an image drawn at the pixel scale of g's target, its top left at g's origin, into
    g's target at whole pixels within g's clip, blended as the renderer blends an image it
    copies at full opacity; clear pixels cost little. Returns false, laying nothing, when g
    is not the software renderer, its clip is not a list of rectangles, its transform does
    not land the image at whole pixels, or it draws at less than full opacity. */
bool layAtWholePixels (juce::Graphics& g, const juce::Image& image);

/** Where layAtWholePixels would lay an image drawn at the pixel scale of g's target: the
    target pixel of its top left, the clip it is laid through (target pixels) and the pixel
    scale. Nothing when it would lay nothing (see above). */
struct WholePixelTarget
{
    juce::Point<int> at;
    juce::RectangleList<int> clip;
    float scale = 1.0f;
};

std::optional<WholePixelTarget> wholePixelTarget (juce::Graphics& g);

/** Blends a row of premultiplied pixels over a row of ARGB pixels exactly as
    PixelARGB::blend does pixel by pixel, several at a time; clear pixels cost little. */
void blendRowOver (juce::PixelARGB* target, const juce::PixelARGB* source, size_t width) noexcept;
} // namespace talvor
