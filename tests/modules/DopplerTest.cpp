/*
 * Tests the Doppler frequency shifter. ShifterRig feeds a 2 V sine on port 0 and an optional CV on
 * the other ports, with mix fully wet, and returns the up, down and ring outputs. The spectral
 * checks skip the first 4800 samples while the allpass chains settle. A separate test checks the
 * allpass coefficient tables directly, by evaluating both chains' phase difference over 20 Hz to
 * 20 kHz at three sample rates.
 */
#include "modules/Doppler.h"
#include "modules/ModuleRig.h"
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
// Output port indices.
constexpr int up = 0, down = 1, ring = 2;

/** A Doppler fed a 2 V sine of `hz` on "in" and `cv` volts on "cv". */
struct ShifterRig : ModuleRig
{
    explicit ShifterRig (float shift = 100.0f) : ModuleRig (instance<&TalvorProcessor::shf>(), rate)
    {
        set ("shfA.shift", shift);
        // Mix 10 is fully wet; MixZeroPassesTheInputToUpAndDown checks mix 0.
        set ("shfA.mix", 10.0f);
    }

    std::vector<std::vector<float>> sine (double hz, int numSamples, std::function<float (int64_t)> cv = {})
    {
        return render (numSamples, [hz, cv] (int port, int64_t i) -> float {
            if (port == 0)
                return static_cast<float> (2.0 * std::sin (2.0 * juce::MathConstants<double>::pi * hz * double (i) / rate));
            // Every port other than the input gets the CV, or 0 V when no CV function is given.
            return cv ? cv (i) : 0.0f;
        });
    }

    talvor::Doppler& shifter() { return static_cast<talvor::Doppler&> (module); }
};

constexpr size_t settle = 4800; // skip the allpass chains' start

TEST (Doppler, ShiftsAThousandHertzByOneHundredUpAndDownWithTheOtherSidebandFiftyDecibelsDown)
{
    ShifterRig rig;
    const auto out = rig.sine (1000.0, 48000);

    struct Case { int port; const char* name; double wanted; double unwanted; };
    for (const auto& c : { Case { up, "up", 1100.0, 900.0 }, Case { down, "down", 900.0, 1100.0 } })
    {
        SCOPED_TRACE (c.name);
        const double wanted = amplitudeAt (out[size_t (c.port)], rate, c.wanted, settle);
        const double unwanted = amplitudeAt (out[size_t (c.port)], rate, c.unwanted, settle);
        // A 2 V input comes out as a 2 V sideband.
        EXPECT_NEAR (wanted, 2.0, 0.05) << "unity gain through the shifter";
        EXPECT_LE (toDb (unwanted) - toDb (wanted), -50.0);
        EXPECT_NEAR (strongestFrequency (out[size_t (c.port)], rate, 20.0, 20000.0, settle), c.wanted, 1.0);
        EXPECT_LE (toDb (amplitudeAt (out[size_t (c.port)], rate, 1000.0, settle)) - toDb (wanted), -50.0) << "no carrier left";
    }

    // The ring output carries both sidebands at half the level each, and no carrier.
    EXPECT_NEAR (amplitudeAt (out[ring], rate, 1100.0, settle), 1.0, 0.02);
    EXPECT_NEAR (amplitudeAt (out[ring], rate, 900.0, settle), 1.0, 0.02);
    EXPECT_LT (amplitudeAt (out[ring], rate, 1000.0, settle), 0.01);

    EXPECT_NEAR (rig.shifter().meter.load(), 1.4f * 0.4f, 0.03f) << "meter follows the upward shift";
}

TEST (Doppler, SidebandRejectionHoldsAcrossTheBand)
{
    // With a 50 Hz shift the highest case moves to 20050 Hz, still below the 24 kHz Nyquist limit.
    for (double hz : { 60.0, 300.0, 3000.0, 10000.0, 20000.0 })
    {
        SCOPED_TRACE (hz);
        ShifterRig rig (50.0f);
        const auto out = rig.sine (hz, 48000);
        const double wanted = amplitudeAt (out[up], rate, hz + 50.0, settle);
        EXPECT_NEAR (wanted, 2.0, 0.05);
        EXPECT_LE (toDb (amplitudeAt (out[up], rate, hz - 50.0, settle)) - toDb (wanted), -50.0);
    }
}

