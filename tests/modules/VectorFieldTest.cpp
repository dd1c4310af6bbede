/*
 * Checks the four-speaker router by rendering a 5 V sine through it and comparing each speaker's
 * peak with gains of one over squared distance plus 0.35, normalised so their squares sum to one.
 * Tests drive the module either through RenderHarness, with a cable from osc1 and named
 * parameters, or through RouterRig, a ModuleRig whose input lambda sets every port per sample.
 * Each case builds a fresh rig, so no source position or meter state carries between cases. Source
 * positions are read back from the module's atomic positionX and positionY arrays after rendering.
 */
#include "modules/ModuleRig.h"
#include "modules/VectorField.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace marrowind::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr double middleC = 261.63;
constexpr int sineOut = 1;
// Indices into the vector of rendered outputs, in the order the expected arrays use.
constexpr int frontL = 0, frontR = 1, rearL = 2, rearR = 3;
// Input ports carrying the first source's x and y CVs; port 0 is its audio input.
constexpr int xcv1 = 4, ycv1 = 8;

float fiveVoltSine (int64_t i)
{
    // The phase comes from the absolute sample index, so successive render calls continue one
    // unbroken sine.
    return static_cast<float> (5.0 * std::sin (juce::MathConstants<double>::twoPi * middleC * double (i) / rate));
}

struct RouterRig : ModuleRig
{
    RouterRig() : ModuleRig (instance<&TalvorProcessor::rtr>(), rate, 480) {}
    talvor::VectorField& router() { return static_cast<talvor::VectorField&> (module); }

    /** A 5 V sine on in1, with fixed voltages on xcv1 and ycv1. */
    std::vector<std::vector<float>> sineAt (int numSamples, float x = 0.0f, float y = 0.0f)
    {
        return render (numSamples, [x, y] (int port, int64_t i) {
            // Only the audio input and the first source's two CVs get a signal; every other port
            // is held at 0 V.
            return port == 0 ? fiveVoltSine (i) : port == xcv1 ? x : port == ycv1 ? y : 0.0f;
        });
    }
};

std::array<float, 4> outputPeaks (const std::vector<std::vector<float>>& out)
{
    return { peak (out[frontL]), peak (out[frontR]), peak (out[rearL]), peak (out[rearR]) };
}

//==============================================================================
TEST (VectorField, ASourceAtTheCentreFeedsAllFourSpeakersAlike)
{
    // level 7 of a 5 V sine is 3.5 V; four equal gains normalised to unit power give half each.
    for (int port = frontL; port <= rearR; ++port)
    {
        SCOPED_TRACE (port);
        RenderHarness h (rate, 512);
        // Removes default cables so the only thing feeding rtrA is the osc1 cable made next.
        h.clearCables();
        ASSERT_TRUE (h.connect ("osc1", sineOut, "rtrA", 0));
        h.activate ("osc1");
        h.activate ("rtrA");
        h.setParameter ("rtrA1.radius", 0.0f);
        // 24000 samples is half a second, enough for the frequency estimate to resolve within 0.05
        // Hz.
        const auto out = h.renderOutput ("rtrA", port, 24000);
        EXPECT_NEAR (peak (out), 1.75f, 0.002f);
        EXPECT_NEAR (strongestFrequency (out, rate), middleC, 0.05);
    }
}

TEST (VectorField, SpeakerGainsFollowTheSourcePosition)
{
    // At (1, 0) the right speakers stand at squared distance 1, the left ones at 5:
    // gains 1 / 1.35 and 1 / 5.35, normalised so the four squares sum to 1.
    const float nearGain = 1.0f / 1.35f, farGain = 1.0f / 5.35f;
    // Two speakers sit near and two far, so the sum of squared gains is 2 (0.5487 + 0.0349) =
    // 1.167 and norm = 0.9256.
    const float norm = 1.0f / std::sqrt (2.0f * (nearGain * nearGain + farGain * farGain));
    const float nearPeak = 3.5f * nearGain * norm, farPeak = 3.5f * farGain * norm; // 2.3997 and 0.6055

    struct Case
    {
        const char* name;
        float radius, angle, xCv, yCv;
        std::array<float, 4> expected; // frontL, frontR, rearL, rearR
    };

    // Radius 10 and a 10 V CV both reach unit distance, and the angles imply 2.5 units per quarter
    // turn. In the last case, radius 1 plus a CV of 1 would land at (2, 0), but the expected peaks
    // are those of (1, 0).
    for (const auto c : { Case { "radius 10 at angle 0 sits at (1, 0)", 10.0f, 0.0f, 0.0f, 0.0f, { farPeak, nearPeak, farPeak, nearPeak } },
                          Case { "angle 2.5 turns it to the front (0, 1)", 10.0f, 2.5f, 0.0f, 0.0f, { nearPeak, nearPeak, farPeak, farPeak } },
                          Case { "angle 5 puts it at (-1, 0)", 10.0f, 5.0f, 0.0f, 0.0f, { nearPeak, farPeak, nearPeak, farPeak } },
                          Case { "+10 V on xcv from the centre", 0.0f, 0.0f, 10.0f, 0.0f, { farPeak, nearPeak, farPeak, nearPeak } },
                          Case { "-10 V on ycv from the centre", 0.0f, 0.0f, 0.0f, -10.0f, { farPeak, farPeak, nearPeak, nearPeak } },
                          Case { "a CV past the edge is held at it", 10.0f, 0.0f, 10.0f, 0.0f, { farPeak, nearPeak, farPeak, nearPeak } } })
    {
        SCOPED_TRACE (c.name);
        RouterRig rig;
        rig.set ("rtrA1.radius", c.radius);
        rig.set ("rtrA1.angle", c.angle);
        const auto peaks = outputPeaks (rig.sineAt (9600, c.xCv, c.yCv));
        for (size_t s = 0; s < 4; ++s)
            EXPECT_NEAR (peaks[s], c.expected[s], 2.0e-3f) << "speaker " << s;
    }
}

