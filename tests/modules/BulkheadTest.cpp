#include "modules/Bulkhead.h"
#include "modules/ModuleRig.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace marrowind::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;

/** Frequency from the rising crossings of `level`, interpolated between samples. */
double crossingFrequency (const std::vector<float>& x, float level)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    for (size_t i = 1; i < x.size(); ++i)
    {
        if (x[i - 1] < level && x[i] >= level)
        {
            const double t = double (i - 1) + double (level - x[i - 1]) / double (x[i] - x[i - 1]);
            if (count == 0)
                first = t;
            last = t;
            ++count;
        }
    }
    return count < 2 ? 0.0 : double (count - 1) * rate / (last - first);
}

/** One Bulkhead driven directly; `bay` is 1..4. */
struct BayRig : ModuleRig
{
    BayRig (int bay, talvor::Bulkhead::Type type, float k1, float k2)
        : ModuleRig (instance<&TalvorProcessor::mm>(), rate), prefix ("mmA" + juce::String (bay))
    {
        setBay (type, k1, k2);
    }

    void setBay (talvor::Bulkhead::Type type, float k1, float k2)
    {
        set (prefix + ".type", static_cast<float> (type));
        set (prefix + ".k1", k1);
        set (prefix + ".k2", k2);
    }

    /** Renders with constant "in" and "mod" voltages on every bay; returns the outputs. */
    std::vector<std::vector<float>> hold (int numSamples, float in, float mod)
    {
        return render (numSamples, [=] (int port, int64_t) { return port % 2 == 0 ? in : mod; });
    }

    talvor::Bulkhead& bays() { return static_cast<talvor::Bulkhead&> (module); }

    juce::String prefix;
};

TEST (Bulkhead, LfoRunsAt0_02HertzWithK1AtZeroAnd25HertzAtTen)
{
    RenderHarness h (rate, 512);
    h.clearCables();
    h.activate ("mmA");
    h.setParameter ("mmA1.type", 4.0f);
    h.setParameter ("mmA1.k1", 0.0f);
    h.setParameter ("mmA1.k2", 10.0f);
    h.setParameter ("mmA3.type", 4.0f);
    h.setParameter ("mmA3.k1", 10.0f);
    h.setParameter ("mmA3.k2", 10.0f);

    // Bay 1 is a CV bay: 5 + 5 sin(2 pi f t). After 5 s at 0.02 Hz a tenth of a cycle has passed.
    const auto slow = h.renderOutput ("mmA", 0, 5 * 48000);
    EXPECT_GE (*std::min_element (slow.begin(), slow.end()), 5.0f) << "unipolar in its first quarter";
    const double phase = std::asin ((slow.back() - 5.0) / 5.0) / twoPi;
    EXPECT_NEAR (phase / 5.0, 0.02, 0.0002);

    // Bay 3 is an audio bay: bipolar, 5 V at k2 = 10.
    const auto fast = h.renderOutput ("mmA", 2, 2 * 48000);
    EXPECT_NEAR (crossingFrequency (fast, 0.0f), 25.0, 0.01);
    EXPECT_NEAR (peak (fast), 5.0f, 0.001f);
    EXPECT_LT (*std::min_element (fast.begin(), fast.end()), -4.99f);
}

TEST (Bulkhead, LfoRateFollowsK1AndTheModInputExponentially)
{
    struct Case { float k1, mod; double hz; };
    const Case cases[] {
        { 10.0f, 0.0f, 25.0 },
        { 5.0f, 0.0f, 0.02 * std::sqrt (1250.0) },
        { 0.0f, 25.0f, 0.02 * std::sqrt (1250.0) }, // 25 V moves u by a half
        { 5.0f, 10.0f, 0.02 * std::pow (1250.0, 0.7) },
        { 5.0f, 100.0f, 25.0 },                   // u is held at 1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "k1 " << c.k1 << ", mod " << c.mod);
        BayRig rig (4, talvor::Bulkhead::lfo, c.k1, 4.0f);
        const auto out = rig.hold (4 * 48000, 0.0f, c.mod);
        EXPECT_NEAR (crossingFrequency (out[3], 0.0f), c.hz, c.hz * 1.0e-3);
        EXPECT_NEAR (peak (out[3]), 2.0f, 0.01f) << "bipolar, 5 k2 volts";
    }
}

