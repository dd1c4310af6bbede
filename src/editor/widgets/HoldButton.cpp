/*
 * Forwards each button state change to onHeld, true only while pressed down.
 */
#include "editor/widgets/HoldButton.h"

namespace talvor
{

void HoldButton::buttonStateChanged()
{
    juce::TextButton::buttonStateChanged();
    if (onHeld)
        onHeld (getState() == juce::Button::buttonDown);
}

} // namespace talvor
