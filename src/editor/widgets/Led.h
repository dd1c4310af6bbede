#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace talvor
{

/** A panel light. Panels and the editor's timer write the brightness and repaint; the
    light itself never takes a click. */
class Led : public juce::Component
{
public:
    Led();

    void paint (juce::Graphics& g) override;

    /** Repaints it after its brightness changed. Its paint reads none of the finish's
        animated colours and covers the same pixels opaquely at any brightness (the glow
        around it is always translucent), which kept panel images may rely on. */
    void repaintLight();

    juce::Colour colour { 0xFFD8402E };
    float brightness = 0.0f; // 0 dark .. 1 fully lit

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Led)
};

} // namespace talvor
