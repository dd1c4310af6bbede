#include "modules/ModuleRig.h"
#include "modules/Prism.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace marrowind::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr double pi = juce::MathConstants<double>::pi;
using Complex = std::complex<double>;

/** Frequency response of an impulse response at hz (a plain DFT sum; the phasor turns
    by one rotation per sample). */
Complex responseAt (const std::vector<float>& h, double hz)
{
    Complex sum, phasor (1.0, 0.0);
    const Complex rotation = std::polar (1.0, -2.0 * pi * hz / rate);
    for (const auto x : h)
    {
        sum += double (x) * phasor;
        phasor *= rotation;
    }
    return sum;
}

/** The frequency between lo and hi where |response| peaks: a logarithmic grid, then a
    finer one around the best point. */
double peakFrequency (const std::vector<float>& h, double lo, double hi)
{
    double best = lo;
    for (const int steps : { 400, 200 })
    {
        double bestMagnitude = 0.0, from = lo, to = hi;
        if (steps == 200)
        {
            const double step = std::pow (hi / lo, 1.0 / 400.0);
            from = best / step;
            to = best * step;
        }
        for (int i = 0; i <= steps; ++i)
        {
            const double f = from * std::pow (to / from, double (i) / steps);
            const double m = std::abs (responseAt (h, f));
            if (m > bestMagnitude)
            {
                bestMagnitude = m;
                best = f;
            }
        }
    }
    return best;
}

/** The filter's morphed response (y over x) at hz, from the trapezoidal SVF's exact
    prewarped prototype: low-pass 1/D, band-pass jw/D, high-pass -w^2/D. */
Complex expectedResponse (double hz, double cutoff, double q, double morph)
{
    const double k = 2.0 / std::pow (16.0, q * 0.1);
    const double w = std::tan (pi * hz / rate) / std::tan (pi * cutoff / rate);
    const Complex d (1.0 - w * w, k * w);
    const Complex lp = 1.0 / d, bp = Complex (0.0, w) / d, hp = -w * w / d;
    return morph >= 5.0 ? bp + (hp - bp) * (morph - 5.0) * 0.2 : lp + (bp - lp) * morph * 0.2;
}

/** Filter 1 of a Prism driven directly; level 1 keeps the output stage linear. */
struct FilterRig : ModuleRig
{
    FilterRig (float freq, float q, float morph, float lev = 1.0f) : ModuleRig (instance<&TalvorProcessor::flt>(), rate)
    {
        set ("fltA1.freq", freq);
        set ("fltA1.q", q);
        set ("fltA1.morph", morph);
        set ("fltA1.lev", lev);
    }

    /** Response to a 1 V impulse with a fixed CV, divided by the output stage's small-signal
        gain (0.2 in, 0.14 at level 1, 5 out), so it reads as y over x. */
    std::vector<float> impulseResponse (float cv, int numSamples = 16384)
    {
        auto out = render (numSamples, [cv] (int port, int64_t i) -> float {
            if (port == 0)
                return i == 0 ? 1.0f : 0.0f;
            return port == 3 ? cv : 0.0f;
        })[0];
        for (auto& x : out)
            x /= 0.14f;
        return out;
    }

    talvor::Prism& prism() { return static_cast<talvor::Prism&> (module); }
};

TEST (Prism, SmallSignalGainOfTheLowPassIsLevelTimes0_14)
{
    for (const float lev : { 7.0f, 10.0f, 3.0f })
    {
        SCOPED_TRACE (lev);
        FilterRig rig (800.0f, 3.0f, 0.0f, lev);
        const auto out = rig.render (48000, [] (int port, int64_t i) {
            return port == 0 ? static_cast<float> (0.1 * std::sin (2.0 * pi * 50.0 * double (i) / rate)) : 0.0f;
        })[0];
        const double expected = 0.1 * 0.14 * lev * std::abs (expectedResponse (50.0, 800.0, 3.0, 0.0));
        EXPECT_NEAR (amplitudeAt (out, rate, 50.0, 4800), expected, expected * 0.002);
    }
}

TEST (Prism, MorphCrossesFromLowPassThroughBandPassToHighPass)
{
    struct Case { float morph, q; };
    const Case cases[] { { 0.0f, 0.0f }, { 0.0f, 3.0f }, { 2.5f, 3.0f }, { 5.0f, 3.0f }, { 5.0f, 10.0f },
                         { 7.5f, 6.0f }, { 10.0f, 3.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "morph " << c.morph << ", q " << c.q);
        FilterRig rig (1000.0f, c.q, c.morph);
        const auto h = rig.impulseResponse (0.0f);
        for (const double hz : { 100.0, 250.0, 700.0, 1000.0, 1400.0, 4000.0, 12000.0 })
        {
            const double expected = std::abs (expectedResponse (hz, 1000.0, c.q, c.morph));
            EXPECT_NEAR (std::abs (responseAt (h, hz)), expected, 0.002 + expected * 0.002) << hz << " Hz";
        }
    }

    // The band-pass peaks at the cutoff with a gain of Q / 2.
    FilterRig bp (1000.0f, 10.0f, 5.0f);
    const auto h = bp.impulseResponse (0.0f);
    EXPECT_NEAR (peakFrequency (h, 500.0, 2000.0), 1000.0, 5.0);
    EXPECT_NEAR (std::abs (responseAt (h, 1000.0)), 8.0, 0.02);
}

