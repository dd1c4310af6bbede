#include "modules/ModuleRig.h"
#include "modules/UncertaintyDrive.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace marrowind::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr int white = 0, pink = 1, red = 2, fluct1 = 3, fluct2 = 4, qrv = 5, srv1 = 6, srv2 = 7;
constexpr int rateCv1 = 0, qrvPulse = 2, srvPulse1 = 3, srvPulse2 = 4;

struct NoiseRig : ModuleRig
{
    NoiseRig() : ModuleRig (instance<&TalvorProcessor::sou>(), rate) {}

    talvor::UncertaintyDrive& noise() { return static_cast<talvor::UncertaintyDrive&> (module); }

    /** Pulses of 10 V on the three pulse inputs, `period` samples apart, high for `width`. */
    std::vector<std::vector<float>> pulses (int numSamples, int period, int width = 10)
    {
        return render (numSamples, [=] (int port, int64_t i) {
            return port >= qrvPulse && i % period < width ? 10.0f : 0.0f;
        });
    }
};

TEST (UncertaintyDrive, WhiteNoiseIsUniformOverFiveVolts)
{
    NoiseRig rig;
    const auto out = rig.render (480000);
    EXPECT_NEAR (rms (out[white]), 5.0f / std::sqrt (3.0f), 0.01f);
    EXPECT_LE (peak (out[white]), 5.0f);

    std::array<int, 10> bins {};
    for (float v : out[white])
        ++bins[size_t (std::clamp (int ((v + 5.0f) / 10.0f * 10.0f), 0, 9))];
    for (int count : bins)
        EXPECT_NEAR (double (count) / out[white].size(), 0.1, 0.003);
}

TEST (UncertaintyDrive, EveryPrepareRestartsTheSameSequence)
{
    NoiseRig rig;
    const auto first = rig.render (5000);
    rig.render (7777);
    rig.prepare();
    const auto second = rig.render (5000);
    for (int port : { white, pink, red, fluct1 })
        for (size_t i = 0; i < first[size_t (port)].size(); ++i)
            ASSERT_EQ (first[size_t (port)][i], second[size_t (port)][i]) << port << " " << i;

    // The generator is the module's own: a second instance plays the same noise.
    NoiseRig other;
    EXPECT_EQ (other.render (5000)[white], first[white]);
}

/** Mean power spectral density of x between lo and hi Hz, averaged over 8192-point frames. */
double bandPower (const std::vector<float>& x, double lo, double hi)
{
    constexpr int order = 13, size = 1 << order;
    double sum = 0.0;
    int count = 0;
    for (size_t start = 0; start + size <= x.size(); start += size)
    {
        const auto spectrum = magnitudeSpectrum (x, order, start);
        for (size_t k = 0; k < spectrum.size(); ++k)
        {
            const double hz = double (k) * rate / size;
            if (hz >= lo && hz < hi)
            {
                sum += spectrum[k] * spectrum[k];
                ++count;
            }
        }
    }
    return sum / count;
}

TEST (UncertaintyDrive, ColouredNoiseFallsWithFrequency)
{
    NoiseRig rig;
    const auto out = rig.render (480000);

    // Red: a one-pole low-pass at about 31 Hz, 6 dB per octave above it. Pink: its filter
    // bank falls about 3 dB per octave below a few hundred hertz. White: flat.
    struct Case { int port; double lo; double dbPerOctave; const char* what; };
    const Case cases[] {
        { red, 300.0, -6.0, "red" }, { red, 600.0, -6.0, "red" }, { red, 1200.0, -6.0, "red" },
        { pink, 20.0, -3.2, "pink" }, { pink, 40.0, -3.3, "pink" },
        { white, 300.0, 0.0, "white" }, { white, 3000.0, 0.0, "white" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + " from " + juce::String (c.lo) + " Hz");
        const auto& x = out[size_t (c.port)];
        const double slope = 10.0 * std::log10 (bandPower (x, 2.0 * c.lo, 4.0 * c.lo) / bandPower (x, c.lo, 2.0 * c.lo));
        EXPECT_NEAR (slope, c.dbPerOctave, 0.8);
    }
}

TEST (UncertaintyDrive, PinkNoiseStaysUnclippedAtTheRedLevel)
{
    NoiseRig rig;
    const auto out = rig.render (480000 * 2);
    const float redRms = rms (out[red]);
    EXPECT_NEAR (redRms, 1.034f, 0.1f);
    EXPECT_NEAR (rms (out[pink]) / redRms, 1.0f, 0.15f);

    int clipped = 0;
    for (float v : out[pink])
        clipped += std::abs (v) >= 5.0f ? 1 : 0;
    EXPECT_LT (clipped, 10) << "of " << out[pink].size();
}

