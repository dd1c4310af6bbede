/*
 * Generates noise and random voltages sample by sample from one ModuleRandom stream. Each sample
 * produces white noise, pink noise from three summed one-pole filters plus a direct term, and red
 * noise from a one-pole low-pass. Two fluctuation lines then advance, and the quantised and skewed
 * sample-and-holds are updated on rising edges. Every output draws from the same generator in a
 * fixed order, so changing that order or adding a draw changes all later values from a given seed.
 * Held voltages persist across prepare and are cleared only when process takes resetRequest at
 * block start.
 */
#include "modules/UncertaintyDrive.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

UncertaintyDrive::UncertaintyDrive (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey)
    : Module (moduleKey)
{
    addInput ("rateCv1", PortKind::cv);
    addInput ("rateCv2", PortKind::cv);
    addInput ("qrvPulse", PortKind::gate);
    addInput ("srvPulse1", PortKind::gate);
    addInput ("srvPulse2", PortKind::gate);

    addOutput ("white", PortKind::audio);
    addOutput ("pink", PortKind::audio);
    addOutput ("red", PortKind::audio);
    addOutput ("fluct1", PortKind::cv);
    addOutput ("fluct2", PortKind::cv);
    addOutput ("qrv", PortKind::cv);
    addOutput ("srv1", PortKind::cv);
    addOutput ("srv2", PortKind::cv);

    rate1 = parameter (state, ".rate1");
    rate2 = parameter (state, ".rate2");
    levelsPower = parameter (state, ".n");
    skew = parameter (state, ".skew");
}

void UncertaintyDrive::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    for (auto& meter : fluctuationMeters)
        meter.store (0.0f, std::memory_order_relaxed);

    pink0 = pink1 = pink2 = 0.0f;
    red = 0.0f;
    // Reseeding here makes every prepare restart the same random sequence.
    random.seed (preparedSeed);
    fluctuations = {};
    qrvHigh = srv1High = srv2High = false;
    // The held voltages survive a prepare; only a reset request clears them.
}

void UncertaintyDrive::process (int numSamples)
{
    const int n = renderLength (numSamples);

    if (resetRequest.exchange (false))
    {
        qrvHigh = srv1High = srv2High = false;
        qrvValue = srv1Value = srv2Value = 0.0f;
    }

    const auto dt = static_cast<float> (1.0 / sampleRate);
    const float knobRates[2] = { rate1->load (std::memory_order_relaxed), rate2->load (std::memory_order_relaxed) };
    // The knob is rounded and limited to 1..6, giving 2 to 64 levels.
    const int power = juce::jlimit (1, 6, static_cast<int> (std::round (levelsPower->load (std::memory_order_relaxed))));
    const int levels = 1 << power;
    // A skew of 5 gives exponent 1, 7.5 gives 2 and 0 gives 0.25.
    const float skewExponent = std::exp2 ((skew->load (std::memory_order_relaxed) - 5.0f) / 2.5f);

    const float* rateCv[2] = { inputs[0].buffer.data(), inputs[1].buffer.data() };
    const float* qrvPulse = inputs[2].buffer.data();
    const float* srvPulse1 = inputs[3].buffer.data();
    const float* srvPulse2 = inputs[4].buffer.data();

    float* white = outputs[0].buffer.data();
    float* pink = outputs[1].buffer.data();
    float* redOut = outputs[2].buffer.data();
    float* fluctOut[2] = { outputs[3].buffer.data(), outputs[4].buffer.data() };
    float* qrv = outputs[5].buffer.data();
    float* srv1 = outputs[6].buffer.data();
    float* srv2 = outputs[7].buffer.data();

    // A rising pulse draws one new value; the output holds it until the next edge.
    const auto sampleAndHold = [this] (float pulse, bool& wasHigh, float& held, float exponent) {
        const bool high = pulse > 2.5f;
        if (high && ! wasHigh)
            held = std::pow (random.next(), exponent) * 10.0f;
        wasHigh = high;
        return held;
    };

    for (int i = 0; i < n; ++i)
    {
        const float w = 2.0f * random.next() - 1.0f;
        white[i] = 5.0f * w;

        pink0 = 0.99886f * pink0 + 0.0555179f * w;
        pink1 = 0.99332f * pink1 + 0.0750759f * w;
        pink2 = 0.969f * pink2 + 0.153852f * w;
        pink[i] = limitToRange ((pink0 + pink1 + pink2 + 0.1848f * w) * pinkScale, -5.0f, 5.0f);

        // A one-pole low-pass with coefficient 0.004, boosted by 40 and clipped to ±5 V.
        red += (w - red) * 0.004f;
        redOut[i] = limitToRange (40.0f * red, -5.0f, 5.0f);

        for (int k = 0; k < 2; ++k)
        {
            auto& fluct = fluctuations[static_cast<size_t> (k)];
            // A NaN rate CV would otherwise freeze the phase at NaN for good; it counts as 0 V.
            const float cv = std::isfinite (rateCv[k][i]) ? rateCv[k][i] : 0.0f;
            // At 0 V the knob rate is used, +10 V doubles it, and -10 V would give zero, so the
            // clamp holds it at 0.01.
            const float rate = limitToRange ((cv * 0.1f + 1.0f) * knobRates[k], 0.01f, 50.0f);
            fluct.phase += rate * dt;
            // After a wrap the old target becomes the start, so level() carries on from where it
            // stood and only its slope changes.
            if (fluct.phase >= 1.0f)
            {
                fluct.phase -= 1.0f;
                fluct.from = fluct.to;
                fluct.to = random.next();
            }
            fluctOut[k][i] = fluct.level() * 10.0f;
        }

        const bool high = qrvPulse[i] > 2.5f;
        if (high && ! qrvHigh)
        {
            // The modulo keeps k below levels even if the draw reaches 1; with 8 levels, k = 3
            // gives 3/7 × 10 ≈ 4.29 V.
            const int k = static_cast<int> (random.next() * static_cast<float> (levels)) % levels;
            qrvValue = static_cast<float> (k) / static_cast<float> (levels - 1) * 10.0f;
        }
        qrvHigh = high;
        qrv[i] = qrvValue;

        srv1[i] = sampleAndHold (srvPulse1[i], srv1High, srv1Value, skewExponent);
        srv2[i] = sampleAndHold (srvPulse2[i], srv2High, srv2Value, skewExponent);
    }

    for (size_t k = 0; k < fluctuationMeters.size(); ++k)
        fluctuationMeters[k].exchange (fluctuations[k].level(), std::memory_order_relaxed);
}

} // namespace talvor
