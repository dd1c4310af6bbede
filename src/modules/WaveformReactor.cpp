/*
 * Implements a complex oscillator module. For each sample, process first refreshes the values
 * derived from the symmetry, mod-index and mod-frequency inputs when those inputs change. It then
 * advances a modulation oscillator in one of four waves, writes it to modosc and, depending on the
 * destination, applies it to carrier pitch, fold depth or amplitude. The carrier phase advances
 * twice per output sample. Each sub-sample sine is folded through sin(c × depth + bias), and the
 * two folded sub-samples go through halfBand to give the final output. The sine output carries the
 * second unfolded sub-sample, and the last modulation value sets the meter.
 */
#include "modules/WaveformReactor.h"

#include "modules/SineCore.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

namespace
{
using sinecore::advancePhase;
using sinecore::limitFrequency;
using sinecore::limitOrZero;

enum Input
{
    pitchInput,
    timbreInput,
    symmetryInput,
    modFrequencyInput,
    modIndexInput
};

enum Output
{
    finalOutput,
    sineOutput,
    modOutput
};

enum ModWave
{
    sineWave,
    triangleWave,
    sawWave,
    squareWave
};

enum ModDestination
{
    offDestination,
    pitchDestination,
    timbreDestination,
    ampDestination
};

/** Polynomial band-limited step residual for a phase t in [0, 1) advancing by w per sample. */
float blep (float t, float w) noexcept
{
    // In the first step after a wrap, x runs from 0 to 1 and the residual rises from -1 to 0. For
    // example, w = 0.1 and t = 0.05 give x = 0.5 and a residual of -0.25.
    if (t < w)
    {
        const float x = t / w;
        return 2.0f * x - x * x - 1.0f;
    }

    // In the last step before a wrap, x runs from -1 to 0 and the residual rises from 0 to 1, so
    // the two halves straddle the jump.
    if (t > 1.0f - w)
    {
        const float x = (t - 1.0f) / w;
        return x * x + 2.0f * x + 1.0f;
    }

    return 0.0f;
}

// Returns the modulation wave at phase p, with w, the phase step per sample, used as the width of
// the band-limited corrections.
float modulationValue (int wave, float p, float w) noexcept
{
    switch (wave)
    {
        case triangleWave:
            // The triangle starts at -1 at p = 0, peaks at +1 at p = 0.5, and returns to -1.
            return p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;

        case sawWave:
            // The naive ramp drops from +1 to -1 at the wrap, and subtracting the residual smooths
            // that drop.
            return 2.0f * p - 1.0f - blep (p, w);

        case squareWave:
        {
            float q = p + 0.5f;
            if (q >= 1.0f)
                q -= 1.0f;
            // The rise at the wrap is corrected at p, and the fall at p = 0.5 is corrected through
            // q, the phase shifted by half a cycle.
            return (p < 0.5f ? 1.0f : -1.0f) + blep (p, w) - blep (q, w);
        }

        default:
            // Sine, and any wave value outside the four named, gives a sine.
            return std::sin (juce::MathConstants<float>::twoPi * p);
    }
}

float symmetryBiasFor (float knob, float cv) noexcept
{
    // A combined value of 5 gives no bias, 10 gives +1.1 and 0 gives -1.1, so the fold is pushed
    // off centre.
    return (applyLinearCv (knob, cv, 1.0f, 0.0f, 10.0f) - 5.0f) / 5.0f * 1.1f;
}
} // namespace

WaveformReactor::WaveformReactor (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey)
    : Module (moduleKey)
{
    addInput ("pitch", PortKind::cv);
    addInput ("timbre", PortKind::cv);
    addInput ("symmetry", PortKind::cv);
    addInput ("modfreq", PortKind::cv);
    addInput ("modindex", PortKind::cv);

    addOutput ("final", PortKind::audio);
    addOutput ("sine", PortKind::audio);
    addOutput ("modosc", PortKind::audio);

    coarse = parameter (state, ".coarse");
    fine = parameter (state, ".fine");
    transpose = parameter (state, ".transpose");
    timbre = parameter (state, ".timbre");
    symmetry = parameter (state, ".sym");
    order = parameter (state, ".order");
    modFrequency = parameter (state, ".modfreq");
    modWave = parameter (state, ".modwave");
    modDestination = parameter (state, ".moddest");
    modIndex = parameter (state, ".modindex");
}

void WaveformReactor::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);
    // The phases run on across a re-prepare; only the decimator starts clean.
    halfBand.reset();
}

