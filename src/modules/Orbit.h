#pragma once

#include "modules/Module.h"
#include "modules/SequencerTrack.h"

#include <array>

namespace talvor
{

/** Circular sequencer of up to twelve stages whose rate, glide and stage count also
    take control voltages. Steps like one FlightPath track. */
class Orbit : public Module
{
public:
    Orbit (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    /** Points the sequencer at the shared MIDI-clock tempo ratio; null means 1. */
    void setTempoRatioSource (const std::atomic<float>* ratio) noexcept { tempoRatio = ratio; }

    const std::atomic<float>* tempoRatio = nullptr;
    std::atomic<int> currentStage { 0 };
    std::atomic<bool> restartRequest { false };

private:
    static constexpr int numStages = 12;

    std::atomic<float>* gate = nullptr;
    SequencerTrack track;
    int pulseLength = 240;

    std::atomic<float>* rate = nullptr;
    std::atomic<float>* steps = nullptr;
    std::atomic<float>* glide = nullptr;
    std::atomic<float>* run = nullptr;
    std::atomic<float>* root = nullptr;
    std::atomic<float>* scale = nullptr;
    std::atomic<float>* quant = nullptr;
    std::array<std::atomic<float>*, numStages> values {};
    std::array<std::atomic<float>*, numStages> play {};
};

} // namespace talvor
