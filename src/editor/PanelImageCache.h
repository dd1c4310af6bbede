#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace talvor
{
/** Keeps a rack panel (and its knobs, jacks and lights) as an image at the pixel scale it
    is shown at, and puts that image on screen at whole device pixels.

    The cable overlay lies over every panel and its signal views change 30 times a second,
    so every repaint of the overlay paints the panels under it again. At a zoom such as
    0.576 a panel's case texture and gradients would be resampled each time; kept as an
    image they cost one copy. A repaint inside the panel (a light, a knob) renders only
    that area of the image again. The image lies at most half a device pixel from where
    the panel would draw itself. */
class PanelImageCache : public juce::CachedComponentImage
{
public:
    explicit PanelImageCache (juce::Component& panel) noexcept;

    void paint (juce::Graphics& g) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>& area) override;
    void releaseResources() override;

    /** Whether any part of the kept image is up to date. */
    bool holdsImage() const noexcept { return ! validArea.isEmpty(); }

private:
    juce::Component& owner;
    juce::Image image;
    float imageScale = 0.0f;
    juce::RectangleList<int> validArea;
};

/** Gives the component a PanelImageCache unless it already has one. */
void cachePanelImage (juce::Component& panel);

/** Drops the kept images of the parent's children, for a change of colours that reaches
    the panels without a repaint of their own (the animated finish); they render again at
    their next paint. */
void invalidatePanelImages (juce::Component& parent);
} // namespace talvor
