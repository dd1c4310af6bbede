#pragma once

#include "modules/Module.h"

#include <array>

namespace talvor
{

/** Four-channel low-pass gate. Each channel follows its control level (knob plus CV) with
    a fast and a slow envelope whose release slows as the level falls, as a vactrol does,
    and applies it as a VCA ("Gate"), a low-pass filter ("Filter") or both ("Combo"). */
class IrisGate : public Module
{
public:
    IrisGate (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    std::array<std::atomic<float>, 4> meters {}; // channel envelopes, 0..1

    enum Mode : int
    {
        gateMode = 0,
        comboMode = 1,
        filterMode = 2
    };

private:
    struct Channel
    {
        float fast = 0.0f, slow = 0.0f;       // the two envelope followers
        float filter1 = 0.0f, filter2 = 0.0f; // states of the two one-pole stages
    };

    float renderChannel (size_t channel, int n) noexcept;

    std::array<Channel, 4> channels {};
    std::array<std::atomic<float>*, 4> levelParams {}, modeParams {};
    float fastAttack = 0.0f, fastRelease = 0.0f, slowAttack = 0.0f, slowRelease = 0.0f;
};

} // namespace talvor
