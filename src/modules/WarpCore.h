#pragma once

#include "modules/Module.h"

namespace talvor
{

/** Digital oscillator: a cosine with a movable phase split and amplitude crush. */
class WarpCore : public Module
{
public:
    WarpCore (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void process (int numSamples) override;

    std::atomic<float> meter { 0.0f }; // modulation LED, 0..1
};

} // namespace talvor
