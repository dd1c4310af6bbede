/*
 * Two independent filter sections, A and B, each a four-stage zero-delay-feedback ladder run at
 * twice the sample rate. For each sample renderSection saturates the input, makes two sub-samples
 * by interpolating with the previous input, runs both through the ladder with smoothed cutoff and
 * resonance, picks the mode's response and decimates the pair through a half-band filter. Input
 * order fixes the indices renderSection uses: audio at i, cutoff CV at 2 + i, resonance at 4 + i,
 * drive at 6 + i. prepare resets filter states, cached values and the half-band, and sets the
 * smoothing for the rate.
 */
#include "modules/Cascade.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

Cascade::Cascade (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("inA", PortKind::audio);
    addInput ("inB", PortKind::audio);
    addInput ("cutoffA", PortKind::cv);
    addInput ("cutoffB", PortKind::cv);
    addInput ("resonanceA", PortKind::cv);
    addInput ("resonanceB", PortKind::cv);
    addInput ("driveA", PortKind::cv);
    addInput ("driveB", PortKind::cv);

    addOutput ("outA", PortKind::audio);
    addOutput ("outB", PortKind::audio);

    for (size_t i = 0; i < sections.size(); ++i)
    {
        const auto number = juce::String (i + 1);
        auto& sec = sections[i];
        sec.cutoff = parameter (state, number + ".cutoff");
        sec.resonance = parameter (state, number + ".resonance");
        sec.driveParam = parameter (state, number + ".drive");
        sec.modeParam = parameter (state, number + ".mode");
        sec.cvAmount = parameter (state, number + ".cv");
        sec.level = parameter (state, number + ".level");
    }
}

void Cascade::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    // A one-pole with an 8 ms time constant at the oversampled rate: at 48 kHz each oversampled
    // step moves about 0.0013 of the way.
    const float smoothing = 1.0f - std::exp (-1.0f / (2.0f * static_cast<float> (newSampleRate) * 0.008f));

    // drive, makeup and mode keep their values; the first sample recomputes them.
    for (auto& sec : sections)
    {
        sec.oversampledRate = 2.0 * newSampleRate;
        sec.s1 = sec.s2 = sec.s3 = sec.s4 = 0.0f;
        sec.smoothedG = sec.targetG = 0.1f;
        sec.smoothedK = sec.targetK = 0.0f;
        sec.smoothing = smoothing;
        // -1 matches no real cutoff (at least 20 Hz), resonance (at least 0) or drive (at least
        // 1), so the first sample recomputes all three.
        sec.lastCutoff = sec.lastResonance = sec.lastDrive = -1.0f;
        sec.previousInput = 0.0f;
        sec.lastMode = -1;
        sec.halfBand.reset();
    }
}

void Cascade::process (int numSamples)
{
    // Bounded by the buffers as well as by the graph, so a stray call cannot run past them.
    const int n = renderLength (numSamples);

    for (size_t i = 0; i < sections.size(); ++i)
        renderSection (i, n);
}

