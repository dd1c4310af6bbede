#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace talvor
{
/** Which knobs ANIMATE moves: all, none (every float knob held) or the custom set the
    user holds knob by knob with right clicks. */
class AnimationKnobSelection : public juce::Component
{
public:
    /** Shows the button of "animKnobMode" without acting on it. */
    AnimationKnobSelection (juce::AudioProcessorValueTreeState& parameterState, std::function<void()> onChange);
    ~AnimationKnobSelection() override;

    /** "all" releases every knob, "none" holds every float knob (both written to
        "knobHeld"), "custom" keeps the held set; then stores "animKnobMode" and calls
        onChange. Outside any undoable edit. */
    void setMode (const juce::String& mode);

    void resized() override;

    static constexpr int radioGroup = 7311;

    juce::AudioProcessorValueTreeState& parameterState;
    juce::ToggleButton allKnobs { "All knobs" }, noKnobs { "No knobs" }, custom { "Custom (right-click a knob)" };
    std::function<void()> onChange;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimationKnobSelection)
};
} // namespace talvor

/** ANIMATE's options: how far, how fast and how differently the knobs move, whether
    transpositions stay whole, and which knobs move. Writes the "anim*" properties of
    the processor's state tree without undo. */
class AnimateOptions : public juce::Component
{
public:
    /** onChange: after amount, variance, the roll toggles, the musical toggle and a reset
        (the editor reseeds the animation); onSpeedChange: after the speed slider;
        onKnobChoice: after a knob choice (the editor refreshes the animation). */
    AnimateOptions (juce::AudioProcessorValueTreeState& parameterState, std::function<void()> onChange,
                    std::function<void()> onSpeedChange, std::function<void()> onKnobChoice);
    ~AnimateOptions() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int panelWidth = 392;
    static constexpr int panelHeight = 408;

    juce::AudioProcessorValueTreeState& parameterState;
    talvor::AnimationKnobSelection knobChoice;
    juce::Slider amount, variance, speed;
    juce::ToggleButton musical { "Keep the movement musical" }, rollAmount { "...or roll it each patch" },
        rollVariance { "...or roll it each patch" };
    juce::TextButton reset { "RESET TO DEFAULTS" };
    std::function<void()> onChange, onSpeedChange;

private:
    void changed();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimateOptions)
};
