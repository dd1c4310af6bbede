#pragma once

#include "modules/Module.h"

#include <array>

namespace talvor
{

/** Four-channel low-pass gate. */
class IrisGate : public Module
{
public:
    IrisGate (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void process (int numSamples) override;

    std::array<std::atomic<float>, 4> meters {}; // channel envelopes, 0..1
};

} // namespace talvor
