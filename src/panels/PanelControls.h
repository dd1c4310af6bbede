#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace talvor
{
/** A toggle text button ("RUN", "QUANT") bound to a two-state parameter. */
struct ParameterToggle
{
    ParameterToggle (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                     const juce::String& text);
    ~ParameterToggle();

    juce::TextButton button;

private:
    std::unique_ptr<juce::ButtonParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (ParameterToggle)
};

/** Draws a legend of a panel face: legendInk, the plain font of `height`. */
void drawLegend (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                 juce::Justification justification);

/** Binds a button's toggle state to a two-state parameter (clicking toggles it); null
    when the layout has no such parameter, leaving the button unbound. */
std::unique_ptr<juce::ButtonParameterAttachment> attachToggle (juce::AudioProcessorValueTreeState& state,
                                                               const juce::String& parameterId, juce::Button& button);
} // namespace talvor
