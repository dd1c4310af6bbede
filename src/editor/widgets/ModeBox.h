#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace talvor
{

/** A choice parameter as a combo box: item k (from 1) selects choice index k - 1. */
class ModeBox : public juce::Component,
                public juce::SettableTooltipClient
{
public:
    ModeBox (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
             const juce::StringArray& itemTexts);

    void resized() override;

    juce::ComboBox comboBox;

    /** Whether the box found its parameter (an unknown id leaves it unbound). */
    bool isBound() const noexcept { return attachment != nullptr; }

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeBox)
};

} // namespace talvor
