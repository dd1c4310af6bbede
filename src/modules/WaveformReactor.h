#pragma once

#include "modules/DspHelpers.h"
#include "modules/Module.h"

namespace talvor
{

/** Complex oscillator: a sine carrier through a sine wavefolder, with a modulation oscillator
    aimed at pitch, timbre or amplitude. The carrier and folder run at twice the sample rate. */
class WaveformReactor : public Module
{
public:
    WaveformReactor (juce::AudioProcessorValueTreeState& state, const juce::String& key);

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
    std::atomic<float>* timbre = nullptr;
    std::atomic<float>* symmetry = nullptr;
    std::atomic<float>* order = nullptr;
    std::atomic<float>* modFrequency = nullptr;
    std::atomic<float>* modWave = nullptr;
    std::atomic<float>* modDestination = nullptr;
    std::atomic<float>* modIndex = nullptr;
};

} // namespace talvor
