#include "editor/PanelImageCache.h"

namespace talvor
{
PanelImageCache::PanelImageCache (juce::Component& panel) noexcept : owner (panel) {}

void PanelImageCache::paint (juce::Graphics& g)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const auto bounds = owner.getLocalBounds();

    if (bounds.isEmpty() || ! (scale > 0.0f))
        return;

    const int width = std::max (1, (int) std::ceil ((float) bounds.getWidth() * scale));
    const int height = std::max (1, (int) std::ceil ((float) bounds.getHeight() * scale));

    if (! image.isValid() || image.getWidth() != width || image.getHeight() != height || imageScale != scale)
    {
        image = juce::Image (owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB, width, height, true);
        imageScale = scale;
        validArea.clear();
    }

    if (! validArea.containsRectangle (bounds))
    {
        juce::Graphics imageGraphics (image);
        auto& context = imageGraphics.getInternalContext();
        context.addTransform (juce::AffineTransform::scale (scale));

        for (const auto& valid : validArea)
            context.excludeClipRectangle (valid);

        if (! owner.isOpaque())
        {
            context.setFill (juce::Colours::transparentBlack);
            context.fillRect (bounds, true);
            context.setFill (juce::Colours::black);
        }

        owner.paintEntireComponent (imageGraphics, true);
        validArea = bounds;
    }

    // Scaled back by exactly the scale it was rendered at, the image meets the screen one
    // pixel to one; low resampling puts it at the nearest whole pixel instead of filtering.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
    g.drawImageTransformed (image, juce::AffineTransform::scale (1.0f / scale), false);
}

bool PanelImageCache::invalidateAll()
{
    validArea.clear();
    return true;
}

bool PanelImageCache::invalidate (const juce::Rectangle<int>& area)
{
    validArea.subtract (area);
    return true;
}

void PanelImageCache::releaseResources()
{
    image = {};
    validArea.clear();
}

void cachePanelImage (juce::Component& panel)
{
    if (dynamic_cast<PanelImageCache*> (panel.getCachedComponentImage()) == nullptr)
        panel.setCachedComponentImage (new PanelImageCache (panel));
}
void invalidatePanelImages (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* cache = dynamic_cast<PanelImageCache*> (child->getCachedComponentImage()))
            cache->invalidateAll();
}
} // namespace talvor
