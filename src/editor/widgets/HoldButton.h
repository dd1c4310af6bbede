#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace talvor
{

/** A button that reports being held: on every state change (normal, over, down) it
    calls onHeld with whether it is down. Receivers see repeats and act on changes. */
class HoldButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    std::function<void (bool held)> onHeld;

protected:
    void buttonStateChanged() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoldButton)
};

} // namespace talvor
