#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** What the Repatch, Reknob and Animate option panels share: their colours and how a
    row of toggle or slider is bound to a property of the state tree. */
namespace talvor::optionRows
{
const juce::Colour background (0xff1a1a1f);
const juce::Colour text (0xffd8d6d0);
const juce::Colour value (0xff8f8d96);
const juce::Colour hint (0xff6a6870);
const juce::Colour trackBed (0xff34343d);

/** Track colours that read on the dark panels: a grey bed, the value in the accent. */
void styleTrack (juce::Slider& slider);

/** A toggle row showing the key (default when absent), text and tick coloured. */
void setUpToggle (juce::ToggleButton& toggle, const juce::ValueTree& state, const juce::Identifier& key,
                  bool defaultOn);

/** A linear slider row without text box showing the key (finite, clamped, default when
    absent). Stores nothing: the caller adds its own onValueChange. */
void setUpSlider (juce::Slider& slider, const juce::ValueTree& state, const juce::Identifier& key, double lo,
                  double hi, double step, double defaultValue);

/** A percentage readout: the value times 100, rounded, and "%". */
juce::String percent (double value);

/** One line of text, ellipsised when too long, vertically centred. */
void drawLine (juce::Graphics& g, const juce::String& text, juce::Colour colour, float height, bool bold,
               juce::Rectangle<int> area, juce::Justification horizontal = juce::Justification::left);
} // namespace talvor::optionRows
