#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace talvor
{

/** The slider inside every knob. A right click goes to its owner (the hold toggle) and
    never moves the knob or opens a gesture; a left press tells the press callback (the
    rack clears cables around a held knob) and marks the parameter as pressed, so the
    Animator keeps its hands off while the user turns it. */
class RClickSlider : public juce::Slider
{
public:
    RClickSlider();
    ~RClickSlider() override;

    std::function<void (const juce::MouseEvent&)> onRightClick;
    std::function<void (bool pressed)> onPress;

    /** The knob's parameter, or null for an unbound knob. */
    juce::RangedAudioParameter* parameter = nullptr;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    bool rightClickActive = false;
    bool leftPressActive = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RClickSlider)
};

} // namespace talvor
