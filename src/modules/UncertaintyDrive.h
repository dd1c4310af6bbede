#pragma once

#include "modules/DspHelpers.h"
#include "modules/Module.h"

#include <array>

namespace talvor
{

/** Noise and random voltages: white, pink and red noise, two smoothly fluctuating
    voltages, a quantised and two skewed sample-and-hold voltages. Every random number
    comes from one generator that restarts from the same seed at every prepare. */
class UncertaintyDrive : public Module
{
public:
    UncertaintyDrive (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    /** Output scale of the pink filter bank. The bank's gain at DC is about 65, so it is
        scaled to an RMS of about 1 V, level with the red output, and stays unclipped. */
    static constexpr float pinkScale = 0.84f;
    static constexpr uint64_t preparedSeed = 0x9E3779B97F4A7C15ULL;

    std::array<std::atomic<float>, 2> fluctuationMeters {};
    std::atomic<bool> resetRequest { false }; // set by the patch generator, taken at block start

private:
    struct Fluctuation
    {
        float phase = 0.0f;
        float from = 0.5f;
        float to = 0.5f;

        float level() const noexcept { return from + (to - from) * phase; }
    };

    ModuleRandom random { 1 };
    float pink0 = 0.0f, pink1 = 0.0f, pink2 = 0.0f;
    float red = 0.0f;
    std::array<Fluctuation, 2> fluctuations {};
    bool qrvHigh = false, srv1High = false, srv2High = false;
    float qrvValue = 0.0f, srv1Value = 0.0f, srv2Value = 0.0f;

    std::atomic<float>* rate1 = nullptr;
    std::atomic<float>* rate2 = nullptr;
    std::atomic<float>* levelsPower = nullptr;
    std::atomic<float>* skew = nullptr;
};

} // namespace talvor
