#pragma once

#include "editor/render/Render.h"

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
        it is told that its look-and-feel changed, so it repaints in the new colours
        (sendLookChange). */
    void applyThemeColours (juce::Component* root = nullptr);

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    /** A text button with this property set true draws its text on one line at the
        usual size, shortened with an ellipsis, instead of squeezing it onto two. */
    static inline const juce::Identifier singleLineTextProperty { "singleLineText" };

    /** A rotary slider with this property set true draws only its pointer: the knob around
        it has laid the slider's body itself, as part of its own kept piece. */
    static inline const juce::Identifier bodyLaidProperty { "bodyLaid" };

    /** A component with this property set true (a module panel) is not told of a look
        change while hidden, but marked and told when it shows again (sendLookChange). */
    static inline const juce::Identifier lookWaitsWhileHiddenProperty { "lookWaitsWhileHidden" };

    /** The framework's button background, kept as a piece where its panel keeps pieces. */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;

    /** The framework's label, its text laid out once (KeptText.h). */
    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    /** Narrow combo boxes (a root note, a short mode) give their arrow less room, so
        texts like "C#" show whole instead of as "...". */
    void drawComboBox (juce::Graphics& g, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

    /** The cap colour a knob's "caprole" property asks for. */
    static juce::Colour knobCapColour (const juce::Slider& slider);

    /** The colour of a knob's pointer. While the animated colours are set apart to find
        which pixels read them, the one it shows in the colours of now: a switch between two
        colours is not a mix of them, and a pointer that flipped on a probing colour would
        keep its knob from being mixed. */
    static juce::Colour pointerColour (const juce::Slider& slider);

    /** What does not move with a knob's value (scale ticks, shadow, cap, sheen and boss), in
        the rotary slider's area as drawRotarySlider gets it. */
    static void drawKnobBody (juce::Graphics& g, juce::Rectangle<int> area, float startAngle, float endAngle,
                              const juce::Slider& slider);

    /** The words a knob body's pixels depend on besides its size and where it lands. */
    static PieceLook knobBodyLook (juce::Rectangle<int> area, float startAngle, float endAngle, const juce::Slider& slider);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TalvorLookAndFeel)
};

/** Tells `root` and every component under it that its look-and-feel changed, in the
    framework's order (sendLookAndFeelChange), except a hidden module panel: the rack
    keeps the panel of every module it held, and a look change would otherwise visit each
    knob of every one of them. Such a panel is marked and told when it shows again
    (sendMissedLookChange). */
void sendLookChange (juce::Component& root);

/** Tells a panel about the look change it missed while hidden, if it missed one; best
    while it is still hidden, where its widgets do not ask the window system whether the
    window shows. */
void sendMissedLookChange (juce::Component& panel);

} // namespace talvor
