/*
 * Shows a whole-semitone parameter as text between a minus and a plus button. The attachment
 * rounds each parameter value into value and text, then repaints. The buttons call step, which
 * writes value plus or minus one, clamped, as one complete gesture. An unknown id leaves both
 * buttons inert.
 */
#include "editor/widgets/SemitoneStepper.h"

#include "editor/look/Fonts.h"
#include "editor/look/Theme.h"
#include "editor/render/Render.h"

namespace talvor
{

SemitoneStepper::SemitoneStepper (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId)
    : parameter (state.getParameter (parameterId))
{
    minusButton.onClick = [this] { step (-1); };
    plusButton.onClick = [this] { step (+1); };
    addAndMakeVisible (minusButton);
    addAndMakeVisible (plusButton);

    if (parameter != nullptr)
    {
        attachment = std::make_unique<juce::ParameterAttachment> (*parameter, [this] (float newValue)
        {
            value = (float) juce::roundToInt (newValue);
            text = semitoneText ((int) value);
            repaint();
        });
        // Without this the text would read "0 ST" until the parameter first changes.
        attachment->sendInitialUpdate();
    }
}

SemitoneStepper::~SemitoneStepper() = default;

juce::String SemitoneStepper::semitoneText (int semitones)
{
    // Only positives need an explicit plus; negatives carry their own minus, so 7 gives "+7 ST"
    // and -12 gives "-12 ST".
    return (semitones > 0 ? "+" : "") + juce::String (semitones) + " ST";
}

void SemitoneStepper::step (int direction)
{
    if (attachment == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    // Clamped in plain units: with a range ending at 12, a plus click at 12 writes 12 again.
    attachment->setValueAsCompleteGesture (juce::jlimit (range.start, range.end, value + (float) direction));
}

void SemitoneStepper::resized()
{
    auto area = getLocalBounds();
    minusButton.setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), 22)));
    plusButton.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), 22)));
    textArea = area;
}

void SemitoneStepper::paint (juce::Graphics& g)
{
    g.setColour (theme().textPrimary);
    g.setFont (makeFont (11.0f, juce::Font::bold));
    drawKeptText (g, text, textArea, juce::Justification::centred, true);
}

} // namespace talvor
