#include "editor/widgets/Led.h"

#include "editor/PanelImageCache.h"

namespace talvor
{

Led::Led()
{
    setInterceptsMouseClicks (false, false);
}

void Led::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float d = juce::jmin (bounds.getWidth(), bounds.getHeight());
    const float side = juce::jmax (d - 10.0f, 0.0f);
    const juce::Rectangle<float> lens (bounds.getX() + (bounds.getWidth() - d) * 0.5f + 5.0f,
                                       bounds.getY() + (bounds.getHeight() - d) * 0.5f + 5.0f, side, side);

    if (brightness > 0.04f)
    {
        const float grow = brightness * 2.5f + 2.0f;
        g.setColour (colour.withAlpha (brightness * 0.45f));
        g.fillEllipse (lens.expanded (grow));
    }

    g.setColour (juce::Colour (0xFF3C3C40));
    g.fillEllipse (lens);

    const auto glass = lens.reduced (1.6f);
    const float inner = glass.getWidth();
    g.setColour (juce::Colour (0xFF33100C).interpolatedWith (colour, brightness));
    g.fillEllipse (glass);

    g.setColour (juce::Colours::white.withAlpha (brightness * 0.45f + 0.22f));
    g.fillEllipse (lens.getX() + 1.6f + 0.22f * inner, lens.getY() + 1.6f + 0.15f * inner, 0.3f * inner, 0.22f * inner);

    g.setColour (juce::Colour (0xFF26262A));
    g.drawEllipse (lens, 1.0f);
}

void Led::repaintLight()
{
    const ScopedLightRepaint fromALight;
    repaint();
}

} // namespace talvor
