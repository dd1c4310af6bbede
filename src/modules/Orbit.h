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

    SequencerLaneSettings<numStages> settings;
    SequencerTrack track;
    int pulseLength = 240;
};

} // namespace talvor
