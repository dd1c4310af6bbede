/*
 * Tests the Pulsar clock module: tick spacing from the rate knob, the divider, tock and ratchet
 * outputs, burst-size rules, swing, ratchet-clock takeover, the minimum burst interval and
 * restart. Most tests go through a RenderHarness; a few build a Pulsar directly and feed its input
 * buffers by hand. The helpers turn each output into the sample indices of its rising edges, then
 * compare those indices or count ratchet pulses between consecutive ticks.
 */
#include "modules/Pulsar.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using marrowind::test::RenderHarness;
using namespace talvor;

namespace
{
// Indices into the module's outputs and into renderClock's result; a test uses each value as a
// port number.
enum PulsarOut
{
    tickOut,
    divAOut,
    divBOut,
    ratchetOut,
    tockOut
};

// An edge is a sample above 5 V whose predecessor is at or below 5 V. Sample 0 counts if it is
// already high, so {0, 10, 10, 0, 10} gives {1, 4}.
std::vector<int> risingEdges (const std::vector<float>& x)
{
    std::vector<int> edges;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] > 5.0f && (i == 0 || x[i - 1] <= 5.0f))
            edges.push_back (static_cast<int> (i));
    return edges;
}

// Also stores value straight into the raw parameter atomic, so the module reads exactly value from
// the first block onwards.
void setExact (RenderHarness& h, const juce::String& id, float value)
{
    h.setParameter (id, value);
    h.processor().getParameterState().getRawParameterValue (id)->store (value);
}

/** Renders "penA" through the processor and keeps all five outputs. */
std::vector<std::vector<float>> renderClock (RenderHarness& h, int numSamples)
{
    auto& clock = h.module ("penA");
    std::vector<std::vector<float>> out (5);
    // The last block is cut to the remainder, and only its first n samples are copied, so each
    // output holds exactly numSamples samples.
    for (int done = 0; done < numSamples; done += h.blockSize())
    {
        const int n = std::min (h.blockSize(), numSamples - done);
        h.render (n);
        for (size_t p = 0; p < out.size(); ++p)
            out[p].insert (out[p].end(), clock.outputs[p].buffer.begin(), clock.outputs[p].buffer.begin() + n);
    }
    return out;
}

/** Ratchet pulses that start in each tick's window [tick k, tick k + 1). */
std::vector<int> burstSizes (const std::vector<int>& ticks, const std::vector<int>& ratchets)
{
    std::vector<int> sizes;
    // Writing k + 1 < size avoids unsigned underflow when ticks is empty and gives one count per
    // complete window. Pulses before the first tick or after the last are ignored.
    for (size_t k = 0; k + 1 < ticks.size(); ++k)
        sizes.push_back (static_cast<int> (std::count_if (ratchets.begin(), ratchets.end(), [&] (int r) {
            return r >= ticks[k] && r < ticks[k + 1];
        })));
    return sizes;
}
} // namespace

TEST (Pulsar, DefaultsTickEvery19200SamplesWithDividersFiveAndThreeAndATockPerTick)
{
    RenderHarness h;
    h.activate ("penA");
    setExact (h, "penA.rate", 2.5f);
    h.setParameter ("penA.run", 1.0f);

    // 200000 samples hold ten periods (the tenth tick at 191999) but not the eleventh, which would
    // fall at 211199.
    const auto out = renderClock (h, 200000);
    const auto ticks = risingEdges (out[tickOut]);
    ASSERT_EQ (ticks.size(), 10u);
    // Tick k falls at (k + 1) * 19200 - 1, so a full period passes before the first tick.
    for (size_t k = 0; k < ticks.size(); ++k)
        EXPECT_EQ (ticks[k], static_cast<int> (k + 1) * 19200 - 1) << k; // the 19200th sample

    EXPECT_EQ (risingEdges (out[tockOut]), ticks); // density 10: an accent on every tick

    const auto divA = risingEdges (out[divAOut]);
    // Edges on the 5th and 10th ticks (indices 4 and 9): with the first tick counted as one, the
    // divide-by-five fires on every fifth tick.
    ASSERT_EQ (divA.size(), 2u);
    EXPECT_EQ (divA[0], ticks[4]);
    EXPECT_EQ (divA[1], ticks[9]);

    const auto divB = risingEdges (out[divBOut]);
    // Three edges, the first on the 3rd tick (index 2) and the last on the 9th (index 8): every
    // third tick.
    ASSERT_EQ (divB.size(), 3u);
    EXPECT_EQ (divB[0], ticks[2]);
    EXPECT_EQ (divB[2], ticks[8]);

    // Pulses last 4 ms.
    EXPECT_EQ (out[tickOut][static_cast<size_t> (ticks[0] + 191)], 10.0f);
    // 4 ms at 48 kHz is 192 samples, so the gate is high from ticks[0] through ticks[0] + 191.
    EXPECT_EQ (out[tickOut][static_cast<size_t> (ticks[0] + 192)], 0.0f);
}

