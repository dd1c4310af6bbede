#pragma once

#include "modules/Module.h"

namespace talvor
{

/** Looper of pitch and gate events over 1 to 16 bars. */
class MemoryCore : public Module
{
public:
    MemoryCore (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void process (int numSamples) override;

    /** Host tempo in BPM, stored by the processor before each block; 0 when there is none. */
    std::atomic<double> tempoSlot { 0.0 };
    std::atomic<float> positionLight { 0.0f };
    std::atomic<int> gateEventCount { 0 };
    std::atomic<bool> recording { false };
};

} // namespace talvor
