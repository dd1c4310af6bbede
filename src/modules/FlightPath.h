#pragma once

#include "modules/Module.h"
#include "modules/SequencerTrack.h"

#include <array>

namespace talvor
{

/** Two-track step sequencer: tracks A and B, each up to 16 steps with its own rate,
    gate length, glide, scale quantiser and per-step value and play switch. Each track
    runs from its own clock or from its clock input. */
class FlightPath : public Module
{
public:
    FlightPath (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    /** Points the sequencer at the shared MIDI-clock tempo ratio; null means 1. */
    void setTempoRatioSource (const std::atomic<float>* ratio) noexcept { tempoRatio = ratio; }

    const std::atomic<float>* tempoRatio = nullptr;
    std::atomic<int> currentStepA { 0 }, currentStepB { 0 };
    std::atomic<bool> restartRequest { false };

private:
    static constexpr int numSteps = 16;

    struct Track
    {
        SequencerTrack state;
        SequencerLaneSettings<numSteps> settings;
    };

    void renderTrack (Track& track, int clockInput, int cvOutput, int pulseOutput, int n) noexcept;

    std::array<Track, 2> tracks;
    int pulseLength = 240;
};

} // namespace talvor
