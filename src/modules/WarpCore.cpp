#include "modules/WarpCore.h"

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
    twistInput
};

enum Output
{
    finalOutput,
    modOutput
};

enum ModDestination
{
    offDestination,
    pitchDestination,
    twistDestination,
    crushDestination
};

/** The phase bend of one twist setting: the first half of the cosine cycle is squeezed
    into [0, split) of the period and the second half stretched over the rest. */
struct Warp
{
    float split = 0.5f;
    float firstSlope = 1.0f;
    float secondSlope = 1.0f;

    explicit Warp (float twistAmount) noexcept
        : split (0.5f - twistAmount * 0.1f * 0.45f),
          firstSlope (0.5f / std::max (split, 0.01f)),
          secondSlope (0.5f / std::max (1.0f - split, 0.01f))
    {
    }

    float apply (float phase) const noexcept
    {
        return phase < split ? firstSlope * phase : secondSlope * (phase - split) + 0.5f;
    }
};

/** Quantisation levels per unit for a crush amount: 1024 at 0 down to 2^2.2 at 10. */
float crushLevels (float crushAmount) noexcept
{
    return std::exp2 (10.0f - crushAmount * 0.78f);
}

/** One carrier sub-sample: -cos of the warped phase, quantised when crush is above 0.05. */
float shape (float phase, const Warp& warp, bool crushed, float levels) noexcept
{
    float y = -std::cos (juce::MathConstants<float>::twoPi * warp.apply (phase));
    if (crushed)
        y = std::round (y * levels) / levels; // halves go away from zero
    return y;
}
} // namespace

WarpCore::WarpCore (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("pitch", PortKind::cv);
    addInput ("twist", PortKind::cv);

    addOutput ("final", PortKind::audio);
    addOutput ("modosc", PortKind::audio);

    coarse = parameter (state, ".coarse");
    fine = parameter (state, ".fine");
    transpose = parameter (state, ".transpose");
    twist = parameter (state, ".twist");
    crush = parameter (state, ".crush");
    modFrequency = parameter (state, ".modfreq");
    modDestination = parameter (state, ".moddest");
    modIndex = parameter (state, ".modindex");
}

void WarpCore::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);
    // The phases run on across a re-prepare; only the decimator starts clean.
    halfBand.reset();
}

void WarpCore::process (int numSamples)
{
    const int n = renderLength (numSamples);
    constexpr auto relaxed = std::memory_order_relaxed;

    const float coarseHz = coarse->load (relaxed);
    const float pitchOffset = (fine->load (relaxed) + transpose->load (relaxed)) / 12.0f;
    const float twistKnob = twist->load (relaxed);
    const float crushKnob = crush->load (relaxed);
    const int destination = static_cast<int> (modDestination->load (relaxed));
    const float index = modIndex->load (relaxed);

    const float fs = static_cast<float> (sampleRate);
    const float fmax = 0.45f * fs;
    const float modStep = modFrequency->load (relaxed) / fs;

    const float* pitchIn = inputs[pitchInput].buffer.data();
    const float* twistIn = inputs[twistInput].buffer.data();
    float* finalOut = outputs[finalOutput].buffer.data();
    float* modOut = outputs[modOutput].buffer.data();

    // Derived values are recomputed only when what they depend on moves.
    float lastPitch = 0.0f;
    float carrierFrequency = coarseHz * std::exp2 (pitchOffset);

    float lastTwist = limitOrZero (twistKnob, 10.0f);
    Warp warp (lastTwist);

    float lastCrush = limitOrZero (crushKnob, 10.0f);
    float levels = crushLevels (lastCrush);

    float m = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        modPhase = advancePhase (modPhase, modStep);
        m = std::sin (juce::MathConstants<float>::twoPi * modPhase);
        modOut[i] = m * 5.0f;

        if (pitchIn[i] != lastPitch)
        {
            lastPitch = pitchIn[i];
            carrierFrequency = coarseHz * std::exp2 (lastPitch / 1.2f + pitchOffset);
        }

        float frequency = carrierFrequency;
        if (destination == pitchDestination)
            frequency *= std::exp2 (index * m * 0.2f);
        const float step = limitFrequency (frequency, fmax) / fs * 0.5f;

        // A NaN on the twist jack counts as no twist, like any value below the range.
        const float twistAmount = limitOrZero (twistKnob + twistIn[i] + (destination == twistDestination ? index * m : 0.0f), 10.0f);
        if (twistAmount != lastTwist)
        {
            lastTwist = twistAmount;
            warp = Warp (twistAmount);
        }

        const float crushAmount = limitOrZero (crushKnob + (destination == crushDestination ? index * m : 0.0f), 10.0f);
        if (crushAmount != lastCrush)
        {
            lastCrush = crushAmount;
            levels = crushLevels (crushAmount);
        }
        const bool crushed = crushAmount > 0.05f;

        carrierPhase = advancePhase (carrierPhase, step);
        const float y1 = shape (carrierPhase, warp, crushed, levels);

        carrierPhase = advancePhase (carrierPhase, step);
        const float y2 = shape (carrierPhase, warp, crushed, levels);

        finalOut[i] = halfBand.process (y1, y2) * 5.0f;
    }

    meter.exchange ((m + 1.0f) * 0.5f, relaxed);
}

} // namespace talvor