void WaveformReactor::process (int numSamples)
{
    const int n = renderLength (numSamples);
    constexpr auto relaxed = std::memory_order_relaxed;

    const float coarseHz = coarse->load (relaxed);
    const float pitchOffset = (fine->load (relaxed) + transpose->load (relaxed)) / 12.0f;
    const float timbreKnob = timbre->load (relaxed);
    const float symmetryKnob = symmetry->load (relaxed);
    // The order switch sets how much fold depth the timbre adds at full scale: 3 when on, 1.6 when
    // off.
    const float foldOrder = order->load (relaxed) > 0.5f ? 3.0f : 1.6f;
    const float modFrequencyKnob = modFrequency->load (relaxed);
    const int wave = static_cast<int> (modWave->load (relaxed));
    const int destination = static_cast<int> (modDestination->load (relaxed));
    const float modIndexKnob = modIndex->load (relaxed);

    const float fs = static_cast<float> (sampleRate);
    // fmax bounds both the carrier frequency and the modulation frequency.
    const float fmax = 0.45f * fs;

    // Values derived from one input each, recomputed only when that input moves. The first
    // comparison is against 0 V, which is what the block-start values assume.
    float lastPitch = 0.0f, lastSymmetry = 0.0f, lastModFrequency = 0.0f, lastModIndex = 0.0f;
    float carrierFrequency = coarseHz * std::exp2 (pitchOffset);
    float symmetryBias = symmetryBiasFor (symmetryKnob, 0.0f);
    float index = applyLinearCv (modIndexKnob, 0.0f, 1.0f, 0.0f, 10.0f);
    float modStep = applyExponentialCv (modFrequencyKnob, 0.0f, 1.2f, 0.01f, fmax) / fs;
    float m = 0.0f;

    const float* pitchIn = inputs[pitchInput].buffer.data();
    const float* timbreIn = inputs[timbreInput].buffer.data();
    const float* symmetryIn = inputs[symmetryInput].buffer.data();
    const float* modFrequencyIn = inputs[modFrequencyInput].buffer.data();
    const float* modIndexIn = inputs[modIndexInput].buffer.data();

    float* finalOut = outputs[finalOutput].buffer.data();
    float* sineOut = outputs[sineOutput].buffer.data();
    float* modOut = outputs[modOutput].buffer.data();

    for (int i = 0; i < n; ++i)
    {
        // Modulation index and frequency are refreshed before the modulation phase advances, so
        // each sample's step and depth use that sample's CV.
        if (symmetryIn[i] != lastSymmetry)
        {
            lastSymmetry = symmetryIn[i];
            symmetryBias = symmetryBiasFor (symmetryKnob, lastSymmetry);
        }

        if (modIndexIn[i] != lastModIndex)
        {
            lastModIndex = modIndexIn[i];
            index = applyLinearCv (modIndexKnob, lastModIndex, 1.0f, 0.0f, 10.0f);
        }

        if (modFrequencyIn[i] != lastModFrequency)
        {
            lastModFrequency = modFrequencyIn[i];
            modStep = applyExponentialCv (modFrequencyKnob, lastModFrequency, 1.2f, 0.01f, fmax) / fs;
        }

        modPhase = advancePhase (modPhase, modStep);
        m = modulationValue (wave, modPhase, modStep);
        modOut[i] = m * 5.0f;

        if (pitchIn[i] != lastPitch)
        {
            lastPitch = pitchIn[i];
            // 1.2 V raises the pitch by one octave: coarse 220 Hz with 2.4 V and no offset gives
            // 880 Hz.
            carrierFrequency = coarseHz * std::exp2 (lastPitch / 1.2f + pitchOffset);
        }

        // The bend is index × m × 0.2 octaves, so index 5 at m = 1 shifts the carrier up one
        // octave.
        const float frequency = destination == pitchDestination
                                    ? carrierFrequency * std::exp2 (m * index * 0.2f)
                                    : carrierFrequency;
        // The step is halved because the carrier advances twice per output sample.
        const float step = limitFrequency (frequency, fmax) / fs * 0.5f;

        const float t = timbreKnob + timbreIn[i] + (destination == timbreDestination ? m * index : 0.0f);
        // The depth grows from 0.35π with no timbre, which is a gentle fold, to 1.95π or 3.35π at
        // full timbre, depending on the order switch.
        const float foldDepth = (limitOrZero (t, 10.0f) * 0.1f * foldOrder + 0.35f) * juce::MathConstants<float>::pi;

        // Amplitude is 1 at m = 1 and falls to 1 - 0.1 × index at m = -1, so index 10 silences the
        // carrier at the trough of the modulation.
        const float amplitude = destination == ampDestination ? 1.0f - index * 0.05f * (1.0f - m) : 1.0f;

        carrierPhase = advancePhase (carrierPhase, step);
        const float c1 = std::sin (juce::MathConstants<float>::twoPi * carrierPhase);
        const float s1 = std::sin (c1 * foldDepth + symmetryBias) * amplitude;

        carrierPhase = advancePhase (carrierPhase, step);
        const float c2 = std::sin (juce::MathConstants<float>::twoPi * carrierPhase);
        const float s2 = std::sin (c2 * foldDepth + symmetryBias) * amplitude;

        // The sine output is the raw second sub-sample and does not pass through the decimator.
        sineOut[i] = c2 * 5.0f;
        // halfBand takes the two sub-samples and returns one sample at the host rate.
        finalOut[i] = halfBand.process (s1, s2) * 5.0f;
    }

    // The meter maps the block's final modulation value from -1..1 onto 0..1.
    meter.exchange ((m + 1.0f) * 0.5f, relaxed);
}

} // namespace talvor
