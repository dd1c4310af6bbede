#pragma once

// The rendering layer's one public face: what the editor's components, its overlay and the
// panels draw through. README.md in this folder maps the layer and its thread rules; the rest
// of its headers are its own.
//
// - Kept images (PanelImageCache.h): a panel or the cable overlay kept as an image at the
//   pixel scale it is shown at, the roles a component takes on for it, and the helper
//   threads that draw many at once.
// - The compositor (RackCompositor.h): the rack put on screen from its kept surface and images.
// - Kept pieces and kept text (KeptPieces.h, KeptText.h): knob bodies, buttons and texts drawn
//   once and laid again.
// - Shape coverage and the helpers' bands (ShapeCoverage.h, ParallelDrawing.h), for the
//   overlay's raster layers.
// - The animated colours the kept images follow (AnimatedColours.h).

#include "editor/render/AnimatedColours.h"
#include "editor/render/Digest.h"
#include "editor/render/KeptPieces.h"
#include "editor/render/KeptText.h"
#include "editor/render/LruCache.h"
#include "editor/render/PanelImageCache.h"
#include "editor/render/ParallelDrawing.h"
#include "editor/render/RackCompositor.h"
#include "editor/render/ShapeCoverage.h"

#include <juce_graphics/juce_graphics.h>

namespace talvor
{
/** Calls draw() with the clip cut down to the whole pixels around area, or not at all when
    the clip misses area. Everything the overlay fills is first made into a table of the
    clip's full height; a small shape drawn into a tall clip would pay for all of it. */
template <typename Draw>
void drawInside (juce::Graphics& g, juce::Rectangle<float> area, Draw&& draw)
{
    const auto pixels = area.getSmallestIntegerContainer();

    if (! g.clipRegionIntersects (pixels))
        return;

    juce::Graphics::ScopedSaveState saved (g);

    if (g.reduceClipRegion (pixels))
        draw();
}
} // namespace talvor
