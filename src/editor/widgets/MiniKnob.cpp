/*
 * Binds a small rotary slider that fills the component to its parameter through KnobBinding, then
 * draws the held marker over the slider once it has painted, only when bound.
 */
#include "editor/widgets/MiniKnob.h"

#include "editor/widgets/KnobBinding.h"

namespace talvor
{

MiniKnob::MiniKnob (juce::AudioProcessorValueTreeState& s, const juce::String& id, int capRole)
    : parameterId (id), state (&s)
{
    parameter = KnobBinding::bind (slider, s, id, capRole, attachment, *this);
    addAndMakeVisible (slider);
}

MiniKnob::~MiniKnob()
{
    // Released before the slider member it listens to is destroyed.
    attachment.reset();
}

void MiniKnob::resized()
{
    slider.setBounds (getLocalBounds());
}

void MiniKnob::paintOverChildren (juce::Graphics& g)
{
    if (parameter != nullptr)
        KnobBinding::drawHeldMarker (g, *state, parameterId, getLocalBounds().toFloat().reduced (1.5f));
}

} // namespace talvor
