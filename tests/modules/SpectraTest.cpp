#include "modules/ModuleRig.h"
#include "modules/Spectra.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace marrowind::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr double twoPi = 2.0 * juce::MathConstants<double>::pi;
constexpr int odd = 0, even = 1, all = 2;
constexpr size_t settle = 9600;

float sine (double volts, double hz, int64_t i)
{
    return static_cast<float> (volts * std::sin (twoPi * hz * double (i) / rate));
}

/** RMS of x over [from, from + length). */
double windowRms (const std::vector<float>& x, size_t from, size_t length)
{
    double sum = 0.0;
    for (size_t i = from; i < from + length; ++i)
        sum += double (x[i]) * x[i];
    return std::sqrt (sum / double (length));
}

struct BankRig : ModuleRig
{
    BankRig() : ModuleRig (instance<&TalvorProcessor::spc>(), rate) {}

    /** Renders with functions of the sample index for "in", "mod" and "tiltCv". */
    std::vector<std::vector<float>> run (int numSamples, std::function<float (int64_t)> in,
                                         std::function<float (int64_t)> mod = {}, float tiltCv = 0.0f)
    {
        return render (numSamples, [=] (int port, int64_t i) -> float {
            if (port == 0)
                return in ? in (i) : 0.0f;
            if (port == 1)
                return mod ? mod (i) : 0.0f;
            return tiltCv;
        });
    }

    /** Every band knob at 0 except `band` (1..16) at 10. */
    void soloBand (int band)
    {
        for (int b = 1; b <= 16; ++b)
            set ("spcA.b" + juce::String (b), b == band ? 10.0f : 0.0f);
    }

    talvor::Spectra& bank() { return static_cast<talvor::Spectra&> (module); }
};

TEST (Spectra, StaysExactlySilentWhenIdle)
{
    RenderHarness h (rate, 512);
    h.clearCables();
    h.activate ("spcA");
    for (int port = 0; port < 3; ++port)
    {
        const auto out = h.renderOutput ("spcA", port, 24000);
        EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float x) { return x == 0.0f; })) << port;
    }
    auto& bank = *h.processor().spc.modules[0];
    for (const auto& meter : bank.bandMeters)
        EXPECT_EQ (meter.load(), 0.0f);
}

TEST (Spectra, FallsAsleepAgainOnceTheSoundHasDiedAway)
{
    BankRig rig;
    rig.set ("spcA.response", 5.0f);
    rig.run (9600, [] (int64_t i) { return sine (3.0, 200.0, i); }, [] (int64_t i) { return sine (3.0, 200.0, i); });
    EXPECT_GT (rig.bank().bandMeters[4].load(), 0.0f);

    // Inputs below 1e-6 V count as silence; within a few seconds the states are too.
    const auto out = rig.run (4 * 48000, [] (int64_t) { return 5.0e-8f; }, [] (int64_t) { return -5.0e-8f; });
    for (int port : { odd, even, all })
        for (size_t i = out[0].size() - 4800; i < out[0].size(); ++i)
            ASSERT_EQ (out[size_t (port)][i], 0.0f) << port << " " << i;
    for (const auto& meter : rig.bank().bandMeters)
        EXPECT_EQ (meter.load(), 0.0f);
}

TEST (Spectra, RoutesBandCentresToTheirOutputs)
{
    // Band 10 (1100 Hz) is even, band 9 (750 Hz) odd; at the default knobs and flat tilt the
    // sine comes out mostly on its own band's side.
    struct Case { double hz; int loud, quiet; size_t meterBand; };
    for (const auto& c : { Case { 1100.0, even, odd, 9 }, Case { 750.0, odd, even, 8 } })
    {
        SCOPED_TRACE (c.hz);
        BankRig rig;
        const auto out = rig.run (48000, [&] (int64_t i) { return sine (0.5, c.hz, i); });
        const double loud = amplitudeAt (out[size_t (c.loud)], rate, c.hz, settle);
        const double quiet = amplitudeAt (out[size_t (c.quiet)], rate, c.hz, settle);
        // 0.5 V in, band gain 0.6 at its centre, lev 0.7 x 1.5 x 5 out.
        EXPECT_NEAR (loud, 0.5 * 0.2 * 0.6 * 0.7 * 1.5 * 5.0, 0.05);
        EXPECT_GT (toDb (loud) - toDb (quiet), 12.0);

        // The band's own meter reads three times its peak.
        const float meter = rig.bank().bandMeters[c.meterBand].load();
        EXPECT_NEAR (meter, 3.0f * 0.1f * 0.6f, 0.03f);
        EXPECT_GT (meter, rig.bank().bandMeters[c.meterBand - 3].load() * 4.0f);
    }
}