TEST (Pulsar, DividersPickFromTheirSet)
{
    const struct
    {
        int set;
        float knob;
        int division;
    } cases[] = { { 0, 2.5f, 5 }, { 0, 1.8f, 3 }, { 0, 10.0f, 128 }, { 6, 10.0f, 128 }, { 6, 5.0f, 16 },
                  { 1, 0.0f, 1 },  { 5, 10.0f, 89 }, { 3, 5.0f, 19 },   { 4, 9.99f, 128 } };

    for (const auto& c : cases)
        EXPECT_EQ (Pulsar::divisionFor (c.set, c.knob), c.division) << c.set << " " << c.knob;
}

TEST (Pulsar, RatchetRulesAdvanceTheBurstSizeBeforeUsingIt)
{
    const struct
    {
        int rule, limit;
        std::vector<int> sizes;
    } cases[] = {
        { 0, 4, { 2, 3, 4, 1, 2, 3 } }, // Up
        { 1, 4, { 4, 3, 2, 1, 4, 3 } }, // Down
        { 2, 3, { 2, 3, 2, 1, 2, 3 } }, // Up/Down
    };

    for (const auto& c : cases)
    {
        ModuleRandom random (1);
        // Each call returns the next size from the previous one. Up with limit 4 goes 1 to 2 first
        // and wraps from 4 to 1; Up/Down with limit 3 turns back at 3 and again at 1.
        int size = 1, direction = 1;
        std::vector<int> sizes;
        for (size_t k = 0; k < c.sizes.size(); ++k)
            sizes.push_back (size = Pulsar::nextRatchetSize (c.rule, size, c.limit, direction, random));
        EXPECT_EQ (sizes, c.sizes) << "rule " << c.rule;
    }

    // The random rules stay inside 1..limit.
    ModuleRandom random (7);
    int size = 1, direction = 1;
    for (int k = 0; k < 1000; ++k)
    {
        // k % 2 alternates rules 3 and 4 on one shared generator and carries size over from call
        // to call.
        size = Pulsar::nextRatchetSize (3 + k % 2, size, 5, direction, random);
        ASSERT_GE (size, 1);
        ASSERT_LE (size, 5);
    }
}

TEST (Pulsar, RuleUpBurstsTwoThreeFourOneTwoPulsesPerClockSpreadOverTheInterval)
{
    RenderHarness h;
    h.activate ("penA");
    setExact (h, "penA.rate", 2.5f);
    h.setParameter ("penA.run", 1.0f);

    // The extra 10 samples include the sixth tick at 115199, so five complete windows are counted.
    const auto out = renderClock (h, 6 * 19200 + 10);
    const auto ticks = risingEdges (out[tickOut]);
    const auto ratchets = risingEdges (out[ratchetOut]);

    EXPECT_EQ (burstSizes (ticks, ratchets), (std::vector<int> { 2, 3, 4, 1, 2 }));

    // The first burst of two spans the first interval in two equal parts.
    ASSERT_GE (ratchets.size(), 2u);
    EXPECT_EQ (ratchets[0], ticks[0]);
    // Two pulses share one 19200-sample interval, so they are 19200 / 2 = 9600 samples apart.
    EXPECT_EQ (ratchets[1] - ratchets[0], 9600);
}

TEST (Pulsar, DensityZeroNeverAccents)
{
    RenderHarness h;
    h.activate ("penA");
    setExact (h, "penA.rate", 20.0f);
    h.setParameter ("penA.run", 1.0f);
    h.setParameter ("penA.density", 0.0f);

    const auto out = renderClock (h, 48000);
    EXPECT_GT (risingEdges (out[tickOut]).size(), 15u);
    EXPECT_TRUE (risingEdges (out[tockOut]).empty());
}

