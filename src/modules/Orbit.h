#pragma once

#include "modules/Module.h"

namespace talvor
{

/** Circular sequencer of up to twelve stages. */
class Orbit : public Module
{
public:
    Orbit (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void process (int numSamples) override;

    /** Points the sequencer at the shared MIDI-clock tempo ratio; null means 1. */
    void setTempoRatioSource (const std::atomic<float>* ratio) noexcept { tempoRatio = ratio; }

    const std::atomic<float>* tempoRatio = nullptr;
    std::atomic<int> currentStage { 0 };
    std::atomic<bool> restartRequest { false };
};

} // namespace talvor
