#pragma once

#include "panels/PanelBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace talvor
{
class CableHost;
class Jack;
class LabeledKnob;
class Led;
class ModeBox;

/** The four low-pass gates ("lpg", Divo Vozu): per channel a LEVEL knob, the mode box,
    IN, CV and OUT jacks and a light showing the gate's opening. One rack space; keeps the
    maker plate. */
class IrisGatePanel : public PanelBase
{
public:
    IrisGatePanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                   const juce::String& moduleKey, const juce::String& instanceLabel);
    ~IrisGatePanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    static constexpr int numChannels = 4;

    std::array<std::unique_ptr<LabeledKnob>, numChannels> levelKnobs;
    std::array<std::unique_ptr<ModeBox>, numChannels> modeBoxes;
    std::array<std::unique_ptr<Jack>, numChannels> inJacks, cvJacks, outJacks;
    std::array<std::unique_ptr<Led>, numChannels> leds;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IrisGatePanel)
};
} // namespace talvor
