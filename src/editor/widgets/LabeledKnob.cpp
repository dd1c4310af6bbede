#include "editor/widgets/LabeledKnob.h"

#include "editor/Fonts.h"
#include "editor/KeptText.h"
#include "editor/Theme.h"
#include "editor/widgets/FormatScaleValue.h"
#include "editor/widgets/KnobBinding.h"

#include <cmath>

namespace talvor
{

LabeledKnob::LabeledKnob (juce::AudioProcessorValueTreeState& s, const juce::String& id,
                          const juce::String& labelText, int capRole)
    : parameterId (id), state (&s)
{
    parameter = KnobBinding::bind (slider, s, id, capRole, attachment, *this);
    addAndMakeVisible (slider);

    label.setText (labelText, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (makeFont (9.5f));
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
}

LabeledKnob::~LabeledKnob()
{
    attachment.reset(); // before the slider it listens to
}

void LabeledKnob::resized()
{
    auto area = getLocalBounds();
    label.setBounds (area.removeFromBottom (juce::jmin (area.getHeight(), 13)));

    // Nine pixels stay free on each side of the slider for the scale labels.
    const int side = juce::jmax (juce::jmin (area.getWidth(), area.getHeight()) - 18, 0);
    slider.setBounds (area.withSizeKeepingCentre (side, side));
}

void LabeledKnob::mouseDown (const juce::MouseEvent& e)
{
    // A right click on the name strip holds the knob as well.
    if (e.mods.isRightButtonDown() && slider.onRightClick)
        slider.onRightClick (e);
}

void LabeledKnob::paint (juce::Graphics& g)
{
    if (parameter == nullptr)
        return;

    const auto knobArea = slider.getBounds().toFloat();
    KnobBinding::drawHeldMarker (g, *state, parameterId, knobArea.expanded (3.0f));

    const int count = scaleLabelCount (getWidth());
    const auto centre = knobArea.getCentre();
    const float distance = (float) slider.getWidth() * 0.5f + 6.5f;

    g.setColour (theme().textPrimary);
    g.setFont (makeFont (6.5f));
    for (int k = 0; k < count; ++k)
    {
        const float v = (float) k / (float) (count - 1);
        const float angle = juce::MathConstants<float>::pi * (1.2f + v * 1.6f);
        const float x = centre.x + distance * std::sin (angle);
        const float y = centre.y - distance * std::cos (angle);

        const int left = juce::jlimit (0, getWidth() - 22, (int) x - 11);
        drawKeptText (g, formatScaleValue (parameter->convertFrom0to1 (v)), juce::Rectangle<int> (left, (int) y - 4, 22, 8),
                      juce::Justification::centred, true);
    }
}

} // namespace talvor