void Cascade::renderSection (size_t index, int n) noexcept
{
    auto& sec = sections[index];
    const float* in = inputs[index].buffer.data();
    const float* cutoffCv = inputs[2 + index].buffer.data();
    const float* resonanceCv = inputs[4 + index].buffer.data();
    const float* driveCv = inputs[6 + index].buffer.data();
    float* out = outputs[index].buffer.data();

    const float cutoff = sec.cutoff->load (std::memory_order_relaxed);
    const float resonance = sec.resonance->load (std::memory_order_relaxed);
    const float driveKnob = sec.driveParam->load (std::memory_order_relaxed);
    const float cvAmount = sec.cvAmount->load (std::memory_order_relaxed);
    const float level = sec.level->load (std::memory_order_relaxed);

    // The mode is taken once per block; any value that is not band-pass, high-pass or notch plays
    // the fourth stage's low-pass output.
    const int m = static_cast<int> (sec.modeParam->load (std::memory_order_relaxed));
    if (m != sec.lastMode)
    {
        sec.mode = m;
        sec.lastMode = m;
    }

    // The ceiling is 0.42 of the base rate, so the tan below sees at most 0.66 rad at the doubled
    // rate.
    const float maxCutoff = static_cast<float> (0.42 * sampleRate);
    const double piOverRate = juce::MathConstants<double>::pi / sec.oversampledRate;
    float lastCv = 0.0f, fc = 0.0f;

    for (int s = 0; s < n; ++s)
    {
        // The exponential is taken again only when the cutoff CV sample changes.
        const float cv = sanitiseCv (cutoffCv[s], 100.0f);
        if (s == 0 || cv != lastCv)
        {
            lastCv = cv;
            // Octaves are CV × amount / 1.2, clamped to ±12: a CV of 2.4 at amount 1 gives 2
            // octaves, turning 1000 Hz into 4000 Hz.
            const float octaves = std::min (std::max (cv * cvAmount / 1.2f, -12.0f), 12.0f);
            fc = cutoff * std::exp2 (octaves);
            fc = std::isnan (fc) ? 20.0f : limitToRange (fc, 20.0f, maxCutoff);
        }

        // Resonance is (CV + knob) × 0.1 clamped to 0..0.98, so the feedback k (4 × res) stays
        // below 4.
        const float res = std::min (std::max ((sanitiseCv (resonanceCv[s], 100.0f) + resonance) * 0.1f, 0.0f), 0.98f);
        // Drive runs from 1 (sum 0) to 8 (sum 10).
        const float drv = std::min (std::max (sanitiseCv (driveCv[s], 100.0f) + driveKnob, 0.0f), 10.0f) * 0.7f + 1.0f;

        if (fc != sec.lastCutoff)
        {
            // G = g / (1 + g) with g = tan(π·fc / oversampled rate), the prewarped one-pole gain.
            const float g = std::tan (static_cast<float> (static_cast<double> (fc) * piOverRate));
            sec.targetG = g / (g + 1.0f);
            sec.lastCutoff = fc;
        }
        if (res != sec.lastResonance)
        {
            sec.targetK = res * 4.0f;
            sec.lastResonance = res;
        }
        if (drv != sec.lastDrive)
        {
            sec.drive = drv;
            // The makeup halves the level at drive 4, offsetting the louder saturated input.
            sec.makeup = 1.0f / std::sqrt (drv);
            sec.lastDrive = drv;
        }

        // Linear interpolation to twice the rate, saturating on the way in.
        const float x = std::min (std::max (sanitiseCv (in[s], 100.0f) * 0.2f, -4.0f), 4.0f);
        // u1 is the midpoint between the previous and current input, u2 the current input, both
        // saturated by tanh.
        const float u1 = std::tanh (sec.drive * (x + sec.previousInput) * 0.5f);
        const float u2 = std::tanh (sec.drive * x);
        sec.previousInput = x;

        float response[2];
        const float sub[2] = { u1, u2 };
        for (int j = 0; j < 2; ++j)
        {
            // Smoothing runs at each oversampled step, so cutoff and resonance jumps glide in over
            // a few milliseconds.
            sec.smoothedK += (sec.targetK - sec.smoothedK) * sec.smoothing;
            sec.smoothedG += (sec.targetG - sec.smoothedG) * sec.smoothing;
            const float G = sec.smoothedG, k = sec.smoothedK;

            // Zero-delay feedback: solve the loop for the first stage's input.
            const float S = G * G * G * sec.s1 + G * G * sec.s2 + G * sec.s3 + sec.s4;
            // This solves in0 = u·makeup − k·y4 for in0, with the fourth stage's output written as
            // G⁴·in0 + (1 − G)·S.
            const float in0 = (sub[j] * sec.makeup - S * (1.0f - G) * k) / (G * G * G * G * k + 1.0f);

            // The stages work on copies, written back below so the next step starts from them.
            TptOnePole p1 { G, sec.s1 }, p2 { G, sec.s2 }, p3 { G, sec.s3 }, p4 { G, sec.s4 };
            const float y1 = p1.process (in0);
            const float y2 = p2.process (y1);
            const float y3 = p3.process (y2);
            const float y4 = p4.process (y3);
            sec.s1 = p1.s;
            sec.s2 = p2.s;
            sec.s3 = p3.s;
            sec.s4 = p4.s;

            switch (sec.mode)
            {
                case bandPass: response[j] = 2.0f * (y1 - y2); break;
                case highPass: response[j] = in0 - 4.0f * y1 + 6.0f * y2 - 4.0f * y3 + y4; break;
                case notch:    response[j] = in0 - 2.0f * y1 + 2.0f * y2; break;
                default:       response[j] = y4; break;
            }
        }

        // The half-band filter turns the two oversampled responses back into one sample.
        const float h = sec.halfBand.process (response[0], response[1]);
        // Level scales by 0.1 before a final tanh, so the output is soft-limited to ±5.
        out[s] = std::tanh (h * level * 0.1f) * 5.0f;
    }
}

} // namespace talvor
