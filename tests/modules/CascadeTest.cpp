#include "modules/Cascade.h"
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
constexpr double pi = juce::MathConstants<double>::pi;
constexpr size_t settle = 9600; // the 8 ms coefficient glide is long over
using Complex = std::complex<double>;

/** Small-signal gain of a section from input to output: the ladder prototype prewarped at
    the doubled rate, times the linear interpolation that doubles the rate. */
double expectedGain (int mode, double hz, double cutoff, double resonanceKnob)
{
    const double k = std::min (resonanceKnob * 0.1, 0.98) * 4.0;
    const double w = std::tan (pi * hz / (2.0 * rate)) / std::tan (pi * cutoff / (2.0 * rate));
    const Complex L = 1.0 / Complex (1.0, w);
    const Complex in0 = 1.0 / (1.0 + k * L * L * L * L);

    Complex h;
    switch (mode)
    {
        case talvor::Cascade::bandPass: h = 2.0 * (L - L * L); break;
        case talvor::Cascade::highPass: h = (1.0 - L) * (1.0 - L) * (1.0 - L) * (1.0 - L); break;
        case talvor::Cascade::notch:    h = 1.0 - 2.0 * L + 2.0 * L * L; break;
        default:                        h = L * L * L * L; break;
    }
    const double interpolation = (1.0 + std::cos (pi * hz / rate)) * 0.5;
    return std::abs (h * in0) * interpolation;
}

/** Section A of a Cascade driven directly, at drive 0 and level 10 so that small signals
    pass with the filter's own gain. */
struct LadderRig : ModuleRig
{
    LadderRig (int mode, float cutoff, float resonance = 2.0f, double sampleRate = rate)
        : ModuleRig (instance<&TalvorProcessor::cas>(), sampleRate)
    {
        set ("casA1.mode", static_cast<float> (mode));
        set ("casA1.cutoff", cutoff);
        set ("casA1.resonance", resonance);
        set ("casA1.drive", 0.0f);
        set ("casA1.level", 10.0f);
    }

    /** Output A for a sine of `volts` at hz on inA, with fixed CVs on cutoffA, resonanceA, driveA. */
    std::vector<float> sine (double volts, double hz, int numSamples, float cutoffCv = 0.0f, float resonanceCv = 0.0f,
                             float driveCv = 0.0f)
    {
        return render (numSamples, [=] (int port, int64_t i) -> float {
            switch (port)
            {
                case 0: return static_cast<float> (volts * std::sin (2.0 * pi * hz * double (i) / sampleRate));
                case 2: return cutoffCv;
                case 4: return resonanceCv;
                case 6: return driveCv;
                default: return 0.0f;
            }
        })[0];
    }
};

TEST (Cascade, ModesFollowTheLadderPrototype)
{
    struct Case { int mode; float resonance; };
    const Case cases[] { { talvor::Cascade::lowPass, 0.0f }, { talvor::Cascade::lowPass, 2.0f },
                         { talvor::Cascade::bandPass, 2.0f }, { talvor::Cascade::highPass, 2.0f },
                         { talvor::Cascade::notch, 2.0f }, { talvor::Cascade::lowPass, 9.0f } };

    for (const auto& c : cases)
        for (const double hz : { 100.0, 250.0, 1000.0, 4000.0 })
        {
            SCOPED_TRACE (testing::Message() << "mode " << c.mode << ", resonance " << c.resonance << ", " << hz << " Hz");
            LadderRig rig (c.mode, 1000.0f, c.resonance);
            const auto out = rig.sine (0.1, hz, 38400);
            const double expected = expectedGain (c.mode, hz, 1000.0, c.resonance);
            EXPECT_NEAR (amplitudeAt (out, rate, hz, settle) / 0.1, expected, 0.002 + expected * 0.01);
        }
}

TEST (Cascade, LowPassGainAt100HertzWithDriveAndResonance)
{
    struct Case { float resonance, drive; double inputVolts, gain; };
    const Case cases[] {
        { 0.0f, 0.0f, 0.1, expectedGain (0, 100.0, 900.0, 0.0) },                         // about 0.976
        { 2.0f, 0.0f, 0.1, expectedGain (0, 100.0, 900.0, 2.0) },                         // about 1 / 1.8
        { 0.0f, 10.0f, 0.01, std::sqrt (8.0) * expectedGain (0, 100.0, 900.0, 0.0) },     // drive 8, makeup 1 / sqrt 8
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "resonance " << c.resonance << ", drive " << c.drive);
        LadderRig rig (talvor::Cascade::lowPass, 900.0f, c.resonance);
        rig.set ("casA1.drive", c.drive);
        const auto out = rig.sine (c.inputVolts, 100.0, 48000);
        EXPECT_NEAR (amplitudeAt (out, rate, 100.0, settle) / c.inputVolts, c.gain, c.gain * 0.005);
    }
}

