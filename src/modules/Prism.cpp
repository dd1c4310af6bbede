/*
 * Prism runs three separate filter channels: filter i reads input i and CV input 3 + i, writes
 * output i and reports its peak to meters[i]. Parameter ids are the module key followed by the
 * filter number and a suffix. prepare clears the filter states and the meters.
 */
#include "modules/Prism.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

Prism::Prism (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    for (int i = 1; i <= 3; ++i)
        addInput ("in" + juce::String (i), PortKind::audio);
    for (int i = 1; i <= 3; ++i)
        addInput ("cv" + juce::String (i), PortKind::cv);
    for (int i = 1; i <= 3; ++i)
        addOutput ("out" + juce::String (i), PortKind::audio);

    for (size_t i = 0; i < filters.size(); ++i)
    {
        const auto number = juce::String (i + 1);
        filters[i].freq = parameter (state, number + ".freq");
        filters[i].q = parameter (state, number + ".q");
        filters[i].lev = parameter (state, number + ".lev");
        filters[i].morph = parameter (state, number + ".morph");
    }

    for (auto& meter : meters)
        meter.store (0.0f);
}

void Prism::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    for (auto& f : filters)
        f.svf.reset();
    for (auto& meter : meters)
        meter.store (0.0f);
}

void Prism::process (int numSamples)
{
    for (size_t i = 0; i < filters.size(); ++i)
    {
        // Each channel is limited to its own output buffer length.
        const int n = std::min (numSamples, static_cast<int> (outputs[i].buffer.size()));
        // renderFilter returns the block peak of the tanh output, which is at most 1; with scale
        // 1.6 a peak of 0.5 shows as 0.8.
        publishMeter (meters[i], renderFilter (i, n), 1.6f);
    }
}

float Prism::renderFilter (size_t index, int n) noexcept
{
    auto& f = filters[index];
    auto& svf = f.svf;
    const float* in = inputs[index].buffer.data();
    const float* cv = inputs[3 + index].buffer.data();
    float* out = outputs[index].buffer.data();

    const float freq = f.freq->load (std::memory_order_relaxed);
    // q 0 gives Q 1, q 5 gives 4 and q 10 gives 16; k is the damping 2 / Q.
    const float Q = std::pow (16.0f, f.q->load (std::memory_order_relaxed) * 0.1f); // 1 to 16
    const float k = 1.0f / (Q * 0.5f);
    // lev 10 gives a drive of 1.4 into the tanh.
    const float drive = f.lev->load (std::memory_order_relaxed) * 0.1f * 1.4f;
    const float morph = f.morph->load (std::memory_order_relaxed);

    const float fs = static_cast<float> (sampleRate);
    const float maxCutoff = 0.45f * fs;
    const float pi = juce::MathConstants<float>::pi;

    // lastCv's starting value never matters, because the s == 0 test forces the first computation.
    float peak = 0.0f, lastCv = 0.0f;

    for (int s = 0; s < n; ++s)
    {
        // The cutoff and the filter factors follow the CV; they are the same as long as the
        // CV sample is, so they are computed again only when it changes.
        if (s == 0 || ! (cv[s] == lastCv))
        {
            lastCv = cv[s];
            // 1.2 V per octave on the CV; 1000 Hz with 1.2 V gives 2000 Hz. The result is kept
            // between 20 Hz and 0.45 fs, and NaN becomes 20 Hz.
            float fc = freq * std::exp2 (cv[s] / 1.2f);
            fc = std::isnan (fc) ? 20.0f : limitToRange (fc, 20.0f, maxCutoff);
            // g = tan(pi fc / fs) is the prewarped gain that the state-variable filter takes.
            svf.setCoefficientsFromG (std::tan (pi * fc / fs), k);
        }

        // Scales a ±5 V input to ±1 before filtering.
        svf.process (in[s] * 0.2f);

        // Morph 2.5 mixes low-pass and band-pass equally; morph 7.5 mixes band-pass and high-pass
        // equally.
        const float y = morph >= 5.0f ? svf.bp + (svf.hp - svf.bp) * (morph - 5.0f) * 0.2f
                                      : svf.lp + (svf.bp - svf.lp) * morph * 0.2f;
        // tanh soft-clips and keeps o within ±1, so the output stays within ±5 V.
        const float o = std::tanh (y * drive);
        out[s] = o * 5.0f;
        peak = std::max (peak, std::abs (o));
    }

    // A non-finite input sample would otherwise stay in the filter for good.
    if (! (std::isfinite (svf.s1) && std::isfinite (svf.s2)))
        svf.reset();

    return peak;
}

} // namespace talvor
