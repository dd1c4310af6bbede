#pragma once

#include "modules/Module.h"

#include <array>

namespace talvor
{

/** Six-channel stereo mixer with a preamp on channel 1, pan CVs on channels 1 and 2,
    a master level and an envelope-follower output. */
class Conflux : public Module
{
public:
    Conflux (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    static constexpr int numChannels = 6;

    std::array<std::atomic<float>, numChannels> channelMeters {}; // min(0.22 × peak after level, 1)
    std::atomic<float> meterL { 0.0f }, meterR { 0.0f };          // min(0.22 × peak output, 1)

private:
    std::array<std::atomic<float>*, numChannels> levels {};
    std::array<std::atomic<float>*, numChannels> pans {};
    std::atomic<float>* preampGain = nullptr;
    std::atomic<float>* master = nullptr;

    float envelope = 0.0f;
    float envelopeCoefficient = 0.001f;
};

} // namespace talvor
