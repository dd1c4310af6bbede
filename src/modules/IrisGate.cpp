/*
 * Runs four independent low-pass-gate channels. For each channel, every block reads the audio and
 * CV inputs and runs the two envelope followers. The envelope drives the chosen mode, the result
 * is soft-clipped, and the channel's last envelope value goes to its meter. Filter and follower
 * state stays in Channel between blocks. The coefficients are set in prepare, which must run
 * before process.
 */
#include "modules/IrisGate.h"

#include "modules/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

IrisGate::IrisGate (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    // The input order is fixed: audio inputs at indices 0..3, CV inputs at 4..7, which
    // renderChannel relies on as 4 + c.
    for (int i = 1; i <= 4; ++i)
        addInput ("in" + juce::String (i), PortKind::audio);
    for (int i = 1; i <= 4; ++i)
        addInput ("cv" + juce::String (i), PortKind::cv);
    for (int i = 1; i <= 4; ++i)
        addOutput ("out" + juce::String (i), PortKind::audio);

    for (size_t i = 0; i < 4; ++i)
        levelParams[i] = parameter (state, juce::String (i + 1) + ".level");
    for (size_t i = 0; i < 4; ++i)
        modeParams[i] = parameter (state, juce::String (i + 1) + ".mode");

    for (auto& meter : meters)
        meter.store (0.0f);
}

void IrisGate::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    fastAttack = onePoleCoefficient (0.0015, newSampleRate);
    fastRelease = onePoleCoefficient (0.045, newSampleRate);
    slowAttack = onePoleCoefficient (0.005, newSampleRate);
    slowRelease = onePoleCoefficient (0.18, newSampleRate);

    channels = {};
    for (auto& meter : meters)
        meter.store (0.0f);
}

void IrisGate::process (int numSamples)
{
    for (size_t c = 0; c < channels.size(); ++c)
    {
        const int n = std::min (numSamples, static_cast<int> (outputs[c].buffer.size()));
        // The meter gets the envelope of the block's last sample, or 0 when n is 0.
        meters[c].exchange (renderChannel (c, n), std::memory_order_relaxed);
    }
}

float IrisGate::renderChannel (size_t c, int n) noexcept
{
    auto& ch = channels[c];
    const float* in = inputs[c].buffer.data();
    const float* cv = inputs[4 + c].buffer.data();
    float* out = outputs[c].buffer.data();

    // Both knob and CV are scaled by 0.1, so 10 V means fully open. For example, knob 5 with 2 V
    // of CV gives 0.5 + 0.2 = 0.7.
    const float level = levelParams[c]->load (std::memory_order_relaxed) * 0.1f;
    const int mode = static_cast<int> (modeParams[c]->load (std::memory_order_relaxed));
    const float nyquistLimit = static_cast<float> (0.45 * sampleRate);
    const float piOverRate = static_cast<float> (juce::MathConstants<double>::pi / sampleRate);

    // Working copies start from the stored filter states and are written back after the loop.
    TptOnePole stage1 { 0.0f, ch.filter1 }, stage2 { 0.0f, ch.filter2 };
    // lastE starts at -1 so the first sample computes the filter coefficients.
    float e = 0.0f, lastE = -1.0f, comboGain = 0.0f;

    for (int s = 0; s < n; ++s)
    {
        const float rawControl = cv[s] * 0.1f + level;
        const float control = std::isnan (rawControl) ? 0.0f : limitToRange (rawControl, 0.0f, 1.0f);

        // The release coefficient shrinks with the level: a quick drop, then a long tail.
        const float fastCoefficient = control > ch.fast ? fastAttack : (ch.fast * 1.7f + 0.3f) * fastRelease;
        ch.fast += (control - ch.fast) * fastCoefficient;
        // The slow follower chases the fast one, not the control, and uses its own level-dependent
        // release.
        const float slowCoefficient = ch.slow < ch.fast ? slowAttack : (ch.slow * 1.7f + 0.3f) * slowRelease;
        ch.slow += (ch.fast - ch.slow) * slowCoefficient;
        e = 0.35f * ch.slow + 0.65f * ch.fast;

        const float x = in[s];
        float y;

        if (mode == gateMode)
        {
            // Squaring the envelope steepens the VCA curve: e = 0.5 gives a gain of 0.25.
            y = x * e * e;
        }
        else
        {
            // Open about 11.3 kHz, closed 18 Hz. Everything derived from e is computed again
            // only when e moves, which it stops doing once the followers have settled.
            if (e != lastE)
            {
                lastE = e;
                // e = 1 gives 18 × 2^9.3 ≈ 11.3 kHz and e = 0 gives 18 Hz; the cutoff is capped at
                // 0.45 of the sample rate.
                const float fc = std::min (18.0f * std::exp2 (9.3f * e), nyquistLimit);
                // Prewarped coefficient g = tan(pi·fc/fs), giving G = g / (1 + g) for both stages.
                const float g = std::tan (piOverRate * fc);
                stage1.G = stage2.G = g / (g + 1.0f);
                if (mode != filterMode)
                    comboGain = std::pow (e, 1.6f);
            }

            y = stage2.process (stage1.process (x));
            if (mode != filterMode)
                y *= comboGain;
        }

        // Soft clip to ±6: small signals pass almost unchanged, and y = 6 comes out near 4.57.
        out[s] = std::tanh (y / 6.0f) * 6.0f;
    }

    ch.filter1 = stage1.s;
    ch.filter2 = stage2.s;

    // A non-finite input sample would otherwise stay in the filter for good.
    if (! (std::isfinite (ch.filter1) && std::isfinite (ch.filter2)))
        ch.filter1 = ch.filter2 = 0.0f;

    // The envelope of the last rendered sample.
    return e;
}

} // namespace talvor
