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

/** The six-channel mixer with preamp ("mix"): per channel an input, LEVEL and PAN knobs
    and a light; PREAMP (channel 1's gain), MASTER, the two pan CV inputs, the stereo and
    envelope outputs and the two output lights. One rack space, no maker plate. */
class ConfluxPanel : public PanelBase
{
public:
    ConfluxPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                  const juce::String& moduleKey, const juce::String& instanceLabel);
    ~ConfluxPanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    static constexpr int numChannels = 6;

    std::array<std::unique_ptr<LabeledKnob>, numChannels> levelKnobs, panKnobs;
    std::array<std::unique_ptr<Jack>, numChannels> inputJacks;
    std::unique_ptr<Jack> panCv1Jack, panCv2Jack, leftJack, rightJack, envJack;
    std::unique_ptr<LabeledKnob> preampKnob, masterKnob;
    std::array<std::unique_ptr<Led>, numChannels> channelLeds;
    std::unique_ptr<Led> leftLed, rightLed;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfluxPanel)
};
} // namespace talvor
