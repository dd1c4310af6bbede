#include "modules/IrisGate.h"
#include "modules/ModuleRig.h"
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
constexpr size_t settle = 24000; // both followers long settled

float sine (double volts, double hz, int64_t i)
{
    return static_cast<float> (volts * std::sin (twoPi * hz * double (i) / rate));
}

/** A low-pass gate fed the same signal on every audio input and a fixed CV on every CV input. */
struct GateRig : ModuleRig
{
    GateRig (int mode, float level) : ModuleRig (instance<&TalvorProcessor::lpg>(), rate)
    {
        for (int c = 1; c <= 4; ++c)
        {
            set ("lpgA" + juce::String (c) + ".mode", static_cast<float> (mode));
            set ("lpgA" + juce::String (c) + ".level", level);
        }
    }

    std::vector<std::vector<float>> run (int numSamples, std::function<float (int64_t)> audio, float cv = 0.0f)
    {
        return render (numSamples, [=] (int port, int64_t i) { return port < 4 ? audio (i) : cv; });
    }

    talvor::IrisGate& gates() { return static_cast<talvor::IrisGate&> (module); }
};

TEST (IrisGate, GateModeFullyOpenTurnsAFiveVoltSineInto4_09VoltsPeak)
{
    // A real patch: the utility bay's 25 Hz LFO (5 V) into the gate, opened by its knob.
    RenderHarness h (rate, 512);
    h.clearCables();
    h.setParameter ("mmA3.type", 4.0f);
    h.setParameter ("mmA3.k1", 10.0f);
    h.setParameter ("mmA3.k2", 10.0f);
    ASSERT_TRUE (h.connect ("mmA", 2, "lpgA", 0));
    h.setParameter ("lpgA1.mode", 0.0f);
    h.setParameter ("lpgA1.level", 10.0f);

    const auto out = h.renderOutput ("lpgA", 0, 48000);
    EXPECT_NEAR (peak (out, settle), 6.0f * std::tanh (5.0f / 6.0f), 0.002f);
    EXPECT_NEAR (h.processor().lpg.modules[0]->meters[0].load(), 1.0f, 1.0e-5f);
}

TEST (IrisGate, SilentAtDefaultsWithoutCv)
{
    RenderHarness h (rate, 512);
    h.clearCables();
    h.setParameter ("mmA3.type", 4.0f);
    h.setParameter ("mmA3.k1", 10.0f);
    h.setParameter ("mmA3.k2", 10.0f);
    ASSERT_TRUE (h.connect ("mmA", 2, "lpgA", 0));

    EXPECT_EQ (peak (h.renderOutput ("lpgA", 0, 24000)), 0.0f) << "Combo at level 0 stays shut";

    // "Gate" is shut as well; "Filter" leaves only what gets through 18 Hz.
    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        GateRig rig (mode, 0.0f);
        const auto out = rig.run (24000, [] (int64_t i) { return sine (5.0, 1000.0, i); });
        if (mode == talvor::IrisGate::filterMode)
            EXPECT_NEAR (peak (out[0], 4800), 5.0f * std::pow (18.0f / 1000.0f, 2.0f), 2.0e-4f);
        else
            EXPECT_EQ (peak (out[0]), 0.0f);
        EXPECT_EQ (rig.gates().meters[0].load(), 0.0f);
    }
}

TEST (IrisGate, ComboCornerIsEighteenHertzTimesTwoToThe9_3E)
{
    // With the knob at level L the envelope settles at L / 10 and the two one-pole stages
    // each give -3 dB at the corner: half the DC gain together.
    for (const float level : { 2.5f, 5.0f, 7.5f, 10.0f })
    {
        SCOPED_TRACE (level);
        const double corner = 18.0 * std::pow (2.0, 9.3 * level / 10.0);

        GateRig dcRig (talvor::IrisGate::comboMode, level);
        const float dc = dcRig.run (48000, [] (int64_t) { return 0.5f; })[0].back();
        EXPECT_NEAR (dc, 6.0f * std::tanh (0.5f * std::pow (level / 10.0f, 1.6f) / 6.0f), 1.0e-4f) << "VCA part: e^1.6";

        GateRig rig (talvor::IrisGate::comboMode, level);
        const auto out = rig.run (72000, [corner] (int64_t i) { return sine (0.5, corner, i); });
        EXPECT_NEAR (amplitudeAt (out[0], rate, corner, settle) / dc, 0.5, 0.005);
    }
}

