/*
 * Checks the phase-warping oscillator: twist moves the point in each cycle where the warped phase
 * reaches half way, crush quantises the carrier, pitch follows 1.2 V per octave up to a ceiling,
 * and a 5 V sine modulator can be routed to a destination. Tests either render named outputs
 * through RenderHarness with knob parameters or use TwistRig, which holds constant voltages on the
 * jacks. Spectral measurements skip the first settle samples. Twisted spectra are compared with
 * idealHarmonicDb, a numerical Fourier transform of one ideal warped cycle.
 */
#include "modules/ModuleRig.h"
#include "modules/WarpCore.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace marrowind::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr double middleC = 261.63;
constexpr int finalOut = 0, modOut = 1;
// Samples skipped before spectral and peak measurements.
constexpr size_t settle = 2048;

// With every cable cleared nothing drives twsA's inputs, so only its knobs set the sound.
std::vector<float> renderTwisted (RenderHarness& h, int port, int numSamples)
{
    h.clearCables();
    h.activate ("twsA");
    return h.renderOutput ("twsA", port, numSamples);
}

double relativeDb (const std::vector<float>& x, double hz, double referenceHz)
{
    // Both amplitudes are measured with the same skip, so the result is a level ratio in dB.
    return toDb (amplitudeAt (x, rate, hz, settle)) - toDb (amplitudeAt (x, rate, referenceHz, settle));
}

struct TwistRig : ModuleRig
{
    TwistRig() : ModuleRig (instance<&TalvorProcessor::tws>(), rate, 512) {}

    std::vector<std::vector<float>> hold (int numSamples, float pitch, float twist)
    {
        // Port 0 gets the pitch voltage and every other input gets the twist voltage.
        return render (numSamples, [pitch, twist] (int port, int64_t) { return port == 0 ? pitch : twist; });
    }

    talvor::WarpCore& core() { return static_cast<talvor::WarpCore&> (module); }
};

//==============================================================================
TEST (WarpCore, TwistZeroAndCrushZeroGiveACleanMiddleCSine)
{
    RenderHarness h (rate, 512);
    h.setParameter ("twsA.twist", 0.0f);
    h.setParameter ("twsA.crush", 0.0f);
    const auto final = renderTwisted (h, finalOut, 48000);

    EXPECT_NEAR (strongestFrequency (final, rate, 20.0, 20000.0, settle), middleC, 0.05);
    EXPECT_NEAR (amplitudeAt (final, rate, middleC, settle), 5.0, 0.01);
    EXPECT_NEAR (peak (final, settle), 5.0f, 0.01f);
    for (int harmonic = 2; harmonic <= 6; ++harmonic)
        EXPECT_LT (relativeDb (final, middleC * harmonic, middleC), -90.0) << "harmonic " << harmonic;
}

/** Harmonic k of one ideal cycle of -cos(2π·warped phase) for a twist setting, relative to
    the fundamental in dB: the split moves from half the period at twist 0 to 5 % at 10. */
double idealHarmonicDb (float twist, int k)
{
    // Twist 0 gives 0.5, twist 5 gives 0.275 and twist 10 gives 0.05.
    const double split = 0.5 - twist * 0.045;
    constexpr int points = 1 << 14;
    const auto amplitude = [&] (int harmonic) {
        double re = 0.0, im = 0.0;
        for (int i = 0; i < points; ++i)
        {
            const double phase = double (i) / points;
            // Maps [0, split) linearly onto the first half of the warped cycle and [split, 1) onto
            // the second half.
            const double warped = phase < split ? 0.5 / split * phase : 0.5 / (1.0 - split) * (phase - split) + 0.5;
            const double y = -std::cos (juce::MathConstants<double>::twoPi * warped);
            // The correlation with one harmonic's cosine and sine over a cycle; scale factors
            // cancel in the dB ratio.
            re += y * std::cos (juce::MathConstants<double>::twoPi * harmonic * phase);
            im += y * std::sin (juce::MathConstants<double>::twoPi * harmonic * phase);
        }
        return std::hypot (re, im);
    };
    return toDb (amplitude (k)) - toDb (amplitude (1));
}

TEST (WarpCore, TwistBendsTheCycleAsItsSplitPointSays)
{
    for (const float twist : { 2.0f, 5.0f, 10.0f })
    {
        SCOPED_TRACE (twist);
        RenderHarness h (rate, 512);
        h.setParameter ("twsA.twist", twist);
        const auto final = renderTwisted (h, finalOut, 48000);

        EXPECT_NEAR (fundamentalFrequency (final, rate, -20.0, settle), middleC, 0.05);
        for (int harmonic = 2; harmonic <= 4; ++harmonic)
            EXPECT_NEAR (relativeDb (final, middleC * harmonic, middleC), idealHarmonicDb (twist, harmonic), 0.2)
                << "harmonic " << harmonic;
    }
}

TEST (WarpCore, TwistJackAddsToTheKnob)
{
    TwistRig jack;
    // A knob of 1 plus 6 V on the jack must equal a knob of 7, so jack volts add one for one to
    // knob units.
    jack.set ("twsA.twist", 1.0f);
    const auto viaJack = jack.hold (4800, 0.0f, 6.0f);

    TwistRig knob;
    knob.set ("twsA.twist", 7.0f);
    const auto viaKnob = knob.hold (4800, 0.0f, 0.0f);

    for (size_t i = 0; i < 4800; ++i)
        ASSERT_NEAR (viaJack[finalOut][i], viaKnob[finalOut][i], 1.0e-5f) << "sample " << i;
}

