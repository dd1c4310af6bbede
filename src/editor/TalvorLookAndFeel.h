#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace talvor
{

/** The editor's look-and-feel: JUCE's V4 drawing with colours taken from the theme,
    and our own rotary knob. It keeps no data of its own; the theme state is the truth. */
class TalvorLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TalvorLookAndFeel();

    /** Copies the current theme into the colour ids; with a root, every component under
        it is told that its look-and-feel changed, so it repaints in the new colours. */
    void applyThemeColours (juce::Component* root = nullptr);

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    /** The cap colour a knob's "caprole" property asks for. */
    static juce::Colour knobCapColour (const juce::Slider& slider);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TalvorLookAndFeel)
};

} // namespace talvor
