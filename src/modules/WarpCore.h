#pragma once

#include "modules/DspHelpers.h"
#include "modules/Module.h"

namespace talvor
{

/** Digital oscillator: a cosine with a movable phase split (twist) and amplitude crush,
    with a sine modulation oscillator. The carrier runs at twice the sample rate. */
class WarpCore : public Module
{
public:
    WarpCore (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    std::atomic<float> meter { 0.0f }; // modulation LED, 0..1

private:
    float carrierPhase = 0.0f;
    float modPhase = 0.0f;
    HalfBandFilter halfBand;

    std::atomic<float>* coarse = nullptr;
    std::atomic<float>* fine = nullptr;
    std::atomic<float>* transpose = nullptr;
    std::atomic<float>* twist = nullptr;
    std::atomic<float>* crush = nullptr;
    std::atomic<float>* modFrequency = nullptr;
    std::atomic<float>* modDestination = nullptr;
    std::atomic<float>* modIndex = nullptr;
};

} // namespace talvor
