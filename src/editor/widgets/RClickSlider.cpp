/*
 * Routes a knob's mouse input. A right press goes only to onRightClick, and the slider never sees
 * its drag or release. A left press reports through onPress and marks the parameter in the shared
 * pressed set until release.
 */
#include "editor/widgets/RClickSlider.h"

#include "editor/widgets/PressedParameters.h"

namespace talvor
{

RClickSlider::RClickSlider() = default;

RClickSlider::~RClickSlider()
{
    pressedParameters().erase (parameter);
    // A knob destroyed under the hand still lifts the cable-clearing mark.
    if (leftPressActive && onPress)
        onPress (false);
}

void RClickSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() && onRightClick)
    {
        rightClickActive = true;
        onRightClick (e);
        return;
    }

    rightClickActive = false;
    // Only a left press is paired with a later onPress (false), sent from mouseUp or the
    // destructor.
    leftPressActive = e.mods.isLeftButtonDown();
    if (leftPressActive && onPress)
        onPress (true);

    if (parameter != nullptr)
        pressedParameters().insert (parameter);

    juce::Slider::mouseDown (e);
}

void RClickSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! rightClickActive)
        juce::Slider::mouseDrag (e);
}

void RClickSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! rightClickActive)
        juce::Slider::mouseUp (e);

    pressedParameters().erase (parameter);
    if (leftPressActive && onPress)
        onPress (false);

    rightClickActive = false;
    leftPressActive = false;
}

void RClickSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A right double click never reaches the slider's own double-click handling.
    if (! e.mods.isRightButtonDown())
        juce::Slider::mouseDoubleClick (e);
}

} // namespace talvor
