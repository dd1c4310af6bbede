#include "modules/Spectra.h"

#include "modules/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

namespace
{
constexpr float silence = 1.0e-6f;
}

Spectra::Spectra (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("in", PortKind::audio);
    addInput ("mod", PortKind::audio);
    addInput ("tiltCv", PortKind::cv);

    addOutput ("odd", PortKind::audio);
    addOutput ("even", PortKind::audio);
    addOutput ("all", PortKind::audio);

    for (size_t b = 0; b < bandParams.size(); ++b)
        bandParams[b] = parameter (state, ".b" + juce::String (b + 1));
    qParam = parameter (state, ".q");
    responseParam = parameter (state, ".response");
    tiltParam = parameter (state, ".tilt");
    levelParam = parameter (state, ".level");

    for (auto& meter : bandMeters)
        meter.store (0.0f);
}

void Spectra::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    carrierS1 = carrierS2 = analysisS1 = analysisS2 = envelope = Bands {};
    centres = bandCentres;
    attack = onePoleCoefficient (0.008, newSampleRate);
    release = onePoleCoefficient (0.12, newSampleRate);

    for (auto& meter : bandMeters)
        meter.store (0.0f);
}

bool Spectra::isAsleep (int n) const noexcept
{
    const float* in = inputs[0].buffer.data();
    const float* mod = inputs[1].buffer.data();

    for (int s = 0; s < n; ++s)
        if (! (std::abs (in[s]) < silence && std::abs (mod[s]) < silence))
            return false;

    float residue = 0.0f;
    for (size_t b = 0; b < numBands; ++b)
        residue += std::abs (carrierS1[b]) + std::abs (carrierS2[b]) + envelope[b];

    return residue < silence;
}

void Spectra::process (int numSamples)
{
    const int n = std::min (numSamples, static_cast<int> (outputs[2].buffer.size()));
    float* odd = outputs[0].buffer.data();
    float* even = outputs[1].buffer.data();
    float* all = outputs[2].buffer.data();

    // An idle bank costs one scan of its inputs; its states are left as they are.
    if (isAsleep (n))
    {
        std::fill_n (odd, n, 0.0f);
        std::fill_n (even, n, 0.0f);
        std::fill_n (all, n, 0.0f);
        for (auto& meter : bandMeters)
            meter.exchange (0.0f, std::memory_order_relaxed);
        return;
    }

    const float* in = inputs[0].buffer.data();
    const float* mod = inputs[1].buffer.data();
    const float* tiltCv = inputs[2].buffer.data();

    const float resp = responseParam->load (std::memory_order_relaxed) * 0.1f;
    const float lev = levelParam->load (std::memory_order_relaxed) * 0.1f;
    const float k = 1.0f / (qParam->load (std::memory_order_relaxed) * 0.9f + 1.0f); // Q 1 to 10
    const float tilt = tiltParam->load (std::memory_order_relaxed);
    const float fs = static_cast<float> (sampleRate);
    const float pi = juce::MathConstants<float>::pi;

    // Per band, once per block: the filter factors shared by carrier and analysis, the
    // knob share of the gain, and the band's place on the tilt line.
    Bands a1 {}, a2 {}, a3 {}, knobGain {}, tiltSlope {};
    for (size_t b = 0; b < numBands; ++b)
    {
        const float fc = limitToRange (centres[b], 20.0f, 0.45f * fs);
        const float g = std::tan (pi * fc / fs);
        a1[b] = 1.0f / ((g + k) * g + 1.0f);
        a2[b] = a1[b] * g;
        a3[b] = a2[b] * g;
        knobGain[b] = bandParams[b]->load (std::memory_order_relaxed) * 0.1f * (1.0f - resp);
        tiltSlope[b] = (static_cast<float> (b) / 15.0f - 0.5f) * 1.8f;
    }

    Bands peaks {}, value {};
    const float rise = attack, fall = release;

    for (int s = 0; s < n; ++s)
    {
        const float x = in[s] * 0.2f;
        const float a = mod[s] * 0.2f;
        const float t = limitToRange (tiltCv[s] * 0.1f + (tilt - 5.0f) * 0.2f, -1.0f, 1.0f);

        for (size_t b = 0; b < numBands; ++b)
        {
            const float e = x - carrierS2[b];
            const float bp = a1[b] * carrierS1[b] + a2[b] * e;
            const float lp = carrierS2[b] + a2[b] * carrierS1[b] + a3[b] * e;
            carrierS1[b] = 2.0f * bp - carrierS1[b];
            carrierS2[b] = 2.0f * lp - carrierS2[b];

            const float ae = a - analysisS2[b];
            const float abp = a1[b] * analysisS1[b] + a2[b] * ae;
            const float alp = analysisS2[b] + a2[b] * analysisS1[b] + a3[b] * ae;
            analysisS1[b] = 2.0f * abp - analysisS1[b];
            analysisS2[b] = 2.0f * alp - analysisS2[b];

            // Selections are value ternaries so the band loop stays branch-free and the
            // compiler runs four bands at a time.
            const float level = std::abs (abp * k);
            const float env = envelope[b];
            const float follow = level > env ? rise : fall;
            const float newEnv = env + (level - env) * follow;
            envelope[b] = newEnv;

            // min(4 envelope, 1) x resp, written as min(4 envelope x resp, resp): the same
            // value for any resp >= 0, without a constant the optimiser would branch on.
            const float envelopeShare = newEnv * 4.0f * resp;
            const float cappedShare = envelopeShare < resp ? envelopeShare : resp;

            const float weighted = (cappedShare + knobGain[b]) * (tiltSlope[b] * t + 1.0f);
            const float gain = weighted > 0.0f ? weighted : 0.0f;
            const float v = gain * bp * k;
            value[b] = v;
            const float magnitude = std::abs (v);
            peaks[b] = magnitude > peaks[b] ? magnitude : peaks[b];
        }

        float oddSum = 0.0f, evenSum = 0.0f;
        for (size_t b = 0; b < numBands; b += 2)
        {
            oddSum += value[b];
            evenSum += value[b + 1];
        }

        const float o = std::tanh (oddSum * lev * 1.5f);
        const float ev = std::tanh (evenSum * lev * 1.5f);
        odd[s] = o * 5.0f;
        even[s] = ev * 5.0f;
        all[s] = (o + ev) * 0.5f * 5.0f;
    }

    for (size_t b = 0; b < numBands; ++b)
        publishMeter (bandMeters[b], peaks[b], 3.0f);

    clearStatesIfNotFinite();
}

void Spectra::clearStatesIfNotFinite() noexcept
{
    // A non-finite input sample would otherwise stay in the bank for good. v - v is 0 for
    // every finite v and NaN otherwise, so one sum tells without overflowing.
    float probe = 0.0f;
    for (size_t b = 0; b < numBands; ++b)
        probe += (carrierS1[b] - carrierS1[b]) + (carrierS2[b] - carrierS2[b]) + (analysisS1[b] - analysisS1[b])
               + (analysisS2[b] - analysisS2[b]) + (envelope[b] - envelope[b]);

    if (probe != 0.0f)
        carrierS1 = carrierS2 = analysisS1 = analysisS2 = envelope = Bands {};
}

} // namespace talvor
