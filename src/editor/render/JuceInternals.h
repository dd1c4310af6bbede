#pragma once

// Every read of the framework's internals, in one place: the software renderer's saved
// state (its target, transform and clip), its clip regions, its transforms' rounding and its
// edge-table fillers. The rendering layer reads them to lay kept images, glyph shapes and
// coverage exactly where, and exactly as, the renderer would draw them itself. And the name
// a component keeps a colour of its own under, which the drawing threads look up.

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

static_assert (JUCE_VERSION == 0x070005,
               "render/JuceInternals.h reads the internals of JUCE 7.0.5's software renderer. On another "
               "version, read each of them again in the new sources, then run the tests that compare our "
               "pixels with the renderer's: RackCompositor.*, KeptText.*, ShapeFill.*, ShapeRows.*, "
               "WindowPixels.*, PanelLook.*, RackRepaint.*, Cases/EditorLook.*, Cases/EditorLookByOtherPaths.* "
               "and ComponentColours.*");

namespace talvor::juceInternals
{
using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;
using RectangleListRegion = juce::RenderingHelpers::ClipRegions<SoftwareState>::RectangleListRegion;
using Transform = juce::RenderingHelpers::TranslationOrTransform;

/** The renderer's filler of an edge table with one colour, over pixels of this kind. */
template <typename Pixel>
using SolidColourFiller = juce::RenderingHelpers::EdgeTableFillers::SolidColour<Pixel, false>;

/** The software renderer's current state: its target image, the transform to it and the
    clip in its pixels. Null for any other context. */
SoftwareState* softwareStateOf (juce::Graphics& g);

/** Where an image drawn at `transform` with a scale of 1 / scale lands, as the renderer
    lays it at low resampling quality; nothing when that is not a plain copy. */
std::optional<juce::Point<int>> landingPixel (const Transform& transform, float scale);

/** The rectangle the renderer clips to for `area` under `transform`. */
juce::Rectangle<int> deviceClip (const Transform& transform, juce::Rectangle<int> area);

/** The whole device pixels inside an area: those a fill of it covers fully. */
juce::Rectangle<int> devicePixelsInside (const Transform& transform, juce::Rectangle<int> area);

/** A component's colour as Component::findColour (colourId) finds it: its own, else its look
    and feel's. The framework names the property it keeps the colour under anew on each call,
    through the string pool, whose lock every thread shares: panels drawn on a few threads at
    once would queue on it. The name is made once on each thread here. */
juce::Colour colourOf (const juce::Component& component, int colourId);
} // namespace talvor::juceInternals