TEST (VectorField, PowerStaysConstantWhereverTheSourceStands)
{
    // Sweeps both inside and on the edge of the field, over angles beyond one turn, so the
    // normalisation is checked away from the cardinal points too.
    for (const float radius : { 0.0f, 3.0f, 7.0f, 10.0f })
        for (const float angle : { 0.0f, 0.7f, 1.25f, 3.3f, 6.0f, 8.75f })
        {
            SCOPED_TRACE (testing::Message() << "radius " << radius << " angle " << angle);
            RouterRig rig;
            rig.set ("rtrA1.radius", radius);
            rig.set ("rtrA1.angle", angle);
            const auto peaks = outputPeaks (rig.sineAt (4800));
            float power = 0.0f;
            for (const float p : peaks)
                power += p * p;
            // With unit-power normalisation the root of the summed squared peaks is the 3.5 V peak
            // after level, whatever the gains are.
            EXPECT_NEAR (std::sqrt (power), 3.5f, 3.0e-3f);
        }
}

TEST (VectorField, ASourceCirclesAtItsRateInTheChosenDirection)
{
    struct Case
    {
        bool reverse;
        std::array<std::pair<float, float>, 4> quarterTurns; // (x, y) after 0.5, 1, 1.5 and 2 s
    };

    // At rate 0.5 a quarter turn takes 0.5 s, so both directions are back at (1, 0) after 2 s;
    // forward reaches (0, 1) first and reverse (0, -1).
    for (const auto c : { Case { false, { { { 0.0f, 1.0f }, { -1.0f, 0.0f }, { 0.0f, -1.0f }, { 1.0f, 0.0f } } } },
                          Case { true, { { { 0.0f, -1.0f }, { -1.0f, 0.0f }, { 0.0f, 1.0f }, { 1.0f, 0.0f } } } } })
    {
        SCOPED_TRACE (c.reverse ? "reverse" : "forward");
        RenderHarness h (rate, 480);
        h.clearCables();
        // No cable feeds rtrA, so only the position motion is under test.
        h.activate ("rtrA");
        h.setParameter ("rtrA1.radius", 10.0f);
        h.setParameter ("rtrA1.rate", 0.5f);
        h.setParameter ("rtrA1.dir", c.reverse ? 1.0f : 0.0f);

        auto& router = static_cast<talvor::VectorField&> (h.module ("rtrA"));
        for (const auto& [x, y] : c.quarterTurns)
        {
            // Each 24000-sample render advances the motion by half a second before the position is
            // read.
            h.render (24000);
            EXPECT_NEAR (router.positionX[0].load(), x, 0.01f);
            EXPECT_NEAR (router.positionY[0].load(), y, 0.01f);
        }
    }
}

TEST (VectorField, LevelMeterShowsAQuarterOfThePeakAfterLevel)
{
    RouterRig rig;
    rig.sineAt (4800);
    // 0.25 × 3.5 V = 0.875. The second source has no input, so its meter stays exactly 0.
    EXPECT_NEAR (rig.router().levelMeters[0].load(), 0.25f * 3.5f, 1.0e-3f);
    EXPECT_EQ (rig.router().levelMeters[1].load(), 0.0f);

    // The default angles set the idle sources a quarter turn apart.
    EXPECT_NEAR (rig.router().positionX[0].load(), 0.7f, 1.0e-5f);
    EXPECT_NEAR (rig.router().positionY[1].load(), 0.7f, 1.0e-5f);
    EXPECT_NEAR (rig.router().positionX[2].load(), -0.7f, 1.0e-5f);
    EXPECT_NEAR (rig.router().positionY[3].load(), -0.7f, 1.0e-5f);
}

TEST (VectorField, NonFiniteInputsNeverReachTheOutputs)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    for (const float bad : { nan, inf, -inf })
        for (const int port : { 0, 1, xcv1, ycv1 })
        {
            SCOPED_TRACE (testing::Message() << "port " << port << " value " << bad);
            RouterRig rig;
            const auto out = rig.render (4800, [bad, port] (int p, int64_t i) {
                // Every fifth sample on the chosen port is replaced, which hits the audio path and
                // the CV path repeatedly instead of once.
                if (p == port && (i % 5) == 2)
                    return bad;
                // Ports 0 and 1 both carry the sine; the CVs stay at 0 V.
                return p < 2 ? fiveVoltSine (i) : 0.0f;
            });
            for (const auto& signal : out)
                for (const float v : signal)
                    ASSERT_TRUE (std::isfinite (v));
            // The positions are checked as well, so a bad CV cannot leave a non-finite source
            // position behind even when the audio stays finite.
            for (int n = 0; n < 4; ++n)
            {
                EXPECT_TRUE (std::isfinite (rig.router().positionX[size_t (n)].load()));
                EXPECT_TRUE (std::isfinite (rig.router().positionY[size_t (n)].load()));
            }
        }
}

} // namespace
} // namespace marrowind::test
