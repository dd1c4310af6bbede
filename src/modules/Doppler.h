#pragma once

#include "modules/Module.h"

#include <array>

namespace talvor
{

/** Frequency shifter: two allpass chains a quarter turn apart and a quadrature
    oscillator give the upward and downward shifted signals and a ring-modulated one. */
class Doppler : public Module
{
public:
    Doppler (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    /** min(1.4 x peak of the upward-shifted signal, 1), once per block. */
    std::atomic<float> meter { 0.0f };

private:
    /** Second-order allpass section in z^-2: y = a (x + y2) - x2. */
    struct Stage
    {
        float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

        float process (float x, float a) noexcept
        {
            const float y = a * (x + y2) - x2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

public:
    static constexpr int stagesPerChain = 6;
    using Coefficients = std::array<float, stagesPerChain>;

    /** The allpass coefficients of chain 1 (the one a sample behind) and chain 2. */
    static const std::array<Coefficients, 2>& chainCoefficients();

private:
    using Chain = std::array<Stage, stagesPerChain>;

    static float processChain (Chain& chain, const Coefficients& coefficients, float x) noexcept;

    const std::array<Coefficients, 2>& coefficients; // designed once, on first construction
    Chain chain1 {}, chain2 {};
    float previousInput = 0.0f;
    float phase = 0.0f;

    std::atomic<float>* shift = nullptr;
    std::atomic<float>* mix = nullptr;
};

} // namespace talvor
