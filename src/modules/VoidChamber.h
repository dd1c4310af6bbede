#pragma once

#include "modules/Module.h"

namespace talvor
{

/** Stereo feedback-delay-network reverb. */
class VoidChamber : public Module
{
public:
    VoidChamber (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void process (int numSamples) override;

    std::atomic<float> meter { 0.0f };
};

} // namespace talvor
