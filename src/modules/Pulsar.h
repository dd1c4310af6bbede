#pragma once

#include "modules/Module.h"

#include <array>

namespace talvor
{

/** Clock with swing, two dividers, a ratchet generator and random accents. */
class Pulsar : public Module
{
public:
    Pulsar (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void process (int numSamples) override;

    /** Points the clock at the shared MIDI-clock tempo ratio; null means 1. */
    void setTempoRatioSource (const std::atomic<float>* ratio) noexcept { tempoRatio = ratio; }

    const std::atomic<float>* tempoRatio = nullptr;
    std::array<std::atomic<float>, 4> lights {}; // tick, divA, divB, ratchet
    std::atomic<bool> restartRequest { false };
};

} // namespace talvor
