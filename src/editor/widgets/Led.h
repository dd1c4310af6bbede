#pragma once

#include "editor/render/Render.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace talvor
{

/** A panel light. Panels and the editor's timer write the brightness and repaint; the
    light itself never takes a click. In its panel's kept image it is laid over what it
    keeps under it, its lens from the pixels its shapes cover there. */
class Led : public juce::Component,
            public LaysItsLook
{
public:
    Led();

    void paint (juce::Graphics& g) override;
    void layLook (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> pixels,
                  const juce::AffineTransform& transform) override;

    /** Repaints it after its brightness changed. Its paint reads none of the finish's
        animated colours and covers the same pixels opaquely at any brightness (the glow
        around it is always translucent), which kept panel images may rely on. */
    void repaintLight();

    juce::Colour colour { 0xFFD8402E };
    float brightness = 0.0f; // 0 dark .. 1 fully lit

private:
    void paintGlow (juce::Graphics& g, juce::Rectangle<float> lens) const;
    juce::Colour lensColour() const;
    juce::Colour reflectionColour() const;

    /** The lens's shapes as their fills cover the pixels of a kept image. */
    struct KeptShapes
    {
        juce::Rectangle<int> pixels;
        juce::AffineTransform transform;
        juce::Rectangle<float> lens;
        Coverage bezel, glass, reflection, outline;
    };
    KeptShapes keptShapes;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Led)
};

} // namespace talvor