TEST (IrisGate, FilterModeHasNoVcaAndGateModeNoFilter)
{
    GateRig filter (talvor::IrisGate::filterMode, 5.0f);
    EXPECT_NEAR (filter.run (48000, [] (int64_t) { return 0.5f; })[0].back(), 6.0f * std::tanh (0.5f / 6.0f), 1.0e-4f);

    GateRig gate (talvor::IrisGate::gateMode, 5.0f);
    const auto out = gate.run (48000, [] (int64_t i) { return sine (0.5, 10000.0, i); });
    EXPECT_NEAR (amplitudeAt (out[0], rate, 10000.0, settle), 0.5 * 0.25, 0.002) << "e squared, full bandwidth";
}

TEST (IrisGate, CvGateOpensFastAndClosesWithALongTail)
{
    GateRig rig (talvor::IrisGate::gateMode, 0.0f);
    auto& gates = rig.gates();

    // A 10 V gate for 0.1 s drives the control to 1.
    std::vector<float> opening;
    for (int block = 0; block < 20; ++block)
    {
        rig.run (240, [] (int64_t) { return 0.0f; }, 10.0f);
        opening.push_back (gates.meters[0].load());
    }
    EXPECT_GT (opening[1], 0.5f) << "most of the way open after 10 ms";
    EXPECT_NEAR (opening.back(), 1.0f, 1.0e-3f);

    // After the gate the release slows as the envelope closes (vactrol-like): every
    // halving takes longer than the one before.
    std::vector<float> closing;
    for (int block = 0; block < 600; ++block)
    {
        rig.run (48, [] (int64_t) { return 0.0f; }, 0.0f);
        closing.push_back (gates.meters[0].load());
    }
    const auto timeTo = [&] (float v) {
        return static_cast<int> (std::find_if (closing.begin(), closing.end(), [v] (float m) { return m <= v; }) - closing.begin());
    };
    const int half = timeTo (0.5f), quarter = timeTo (0.25f), eighth = timeTo (0.125f);
    EXPECT_NEAR (half, 42, 2) << "milliseconds";
    EXPECT_GT (quarter - half, half * 5 / 4);
    EXPECT_GT (eighth - quarter, (quarter - half) * 5 / 4);
    EXPECT_GT (closing.back(), 0.02f) << "a long tail: still open after 0.6 s";
}

TEST (IrisGate, ControlStaysWithinZeroAndOne)
{
    // +100 V of CV opens no further than the knob at 10; -100 V shuts a knob at 10.
    GateRig over (talvor::IrisGate::gateMode, 5.0f);
    over.run (24000, [] (int64_t) { return 1.0f; }, 100.0f);
    EXPECT_NEAR (over.gates().meters[0].load(), 1.0f, 1.0e-4f);

    GateRig under (talvor::IrisGate::gateMode, 10.0f);
    EXPECT_EQ (peak (under.run (24000, [] (int64_t) { return 1.0f; }, -100.0f)[0]), 0.0f);

    GateRig nan (talvor::IrisGate::gateMode, 10.0f);
    nan.run (24000, [] (int64_t) { return 1.0f; }, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (nan.gates().meters[0].load(), 0.0f) << "a NaN control counts as 0";
}

TEST (IrisGate, OutputsStayWithinSixVoltsForHugeInputs)
{
    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        GateRig rig (mode, 10.0f);
        const auto out = rig.run (24000, [] (int64_t i) { return sine (1.0e6, 300.0, i); });
        for (const auto& channel : out)
            for (const auto x : channel)
                ASSERT_TRUE (std::isfinite (x) && std::abs (x) <= 6.0f) << x;
        EXPECT_GT (peak (out[0], 4800), 5.9f);
    }

    // A non-finite sample does not stay in the filter.
    GateRig rig (talvor::IrisGate::filterMode, 10.0f);
    rig.run (256, [] (int64_t i) { return i == 3 ? std::numeric_limits<float>::infinity() : 0.0f; });
    const auto after = rig.run (256, [] (int64_t) { return 1.0f; });
    for (const auto x : after[0])
        ASSERT_TRUE (std::isfinite (x));
}

} // namespace
} // namespace marrowind::test
