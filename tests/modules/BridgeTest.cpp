/*
 * Tests the bridge, which mixes four input channels into the device's stereo output. Some tests go
 * through RenderHarness, with a cable from osc1's sine output to the bridge. The others use
 * BridgeRig, which drives the bridge directly: block by block it fills every input port from a
 * function of port and absolute sample index, so CV jacks can take any voltage, and it collects
 * the bridge's left and right buffers. Expected peaks follow the formula given in the cases: each
 * channel's level and equal-power pan, then the master squared as a drive into tanh. Meters,
 * non-finite input and an empty block are checked too.
 */
#include "modules/Bridge.h"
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

/** Device output of a 5 V middle C sine from osc1 cabled into the bridge's in1. */
RenderHarness::Stereo renderSineThroughBridge (std::initializer_list<std::pair<const char*, float>> settings, int numSamples = 48000)
{
    // Removing every cable first means the osc1-to-in1 cable is the only signal reaching the
    // bridge.
    RenderHarness h (rate, 512);
    h.clearCables();
    EXPECT_TRUE (h.connect ("osc1", sineOut, "out", 0));
    for (const auto& [id, value] : settings)
        h.setParameter (id, value);
    // The default of 48000 samples is one second at the 48 kHz rate.
    return h.render (numSamples);
}

/** The bridge of a private processor, driven directly so its CV jacks can take any voltage. */
struct BridgeRig : ModuleRig
{
    // The lambda chooses which module of the rig's processor is driven, here the processor's
    // bridge.
    BridgeRig() : ModuleRig ([] (TalvorProcessor& p) -> talvor::Module& { return *p.getBridge(); }, rate, 512) {}

    // Casts the rig's generic module back to the bridge type to reach its left, right and meter
    // members.
    talvor::Bridge& bridge() { return static_cast<talvor::Bridge&> (module); }

    RenderHarness::Stereo run (int numSamples, const InputSignal& input)
    {
        RenderHarness::Stereo out;
        // Works in blocks of at most blockSize. For example, 9600 samples at 512 run 18 full
        // blocks (9216 samples) and one last block of 384.
        for (int done = 0; done < numSamples;)
        {
            const int n = std::min (blockSize, numSamples - done);
            for (size_t port = 0; port < module.inputs.size(); ++port)
                for (int i = 0; i < n; ++i)
                    module.inputs[port].buffer[size_t (i)] = input (int (port), position + i);

            module.process (n);
            // Only the first n samples of the bridge's buffers belong to this block.
            out.left.insert (out.left.end(), bridge().left.begin(), bridge().left.begin() + n);
            out.right.insert (out.right.end(), bridge().right.begin(), bridge().right.begin() + n);
            done += n;
            position += n;
        }
        return out;
    }
};

float fiveVoltSine (int64_t i)
{
    // At 48 kHz, one cycle of 261.63 Hz lasts about 183.5 samples.
    return static_cast<float> (5.0 * std::sin (juce::MathConstants<double>::twoPi * middleC * double (i) / rate));
}

//==============================================================================
TEST (Bridge, FiveVoltSineOnChannelOnePeaksAsLevelAndMasterSay)
{
    struct Case
    {
        const char* name;
        float level;
        float master;
        float expectedPeak; // tanh ((master / 10)² × 1.4 × level / 10 × 0.7071)
    };

    // Worked example for level 10 and master 7: 0.7² × 1.4 = 0.686, times 1 × 0.7071 gives 0.4851,
    // and tanh of that is 0.4504.
    for (const auto c : { Case { "level 10, master 7", 10.0f, 7.0f, 0.4504f }, Case { "default level 7", 7.0f, 7.0f, 0.3272f },
                          Case { "master 10 drives harder", 10.0f, 10.0f, 0.7573f }, Case { "master 0 is silence", 10.0f, 0.0f, 0.0f } })
    {
        SCOPED_TRACE (c.name);
        const auto out = renderSineThroughBridge ({ { "out.lev1", c.level }, { "out.master", c.master } });

        EXPECT_NEAR (peak (out.left), c.expectedPeak, 2.0e-4f);
        EXPECT_NEAR (peak (out.right), c.expectedPeak, 2.0e-4f);
        for (size_t i = 0; i < out.left.size(); ++i)
            ASSERT_EQ (out.left[i], out.right[i]) << "centred: both sides alike";
        if (c.expectedPeak > 0.0f)
            EXPECT_NEAR (strongestFrequency (out.left, rate), middleC, 0.05);
    }
}

TEST (Bridge, MetersShowThreeTimesTheLastBlocksRms)
{
    RenderHarness h (rate, 512);
    h.clearCables();
    ASSERT_TRUE (h.connect ("osc1", sineOut, "out", 0));
    h.setParameter ("out.lev1", 10.0f);
    h.setParameter ("out.pan1", -0.5f);
    // Twenty blocks let the signal settle, and the meters are compared with the RMS of the last
    // block only.
    const auto out = h.render (512 * 20);

    const std::vector<float> lastLeft (out.left.end() - 512, out.left.end());
    const std::vector<float> lastRight (out.right.end() - 512, out.right.end());
    auto* bridge = h.processor().getBridge();
    // The expected meter is three times the RMS, held to at most 1.
    EXPECT_NEAR (bridge->meterL.load(), std::min (3.0f * rms (lastLeft), 1.0f), 1.0e-5f);
    EXPECT_NEAR (bridge->meterR.load(), std::min (3.0f * rms (lastRight), 1.0f), 1.0e-5f);
    EXPECT_GT (bridge->meterL.load(), bridge->meterR.load()) << "panned left";
}

