#pragma once

#include "editor/widgets/RClickSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace talvor
{

/** A small knob without label or scale; the slider fills the component. */
class MiniKnob : public juce::Component
{
public:
    MiniKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId, int capRole);
    ~MiniKnob() override;

    void resized() override;
    void paintOverChildren (juce::Graphics& g) override;

    RClickSlider slider;
    const juce::String parameterId;

    juce::RangedAudioParameter* parameter = nullptr; // null: unbound

private:
    juce::AudioProcessorValueTreeState* state = nullptr;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MiniKnob)
};

} // namespace talvor
