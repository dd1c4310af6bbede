#pragma once

#include "editor/widgets/RClickSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace talvor
{

/** A panel knob: the rotary slider, a small scale of values around it and its name
    underneath. Bound to one parameter by id; an unknown id leaves it unbound. */
class LabeledKnob : public juce::Component
{
public:
    LabeledKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                 const juce::String& labelText, int capRole);
    ~LabeledKnob() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;

    /** How many scale labels a knob of this width shows. */
    static int scaleLabelCount (int componentWidth) noexcept { return componentWidth >= 68 ? 5 : 3; }

    /** The knob's name: a label that draws nothing while the knob has laid it as part of
        its kept piece. */
    class KnobName : public juce::Label
    {
    public:
        void paint (juce::Graphics& g) override;
        bool textKept = false;
    };

    RClickSlider slider;
    KnobName label;
    const juce::String parameterId;

    juce::RangedAudioParameter* parameter = nullptr; // null: unbound

private:
    /** The scale's texts, from the low end of the range to the high; worked out again
        only when the width (which sets how many there are) changed. */
    const juce::StringArray& scaleTexts() const;
    void paintScale (juce::Graphics& g) const;

    mutable juce::StringArray scaleTextsMade;
    mutable int scaleTextsWidth = -1;

    juce::AudioProcessorValueTreeState* state = nullptr;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
};

} // namespace talvor