TEST (Doppler, AllpassPairStaysAQuarterTurnApartFromTwentyHertzToTwentyKilohertz)
{
    // Each stage is (a - z^-2) / (1 - a z^-2); chain 1 runs one sample behind chain 2.
    const auto& chains = talvor::Doppler::chainCoefficients();
    for (const auto& chain : chains)
        for (float a : chain)
        {
            EXPECT_GT (a, 0.0f);
            EXPECT_LT (a, 1.0f) << "poles inside the unit circle";
        }

    using Complex = std::complex<double>;
    const auto response = [] (const talvor::Doppler::Coefficients& chain, double w) {
        // z^−2 evaluated on the unit circle at e^{−2jw}.
        const Complex z2 = std::polar (1.0, -2.0 * w);
        Complex h = 1.0;
        for (float a : chain)
            h *= (double (a) - z2) / (1.0 - double (a) * z2);
        return h;
    };

    for (double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (double hz = 20.0; hz <= 20000.0; hz *= 1.05)
        {
            const double w = 2.0 * juce::MathConstants<double>::pi * hz / sampleRate;
            // Multiplying by e^{−jw} adds chain 1's one-sample lag. The remaining phase gap must
            // be ±π/2.
            const double difference = std::arg (response (chains[0], w) * std::polar (1.0, -w) / response (chains[1], w));
            // The image of the other sideband is tan(error / 2) of the wanted one.
            const double error = std::abs (std::abs (difference) - juce::MathConstants<double>::halfPi);
            // −55 dB means tan(error/2) ≤ 0.00178, so the phase error must stay under about 0.0036
            // rad.
            ASSERT_LT (toDb (std::tan (error / 2.0)), -55.0) << hz << " Hz at " << sampleRate;
        }
}

TEST (Doppler, ShiftFollowsTheCvExponentiallyUpToFiveKilohertz)
{
    struct Case { float cv; double expectedShift; };
    // Each 1.2 V doubles or halves the 100 Hz shift: 1.2 V gives 200 Hz and −1.2 V gives 50 Hz. 12
    // V would give 100 × 1024 Hz, but the shift is capped at 5000 Hz.
    for (const auto& c : { Case { 1.2f, 200.0 }, Case { -1.2f, 50.0 }, Case { 12.0f, 5000.0 } })
    {
        SCOPED_TRACE (c.cv);
        ShifterRig rig;
        const auto out = rig.sine (1000.0, 48000, [&] (int64_t) { return c.cv; });
        EXPECT_NEAR (strongestFrequency (out[up], rate, 20.0, 20000.0, settle), 1000.0 + c.expectedShift, 1.0);
    }
}

TEST (Doppler, NonFiniteCvHoldsTheOscillatorForThatSample)
{
    // A NaN stops the oscillator like a vanishing shift does; both renders must match.
    const auto withCv = [] (float atSample1000) {
        ShifterRig rig;
        return rig.sine (1000.0, 4096, [=] (int64_t i) { return i == 1000 ? atSample1000 : 0.0f; });
    };
    const auto nanRun = withCv (std::numeric_limits<float>::quiet_NaN());
    // −100 V drives the shift toward zero, stopping the oscillator at sample 1000 as the NaN
    // should.
    const auto stillRun = withCv (-100.0f);
    for (size_t i = 0; i < nanRun[up].size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (nanRun[up][i]));
        ASSERT_FLOAT_EQ (nanRun[up][i], stillRun[up][i]) << i;
    }
}

TEST (Doppler, MixZeroPassesTheInputToUpAndDown)
{
    ShifterRig rig;
    // At mix 0, up and down must equal the input bit for bit.
    rig.set ("shfA.mix", 0.0f);
    const auto out = rig.render (2048, [&] (int port, int64_t i) {
        return port == 0 ? static_cast<float> (std::sin (0.01 * double (i)) * 3.0) : 0.0f;
    });
    for (size_t i = 0; i < out[up].size(); ++i)
    {
        const auto x = static_cast<float> (std::sin (0.01 * double (i)) * 3.0);
        ASSERT_EQ (out[up][i], x);
        ASSERT_EQ (out[down][i], x);
    }
    // The ring output ignores mix and stays fully wet.
    EXPECT_GT (peak (out[ring]), 1.0f) << "ring stays fully wet";
}

} // namespace
} // namespace marrowind::test
