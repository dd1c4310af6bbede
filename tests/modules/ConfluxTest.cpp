/*
 * Checks the Conflux stereo mixer in two ways: renderSineIntoMixer cables osc1's sine into one
 * mixer input and renders a whole patch, while MixerRig drives the module's ports directly with
 * fiveVoltSine and fixed CVs. Most expected voltages scale from one default chain: level 6 and
 * centre pan, then master 7, turn a 5 V sine into 1.485 V per side. The gain, envelope, meter, pan
 * and non-finite input tests work from that figure. Meter values are read from the module's
 * atomics after a render.
 */
#include "modules/Conflux.h"
#include "modules/ModuleRig.h"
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
constexpr int outL = 0, outR = 1, envOut = 2;
// Port indices of the two pan CV jacks as MixerRig's render callback sees them; the audio inputs
// sit below them, up to port 5 in these tests.
constexpr int panCv1 = 6, panCv2 = 7;

/** osc1's 5 V sine cabled into one Conflux input; returns outL, outR and env. */
std::array<std::vector<float>, 3> renderSineIntoMixer (int input, std::initializer_list<std::pair<const char*, float>> settings,
                                                      int numSamples = 24000)
{
    std::array<std::vector<float>, 3> out;
    // Each output gets its own harness, built and set up the same way from cleared cables, so the
    // three vectors cover the same span of time from the same start.
    for (int port = 0; port < 3; ++port)
    {
        RenderHarness h (rate, 512);
        h.clearCables();
        // EXPECT_TRUE records a failed connect but lets the render go on, so a wrong port shows up
        // as this failure plus silent outputs.
        EXPECT_TRUE (h.connect ("osc1", sineOut, "mixA", input));
        h.activate ("osc1");
        h.activate ("mixA");
        for (const auto& [id, value] : settings)
            h.setParameter (id, value);
        out[size_t (port)] = h.renderOutput ("mixA", port, numSamples);
    }
    return out;
}

float fiveVoltSine (int64_t i)
{
    // The phase is computed in double so the sine stays accurate across long renders. The 5 V peak
    // matches the amplitude the expected figures assume.
    return static_cast<float> (5.0 * std::sin (juce::MathConstants<double>::twoPi * middleC * double (i) / rate));
}

struct MixerRig : ModuleRig
{
    // Block size 512, matching the harness used by renderSineIntoMixer.
    MixerRig() : ModuleRig (instance<&TalvorProcessor::mix>(), rate, 512) {}
    talvor::Conflux& mixer() { return static_cast<talvor::Conflux&> (module); }
};

//==============================================================================
TEST (Conflux, DefaultsTurnAFiveVoltSineIntoOnePointFourEightFiveVoltsPerSide)
{
    // level 6 × 0.1 × 5 V × 0.7071 (centre) × master 7 × 0.1 = 1.485 V
    const auto out = renderSineIntoMixer (0, {});
    EXPECT_NEAR (peak (out[outL]), 1.485f, 0.001f);
    EXPECT_NEAR (peak (out[outR]), 1.485f, 0.001f);
    EXPECT_NEAR (strongestFrequency (out[outL], rate), middleC, 0.05);
    // At centre pan both sides get the same gain, so the two outputs are compared exactly rather
    // than within a tolerance.
    EXPECT_EQ (out[outL], out[outR]);
}

TEST (Conflux, PreampGainMultipliesChannelOneOnly)
{
    struct Case
    {
        int input;
        float gain;
        float expectedPeak;
    };

    // The factors fit 1 + 0.9 × gain: gain 10 gives 10 × 1.485 = 14.85 V and gain 5 gives 5.5 ×
    // 1.485 V. Inputs 1 and 5 ignore the knob and stay at 1.485 V.
    for (const auto c : { Case { 0, 10.0f, 14.85f }, Case { 0, 5.0f, 1.485f * 5.5f }, Case { 1, 10.0f, 1.485f }, Case { 5, 10.0f, 1.485f } })
    {
        SCOPED_TRACE (testing::Message() << "input " << c.input << " gain " << c.gain);
        const auto out = renderSineIntoMixer (c.input, { { "mixA.gain", c.gain } });
        EXPECT_NEAR (peak (out[outL]), c.expectedPeak, c.expectedPeak * 1.0e-3f);
        EXPECT_NEAR (peak (out[outR]), c.expectedPeak, c.expectedPeak * 1.0e-3f);
    }
}

TEST (Conflux, EnvelopeFollowsBothSidesWithATwentyMillisecondTimeConstant)
{
    const auto out = renderSineIntoMixer (0, {}, 48000);
    const auto& env = out[envOut];

    // Settled: twice the mean of (|L| + |R|) / 2 for a 1.485 V sine, 2 × 1.485 × 2 / π.
    const double settled = 2.0 * 1.485 * 2.0 / juce::MathConstants<double>::pi;
    // Starts half a second in, 25 time constants of 20 ms, where the follower has long settled.
    const std::vector<float> tail (env.begin() + 24000, env.end());
    double mean = 0.0;
    for (const float v : tail)
        mean += v;
    mean /= double (tail.size());
    EXPECT_NEAR (mean, settled, 0.01);
    EXPECT_LT (peak (tail) - mean, 0.05) << "little ripple";

    // One time constant in, the follower has covered 1 - 1/e of the way.
    EXPECT_NEAR (env[960], settled * (1.0 - std::exp (-1.0)), 0.05);
    EXPECT_NEAR (env[2 * 960], settled * (1.0 - std::exp (-2.0)), 0.05);

    // Loud enough, the output is held at 10 V.
    const auto loud = renderSineIntoMixer (0, { { "mixA.gain", 10.0f }, { "mixA1.level", 10.0f } }, 9600);
    EXPECT_FLOAT_EQ (peak (loud[envOut]), 10.0f);
}

