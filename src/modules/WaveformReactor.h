#pragma once

#include "modules/Module.h"

namespace talvor
{

/** Complex oscillator: a sine carrier through a sine wavefolder, with a modulation oscillator. */
class WaveformReactor : public Module
{
public:
    WaveformReactor (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void process (int numSamples) override;

    std::atomic<float> meter { 0.0f }; // modulation LED, 0..1
};

} // namespace talvor
