#include "modules/ModuleRig.h"
#include "modules/ThrusterArray.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace marrowind::test
{
namespace
{

constexpr double rate = 48000.0;

/** Samples an envelope spends from 1 down to below 0.001, for a decay time in seconds. */
double decaySamples (double decaySeconds)
{
    return std::log (1000.0) * decaySeconds * rate / 5.0;
}

/** First index at or after `from` where the output sits at full scale (10 V). */
int64_t firstFull (const std::vector<float>& x, size_t from = 0)
{
    for (size_t i = from; i < x.size(); ++i)
        if (x[i] == 10.0f)
            return static_cast<int64_t> (i);
    return -1;
}

/** First index at or after `from` where the envelope has closed to exactly 0. */
int64_t firstZero (const std::vector<float>& x, size_t from)
{
    for (size_t i = from; i < x.size(); ++i)
        if (x[i] == 0.0f)
            return static_cast<int64_t> (i);
    return -1;
}

/** An envelope module driven directly: a gate on trig1 for `gateSamples`, and fixed
    attack and decay CVs on channel 1. */
struct EnvelopeRig : ModuleRig
{
    explicit EnvelopeRig (int mode, double sampleRate = rate) : ModuleRig (instance<&TalvorProcessor::env>(), sampleRate)
    {
        set ("envA1.mode", static_cast<float> (mode));
    }

    /** The gate is high for the first gateSamples samples of this run. */
    std::vector<float> run (int numSamples, int64_t gateSamples, float attackCv = 0.0f, float decayCv = 0.0f)
    {
        const auto start = position;
        return render (numSamples, [=] (int port, int64_t i) -> float {
            if (port == 0)
                return i - start < gateSamples ? 10.0f : 0.0f;
            if (port == 4)
                return attackCv;
            if (port == 8)
                return decayCv;
            return 0.0f;
        })[0];
    }

    talvor::ThrusterArray& envelopes() { return static_cast<talvor::ThrusterArray&> (module); }
};

TEST (ThrusterArray, SustainedEnvelopeAtDefaultsRisesIn144SamplesHoldsAndDecaysInAboutHalfASecond)
{
    RenderHarness h (rate, 512);
    h.clearCables();
    h.activate ("envA");
    auto& env = *h.processor().env.modules[0];

    // The panel's hold button is the gate.
    env.manualGates[0].store (true);
    const auto held = h.renderOutput ("envA", 0, 4800);

    EXPECT_NEAR (held[0], 10.0f / 144.0f, 1.0e-4f) << "the attack steps from the first sample";
    EXPECT_NEAR (held[71], 5.0f, 1.0e-3f) << "linear: half way at half the attack";
    EXPECT_NEAR (static_cast<double> (firstFull (held)), 143.0, 1.0) << "10 V after 0.003 s";
    for (size_t i = 200; i < held.size(); ++i)
        ASSERT_EQ (held[i], 10.0f) << "sustains while the gate is high, sample " << i;
    EXPECT_FLOAT_EQ (env.levelMeters[0].load(), 1.0f);

    env.manualGates[0].store (false);
    const auto released = h.renderOutput ("envA", 0, 48000);

    // Exponential fall: 1/e of full scale after a fifth of the decay time (0.07 s).
    EXPECT_NEAR (released[3360], 10.0f * std::exp (-1.0f), 0.01f);
    const auto closed = firstZero (released, 0);
    EXPECT_NEAR (static_cast<double> (closed) / rate, 0.4835, 0.001) << "below 0.001 after about 0.484 s";
    EXPECT_EQ (peak (released, static_cast<size_t> (closed)), 0.0f) << "idle after the decay";
    EXPECT_EQ (env.levelMeters[0].load(), 0.0f);
}

TEST (ThrusterArray, TimeCvsScaleTheTimesByTwoPerTwoVolts)
{
    struct Case { float attackCv, decayCv; double attackFactor, decayFactor; };
    const Case cases[] {
        { 0.0f, 0.0f, 1.0, 1.0 },
        { 2.0f, 0.0f, 2.0, 1.0 },
        { -2.0f, 2.0f, 0.5, 2.0 },
        { 10.0f, -4.0f, 32.0, 0.25 },
        { 25.0f, 0.0f, 32.0, 1.0 },  // clamped to 10 V
        { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "attack CV " << c.attackCv << ", decay CV " << c.decayCv);
        EnvelopeRig rig (talvor::ThrusterArray::transient);
        const auto out = rig.run (96000, 1, c.attackCv, c.decayCv);

        const double attack = 144.0 * c.attackFactor;
        const auto full = firstFull (out);
        EXPECT_NEAR (static_cast<double> (full + 1), attack, std::max (1.0, attack * 1.0e-3));

        // The decay factor is a single-precision exponential: close to a few samples in 10^4.
        const double decay = decaySamples (0.35 * c.decayFactor);
        const auto closed = firstZero (out, static_cast<size_t> (full));
        EXPECT_NEAR (static_cast<double> (closed - full), decay, decay * 5.0e-4);
    }
}

TEST (ThrusterArray, TimesAreBoundedToTheirRanges)
{
    EnvelopeRig rig (talvor::ThrusterArray::transient);
    rig.set ("envA1.attack", 10.0f);
    rig.set ("envA1.decay", 0.002f);
    // 10 s attack cannot be lengthened; 2 ms decay cannot be shortened.
    const auto out = rig.run (2 * 48000 * 10 + 4800, 1, 10.0f, -10.0f);
    const auto full = firstFull (out);
    // Single-precision steps of 1/480000 add up to within a couple of per cent.
    EXPECT_NEAR (static_cast<double> (full + 1), 480000.0, 9600.0);
    EXPECT_NEAR (static_cast<double> (firstZero (out, static_cast<size_t> (full)) - full), decaySamples (0.002), 2.0);
}

TEST (ThrusterArray, TimesAreTheSameInSecondsAtEverySampleRate)
{
    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        EnvelopeRig rig (talvor::ThrusterArray::transient, sampleRate);
        const auto out = rig.run (static_cast<int> (sampleRate), 1);
        const auto full = firstFull (out);
        EXPECT_NEAR (static_cast<double> (full + 1), 0.003 * sampleRate, 1.0);
        const double decay = std::log (1000.0) * 0.35 * sampleRate / 5.0;
        EXPECT_NEAR (static_cast<double> (firstZero (out, static_cast<size_t> (full)) - full), decay, decay * 5.0e-4);
    }
}

TEST (ThrusterArray, TempoRatioOfTwoHalvesEveryTime)
{
    EnvelopeRig rig (talvor::ThrusterArray::transient);
    rig.processor->getConnectionState().tempoRatio.store (2.0f);
    const auto out = rig.run (48000, 1, 2.0f);

    const auto full = firstFull (out);
    EXPECT_NEAR (static_cast<double> (full + 1), 144.0, 1.0) << "attack CV doubles, the clock halves";
    EXPECT_NEAR (static_cast<double> (firstZero (out, static_cast<size_t> (full)) - full), decaySamples (0.35) / 2.0, 10.0);

    // A ratio that makes no sense runs at the patch's own tempo.
    EnvelopeRig broken (talvor::ThrusterArray::transient);
    broken.processor->getConnectionState().tempoRatio.store (std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR (static_cast<double> (firstFull (broken.run (4800, 1)) + 1), 144.0, 1.0);
}

TEST (ThrusterArray, CyclicEnvelopeRepeatsEvery0_4866SecondsWithoutAGate)
{
    for (const float ratio : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (ratio);
        EnvelopeRig rig (talvor::ThrusterArray::cyclic);
        rig.processor->getConnectionState().tempoRatio.store (ratio);
        const auto out = rig.run (72000, 0);

        const auto first = firstFull (out);
        const auto second = firstFull (out, static_cast<size_t> (first + 1000));
        const auto third = firstFull (out, static_cast<size_t> (second + 1000));
        ASSERT_GE (third, 0);

        const double period = (144.0 + decaySamples (0.35) + 1.0) / ratio;
        EXPECT_NEAR (static_cast<double> (second - first), period, period * 5.0e-4);
        EXPECT_EQ (second - first, third - second) << "every cycle is the same";
        EXPECT_NEAR (static_cast<double> (second - first) / rate * ratio, 0.4866, 0.0005);
    }
}

TEST (ThrusterArray, TransientRunsOneCycleForAHeldTriggerAndRetriggersFromTheCurrentLevel)
{
    EnvelopeRig rig (talvor::ThrusterArray::transient);
    // Held high for 0.2 s: no hold stage, the decay starts at the top.
    const auto out = rig.run (48000, 9600);
    const auto full = firstFull (out);
    EXPECT_NEAR (static_cast<double> (full), 143.0, 1.0);
    EXPECT_LT (out[static_cast<size_t> (full + 1)], 10.0f);
    EXPECT_LT (out[9000], 10.0f);
    EXPECT_EQ (out.back(), 0.0f) << "and no second cycle while the trigger stays high";

    // A new edge during the decay climbs again from where the level was.
    EnvelopeRig retrig (talvor::ThrusterArray::transient);
    const auto first = retrig.run (4800, 1);
    const float before = first.back();
    ASSERT_GT (before, 1.0f);
    const auto second = retrig.run (4800, 1);
    EXPECT_NEAR (second[0], before + 10.0f / 144.0f, 1.0e-3f);
    EXPECT_GT (second[0], before);
}

TEST (ThrusterArray, SustainedGateReleasedDuringTheAttackDecaysFromTheLevelReached)
{
    EnvelopeRig rig (talvor::ThrusterArray::sustained);
    const auto out = rig.run (4800, 72); // half the attack

    // The sample the gate falls on still takes its attack step, then the decay begins.
    EXPECT_NEAR (out[71], 5.0f, 1.0e-3f);
    EXPECT_NEAR (out[72], 5.0f + 10.0f / 144.0f, 1.0e-3f);
    EXPECT_LT (out[73], out[72]) << "falls straight away";
    EXPECT_EQ (peak (out), out[72]) << "never reaches full level";
}

TEST (ThrusterArray, ManualGatesAndTriggersBothOpenTheGate)
{
    EnvelopeRig rig (talvor::ThrusterArray::sustained);
    rig.envelopes().manualGates[2].store (true);
    const auto out = rig.render (1024);
    EXPECT_EQ (out[2].back(), 10.0f) << "channel 3 held by its button";
    EXPECT_EQ (peak (out[0]), 0.0f);
    EXPECT_EQ (peak (out[1]), 0.0f);
    EXPECT_FLOAT_EQ (rig.envelopes().levelMeters[2].load(), 1.0f);
    EXPECT_EQ (rig.envelopes().levelMeters[0].load(), 0.0f);
}

TEST (ThrusterArray, PrepareKeepsTheEnvelopes)
{
    EnvelopeRig rig (talvor::ThrusterArray::sustained);
    rig.envelopes().manualGates[0].store (true);
    rig.render (1024);
    rig.prepare();
    EXPECT_EQ (rig.render (16)[0][0], 10.0f);
}

} // namespace
} // namespace marrowind::test
