/*
 * Shared set-up for the rows of the option panels. Toggles and sliders take their starting state
 * from a property of the state tree and are coloured for the dark panels. Slider tracks get the
 * same bed and accent colours. A value can be shown as a whole percentage, and a line of text is
 * drawn with its font and alignment fixed.
 */
#include "generation/OptionRows.h"

#include "editor/look/Fonts.h"
#include "editor/look/Theme.h"
#include "generation/RandomSettings.h"

namespace talvor::optionRows
{
void setUpToggle (juce::ToggleButton& toggle, const juce::ValueTree& state, const juce::Identifier& key,
                  bool defaultOn)
{
    // The component takes its label text as its name.
    toggle.setName (toggle.getButtonText());
    // The initial state is set without notification, so no click handler runs during set-up.
    toggle.setToggleState (readSettingBool (state, key, defaultOn), juce::dontSendNotification);
    toggle.setColour (juce::ToggleButton::textColourId, text);
    toggle.setColour (juce::ToggleButton::tickColourId, theme().accent);
}

void setUpSlider (juce::Slider& slider, const juce::ValueTree& state, const juce::Identifier& key, double lo,
                  double hi, double step, double defaultValue)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The range is set before the value because setValue clamps to the slider's current range.
    slider.setRange (lo, hi, step);
    styleTrack (slider);
    // The stored value is applied silently, so a caller's onValueChange added later is not fired
    // by set-up.
    slider.setValue (readSettingNumber (state, key, defaultValue, lo, hi), juce::dontSendNotification);
}

void styleTrack (juce::Slider& slider)
{
    // The framework's own track colours vanish on these dark panels.
    slider.setColour (juce::Slider::backgroundColourId, trackBed);
    slider.setColour (juce::Slider::trackColourId, theme().accent.withAlpha (0.75f));
}

juce::String percent (double value)
{
    // Example: 0.456 becomes 45.6, which rounds to 46, giving "46%".
    return juce::String (juce::roundToInt (value * 100.0)) + "%";
}

void drawLine (juce::Graphics& g, const juce::String& line, juce::Colour colour, float height, bool bold,
               juce::Rectangle<int> area, juce::Justification horizontal)
{
    g.setColour (colour);
    g.setFont (makeFont (height, bold ? juce::Font::bold : juce::Font::plain));
    // Only the horizontal part of the argument is kept, so any vertical flag the caller passes is
    // replaced by vertical centring.
    const auto justification = juce::Justification (horizontal.getOnlyHorizontalFlags()
                                                    | juce::Justification::verticallyCentred);
    g.drawText (line, area, justification, true);
}
} // namespace talvor::optionRows