TEST (Spectra, AllIsTheMeanOfTheSaturatedOddAndEvenOutputs)
{
    BankRig rig;
    rig.set ("spcA.level", 10.0f);
    const auto out = rig.run (9600, [] (int64_t i) { return sine (40.0, 300.0, i) + sine (40.0, 1500.0, i); });
    float biggest = 0.0f;
    for (size_t i = 0; i < out[0].size(); ++i)
    {
        ASSERT_NEAR (out[all][i], (out[odd][i] + out[even][i]) * 0.5f, 1.0e-6f) << i;
        biggest = std::max (biggest, std::abs (out[odd][i]));
    }
    EXPECT_GT (biggest, 4.9f) << "driven into the tanh";
    EXPECT_LE (peak (out[all]), 5.0f);
}

TEST (Spectra, TiltWeighsTheBandsFromLowToHigh)
{
    // Tilt CV +10 V at tilt 5 gives t = 1: band 1 weighs 0.1 and band 16 weighs 1.9.
    struct Case { int band; double hz; int port; float tiltKnob, tiltCv; double weight; };
    const Case cases[] {
        { 16, 11000.0, even, 5.0f, 10.0f, 1.9 },
        { 1, 35.0, odd, 5.0f, 10.0f, 0.1 },
        { 16, 11000.0, even, 0.0f, 0.0f, 0.1 },   // knob at 0: t = -1
        { 1, 35.0, odd, 10.0f, 0.0f, 0.1 },
        { 8, 500.0, even, 7.5f, 0.0f, 1.0 + (7.0 / 15.0 - 0.5) * 0.5 * 1.8 },
        { 16, 11000.0, even, 0.0f, -20.0f, 0.1 },  // t held at -1
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "band " << c.band << ", tilt " << c.tiltKnob << ", CV " << c.tiltCv);
        const auto render = [&] (float knob, float cv) {
            BankRig rig;
            rig.soloBand (c.band);
            rig.set ("spcA.tilt", knob);
            return rig.run (96000, [&] (int64_t i) { return sine (0.1, c.hz, i); }, {}, cv)[size_t (c.port)];
        };
        const double flat = amplitudeAt (render (5.0f, 0.0f), rate, c.hz, 48000);
        const double tilted = amplitudeAt (render (c.tiltKnob, c.tiltCv), rate, c.hz, 48000);
        EXPECT_NEAR (tilted / flat, c.weight, 0.01);
    }
}

TEST (Spectra, VocoderFollowsTheModInputAndDecaysWithIts120MillisecondFollower)
{
    BankRig rig;
    rig.set ("spcA.response", 10.0f);
    rig.set ("spcA.level", 2.0f);

    const int stop = 24000;
    const auto carrier = [] (int64_t i) { return sine (1.0, 1100.0, i); };
    const auto out = rig.run (72000, carrier, [] (int64_t i) { return i < stop ? sine (5.0, 1100.0, i) : 0.0f; })[even];

    EXPECT_GT (windowRms (out, 12000, 4800), 0.05) << "open while the analysis band is loud";

    // The envelope gain is held at 1 down to an envelope of 0.25, then falls with it: from
    // there on the level drops by 1/e every 120 ms.
    const size_t window = 480;
    const double a = windowRms (out, stop + 14400, window);
    const double b = windowRms (out, stop + 14400 + 5760, window);
    EXPECT_NEAR (b / a, std::exp (-1.0), 0.02);

    // With the mod input silent from the start, the carrier is shut out completely.
    BankRig muted;
    muted.set ("spcA.response", 10.0f);
    EXPECT_EQ (peak (muted.run (9600, carrier)[all]), 0.0f);
}

TEST (Spectra, NonFiniteInputDoesNotStick)
{
    BankRig rig;
    rig.run (256, [] (int64_t i) { return i == 7 ? std::numeric_limits<float>::quiet_NaN() : 0.0f; });
    const auto out = rig.run (48000, [] (int64_t i) { return sine (1.0, 1100.0, i); });
    for (const auto x : out[all])
        ASSERT_TRUE (std::isfinite (x));
    EXPECT_GT (peak (out[all]), 0.01f);
}

} // namespace
} // namespace marrowind::test
