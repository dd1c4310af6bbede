#include "modules/Doppler.h"

#include "modules/DspHelpers.h"

#include <cmath>

namespace talvor
{

namespace
{
constexpr float twoPi = 6.283185307179586f;

// Two allpass chains whose outputs, with chain 1 one sample behind, stay 90 degrees
// apart over nearly the whole audio band.
constexpr std::array<float, 4> chain1Coefficients { 0.47940087f, 0.8762185f, 0.976603f, 0.9974992f };
constexpr std::array<float, 4> chain2Coefficients { 0.1617585f, 0.73302895f, 0.9453497f, 0.99059916f };

constexpr float maximumShift = 5000.0f;
} // namespace

Doppler::Doppler (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("in", PortKind::audio);
    addInput ("cv", PortKind::cv);

    addOutput ("up", PortKind::audio);
    addOutput ("down", PortKind::audio);
    addOutput ("ring", PortKind::audio);

    shift = parameter (state, ".shift");
    mix = parameter (state, ".mix");
}

void Doppler::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);
    chain1 = {};
    chain2 = {};
    previousInput = 0.0f;
    phase = 0.0f;
}

float Doppler::processChain (Chain& chain, const std::array<float, 4>& coefficients, float x) noexcept
{
    for (size_t k = 0; k < chain.size(); ++k)
        x = chain[k].process (x, coefficients[k]);
    return x;
}

void Doppler::process (int numSamples)
{
    const int n = renderLength (numSamples);

    const float shiftKnob = shift->load (std::memory_order_relaxed);
    const float wet = mix->load (std::memory_order_relaxed) * 0.1f;
    const float dry = 1.0f - wet;
    const auto inverseRate = static_cast<float> (1.0 / sampleRate);

    const float* in = inputs[0].buffer.data();
    const float* cv = inputs[1].buffer.data();
    float* up = outputs[0].buffer.data();
    float* down = outputs[1].buffer.data();
    float* ring = outputs[2].buffer.data();

    // The shift only changes with the CV, so its exponential is cached.
    float lastCv = 0.0f;
    float step = juce::jmin (shiftKnob, maximumShift) * inverseRate;
    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const float x = in[i] * 0.2f;
        const float inPhase = processChain (chain1, chain1Coefficients, previousInput);
        const float quadrature = processChain (chain2, chain2Coefficients, x);
        previousInput = x;

        if (cv[i] != lastCv)
        {
            lastCv = cv[i];
            const float f = shiftKnob * std::exp2 (lastCv / 1.2f);
            // A NaN CV gives no shift, so the oscillator stands still for that sample.
            step = (f > 0.0f ? juce::jmin (f, maximumShift) : 0.0f) * inverseRate;
        }

        phase += step;
        if (phase >= 1.0f)
            phase -= 1.0f;

        const float s = std::sin (twoPi * phase);
        const float c = std::cos (twoPi * phase);

        // With chain 1 lagging, I·c + Q·s rotates every component up by the shift and
        // I·c - Q·s rotates it down.
        const float shiftedUp = inPhase * c + quadrature * s;
        const float shiftedDown = inPhase * c - quadrature * s;

        up[i] = shiftedUp * 5.0f * wet + dry * in[i];
        down[i] = shiftedDown * 5.0f * wet + dry * in[i];
        ring[i] = s * x * 5.0f;

        peak = juce::jmax (peak, std::abs (shiftedUp));
    }

    publishMeter (meter, peak, 1.4f);
}

} // namespace talvor