TEST (UncertaintyDrive, QuantisedSampleAndHoldUsesTwoToTheNLevels)
{
    struct Case { float n; int levels; };
    for (const auto& c : { Case { 1.0f, 2 }, Case { 3.0f, 8 }, Case { 6.0f, 64 } })
    {
        SCOPED_TRACE (c.n);
        NoiseRig rig;
        rig.set ("souA.n", c.n);
        const auto out = rig.pulses (48000 * 4, 48);
        std::set<float> seen;
        for (size_t i = 0; i < out[qrv].size(); i += 48)
        {
            const float v = out[qrv][i];
            const float step = v / 10.0f * float (c.levels - 1);
            ASSERT_NEAR (step, std::round (step), 1.0e-4f) << v;
            seen.insert (v);
        }
        EXPECT_EQ (int (seen.size()), c.levels);
        EXPECT_EQ (*seen.begin(), 0.0f);
        EXPECT_FLOAT_EQ (*seen.rbegin(), 10.0f);
    }
}

TEST (UncertaintyDrive, SkewCrowdsSteppedValuesTowardOneEnd)
{
    // Values are u^s x 10 V with s = 2^((skew - 5) / 2.5): mean 10 / (s + 1).
    struct Case { float skew; double mean; };
    for (const auto& c : { Case { 0.0f, 8.0 }, Case { 5.0f, 5.0 }, Case { 10.0f, 2.0 } })
    {
        SCOPED_TRACE (c.skew);
        NoiseRig rig;
        rig.set ("souA.skew", c.skew);
        const auto out = rig.pulses (48000 * 4, 48);
        for (int port : { srv1, srv2 })
        {
            double sum = 0.0;
            int count = 0;
            for (size_t i = 0; i < out[size_t (port)].size(); i += 48, ++count)
                sum += out[size_t (port)][i];
            EXPECT_NEAR (sum / count, c.mean, 0.25);
        }
    }
}

TEST (UncertaintyDrive, APulseHeldHighDrawsOneValueAndResetClearsIt)
{
    NoiseRig rig;
    const auto out = rig.pulses (4800, 100000, 2400); // one pulse, held for 2400 samples
    const float held = out[srv1][0];
    EXPECT_GT (held, 0.0f);
    for (int port : { qrv, srv1, srv2 })
        for (float v : out[size_t (port)])
            ASSERT_EQ (v, out[size_t (port)][0]);

    // The held values survive a prepare; a reset request clears them.
    rig.prepare();
    EXPECT_EQ (rig.render (16)[srv1][0], held);
    rig.noise().resetRequest = true;
    const auto cleared = rig.render (16);
    EXPECT_EQ (cleared[srv1][0], 0.0f);
    EXPECT_EQ (cleared[qrv][0], 0.0f);
    EXPECT_FALSE (rig.noise().resetRequest.load());
}

TEST (UncertaintyDrive, FluctuationsMoveAtTheirRates)
{
    // fluct1 draws a new target at every whole cycle: at 1 Hz (default) for 10 s it ends
    // near 10 segments; with +10 V on its rate CV twice as many; with -10 V it creeps at 0.01 Hz.
    struct Case { float cv; double hz; };
    for (const auto& c : { Case { 0.0f, 1.0 }, Case { 10.0f, 2.0 }, Case { -10.0f, 0.01 }, Case { std::numeric_limits<float>::quiet_NaN(), 1.0 } })
    {
        SCOPED_TRACE (c.cv);
        NoiseRig rig;
        const auto out = rig.render (10 * 48000, [&] (int port, int64_t) { return port == rateCv1 ? c.cv : 0.0f; });
        // A corner between two segments bends the slope over one or two samples.
        int corners = 0;
        size_t lastCorner = 0;
        for (size_t i = 2; i < out[fluct1].size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (out[fluct1][i]));
            const float slopeBefore = out[fluct1][i - 1] - out[fluct1][i - 2];
            const float slopeAfter = out[fluct1][i] - out[fluct1][i - 1];
            if (std::abs (slopeAfter - slopeBefore) > 1.0e-5f && i > lastCorner + 2)
            {
                ++corners;
                lastCorner = i;
            }
        }
        EXPECT_NEAR (corners, c.hz * 10.0, 1.0 + c.hz);
        EXPECT_GE (peak (out[fluct1]), 0.0f);
        EXPECT_LE (peak (out[fluct1]), 10.0f);
    }
    NoiseRig rig;
    rig.render (4800);
    EXPECT_NEAR (rig.noise().fluctuationMeters[1].load(), 0.5f, 0.05f) << "starts level at 5 V";
}

} // namespace
} // namespace marrowind::test