TEST (Bulkhead, VcaGainIsSetByK1AndOpenedByTheModInput)
{
    struct Case { float k1, mod, gain; };
    const Case cases[] {
        { 10.0f, 10.0f, 1.5f },
        { 0.0f, 10.0f, 0.2f },
        { 5.0f, 10.0f, 0.85f },
        { 10.0f, 5.0f, 0.75f },
        { 10.0f, 30.0f, 1.5f },  // fully open at 10 V
        { 10.0f, -5.0f, 0.0f },  // closed below 0 V
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "k1 " << c.k1 << ", mod " << c.mod);
        BayRig rig (3, talvor::Bulkhead::vca, c.k1, 5.0f);
        const auto out = rig.hold (48000, 2.0f, c.mod);
        // Single-precision followers settle to within a few 1e-4 of their target.
        EXPECT_NEAR (out[2].back(), 2.0f * c.gain, 5.0e-4f);
        EXPECT_NEAR (rig.bays().peakMeters[2].load(), std::min (0.12f * 2.0f * c.gain, 1.0f), 1.0e-4f);
    }

    // The gain glides with 0.1 k2 seconds: 1 - 1/e of the way after 50 ms at k2 = 5.
    BayRig rig (3, talvor::Bulkhead::vca, 10.0f, 5.0f);
    const auto out = rig.hold (4800, 2.0f, 10.0f);
    EXPECT_NEAR (out[2][2399], 3.0f * (1.0f - std::exp (-1.0f)), 0.01f);
}

TEST (Bulkhead, AttenuatorScalesAndOffsets)
{
    struct Case { float k1, k2, in, out; };
    const Case cases[] {
        { 10.0f, 5.0f, 3.0f, 3.0f },
        { 5.0f, 5.0f, 3.0f, 1.5f },
        { 0.0f, 10.0f, 3.0f, 5.0f },
        { 0.0f, 0.0f, 3.0f, -5.0f },
        { 10.0f, 7.0f, -1.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        BayRig rig (1, talvor::Bulkhead::atten, c.k1, c.k2);
        EXPECT_NEAR (rig.hold (64, c.in, 0.0f)[0].back(), c.out, 1.0e-5f) << c.k1 << " " << c.k2 << " " << c.in;
    }
}

TEST (Bulkhead, SlewRisesAndFallsWithItsOwnTimesAndRestartsWhenTheTypeChanges)
{
    BayRig rig (2, talvor::Bulkhead::slew, 4.0f, 8.0f); // rise 0.1 s, fall 0.2 s
    const auto up = rig.hold (48000, 10.0f, 0.0f)[1];
    EXPECT_NEAR (up[4799], 10.0f * (1.0f - std::exp (-1.0f)), 0.02f);
    EXPECT_NEAR (up.back(), 10.0f, 5.0e-3f);

    const auto down = rig.hold (48000, 0.0f, 0.0f)[1];
    EXPECT_NEAR (down[9599], 10.0f * std::exp (-1.0f), 0.02f);

    // Knobs below 0.1 pass the input straight through.
    BayRig straight (2, talvor::Bulkhead::slew, 0.0f, 0.0f);
    EXPECT_EQ (straight.hold (16, 7.0f, 0.0f)[1][0], 7.0f);

    // Settled at 10 V, a round trip through another type starts the slew from 0 V again.
    BayRig restart (2, talvor::Bulkhead::slew, 4.0f, 8.0f);
    EXPECT_NEAR (restart.hold (48000, 10.0f, 0.0f)[1].back(), 10.0f, 5.0e-3f);
    restart.set ("mmA2.type", static_cast<float> (talvor::Bulkhead::atten));
    restart.hold (256, 10.0f, 0.0f);
    restart.set ("mmA2.type", static_cast<float> (talvor::Bulkhead::slew));
    EXPECT_LT (restart.hold (256, 10.0f, 0.0f)[1][0], 0.01f);
}

TEST (Bulkhead, ArEnvelopeFollowsItsGate)
{
    BayRig rig (1, talvor::Bulkhead::ar, 2.0f, 5.0f); // attack 0.1 s, release 0.5 s
    const auto rise = rig.hold (48000, 5.0f, 0.0f)[0];
    EXPECT_NEAR (rise[4799], 10.0f * (1.0f - std::exp (-1.0f)), 0.02f);
    EXPECT_NEAR (rise.back(), 10.0f, 5.0e-3f);
    EXPECT_EQ (rig.bays().peakMeters[0].load(), 1.0f) << "12 per cent of a 10 V peak, at most 1";

    const auto fall = rig.hold (48000, 2.0f, 0.0f)[0]; // 2 V is below the gate threshold
    EXPECT_NEAR (fall[23999], 10.0f * std::exp (-1.0f), 0.02f);
}

TEST (Bulkhead, NonFiniteInputDoesNotStickInTheBays)
{
    BayRig rig (3, talvor::Bulkhead::slew, 4.0f, 4.0f);
    rig.render (256, [] (int port, int64_t i) { return port == 4 && i == 10 ? std::numeric_limits<float>::quiet_NaN() : 1.0f; });
    const auto out = rig.hold (4800, 1.0f, 0.0f);
    for (const auto x : out[2])
        ASSERT_TRUE (std::isfinite (x));
}

TEST (Bulkhead, PrepareClearsTheBays)
{
    BayRig rig (1, talvor::Bulkhead::slew, 4.0f, 4.0f);
    rig.hold (48000, 10.0f, 0.0f);
    rig.prepare();
    EXPECT_LT (rig.hold (1, 10.0f, 0.0f)[0][0], 0.01f);
}

} // namespace
} // namespace marrowind::test
