#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace talvor
{

/** A transposition in whole semitones: "-" and "+" around "+7 ST". Each click is one
    complete gesture, so one undo step. */
class SemitoneStepper : public juce::Component
{
public:
    SemitoneStepper (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId);
    ~SemitoneStepper() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** "+7 ST", "0 ST", "-12 ST". */
    static juce::String semitoneText (int semitones);

    juce::RangedAudioParameter* parameter = nullptr;
    juce::TextButton minusButton { "-" };
    juce::TextButton plusButton { "+" };

    float currentValue() const noexcept { return value; }
    const juce::String& valueText() const noexcept { return text; }

private:
    void step (int direction);

    std::unique_ptr<juce::ParameterAttachment> attachment;
    float value = 0.0f;
    juce::String text { "0 ST" };
    juce::Rectangle<int> textArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SemitoneStepper)
};

} // namespace talvor
