/*
 * Four independent utility bays, each reading one signal input and one mod input and writing one
 * output. The constructor adds inputs interleaved (in1, mod1, in2, mod2, ...), so renderBay finds
 * bay i's pair at inputs[2i] and inputs[2i + 1] and its output at outputs[i]. process renders each
 * bay and publishes its peak. A bay's mode comes from its type parameter at every block; a change
 * of mode clears its slew state, LFO phase and envelope, as prepare does, and any non-finite state
 * is cleared after the block.
 */
#include "modules/Bulkhead.h"

#include "modules/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

namespace
{
constexpr float twoPi = 6.28318530717958647692f;

/** One-pole coefficient for a time constant of tau seconds at step dt. */
float followCoefficient (float dt, float tau) noexcept
{
    // Each step closes this fraction of the gap to the target: at 48 kHz with tau 0.25 s it is
    // about 0.000083. tau must be above zero, which every caller ensures with a floor.
    return 1.0f - std::exp (-dt / tau);
}
} // namespace

Bulkhead::Bulkhead (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    for (int bay = 1; bay <= 4; ++bay)
    {
        // The first two bays carry control voltages, the last two audio.
        addInput ("in" + juce::String (bay), bay <= 2 ? PortKind::cv : PortKind::audio);
        addInput ("mod" + juce::String (bay), PortKind::cv);
    }
    for (int bay = 1; bay <= 4; ++bay)
        addOutput ("out" + juce::String (bay), bay <= 2 ? PortKind::cv : PortKind::audio);

    for (size_t i = 0; i < bays.size(); ++i)
    {
        const auto number = juce::String (i + 1);
        // The ids are "1.type", "1.k1", "1.k2" and so on, which parameter() prefixes with the
        // module key.
        bays[i].type = parameter (state, number + ".type");
        bays[i].k1 = parameter (state, number + ".k1");
        bays[i].k2 = parameter (state, number + ".k2");
    }

    for (auto& meter : peakMeters)
        meter.store (0.0f);
}

void Bulkhead::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    for (auto& bay : bays)
    {
        bay.state = 0.0f;
        bay.lfoPhase = 0.0f;
        bay.envelope = 0.0f;
    }
}

void Bulkhead::process (int numSamples)
{
    for (size_t i = 0; i < bays.size(); ++i)
    {
        // Bounded by the output buffer, so a longer block cannot write past it.
        const int n = std::min (numSamples, static_cast<int> (outputs[i].buffer.size()));
        publishMeter (peakMeters[i], renderBay (i, n), 0.12f);
    }
}

float Bulkhead::renderBay (size_t bayIndex, int n) noexcept
{
    auto& bay = bays[bayIndex];
    const float* in = inputs[2 * bayIndex].buffer.data();
    const float* mod = inputs[2 * bayIndex + 1].buffer.data();
    float* out = outputs[bayIndex].buffer.data();

    const float dt = static_cast<float> (1.0 / sampleRate);
    // The float setting is clamped to 0..4 and truncated: 2.7 selects ar.
    const int type = juce::jlimit (0, static_cast<int> (lfo), static_cast<int> (bay.type->load (std::memory_order_relaxed)));
    if (type != bay.previousType)
    {
        bay.state = 0.0f;
        bay.lfoPhase = 0.0f;
        bay.envelope = 0.0f;
        bay.previousType = type;
    }

    const float k1 = bay.k1->load (std::memory_order_relaxed) * 0.1f;
    const float k2 = bay.k2->load (std::memory_order_relaxed) * 0.1f;
    float peak = 0.0f;

    switch (type)
    {
        case atten:
        {
            // k2 sets the offset: 0.5 gives none, 1 gives +5, 0 gives -5.
            const float offset = (k2 - 0.5f) * 10.0f;
            for (int s = 0; s < n; ++s)
            {
                out[s] = in[s] * k1 + offset;
                peak = std::max (peak, std::abs (out[s]));
            }
            break;
        }

        case slew:
        {
            // Knobs near zero mean no slew at all rather than a vanishing time constant.
            const float rise = k1 < 0.01f ? 1.0f : followCoefficient (dt, 0.25f * k1);
            const float fall = k2 < 0.01f ? 1.0f : followCoefficient (dt, 0.25f * k2);
            for (int s = 0; s < n; ++s)
            {
                const float x = in[s];
                bay.state += (x - bay.state) * (x > bay.state ? rise : fall);
                out[s] = bay.state;
                peak = std::max (peak, std::abs (out[s]));
            }
            break;
        }

        case ar:
        {
            // Floors of 1 ms attack and 2 ms release keep the coefficients finite when the knobs
            // are at zero.
            const float attackCoefficient = followCoefficient (dt, std::max (0.5f * k1, 0.001f));
            const float releaseCoefficient = followCoefficient (dt, std::max (k2, 0.002f));
            for (int s = 0; s < n; ++s)
            {
                // A gate is any input above 2.5; the envelope climbs towards 1 while it is high
                // and falls towards 0 otherwise, scaled to 0..10 at the output.
                const bool gate = in[s] > 2.5f;
                bay.envelope += ((gate ? 1.0f : 0.0f) - bay.envelope) * (gate ? attackCoefficient : releaseCoefficient);
                out[s] = bay.envelope * 10.0f;
                peak = std::max (peak, std::abs (out[s]));
            }
            break;
        }

        case vca:
        {
            const float glide = followCoefficient (dt, std::max (0.1f * k2, 0.0005f));
            // Gain runs from 0.2 (k1 at 0) to 1.5 (k1 at 1); the mod input sets the target level,
            // 10 giving full level, and the level glides towards it.
            const float gain = 1.3f * k1 + 0.2f;
            for (int s = 0; s < n; ++s)
            {
                const float target = limitToRange (mod[s] * 0.1f, 0.0f, 1.0f);
                bay.state += (target - bay.state) * glide;
                out[s] = gain * bay.state * in[s];
                peak = std::max (peak, std::abs (out[s]));
            }
            break;
        }

        default: // LFO
        {
            const float depth = 5.0f * k2;
            const float offset = bayIndex < 2 ? depth : 0.0f; // CV bays swing 0..10 k2 V
            float lastMod = 0.0f, frequency = 0.0f;
            for (int s = 0; s < n; ++s)
            {
                // 0.02 Hz to 25 Hz; the power is only taken again when the mod input moves.
                if (s == 0 || ! (mod[s] == lastMod))
                {
                    lastMod = mod[s];
                    const float u = limitToRange (mod[s] * 0.02f + k1, 0.0f, 1.0f);
                    // u of 0 gives 0.02 Hz, 1 gives 25 Hz, and 0.5 gives about 0.71 Hz.
                    frequency = 0.02f * std::pow (1250.0f, u);
                }

                bay.lfoPhase += frequency * dt;
                // One subtraction is enough: a step of at most 25 Hz × dt stays below one cycle at
                // any audio rate.
                if (bay.lfoPhase >= 1.0f)
                    bay.lfoPhase -= 1.0f;

                out[s] = std::sin (twoPi * bay.lfoPhase) * depth + offset;
                peak = std::max (peak, std::abs (out[s]));
            }
            break;
        }
    }

    // A non-finite input sample would otherwise stay in the bay's state for good.
    if (! (std::isfinite (bay.state) && std::isfinite (bay.lfoPhase) && std::isfinite (bay.envelope)))
    {
        bay.state = 0.0f;
        bay.lfoPhase = 0.0f;
        bay.envelope = 0.0f;
    }

    // The largest absolute output of the block, handed to the bay's peak meter.
    return peak;
}

} // namespace talvor