TEST (Conflux, MetersShowChannelAndOutputPeaks)
{
    MixerRig rig;
    rig.render (4800, [] (int port, int64_t i) { return port == 0 || port == 2 ? fiveVoltSine (i) : 0.0f; });

    auto& m = rig.mixer();
    // A 5 V sine at level 6 is 3 V, read by the meter at 0.22 per volt, ≈ 0.66. Port 1 is silent,
    // so its meter reads exactly 0.
    EXPECT_NEAR (m.channelMeters[0].load(), 3.0f * 0.22f, 1.0e-3f);
    EXPECT_NEAR (m.channelMeters[2].load(), 3.0f * 0.22f, 1.0e-3f);
    EXPECT_EQ (m.channelMeters[1].load(), 0.0f);
    // Channels 1 and 3 each put 1.485 V on each side and add in phase, so each output meter shows
    // 2 × 1.485 × 0.22.
    EXPECT_NEAR (m.meterL.load(), 2.0f * 1.485f * 0.22f, 2.0e-3f);
    EXPECT_NEAR (m.meterR.load(), 2.0f * 1.485f * 0.22f, 2.0e-3f);
}

TEST (Conflux, PanKnobsAndPanJacksPlaceTheChannels)
{
    struct Case
    {
        const char* name;
        int input;
        const char* panId;
        float pan;
        int cvPort;
        float cv;
        float expectedLeft, expectedRight;
    };

    // 5 V × 0.6 × 0.7 = 2.1 V on one side when hard-panned. The centre value is full × √0.5 ≈
    // 1.485 V, the equal-power split.
    const float full = 3.0f * 0.7f; // level 6 of a 5 V sine, master 7
    const float centre = full * std::sqrt (0.5f);

    // Going by these cases, +5 V on a pan jack moves its own channel as far as knob +1 does. Knob
    // 0.5 plus 10 V still ends at hard right.
    for (const auto c : { Case { "+5 V on panCv1 moves channel 1 fully right", 0, "mixA1.pan", 0.0f, panCv1, 5.0f, 0.0f, full },
                          Case { "-5 V on panCv2 moves channel 2 fully left", 1, "mixA2.pan", 0.0f, panCv2, -5.0f, full, 0.0f },
                          Case { "panCv1 does not reach channel 2", 1, "mixA2.pan", 0.0f, panCv1, 5.0f, centre, centre },
                          Case { "pan knob -1 on channel 4", 3, "mixA4.pan", -1.0f, panCv1, 0.0f, full, 0.0f },
                          Case { "the jack adds to the knob and is held at the edge", 0, "mixA1.pan", 0.5f, panCv1, 10.0f, 0.0f, full } })
    {
        SCOPED_TRACE (c.name);
        MixerRig rig;
        rig.set (c.panId, c.pan);
        const auto out = rig.render (4800, [c] (int port, int64_t i) {
            // Every port other than the audio input and the chosen CV jack gets 0 V.
            return port == c.input ? fiveVoltSine (i) : port == c.cvPort ? c.cv : 0.0f;
        });
        EXPECT_NEAR (peak (out[outL]), c.expectedLeft, 2.0e-3f);
        EXPECT_NEAR (peak (out[outR]), c.expectedRight, 2.0e-3f);
    }
}

TEST (Conflux, NonFiniteInputsLeaveTheOutputsAndTheFollowerFinite)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // 3.0e38f is finite but close to the float limit, so it is checked alongside NaN and both
    // infinities.
    for (const float bad : { nan, inf, -inf, 3.0e38f })
        for (const int port : { 0, 2, panCv1, panCv2 })
        {
            SCOPED_TRACE (testing::Message() << "port " << port << " value " << bad);
            MixerRig rig;
            const auto out = rig.render (24000, [bad, port] (int p, int64_t i) {
                // The bad value lasts 100 samples from sample 1000, which leaves about 22900
                // samples to recover before the last sample is checked.
                if (p == port && i >= 1000 && i < 1100)
                    return bad;
                return p == 0 ? fiveVoltSine (i) : 0.0f;
            });

            for (const auto& signal : out)
                for (const float v : signal)
                    ASSERT_TRUE (std::isfinite (v));

            // The follower is not stuck: it has settled back to the sine's level.
            const float settled = static_cast<float> (2.0 * 1.485 * 2.0 / juce::MathConstants<double>::pi);
            // Back at ≈ 1.891 V, the same settled value as with a clean sine.
            EXPECT_NEAR (out[envOut].back(), settled, 0.05f);
        }
}

} // namespace
} // namespace marrowind::test
