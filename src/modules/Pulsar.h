#pragma once

#include "modules/DspHelpers.h"
#include "modules/Module.h"

#include <array>

namespace talvor
{

/** One of the clock's division sets: the dividers choose among its first `count` values. */
struct PulsarDivisionSet
{
    const char* name;
    int count;
    std::array<int, 16> divisions;
};

/** The seven division sets, in the order of the ".set" choice ("ALL" to "POW2"). */
extern const std::array<PulsarDivisionSet, 7> pulsarDivisionSets;

/** Clock with swing, two dividers, a ratchet generator and random accents. */
class Pulsar : public Module
{
public:
    Pulsar (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    /** Points the clock at the shared MIDI-clock tempo ratio; null means 1. */
    void setTempoRatioSource (const std::atomic<float>* ratio) noexcept { tempoRatio = ratio; }

    /** The division a divider knob (0..10) picks from a set. */
    static int divisionFor (int setIndex, float knob) noexcept;

    /** The ratchet size that follows `size` under a rule; direction and the random
        generator carry the state of the "Up/Down" and random rules. */
    static int nextRatchetSize (int rule, int size, int limit, int& direction, ModuleRandom& random) noexcept;

    const std::atomic<float>* tempoRatio = nullptr;
    std::array<std::atomic<float>, 4> lights {}; // tick, divA, divB, ratchet
    std::atomic<bool> restartRequest { false };

private:
    enum Pulse
    {
        tickPulse,
        divAPulse,
        divBPulse,
        ratchetPulse,
        tockPulse,
        numPulses
    };

    void restart() noexcept;

    double clockPhase = 0.0, swingPhase = 0.0; // double: a float phase drifts by whole samples
    int dividerCountA = 0, dividerCountB = 0;
    std::array<int, numPulses> pulseRemaining {};
    int ratchetSize = 1;
    int ratchetDirection = 1;
    int ratchetInterval = 48000;
    int subPulseCountdown = -1;
    int subPulseSpacing = 0;
    int subPulsesRemaining = 0;
    int samplesSinceTrigger = 0;
    int pulseLength = 192;
    bool previousClock = false, previousRatchet = false, externalRatchetActive = false;
    ModuleRandom random { 1 };

    std::atomic<float>* rate = nullptr;
    std::atomic<float>* swing = nullptr;
    std::atomic<float>* run = nullptr;
    std::atomic<float>* divA = nullptr;
    std::atomic<float>* divB = nullptr;
    std::atomic<float>* rule = nullptr;
    std::atomic<float>* limit = nullptr;
    std::atomic<float>* density = nullptr;
    std::atomic<float>* set = nullptr;
};

} // namespace talvor