TEST (Cascade, NotchTakesMoreThanFortyDecibelsOffTheCutoffWhereverTheCvPutsIt)
{
    struct Case { float cutoff, amount, cv; double notchHz; };
    const Case cases[] {
        { 1000.0f, 0.3f, 0.0f, 1000.0 },
        { 300.0f, 0.3f, 0.0f, 300.0 },
        { 5000.0f, 0.3f, 0.0f, 5000.0 },
        { 1000.0f, -1.0f, 1.2f, 500.0 },  // a negative amount lowers the cutoff as the CV rises
        { 1000.0f, 1.0f, 1.2f, 2000.0 },
        { 400.0f, 1.0f, 2.4f, 1600.0 },
        { 2000.0f, 1.0f, -100.0f, 20.0 }, // -12 octaves at most, and never below 20 Hz
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.cutoff << " Hz, amount " << c.amount << ", " << c.cv << " V");
        LadderRig rig (talvor::Cascade::notch, c.cutoff);
        rig.set ("casA1.cv", c.amount);
        const auto out = rig.sine (1.0, c.notchHz, 96000, c.cv);
        EXPECT_LT (toDb (amplitudeAt (out, rate, c.notchHz, settle)), -40.0);

        LadderRig below (talvor::Cascade::notch, c.cutoff);
        below.set ("casA1.cv", c.amount);
        const auto passed = below.sine (1.0, c.notchHz / 4.0, 96000, c.cv);
        EXPECT_GT (amplitudeAt (passed, rate, c.notchHz / 4.0, settle), 0.5) << "two octaves down passes";
    }
}

TEST (Cascade, NotchStaysAtTheCutoffAtOtherSampleRates)
{
    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sampleRate);
        LadderRig rig (talvor::Cascade::notch, 2500.0f, 2.0f, sampleRate);
        const auto out = rig.sine (1.0, 2500.0, static_cast<int> (sampleRate * 2));
        EXPECT_LT (toDb (amplitudeAt (out, sampleRate, 2500.0, static_cast<size_t> (sampleRate / 5))), -40.0);
    }
}

TEST (Cascade, FullResonanceRingsButNeverSelfOscillates)
{
    // On silence the ladder stays at exactly zero, however high the resonance.
    RenderHarness h (rate, 512);
    h.clearCables();
    h.activate ("casA");
    h.setParameter ("casA1.resonance", 10.0f);
    h.setParameter ("casA2.resonance", 10.0f);
    EXPECT_EQ (peak (h.renderOutput ("casA", 0, 48000)), 0.0f);
    EXPECT_EQ (peak (h.renderOutput ("casA", 1, 4800)), 0.0f);

    // A 5 ms burst, then silence while the resonance CV ramps from 0 to +20 V over a second:
    // the ring grows longer but dies away.
    LadderRig rig (talvor::Cascade::lowPass, 900.0f, 0.0f);
    talvor::ModuleRandom noise (7);
    const auto out = rig.render (3 * 48000, [&] (int port, int64_t i) -> float {
        if (port == 0)
            return i < 240 ? (noise.next() - 0.5f) * 10.0f : 0.0f;
        if (port == 4)
            return static_cast<float> (std::min (double (i) / rate, 1.0) * 20.0);
        return 0.0f;
    })[0];

    const float burst = peak (std::vector<float> (out.begin(), out.begin() + 4800));
    ASSERT_GT (burst, 0.1f);
    EXPECT_LT (peak (out, 2 * 48000), burst * 1.0e-4f) << "gone a second after the ramp ends";
}

TEST (Cascade, ResonanceAndInputAreBounded)
{
    // Resonance 10 gives feedback 3.92; more CV does not raise it by a hair.
    const auto ring = [] (float resonanceCv) {
        LadderRig rig (talvor::Cascade::lowPass, 900.0f, 10.0f);
        return rig.sine (0.5, 440.0, 9600, 0.0f, resonanceCv);
    };
    EXPECT_TRUE (ring (0.0f) == ring (50.0f));

    // Inputs past 20 V are clipped to 20 V before the drive; non-finite ones count as 0.
    const auto dc = [] (float volts) {
        LadderRig rig (talvor::Cascade::highPass, 900.0f);
        return rig.render (4800, [=] (int port, int64_t i) { return port == 0 && i >= 100 ? volts : 0.0f; })[0];
    };
    EXPECT_TRUE (dc (20.0f) == dc (1000.0f));
    EXPECT_TRUE (dc (-20.0f) == dc (-1000.0f));
    EXPECT_GT (peak (dc (20.0f)), 1.0f);
    EXPECT_EQ (peak (dc (std::numeric_limits<float>::quiet_NaN())), 0.0f);
    EXPECT_EQ (peak (dc (-std::numeric_limits<float>::infinity())), 0.0f);
    for (const auto x : dc (1000.0f))
        ASSERT_LE (std::abs (x), 5.0f);
}

TEST (Cascade, SectionsAreIndependent)
{
    LadderRig rig (talvor::Cascade::lowPass, 900.0f);
    const auto out = rig.render (4800, [] (int port, int64_t i) {
        return port == 1 ? static_cast<float> (std::sin (0.05 * double (i))) : 0.0f;
    });
    EXPECT_EQ (peak (out[0]), 0.0f);
    EXPECT_GT (peak (out[1]), 0.1f);
}

} // namespace
} // namespace marrowind::test
