#include "editor/widgets/Led.h"

#include "editor/render/Render.h"

namespace talvor
{
namespace
{
const juce::Colour bezelColour { 0xFF3C3C40 };
const juce::Colour darkLensColour { 0xFF33100C };
const juce::Colour outlineColour { 0xFF26262A };
constexpr float outlineThickness = 1.0f;

/** The light's shapes in its bounds: the lens circle, the glass inside it and the
    reflection on the glass. */
struct LightShapes
{
    juce::Rectangle<float> lens, glass, reflection;
};

LightShapes shapesIn (juce::Rectangle<float> bounds)
{
    const float d = juce::jmin (bounds.getWidth(), bounds.getHeight());
    const float side = juce::jmax (d - 10.0f, 0.0f);
    const juce::Rectangle<float> lens (bounds.getX() + (bounds.getWidth() - d) * 0.5f + 5.0f,
                                       bounds.getY() + (bounds.getHeight() - d) * 0.5f + 5.0f, side, side);
    const auto glass = lens.reduced (1.6f);
    const float inner = glass.getWidth();
    return { lens, glass,
             { lens.getX() + 1.6f + 0.22f * inner, lens.getY() + 1.6f + 0.15f * inner, 0.3f * inner, 0.22f * inner } };
}

juce::Path ellipse (juce::Rectangle<float> area)
{
    juce::Path p;
    p.addEllipse (area);
    return p;
}

/** The outline as the renderer's drawEllipse fills it through a transform: a circle as the
    ring between two circles, any other ellipse as its stroke. */
juce::Path outlineOf (juce::Rectangle<float> lens, const juce::AffineTransform& transform)
{
    juce::Path p;

    if (lens.getWidth() == lens.getHeight())
    {
        p.addEllipse (lens.expanded (outlineThickness * 0.5f));
        p.addEllipse (lens.reduced (outlineThickness * 0.5f));
        p.setUsingNonZeroWinding (false);
        return p;
    }

    juce::Path stroke;
    juce::PathStrokeType (outlineThickness).createStrokedPath (stroke, ellipse (lens), {},
                                                               std::sqrt (std::abs (transform.getDeterminant())));
    return stroke;
}
} // namespace

Led::Led()
{
    setInterceptsMouseClicks (false, false);
}

void Led::paint (juce::Graphics& g)
{
    // Drawn into its panel's kept image, it keeps what lies under it there first: a change
    // of brightness is laid over that, without drawing the panel there again.
    if (const auto landing = keptImageLanding (*this))
        landing->cache->keepUnderLight (*this, landing->pixels, landing->transform);

    const auto shapes = shapesIn (getLocalBounds().toFloat());
    paintGlow (g, shapes.lens);

    g.setColour (bezelColour);
    g.fillEllipse (shapes.lens);
    g.setColour (lensColour());
    g.fillEllipse (shapes.glass);
    g.setColour (reflectionColour());
    g.fillEllipse (shapes.reflection);
    g.setColour (outlineColour);
    g.drawEllipse (shapes.lens, outlineThickness);
}

void Led::layLook (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> pixels,
                   const juce::AffineTransform& transform)
{
    const auto shapes = shapesIn (getLocalBounds().toFloat());

    // The glow's size follows the brightness; the lens's shapes are kept as the pixels
    // their fills cover, at the light's place in the image.
    paintGlow (g, shapes.lens);

    if (keptShapes.pixels != pixels || keptShapes.transform != transform || keptShapes.lens != shapes.lens)
    {
        keptShapes.pixels = pixels;
        keptShapes.transform = transform;
        keptShapes.lens = shapes.lens;
        keptShapes.bezel = Coverage::of (ellipse (shapes.lens), transform, pixels);
        keptShapes.glass = Coverage::of (ellipse (shapes.glass), transform, pixels);
        keptShapes.reflection = Coverage::of (ellipse (shapes.reflection), transform, pixels);
        keptShapes.outline = Coverage::of (outlineOf (shapes.lens, transform), transform, pixels);
    }

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    keptShapes.bezel.fill (data, bezelColour, pixels);
    keptShapes.glass.fill (data, lensColour(), pixels);
    keptShapes.reflection.fill (data, reflectionColour(), pixels);
    keptShapes.outline.fill (data, outlineColour, pixels);
}

void Led::paintGlow (juce::Graphics& g, juce::Rectangle<float> lens) const
{
    if (brightness > 0.04f)
    {
        g.setColour (colour.withAlpha (brightness * 0.45f));
        g.fillEllipse (lens.expanded (brightness * 2.5f + 2.0f));
    }
}

juce::Colour Led::lensColour() const
{
    return darkLensColour.interpolatedWith (colour, brightness);
}

juce::Colour Led::reflectionColour() const
{
    return juce::Colours::white.withAlpha (brightness * 0.45f + 0.22f);
}

void Led::repaintLight()
{
    const ScopedLightRepaint fromALight (this);
    repaint();
}

} // namespace talvor
