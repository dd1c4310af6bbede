/*
 * Sets up the rotary slider shared by the two knob widgets and handles the hold a right click
 * toggles. bind styles the slider, attaches it only when the parameter id exists, and installs a
 * right-click handler that calls toggleHold. toggleHold flips the id between the held registry and
 * free, then calls the editor's hook. drawHeldMarker rings a held knob only while the state tree's
 * animation flag is on.
 */
#include "editor/widgets/KnobBinding.h"

#include "editor/widgets/FormatScaleValue.h"
#include "engine/StateTreeNames.h"
#include "generation/HeldKnobs.h"

namespace talvor
{

juce::RangedAudioParameter* KnobBinding::bind (RClickSlider& slider, juce::AudioProcessorValueTreeState& state,
                                               const juce::String& parameterId, int capRole,
                                               std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment,
                                               juce::Component& knob)
{
    // Null for an unknown id; the slider then carries a null parameter too.
    auto* parameter = state.getParameter (parameterId);
    slider.parameter = parameter;

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The pop-up appears while dragging, not on hover, and hides 2000 ms after the last change.
    slider.setPopupDisplayEnabled (true, false, nullptr, 2000);
    slider.getProperties().set ("caprole", capRole);

    if (parameter != nullptr)
    {
        // The text function is set after this, since the attachment installs its own on the
        // slider.
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);
        // The pop-up reads like the scale around the knob; hosts keep the parameter's own text.
        slider.textFromValueFunction = [] (double value) { return formatKnobValue (value); };
        // Double-click, or a click with Alt, brings the knob home.
        slider.setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                          juce::ModifierKeys::altModifier);
    }

    // The handler holds a SafePointer, not a reference, so a click arriving after the knob is gone
    // does nothing.
    juce::Component::SafePointer<juce::Component> safeKnob (&knob);
    slider.onRightClick = [parameterId, safeKnob] (const juce::MouseEvent&)
    {
        if (safeKnob != nullptr)
            toggleHold (parameterId, *safeKnob);
    };
    return parameter;
}

void KnobBinding::toggleHold (const juce::String& parameterId, juce::Component& knob)
{
    // Taken before the hook runs, because the hook may delete the knob.
    juce::Component::SafePointer<juce::Component> safeKnob (&knob);

    if (isKnobFree (parameterId))
        heldKnobRegistry().insert (parameterId);
    else
        removeHeldKnob (parameterId);

    // The hook records an undo step and may rebuild panels; the knob may be gone after it.
    if (heldKnobsChangedHook)
        heldKnobsChangedHook();

    if (safeKnob != nullptr)
        safeKnob->repaint();
}

void KnobBinding::drawHeldMarker (juce::Graphics& g, const juce::AudioProcessorValueTreeState& state,
                                  const juce::String& parameterId, juce::Rectangle<float> ellipse)
{
    // Without the animation flag (missing counts as off) or for a free knob, nothing is drawn.
    if (! static_cast<bool> (state.state.getProperty (stateTree::animOnKey, false)) || isKnobFree (parameterId))
        return;

    g.setColour (juce::Colour (0xFFB43A32).withAlpha (0.85f));
    g.drawEllipse (ellipse, 1.6f);
}

} // namespace talvor
