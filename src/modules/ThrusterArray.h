#pragma once

#include "modules/Module.h"

#include <array>

namespace talvor
{

/** Four attack-decay envelopes with three modes: Transient runs a whole attack and decay
    per trigger, Sustained holds full level while the gate stays high, Cyclic repeats on
    its own. Times follow exponential CVs (2 V per doubling) and the MIDI-clock tempo ratio. */
class ThrusterArray : public Module
{
public:
    ThrusterArray (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void process (int numSamples) override;

    /** Points the envelopes at the shared MIDI-clock tempo ratio; null means 1. */
    void setTempoRatioSource (const std::atomic<float>* ratio) noexcept { tempoRatio = ratio; }

    const std::atomic<float>* tempoRatio = nullptr;
    std::array<std::atomic<float>, 4> levelMeters {};
    std::array<std::atomic<bool>, 4> manualGates {}; // the panel's hold buttons

    enum Stage : int
    {
        idle = 0,
        attack = 1,
        hold = 2,
        decay = 3
    };

    enum Mode : int
    {
        transient = 0,
        sustained = 1,
        cyclic = 2
    };

private:
    struct Envelope
    {
        float level = 0.0f;
        int stage = idle;
        bool gateWasHigh = false;
    };

    std::array<Envelope, 4> envelopes {};
    std::array<std::atomic<float>*, 4> attackParams {}, decayParams {}, modeParams {};
};

} // namespace talvor