TEST (WarpCore, CrushQuantisesTheCarrierToFewLevels)
{
    // At about 0.8 Hz the carrier moves slowly enough that the decimated output settles on
    // each quantisation step; count the samples that sit on a step of 5 V / levels.
    struct Case
    {
        float crush;
        double levels;
        double minimumOnStep;
        double maximumOnStep;
    };

    // The level counts follow 2^(10 − 0.78 × crush), giving about 4.59 at crush 10 and 13.5 at
    // crush 8. At crush 0 and 0.05 fewer than 10 % of samples may sit on the 4.59-level grid.
    for (const auto c : { Case { 10.0f, std::pow (2.0, 2.2), 0.95, 1.0 }, Case { 8.0f, std::pow (2.0, 10.0 - 6.24), 0.95, 1.0 },
                          Case { 0.0f, std::pow (2.0, 2.2), 0.0, 0.1 }, Case { 0.05f, std::pow (2.0, 2.2), 0.0, 0.1 } })
    {
        SCOPED_TRACE (c.crush);
        TwistRig rig;
        rig.set ("twsA.twist", 0.0f);
        rig.set ("twsA.crush", c.crush);
        // −10 V gives 261.63 / 2^(10 / 1.2) ≈ 0.81 Hz, slow enough for the output to dwell on each
        // step.
        const auto out = rig.hold (96000, -10.0f, 0.0f);

        // At 4.59 levels one step is about 1.09 V.
        const double step = 5.0 / c.levels;
        int onStep = 0;
        for (const float v : out[finalOut])
        {
            const double k = std::round (double (v) / step);
            onStep += std::abs (double (v) - k * step) < 1.0e-3 ? 1 : 0;
        }
        const double fraction = double (onStep) / double (out[finalOut].size());
        EXPECT_GE (fraction, c.minimumOnStep);
        EXPECT_LE (fraction, c.maximumOnStep);
    }
}

TEST (WarpCore, PitchFollowsTwelveTenthsOfAVoltPerOctaveAndStopsAtTheCeiling)
{
    // 10 V would ask for about 84 kHz, so the expected value is the 0.45 × 48 kHz = 21.6 kHz
    // ceiling.
    for (const auto [volts, hz] : { std::pair { 1.2f, 2.0 * middleC }, std::pair { -1.2f, 0.5 * middleC },
                                    std::pair { 10.0f, 0.45 * rate } })
    {
        SCOPED_TRACE (volts);
        TwistRig rig;
        rig.set ("twsA.twist", 0.0f);
        const auto out = rig.hold (24000, volts, 0.0f);
        EXPECT_NEAR (strongestFrequency (out[finalOut], rate, 20.0, 23500.0, settle), hz, hz * 1.0e-3);
    }
}

TEST (WarpCore, ModulationOscillatorIsAFiveVoltSineAimedAtPitchTwistOrCrush)
{
    {
        RenderHarness h (rate, 512);
        h.setParameter ("twsA.modfreq", 50.0f);
        const auto mod = renderTwisted (h, modOut, 48000);
        EXPECT_NEAR (strongestFrequency (mod, rate), 50.0, 0.05);
        EXPECT_NEAR (peak (mod), 5.0f, 0.001f);
        // A third harmonic more than 90 dB down shows the modulator is a pure sine.
        EXPECT_LT (relativeDb (mod, 150.0, 50.0), -90.0);
    }

    // With the destination off, no index moves the carrier.
    const auto render = [] (int destination, float index) {
        TwistRig rig;
        rig.set ("twsA.moddest", static_cast<float> (destination));
        rig.set ("twsA.modindex", index);
        return rig.hold (9600, 0.0f, 0.0f)[finalOut];
    };

    const auto plain = render (0, 0.0f);
    // Exact equality: with the destination off, even index 10 must not change a single sample.
    EXPECT_EQ (render (0, 10.0f), plain);
    for (int destination = 1; destination <= 3; ++destination)
        EXPECT_NE (render (destination, 5.0f), plain) << "destination " << destination;
}

TEST (WarpCore, MeterShowsTheLastModulationSample)
{
    TwistRig rig;
    const auto out = rig.hold (1000, 0.0f, 0.0f);
    // The meter maps the modulator's ±5 V range to 0..1; at 0 V it reads 0.5.
    EXPECT_FLOAT_EQ (rig.core().meter.load(), (out[modOut].back() / 5.0f + 1.0f) * 0.5f);

    // An empty block still updates the meter, to the reading for a modulation value of 0.
    rig.module.process (0);
    EXPECT_FLOAT_EQ (rig.core().meter.load(), 0.5f);
}

TEST (WarpCore, NonFiniteInputsNeverReachTheOutputs)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    for (int port = 0; port < 2; ++port)
        for (const float bad : { nan, inf, -inf })
        {
            SCOPED_TRACE (testing::Message() << "port " << port << " value " << bad);
            TwistRig rig;
            // A nonzero crush also sends the bad values through the quantiser path.
            rig.set ("twsA.crush", 3.0f);
            const auto out = rig.render (24000, [port, bad] (int p, int64_t i) {
                return p == port && i >= 1000 && i < 2000 ? bad : 0.0f;
            });

            for (const auto& signal : out)
                for (const float v : signal)
                    ASSERT_TRUE (std::isfinite (v));

            // From sample 4000 on, 2000 samples after the bad values stop, the carrier must be
            // back within 1.5 Hz of middle C, so no state is left poisoned.
            EXPECT_NEAR (fundamentalFrequency (std::vector<float> (out[finalOut].begin() + 4000, out[finalOut].end()), rate),
                         middleC, 1.5);
        }
}

} // namespace
} // namespace marrowind::test
