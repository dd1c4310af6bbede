/*
 * Sums four audio channels into the stereo pair in `left` and `right`. The constructor adds twelve
 * inputs in a fixed order (four audio, four level CVs, four pan CVs), which process then reads by
 * position, and binds the fixed "out." parameters. prepare sizes both buffers to the largest
 * block. process clears them, adds each channel with an equal-power pan, shapes the sum with a
 * tanh stage driven by the master level, and publishes RMS meters. prepare must run first: before
 * it the buffers are empty and process writes nothing.
 */
#include "modules/Bridge.h"

#include "modules/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

Bridge::Bridge (juce::AudioProcessorValueTreeState& state) : Module ("bridge")
{
    // This order is relied on: process reads channel c's audio at inputs[c], its level CV at
    // inputs[numChannels + c] and its pan CV at inputs[2 * numChannels + c].
    for (int channel = 1; channel <= numChannels; ++channel)
        addInput ("in" + juce::String (channel), PortKind::audio);

    for (int channel = 1; channel <= numChannels; ++channel)
        addInput ("level" + juce::String (channel), PortKind::cv);

    for (int channel = 1; channel <= numChannels; ++channel)
        addInput ("pan" + juce::String (channel), PortKind::cv);

    // The bridge's ids are fixed ("out.lev1"); its own key is "bridge", so they are looked
    // up directly rather than through parameter(), which prefixes the module key.
    const auto lookUp = [this, &state] (const juce::String& id) {
        auto* value = state.getRawParameterValue (id);
        jassert (value != nullptr);
        // An id the layout lacks reads as 0 through missingParameter, so its channel, or the
        // master, is silent rather than dereferencing null.
        return value != nullptr ? value : &missingParameter;
    };

    for (int channel = 1; channel <= numChannels; ++channel)
        levels[static_cast<size_t> (channel - 1)] = lookUp ("out.lev" + juce::String (channel));

    for (int channel = 1; channel <= numChannels; ++channel)
        pans[static_cast<size_t> (channel - 1)] = lookUp ("out.pan" + juce::String (channel));

    master = lookUp ("out.master");
}

void Bridge::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    // A negative block size gives empty buffers, and process then renders nothing.
    const auto size = static_cast<size_t> (juce::jmax (0, maxBlockSize));
    left.assign (size, 0.0f);
    right.assign (size, 0.0f);
}

void Bridge::process (int numSamples)
{
    // Blocks longer than the prepared size are cut to the buffer length.
    const auto count = juce::jlimit (0, static_cast<int> (left.size()), numSamples);

    float* outL = left.data();
    float* outR = right.data();
    std::fill_n (outL, count, 0.0f);
    std::fill_n (outR, count, 0.0f);

    for (size_t c = 0; c < numChannels; ++c)
    {
        const float level = levels[c]->load (std::memory_order_relaxed) * 0.1f;
        const float pan = pans[c]->load (std::memory_order_relaxed);

        const float* in = inputs[c].buffer.data();
        const float* levelCv = inputs[numChannels + c].buffer.data();
        const float* panCv = inputs[2 * numChannels + c].buffer.data();

        // Equal-power factors, recomputed only when the gain or the position moves. The
        // first sample always computes them: no real gain is -1.
        float lastGain = -1.0f, lastPosition = 0.0f;
        float leftFactor = 0.0f, rightFactor = 0.0f;

        for (int i = 0; i < count; ++i)
        {
            // Each CV unit adds 0.1 to the knob's share: knob 5 (0.5) with 3 on the CV gives 0.8,
            // clamped to 0..1.
            const float gain = limitToRange (sanitiseCv (levelCv[i]) * 0.1f + level, 0.0f, 1.0f);
            // Each pan CV unit moves the position by 0.2, clamped to -1 (left) .. 1 (right).
            const float position = limitToRange (sanitiseCv (panCv[i]) * 0.2f + pan, -1.0f, 1.0f);

            if (gain != lastGain || position != lastPosition)
            {
                lastGain = gain;
                lastPosition = position;
                // The angle runs from 0 to π/2: position -1 gives factors (gain, 0); position 0
                // gives 0.707 × gain on both, so the power gain² is kept.
                const float angle = (position + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
                leftFactor = gain * std::cos (angle);
                rightFactor = gain * std::sin (angle);
            }

            // A NaN or infinite sample from a patched module must never reach the device.
            const float x = sanitiseAudio (in[i]) * 0.2f;
            outL[i] += x * leftFactor;
            outR[i] += x * rightFactor;
        }
    }

    const float masterLevel = master->load (std::memory_order_relaxed) * 0.1f;
    // The drive grows with the square of the master knob: 10 gives 1.4, 5 gives 0.35, and 0
    // silences the output.
    const float drive = masterLevel * masterLevel * 1.4f;

    double sumL = 0.0, sumR = 0.0;
    for (int i = 0; i < count; ++i)
    {
        // tanh keeps each side within ±1 however many channels add up.
        const float l = std::tanh (drive * outL[i]);
        const float r = std::tanh (drive * outR[i]);
        outL[i] = l;
        outR[i] = r;
        sumL += static_cast<double> (l) * l;
        sumR += static_cast<double> (r) * r;
    }

    // An empty block leaves the meters at their last value instead of dividing by zero.
    if (count > 0)
    {
        publishMeter (meterL, static_cast<float> (std::sqrt (sumL / count)), 3.0f);
        publishMeter (meterR, static_cast<float> (std::sqrt (sumR / count)), 3.0f);
    }
}

} // namespace talvor