TEST (Pulsar, SwingStretchesAndShortensAlternatePeriods)
{
    RenderHarness h;
    h.activate ("penA");
    setExact (h, "penA.rate", 2.5f);
    setExact (h, "penA.swing", 10.0f);
    h.setParameter ("penA.run", 1.0f);

    const auto ticks = risingEdges (renderClock (h, 10 * 19200)[tickOut]);
    ASSERT_GE (ticks.size(), 6u);
    // Each interval is paired with the one after it. The pair must differ by more than 2000
    // samples, yet together span close to two unswung periods.
    for (size_t k = 2; k + 1 < ticks.size(); k += 2)
    {
        const int first = ticks[k] - ticks[k - 1];
        const int second = ticks[k + 1] - ticks[k];
        EXPECT_GT (std::abs (first - second), 2000) << k;
        EXPECT_NEAR (first + second, 2 * 19200, 2000) << k;
    }
}

TEST (Pulsar, ARatchetClockTakesOverAndHandsBackWhenItStops)
{
    RenderHarness h;
    auto& state = h.processor().getParameterState();
    setExact (h, "penB.rate", 2.5f);
    setExact (h, "penB.run", 1.0f);
    setExact (h, "penB.limit", 1.0f); // one pulse per trigger

    // Built directly under the prefix "penB" and processed in 1000-sample blocks; inputs[1] is the
    // ratchet clock input this test drives.
    Pulsar pulsar (state, "penB");
    pulsar.prepare (48000.0, 1000);

    std::vector<float> ratchet, tick;
    for (int b = 0; b < 30; ++b)
    {
        auto& in = pulsar.inputs[1].buffer;
        std::fill (in.begin(), in.end(), 0.0f);
        // Blocks 0, 3, 6 and 9 start with a 10 V sample, giving clock edges at 0, 3000, 6000 and
        // 9000.
        if (b < 12 && b % 3 == 0)
            in[0] = 10.0f; // a ratchet clock every 3000 samples until 9000
        pulsar.process (1000);
        ratchet.insert (ratchet.end(), pulsar.outputs[ratchetOut].buffer.begin(), pulsar.outputs[ratchetOut].buffer.end());
        tick.insert (tick.end(), pulsar.outputs[tickOut].buffer.begin(), pulsar.outputs[tickOut].buffer.end());
    }

    const auto ticks = risingEdges (tick);
    ASSERT_GE (ticks.size(), 1u);
    EXPECT_EQ (ticks[0], 19199);

    // Bursts on the ratchet clock; it stopped after 9000, so by the clock's tick at
    // 19200 (more than twice its interval later) the clock events trigger again.
    EXPECT_EQ (risingEdges (ratchet), (std::vector<int> { 0, 3000, 6000, 9000, ticks[0] }));
}

TEST (Pulsar, ABurstIntervalBelowTenMillisecondsIsRaisedToTenMilliseconds)
{
    RenderHarness h;
    auto& state = h.processor().getParameterState();
    Pulsar pulsar (state, "penC"); // rule Up, limit 4, not running
    pulsar.prepare (48000.0, 1000);

    auto& in = pulsar.inputs[1].buffer;
    // Under the Up rule the size advances from 1 to 2 before it is used.
    in[0] = 10.0f;   // burst of 2
    in[100] = 10.0f; // burst of 3 over max(100, 480) samples: 100, 260, 420
    pulsar.process (1000);

    // Pulses of 192 samples at 100, 260 and 420 join into one gate until 612; an
    // unraised interval of 100 samples would have ended the burst by 358.
    const auto& out = pulsar.outputs[ratchetOut].buffer;
    EXPECT_EQ (out[500], 10.0f);
    EXPECT_EQ (out[611], 10.0f);
    EXPECT_EQ (out[612], 0.0f);
}

TEST (Pulsar, RestartRequestBringsTheClockBackToItsStart)
{
    RenderHarness h;
    h.activate ("penA");
    setExact (h, "penA.rate", 2.5f);
    h.setParameter ("penA.run", 1.0f);
    auto& pulsar = dynamic_cast<Pulsar&> (h.module ("penA"));

    renderClock (h, 10000);
    // Set between renders, with 9200 samples left before the next tick would fall.
    pulsar.restartRequest.store (true);
    const auto ticks = risingEdges (renderClock (h, 20000)[tickOut]);
    // With the restart, the only tick in 20000 samples is at 19199, one full period into this
    // render, rather than at 9199.
    ASSERT_EQ (ticks.size(), 1u);
    EXPECT_EQ (ticks[0], 19199);
    EXPECT_EQ (pulsar.lights[0].load(), 0.0f);
}
