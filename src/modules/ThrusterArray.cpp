/*
 * Runs four independent attack-decay envelopes, each with its own trigger input, attack CV, decay
 * CV and output. Per envelope, process reads the mode and base times once per block, then for
 * every sample rederives the attack step and decay factor only when a CV changes. A rising gate,
 * from a trigger above 2.5 V or the panel's hold button, starts the attack, and the stage machine
 * then writes level × 10 V. The tempo ratio scales the time step, so a ratio of 2 halves every
 * time.
 */
#include "modules/ThrusterArray.h"

#include "modules/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

namespace
{
// The floors keep both times positive, so dt / a and dt / d never divide by zero.
constexpr float minAttack = 0.0005f, minDecay = 0.002f, maxTime = 10.0f;

/** base * 2^(cv / 2) within [lo, maxTime]; a non-finite CV leaves the base time. */
float timeFromCv (float base, float cv, float lo) noexcept
{
    if (! std::isfinite (cv))
        return limitToRange (base, lo, maxTime);

    // The CV is clamped to ±10 V before the exponent, so the factor runs from 1/32 to 32; e.g.
    // base 0.1 s with 2 V gives 0.2 s, and with -4 V gives 0.025 s.
    return limitToRange (base * std::exp2 (limitToRange (cv, -10.0f, 10.0f) * 0.5f), lo, maxTime);
}
} // namespace

ThrusterArray::ThrusterArray (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    // Input order fixes the indices that process uses: triggers 0-3, attack CVs 4-7, decay CVs
    // 8-11.
    for (int i = 1; i <= 4; ++i)
        addInput ("trig" + juce::String (i), PortKind::gate);
    for (int i = 1; i <= 4; ++i)
        addInput ("attack" + juce::String (i), PortKind::cv);
    for (int i = 1; i <= 4; ++i)
        addInput ("decay" + juce::String (i), PortKind::cv);
    for (int i = 1; i <= 4; ++i)
        addOutput ("env" + juce::String (i), PortKind::cv);

    for (size_t i = 0; i < 4; ++i)
        attackParams[i] = parameter (state, juce::String (i + 1) + ".attack");
    for (size_t i = 0; i < 4; ++i)
        decayParams[i] = parameter (state, juce::String (i + 1) + ".decay");
    for (size_t i = 0; i < 4; ++i)
        modeParams[i] = parameter (state, juce::String (i + 1) + ".mode");

    for (auto& meter : levelMeters)
        meter.store (0.0f);
    for (auto& gate : manualGates)
        gate.store (false);
}

void ThrusterArray::process (int numSamples)
{
    float ratio = tempoRatio != nullptr ? tempoRatio->load (std::memory_order_relaxed) : 1.0f;
    if (! (std::isfinite (ratio) && ratio > 0.0f))
        ratio = 1.0f; // a frozen or backwards time base would stall the envelopes

    // Envelope seconds per sample; at 48 kHz with ratio 2 this is about 41.7 µs, so every stage
    // runs twice as fast.
    const float dt = static_cast<float> (1.0 / sampleRate) * ratio;

    for (size_t i = 0; i < 4; ++i)
    {
        auto& env = envelopes[i];
        auto& out = outputs[i].buffer;
        const int n = std::min (numSamples, static_cast<int> (out.size()));
        const float* trig = inputs[i].buffer.data();
        const float* attackIn = inputs[4 + i].buffer.data();
        const float* decayIn = inputs[8 + i].buffer.data();

        const int mode = static_cast<int> (modeParams[i]->load (std::memory_order_relaxed));
        const float baseAttack = std::max (attackParams[i]->load (std::memory_order_relaxed), minAttack);
        const float baseDecay = std::max (decayParams[i]->load (std::memory_order_relaxed), minDecay);
        const bool manual = manualGates[i].load (std::memory_order_relaxed);

        // The base times and dt may have moved since the last block: derive afresh from the
        // first sample on, then only when a CV sample differs from the one before.
        bool fresh = true;
        float attackCv = 0.0f, decayCv = 0.0f;
        float attackTime = 0.0f, decayTime = 0.0f;
        float attackStep = 0.0f, decayFactor = 1.0f;

        for (int s = 0; s < n; ++s)
        {
            const float ac = attackIn[s];
            // The negated comparison is also true for a NaN CV, and timeFromCv then falls back to
            // the base time.
            if (fresh || ! (ac == attackCv))
            {
                attackCv = ac;
                const float a = timeFromCv (baseAttack, ac, minAttack);
                if (fresh || a != attackTime)
                {
                    attackTime = a;
                    // The attack is linear: with a = 0.01 s at 48 kHz it takes 480 samples to
                    // climb from 0 to 1.
                    attackStep = dt / a;
                }
            }

            const float dc = decayIn[s];
            if (fresh || ! (dc == decayCv))
            {
                decayCv = dc;
                const float d = timeFromCv (baseDecay, dc, minDecay);
                if (fresh || d != decayTime)
                {
                    decayTime = d;
                    // The decay is exponential, leaving e^-5 (about 0.0067) after d seconds, so
                    // falling from 1 to the 0.001 cutoff takes about 1.38 d.
                    decayFactor = std::exp (-5.0f * dt / d);
                }
            }
            fresh = false;

            const bool gate = manual || trig[s] > 2.5f;
            // The edge is detected against gateWasHigh, which carries over between blocks; a held
            // manual gate gives only one edge.
            if (gate && ! env.gateWasHigh)
                env.stage = attack; // re-trigger from wherever the level is
            // Restarts an idle envelope that was switched to Cyclic, so it runs without any
            // trigger.
            if (mode == cyclic && env.stage == idle)
                env.stage = attack;

            if (env.stage == attack)
            {
                env.level += attackStep;
                if (env.level >= 1.0f)
                {
                    env.level = 1.0f;
                    env.stage = (mode == sustained && gate) ? hold : decay;
                }
                else if (mode == sustained && ! gate)
                {
                    env.stage = decay; // released early: fall from the level reached
                }
            }
            else if (env.stage == hold)
            {
                // Only a Sustained envelope holds; a mode change away from it lets go too.
                if (! gate || mode != sustained)
                    env.stage = decay;
            }
            else if (env.stage == decay)
            {
                env.level *= decayFactor;
                if (env.level < 0.001f)
                {
                    env.level = 0.0f;
                    // A Cyclic envelope starts again at once, so one cycle lasts about attack +
                    // 1.38 × decay.
                    env.stage = mode == cyclic ? attack : idle;
                }
            }

            env.gateWasHigh = gate;
            out[static_cast<size_t> (s)] = env.level * 10.0f;
        }

        // The meter gets the level at the end of the block, not its peak.
        levelMeters[i].exchange (env.level, std::memory_order_relaxed);
    }
}

} // namespace talvor
