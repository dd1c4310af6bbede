#pragma once

#include "modules/Module.h"

#include <array>

namespace talvor
{

/** The rack's output: four channels with level and pan summed into a stereo pair.
    It has no output jacks; the processor copies left and right to the device. */
class Bridge : public Module
{
public:
    explicit Bridge (juce::AudioProcessorValueTreeState& state);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    std::vector<float> left, right; // one block each, in the device's ±1 range
    std::atomic<float> meterL { 0.0f }, meterR { 0.0f }; // min(3 × block RMS, 1)

    static constexpr int numChannels = 4;

private:
    std::array<std::atomic<float>*, numChannels> levels {};
    std::array<std::atomic<float>*, numChannels> pans {};
    std::atomic<float>* master = nullptr;
    std::atomic<float> missingParameter { 0.0f }; // stands in for an id the layout lacks
};

} // namespace talvor