TEST (Prism, CutoffMovesOneOctavePer1_2VoltsWithinTwentyHertzAnd0_45Fs)
{
    struct Case { float freq, cv; double peak; };
    const Case cases[] {
        { 800.0f, 0.0f, 800.0 },
        { 800.0f, 1.2f, 1600.0 },
        { 800.0f, 2.4f, 3200.0 },
        { 800.0f, -1.2f, 400.0 },
        { 800.0f, -3.6f, 100.0 },
        { 12000.0f, 6.0f, 0.45 * rate },  // held below the Nyquist rate
        { 30.0f, -6.0f, 20.0 },           // and above 20 Hz
        { 800.0f, std::numeric_limits<float>::quiet_NaN(), 20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.freq << " Hz, " << c.cv << " V");
        FilterRig rig (c.freq, 5.0f, 5.0f);
        const auto h = rig.impulseResponse (c.cv, 32768);
        EXPECT_NEAR (peakFrequency (h, 10.0, 23900.0), c.peak, c.peak * 0.01);
    }
}

TEST (Prism, BandPassPeakStaysAtTheCutoffAtNinetySixKilohertz)
{
    ModuleRig rig (instance<&TalvorProcessor::flt>(), 96000.0);
    rig.set ("fltA1.freq", 5000.0f);
    rig.set ("fltA1.morph", 5.0f);
    rig.set ("fltA1.lev", 1.0f);
    const auto h = rig.render (16384, [] (int port, int64_t i) { return port == 0 && i == 0 ? 1.0f : 0.0f; })[0];

    // The response is read at 96 kHz: scale the frequencies that peakFrequency assumes.
    EXPECT_NEAR (peakFrequency (h, 1000.0, 20000.0) * 2.0, 5000.0, 50.0);
}

TEST (Prism, OutputSaturatesAtFiveVoltsAndMetersThePeak)
{
    FilterRig rig (800.0f, 3.0f, 0.0f, 10.0f);
    const auto out = rig.render (9600, [] (int port, int64_t i) {
        return port == 0 ? static_cast<float> (50.0 * std::sin (2.0 * pi * 100.0 * double (i) / rate)) : 0.0f;
    })[0];
    EXPECT_LE (peak (out), 5.0f);
    EXPECT_GT (peak (out, 4800), 4.99f);
    EXPECT_EQ (rig.prism().meters[0].load(), 1.0f);

    // Quiet: the meter shows 1.6 times the peak before the 5 V scaling.
    FilterRig quiet (800.0f, 3.0f, 0.0f, 10.0f);
    const auto soft = quiet.render (9728, [] (int port, int64_t i) {
        return port == 0 ? static_cast<float> (0.5 * std::sin (2.0 * pi * 100.0 * double (i) / rate)) : 0.0f;
    })[0];
    const float lastBlockPeak = peak (std::vector<float> (soft.end() - 256, soft.end()));
    EXPECT_NEAR (quiet.prism().meters[0].load(), 1.6f * lastBlockPeak / 5.0f, 1.0e-6f);
}

TEST (Prism, FiltersAreIndependent)
{
    FilterRig rig (800.0f, 3.0f, 0.0f, 7.0f);
    const auto out = rig.render (4800, [] (int port, int64_t i) {
        return port == 1 ? static_cast<float> (std::sin (0.05 * double (i))) : 0.0f;
    });
    EXPECT_EQ (peak (out[0]), 0.0f);
    EXPECT_GT (peak (out[1]), 0.1f);
    EXPECT_EQ (peak (out[2]), 0.0f);
    EXPECT_EQ (rig.prism().meters[0].load(), 0.0f);
    EXPECT_GT (rig.prism().meters[1].load(), 0.0f);
}

TEST (Prism, NonFiniteInputDoesNotStickAndPrepareClears)
{
    FilterRig rig (800.0f, 3.0f, 5.0f, 7.0f);
    rig.render (256, [] (int port, int64_t i) { return port == 0 && i == 5 ? std::numeric_limits<float>::quiet_NaN() : 0.0f; });
    const auto after = rig.render (256);
    for (const auto x : after[0])
        ASSERT_EQ (x, 0.0f);

    rig.render (256, [] (int port, int64_t) { return port == 0 ? 3.0f : 0.0f; });
    rig.prepare();
    EXPECT_EQ (rig.prism().meters[0].load(), 0.0f);
    const auto cleared = rig.render (256);
    for (const auto x : cleared[0])
        ASSERT_EQ (x, 0.0f) << "states cleared";
}

} // namespace
} // namespace marrowind::test
