#include "modules/Doppler.h"

#include "modules/DspHelpers.h"

#include <cmath>

namespace talvor
{

namespace
{
constexpr float twoPi = 6.283185307179586f;
constexpr float maximumShift = 5000.0f;

/** Coefficients of a pair of allpass chains in z^-2, (a - z^-2) / (1 - a z^-2) per stage,
    whose outputs are 90 degrees apart when the odd chain runs one sample behind.

    The pair is the elliptic (equiripple) polyphase half-band design moved up by a quarter
    of the sample rate. `transition` is the lowest accurate frequency as a fraction of the
    sample rate; the same margin is kept below the Nyquist frequency. The poles come from
    the Jacobi elliptic function sn, evaluated through its theta-function series; the nome
    q follows from the modulus by its usual fast-converging series. Returned ascending;
    even places belong to the chain that is not delayed. */
std::array<double, 2 * Doppler::stagesPerChain> designQuadraturePair (double transition)
{
    constexpr int count = 2 * Doppler::stagesPerChain;
    const double pi = juce::MathConstants<double>::pi;

    const double k = std::pow (std::tan ((1.0 - 2.0 * transition) * pi / 4.0), 2.0);
    const double kPrimeRoot = std::pow (1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - kPrimeRoot) / (1.0 + kPrimeRoot);
    const double q = e + 2.0 * std::pow (e, 5.0) + 15.0 * std::pow (e, 9.0) + 150.0 * std::pow (e, 13.0);

    std::array<double, count> a {};
    for (int c = 1; c <= count; ++c)
    {
        const double v = c * pi / (2 * count + 1);

        // sn by theta functions: 2 q^(1/4) sum (-1)^m q^(m(m+1)) sin((2m+1)v)
        //                        over 1 + 2 sum (-1)^m q^(m^2) cos(2mv).
        double numerator = 0.0, denominator = 1.0;
        for (int m = 0; m < 12; ++m)
        {
            const double sign = (m % 2 == 0) ? 1.0 : -1.0;
            numerator += sign * std::pow (q, m * (m + 1)) * std::sin ((2 * m + 1) * v);
            if (m > 0)
                denominator += 2.0 * sign * std::pow (q, m * m) * std::cos (2 * m * v);
        }
        const double w = 2.0 * std::pow (q, 0.25) * numerator / denominator;
        const double w2 = w * w;
        const double x = std::sqrt ((1.0 - w2 * k) * (1.0 - w2 / k)) / (1.0 + w2);
        a[static_cast<size_t> (c - 1)] = (1.0 - x) / (1.0 + x);
    }
    return a;
}

// Accurate from 0.0003 of the sample rate (14 Hz at 48 kHz) to the same distance below
// Nyquist, with the opposite sideband more than 55 dB down across that band.
constexpr double quadratureTransition = 0.0003;
} // namespace

const std::array<Doppler::Coefficients, 2>& Doppler::chainCoefficients()
{
    static const auto designed = [] {
        const auto a = designQuadraturePair (quadratureTransition);
        std::array<Coefficients, 2> chains {};
        for (size_t k = 0; k < stagesPerChain; ++k)
        {
            chains[0][k] = static_cast<float> (a[2 * k + 1]); // chain 1, one sample behind
            chains[1][k] = static_cast<float> (a[2 * k]);
        }
        return chains;
    }();
    return designed;
}

Doppler::Doppler (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey)
    : Module (moduleKey), coefficients (chainCoefficients())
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

float Doppler::processChain (Chain& chain, const Coefficients& coefficients, float x) noexcept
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
        const float inPhase = processChain (chain1, coefficients[0], previousInput);
        const float quadrature = processChain (chain2, coefficients[1], x);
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
