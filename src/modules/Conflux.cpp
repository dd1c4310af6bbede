/*
 * Mixes six audio inputs into a stereo pair with a per-channel level, equal-power pan and a master
 * level, and derives an envelope CV from the mix. process zeroes both stereo buffers first,
 * because every channel is added into them with +=. A second pass over the finished sums then
 * applies the master gain, runs the envelope follower and takes the output peaks. The follower's
 * state carries across blocks and is reset only by prepare.
 */
#include "modules/Conflux.h"

#include "modules/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

namespace
{
constexpr int numPanCvChannels = 2; // channels 1 and 2 have a pan CV jack
// Pan CV inputs are registered after the six audio inputs, so the pan CV for 0-based channel c
// sits at input index 6 + c.
constexpr int panCvInput = Conflux::numChannels;
constexpr int outL = 0, outR = 1, envOut = 2;

struct PanFactors
{
    float left, right;
};

/** Equal-power pan: -1 is hard left, 0 gives 0.7071 on both sides, 1 is hard right. */
PanFactors equalPower (float position) noexcept
{
    // Maps positions -1..1 onto angles 0..π/2. At -1 the angle is 0, giving left 1 and right 0. At
    // 1 it is π/2, giving left ≈0 and right 1. Because left² + right² stays 1, perceived loudness
    // holds across the sweep.
    const float angle = (position + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
    return { std::cos (angle), std::sin (angle) };
}
} // namespace

Conflux::Conflux (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    for (int channel = 1; channel <= numChannels; ++channel)
        addInput ("in" + juce::String (channel), PortKind::audio);

    for (int channel = 1; channel <= numPanCvChannels; ++channel)
        addInput ("panCv" + juce::String (channel), PortKind::cv);

    addOutput ("outL", PortKind::audio);
    addOutput ("outR", PortKind::audio);
    addOutput ("env", PortKind::cv);

    for (int channel = 1; channel <= numChannels; ++channel)
        levels[static_cast<size_t> (channel - 1)] = parameter (state, juce::String (channel) + ".level");

    for (int channel = 1; channel <= numChannels; ++channel)
        pans[static_cast<size_t> (channel - 1)] = parameter (state, juce::String (channel) + ".pan");

    preampGain = parameter (state, ".gain");
    master = parameter (state, ".master");
}

void Conflux::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    envelope = 0.0f;
    envelopeCoefficient = onePoleCoefficient (0.02, newSampleRate);
}

void Conflux::process (int numSamples)
{
    const int count = renderLength (numSamples);

    float* left = outputs[outL].buffer.data();
    float* right = outputs[outR].buffer.data();
    float* env = outputs[envOut].buffer.data();
    std::fill_n (left, count, 0.0f);
    std::fill_n (right, count, 0.0f);

    for (size_t c = 0; c < numChannels; ++c)
    {
        // The level is scaled by 0.1, so a level of 10 passes the input at unity before any preamp
        // factor is applied.
        float channelGain = levels[c]->load (std::memory_order_relaxed) * 0.1f;
        if (c == 0)
            channelGain *= preampGain->load (std::memory_order_relaxed) * 0.9f + 1.0f; // 1 to 10

        const float pan = pans[c]->load (std::memory_order_relaxed);
        const float* in = inputs[c].buffer.data();
        float peak = 0.0f;

        if (c < numPanCvChannels)
        {
            const float* panCv = inputs[panCvInput + c].buffer.data();
            float lastPosition = 2.0f; // outside [-1, 1], so the first sample computes the factors
            PanFactors factors {};

            for (int i = 0; i < count; ++i)
            {
                // The CV is scaled by 0.2, so +5 V moves the position by a full half-range: pan 0
                // plus 5 V lands hard right. The clamp keeps larger offsets at the edge. The trig
                // is redone only when the clamped position actually changes.
                const float position = limitToRange (sanitiseCv (panCv[i]) * 0.2f + pan, -1.0f, 1.0f);
                if (position != lastPosition)
                {
                    lastPosition = position;
                    factors = equalPower (position);
                }

                const float x = channelGain * sanitiseAudio (in[i]);
                peak = std::max (peak, std::abs (x));
                left[i] += factors.left * x;
                right[i] += factors.right * x;
            }
        }
        else
        {
            // Channels without a pan CV jack compute their factors once per block.
            const auto factors = equalPower (limitToRange (pan, -1.0f, 1.0f));

            for (int i = 0; i < count; ++i)
            {
                const float x = channelGain * sanitiseAudio (in[i]);
                peak = std::max (peak, std::abs (x));
                left[i] += factors.left * x;
                right[i] += factors.right * x;
            }
        }

        // The peak is taken from x before the pan split, so a hard-panned channel meters the same
        // as a centred one.
        publishMeter (channelMeters[c], peak, 0.22f);
    }

    const float masterGain = master->load (std::memory_order_relaxed) * 0.1f;
    float peakL = 0.0f, peakR = 0.0f;

    for (int i = 0; i < count; ++i)
    {
        const float l = left[i] * masterGain;
        const float r = right[i] * masterGain;
        left[i] = l;
        right[i] = r;

        // Follows the mean of |l| and |r|. The env output doubles it and clamps to 0..10, so a
        // steady 5 V on both sides settles at 10 V.
        envelope += ((std::abs (l) + std::abs (r)) * 0.5f - envelope) * envelopeCoefficient;
        env[i] = limitToRange (2.0f * envelope, 0.0f, 10.0f);

        peakL = std::max (peakL, std::abs (l));
        peakR = std::max (peakR, std::abs (r));
    }

    publishMeter (meterL, peakL, 0.22f);
    publishMeter (meterR, peakR, 0.22f);
}

} // namespace talvor
