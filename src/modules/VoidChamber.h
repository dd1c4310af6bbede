#pragma once

#include "modules/DspHelpers.h"
#include "modules/Module.h"

#include <array>

namespace talvor
{

/** Stereo reverb: a pre-delay, four series diffusers and an eight-line feedback delay
    network with Householder mixing, per-line damping and decay gains, two modulated
    lines, and left and right outputs taken from disjoint line sets. */
class VoidChamber : public Module
{
public:
    VoidChamber (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    static constexpr int numLines = 8;

    /** Line lengths in seconds at size 1, shortest first. */
    static constexpr std::array<float, numLines> lineSeconds { 0.0297f, 0.0371f, 0.0411f, 0.0437f,
                                                               0.0533f, 0.0613f, 0.0719f, 0.0833f };

    /** Diffuser lengths in milliseconds, in signal order. */
    static constexpr std::array<double, 4> diffuserMilliseconds { 5.1, 7.9, 12.7, 15.7 };

    /** min(2 x peak wet signal of both channels, 1), once per block. */
    std::atomic<float> meter { 0.0f };

private:
    DelayLine predelay;
    std::array<DelayLine, numLines> lines;
    std::array<ReverbAllpass, 4> diffusers;
    std::array<float, numLines> damping {};
    float lfoPhase = 0.0f;
    float smoothedSize = 1.0f;

    std::atomic<float>* preDelay = nullptr;
    std::atomic<float>* size = nullptr;
    std::atomic<float>* decay = nullptr;
    std::atomic<float>* damp = nullptr;
    std::atomic<float>* diffusion = nullptr;
    std::atomic<float>* modulation = nullptr;
    std::atomic<float>* mix = nullptr;
};

} // namespace talvor