TEST (Bridge, LevelAndPanJacksAddToTheKnobs)
{
    struct Case
    {
        const char* name;
        float levelKnob, panKnob, levelCv, panCv;
        float expectedLeft, expectedRight; // peaks at master 7 (drive 0.686)
    };

    // side gives a peak at master 7: tanh of the drive 0.686 times the channel gain (level / 10)
    // times that side's pan factor.
    const auto side = [] (float gain, float factor) { return std::tanh (0.686f * gain * factor); };
    // sqrt(0.5), about 0.7071, is each side's factor for a centred pan.
    const float centre = std::sqrt (0.5f);

    // Jack volts add to the knob one to one. Level 10 plus -10 V gives 0, and level 0 plus +10 V
    // gives 10. Pan 0 plus +5 V reaches +1, fully right, where the left factor is 0.
    for (const auto c : { Case { "+5 V pan moves a centred channel fully right", 7.0f, 0.0f, 0.0f, 5.0f, 0.0f, side (0.7f, 1.0f) },
                          Case { "-5 V pan moves it fully left", 7.0f, 0.0f, 0.0f, -5.0f, side (0.7f, 1.0f), 0.0f },
                          Case { "-10 V level closes a channel at level 10", 10.0f, 0.0f, -10.0f, 0.0f, 0.0f, 0.0f },
                          Case { "+10 V level opens a channel at level 0", 0.0f, 0.0f, 10.0f, 0.0f, side (1.0f, centre), side (1.0f, centre) },
                          Case { "+20 V is held to +10 V", 0.0f, 0.0f, 20.0f, 0.0f, side (1.0f, centre), side (1.0f, centre) } })
    {
        SCOPED_TRACE (c.name);
        BridgeRig rig;
        rig.set ("out.lev1", c.levelKnob);
        rig.set ("out.pan1", c.panKnob);
        const auto out = rig.run (9600, [c] (int port, int64_t i) {
            // Port 0 carries the sine into channel 1. Ports 4 and 8 are that channel's level and
            // pan jacks, held at a constant voltage; every other port stays at 0.
            return port == 0 ? fiveVoltSine (i) : port == 4 ? c.levelCv : port == 8 ? c.panCv : 0.0f;
        });
        EXPECT_NEAR (peak (out.left), c.expectedLeft, 2.0e-4f);
        EXPECT_NEAR (peak (out.right), c.expectedRight, 2.0e-4f);
    }
}

TEST (Bridge, FourChannelsSumBeforeTheMasterSaturation)
{
    // The same sine on all four inputs at their default levels and pans: 7, 7, 5 and 5,
    // centre, centre, -0.7 and +0.7. The sum is symmetric, so both sides agree.
    BridgeRig rig;
    const auto out = rig.run (9600, [] (int port, int64_t i) { return port < 4 ? fiveVoltSine (i) : 0.0f; });

    const auto factor = [] (float pan, bool right) {
        // Equal-power pan: pan -1 to +1 maps to an angle of 0 to π/2, with cosine for the left
        // side and sine for the right; at pan 0 both sides are 0.7071.
        const float angle = (pan + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
        return right ? std::sin (angle) : std::cos (angle);
    };
    // Worked sum for the left side. The centred pair gives 0.7 × 0.7071 × 2 = 0.990. The side pair
    // gives 0.5 × (cos 0.075π + cos 0.425π) = 0.5 × (0.9724 + 0.2334) = 0.603. Together that is
    // about 1.593 before the drive.
    const float sumLeft = 0.7f * factor (0.0f, false) * 2.0f + 0.5f * (factor (-0.7f, false) + factor (0.7f, false));
    EXPECT_NEAR (peak (out.left), std::tanh (0.686f * sumLeft), 2.0e-4f);
    // The sine of each side channel's angle equals the cosine of the other's, so the right sum
    // equals the left sum.
    EXPECT_NEAR (peak (out.right), peak (out.left), 1.0e-5f);
}

TEST (Bridge, NonFiniteInputsNeverReachTheDevice)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    // 3.0e38 is finite but close to float's maximum of about 3.4e38, so any gain above about 1.13
    // applied to it overflows.
    for (const float bad : { nan, inf, -inf, 3.0e38f })
        for (const int port : { 0, 1, 4, 8 })
        {
            SCOPED_TRACE (testing::Message() << "port " << port << " value " << bad);
            BridgeRig rig;
            const auto out = rig.run (4096, [bad, port] (int p, int64_t i) {
                // Every seventh sample, starting at index 3, is bad, so bad values land inside
                // every block rather than only at its edges.
                if (p == port && (i % 7) == 3)
                    return bad;
                return p < 4 ? fiveVoltSine (i) : 0.0f;
            });

            for (size_t i = 0; i < out.left.size(); ++i)
            {
                ASSERT_TRUE (std::isfinite (out.left[i]) && std::isfinite (out.right[i])) << "sample " << i;
                // Staying within ±1 shows that the output is still bounded after bad input.
                ASSERT_LE (std::abs (out.left[i]), 1.0f);
                ASSERT_LE (std::abs (out.right[i]), 1.0f);
            }
            EXPECT_TRUE (std::isfinite (rig.bridge().meterL.load()));
            EXPECT_TRUE (std::isfinite (rig.bridge().meterR.load()));
        }
}

TEST (Bridge, AnEmptyBlockKeepsTheMeters)
{
    BridgeRig rig;
    rig.run (512, [] (int p, int64_t i) { return p == 0 ? fiveVoltSine (i) : 0.0f; });
    const float before = rig.bridge().meterL.load();
    ASSERT_GT (before, 0.0f);
    // A zero-length block has no samples to measure, and the meter must keep the previous block's
    // value exactly.
    rig.module.process (0);
    EXPECT_EQ (rig.bridge().meterL.load(), before);
}

} // namespace
} // namespace marrowind::test
