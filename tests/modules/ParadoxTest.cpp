/*
 * Tests the Paradox oscillator: its built-in wavetables, how its table reads wrap, and, through a
 * ModuleRig on the processor's first pdx instance, its default pitch, level, modulator tracking
 * and range, sync input, sync modes, FM versus scanning, and non-finite inputs. Each behavioural
 * test builds a fresh OscillatorRig, sets parameters by id, renders whole seconds at 48 kHz and
 * measures the outputs with crossingFrequency or the harness helpers.
 */
#include "modules/ModuleRig.h"
#include "modules/Paradox.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace marrowind::test
{
namespace
{

using talvor::Paradox;

constexpr double rate = 48000.0;
constexpr double middleC = 261.6256;
// Output and input indices follow the order Paradox declares its jacks: pitch is input 0, "FM /
// scan A" is 5 and sync is 7.
constexpr int finalOut = 0, sineOut = 1, modulatorOut = 2;
constexpr int pitchIn = 0, scanAIn = 5, syncIn = 7;

struct OscillatorRig : ModuleRig
{
    // Drives instance 0 of the pdx pool in blocks of the rig's default 256 samples.
    OscillatorRig() : ModuleRig (instance<&TalvorProcessor::pdx>(), rate) {}
};

/** Frequency from the rising zero crossings of x (interpolated), for slow and fast signals alike. */
double crossingFrequency (const std::vector<float>& x, size_t start = 0)
{
    double first = -1.0, last = -1.0;
    int count = 0;
    // Starting at index 1 or later keeps x[i - 1] inside the vector.
    for (size_t i = std::max<size_t> (start, 1); i < x.size(); ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // Linear interpolation between the two samples: x[i - 1] = -0.25 and x[i] = 0.75 place
            // the crossing at i - 0.75.
            const double t = double (i - 1) + double (x[i - 1]) / double (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++count;
        }
    // Counts cycles between the first and last crossing, so crossings at 100, 200 and 300 give 2 ×
    // 48000 / 200 = 480 Hz; with fewer than two crossings it returns 0.
    return count > 1 ? double (count - 1) * rate / (last - first) : 0.0;
}

//==============================================================================
uint32_t hashForTest (uint32_t t)
{
    t ^= t >> 16;
    t *= 0x7FEB352Du;
    t ^= t >> 15;
    t *= 0x846CA68Bu;
    t ^= t >> 16;
    return t;
}

TEST (Paradox, TablesFollowTheirRules)
{
    const auto& tables = Paradox::tables();
    struct Case { int table; int k; double expected; const char* what; };
    // Tables 0 to 4 are fixed shapes; k = 256 and 768 are the quarter and three-quarter points of
    // a table that starts at -pi.
    const Case cases[] {
        { 0, 0, 0.0, "Sine starts at sin(-pi)" },
        { 0, 256, -1.0, "Sine at -pi/2" },
        { 0, 768, 1.0, "Sine at pi/2" },
        { 1, 768, (1.0 - 0.36 + 0.18) / 1.3, "Odd at its crest" },
        { 2, 768, 1.0 / 1.5, "Even at its crest" },
        { 3, 768, -std::cos (1.8) * 0.8, "Glass at its crest" },
        { 4, 768, std::tanh (2.5) * 0.9, "Reed at its crest" },
        { 4, 256, -std::tanh (2.5) * 0.9, "Reed at its trough" },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (tables[size_t (c.table)][size_t (c.k)], c.expected, 1.0e-6) << c.what;

    // The Memory tables hold hashed runs of 8, 3 and 1 samples, about a quarter silent.
    struct Memory { int table; int step; };
    for (const auto& m : { Memory { 5, 8 }, Memory { 6, 3 }, Memory { 7, 1 } })
    {
        SCOPED_TRACE (m.table);
        int silentRuns = 0, runs = 0;
        for (int k = 0; k < Paradox::tableSize; ++k)
        {
            // Hashing k / step makes each run of step samples share one value, and the table × 193
            // offset gives each table its own sequence.
            const uint32_t t = hashForTest (uint32_t (k / m.step) + uint32_t (m.table) * 193u);
            // Low three bits below 2 (two of eight values) make the run silent; otherwise the top
            // 24 bits scale to -1..1 and then by 0.8, so t >> 8 = 16777215 gives 0.8.
            const float expected = (t & 7u) < 2u ? 0.0f : float ((double (t >> 8) / 16777215.0 * 2.0 - 1.0) * 0.8);
            ASSERT_FLOAT_EQ (tables[size_t (m.table)][size_t (k)], expected) << k;
            // Each run is counted at its first sample, and every later sample must repeat its
            // predecessor.
            if (k % m.step == 0)
            {
                ++runs;
                silentRuns += expected == 0.0f ? 1 : 0;
            }
            else
            {
                ASSERT_EQ (tables[size_t (m.table)][size_t (k)], tables[size_t (m.table)][size_t (k - 1)]);
            }
        }
        // Allows 0.25 ± 0.08, because the silent share of a finite number of hashed runs only
        // approximates two in eight.
        EXPECT_NEAR (double (silentRuns) / runs, 0.25, 0.08);
    }
}

TEST (Paradox, TableReadsWrapAndNeverLeaveTheTable)
{
    Paradox::Table table {};
    // Each sample holds its own index, so a read returns the position it interpolated.
    for (size_t k = 0; k < table.size(); ++k)
        table[k] = float (k);

    // Just below 0 wraps to exactly 1024.0 in float; the masked index reads sample 0.
    const float justBelowZero = -1.0e-6f;
    // Confirms the float rounding the next read relies on.
    EXPECT_EQ (justBelowZero + 1024.0f, 1024.0f);
    EXPECT_EQ (Paradox::readTable (table, justBelowZero), 0.0f);
    EXPECT_EQ (Paradox::readTable (table, 1024.0f), 0.0f);
    // 2048.25 wraps twice to 0.25.
    EXPECT_FLOAT_EQ (Paradox::readTable (table, 2048.25f), 0.25f);
    EXPECT_FLOAT_EQ (Paradox::readTable (table, -0.5f), 1023.0f + (0.0f - 1023.0f) * 0.5f) << "interpolates across the seam";
    // -3061.5 wraps up by three table lengths to 10.5.
    EXPECT_FLOAT_EQ (Paradox::readTable (table, -3072.0f + 10.5f), 10.5f);
}

//==============================================================================
TEST (Paradox, DefaultsPlayMiddleC)
{
    OscillatorRig rig;
    // One second at the default settings.
    const auto out = rig.render (48000);
    EXPECT_NEAR (fundamentalFrequency (out[finalOut], rate, -20.0, 4800), middleC, 0.5);
    EXPECT_NEAR (strongestFrequency (out[sineOut], rate, 20.0, 20000.0, 4800), middleC, 0.5);
    EXPECT_GT (rms (out[finalOut], 4800), 0.5f);
    EXPECT_LE (peak (out[finalOut]), 5.0f);
    // The sine output swings to ±5 V, and the final output never goes past that.
    EXPECT_NEAR (peak (out[sineOut]), 5.0f, 0.01f);
}

TEST (Paradox, LevelZeroSilencesOnlyTheFinalOutput)
{
    OscillatorRig rig;
    // Level affects the final output only; the sine and modulator outputs still reach about 5 V.
    rig.set ("pdxA.level", 0.0f);
    const auto out = rig.render (4800);
    EXPECT_EQ (peak (out[finalOut]), 0.0f);
    EXPECT_GT (peak (out[sineOut]), 4.9f);
    EXPECT_GT (peak (out[modulatorOut]), 4.9f);
}

TEST (Paradox, ModulatorTracksThePitchOrRunsFreeInTwoRanges)
{
    struct Case { bool track; bool low; float modFrequency; float pitchVolts; double expected; const char* what; };
    // With tracking on, modfreq acts as a ratio to 440, so 880 doubles the carrier; 1.2 V on the
    // pitch input also doubles it. Low range divides by 108.
    const Case cases[] {
        { true, false, 440.0f, 0.0f, middleC, "tracking at 440 follows the carrier" },
        { true, false, 880.0f, 0.0f, 2.0 * middleC, "tracking ratio 2" },
        { true, false, 440.0f, 1.2f, 2.0 * middleC, "tracking follows the pitch input" },
        { false, false, 300.0f, 1.2f, 300.0, "free ignores the pitch" },
        { false, true, 440.0f, 0.0f, 440.0 / 108.0, "Low divides by 108" },
        { true, true, 440.0f, 0.0f, middleC / 108.0, "Low while tracking" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OscillatorRig rig;
        rig.set ("pdxA.track", c.track ? 1.0f : 0.0f);
        rig.set ("pdxA.range", c.low ? 1.0f : 0.0f);
        rig.set ("pdxA.modfreq", c.modFrequency);
        // Low cases run for 4 s, because at about 4 Hz a single second holds too few crossings for
        // a measurement within 0.2 %.
        const auto out = rig.render (c.low ? 4 * 48000 : 48000, [&] (int port, int64_t) { return port == pitchIn ? c.pitchVolts : 0.0f; });
        EXPECT_NEAR (crossingFrequency (out[modulatorOut]), c.expected, c.expected * 2.0e-3);
    }
}

std::vector<std::vector<float>> renderWithSync (OscillatorRig& rig, int numSamples, int64_t edge, float volts)
{
    // The sync input steps to volts at sample edge and stays there; every other input is 0.
    return rig.render (numSamples, [=] (int port, int64_t i) { return port == syncIn && i >= edge ? volts : 0.0f; });
}

TEST (Paradox, RisingSyncAboveOneVoltRestartsBothOscillatorsOnce)
{
    constexpr int length = 9000;
    // Sample 3001 is not a multiple of the 256-sample block, so the restart has to happen in the
    // middle of a block.
    constexpr int64_t edge = 3001;

    auto freshRig = OscillatorRig();
    freshRig.set ("pdxA.track", 0.0f);
    // Running the modulator free at 1234 Hz keeps it out of step with the carrier, so a restart of
    // both shows in each output.
    freshRig.set ("pdxA.modfreq", 1234.0f);
    const auto fresh = freshRig.render (length);

    struct Case { float volts; bool resets; };
    // Only 5 V restarts; 1.0 V does not, so the threshold is strictly above 1 V.
    for (const auto& c : { Case { 5.0f, true }, Case { 0.9f, false }, Case { 1.0f, false } })
    {
        SCOPED_TRACE (c.volts);
        OscillatorRig rig;
        rig.set ("pdxA.track", 0.0f);
        rig.set ("pdxA.modfreq", 1234.0f);
        const auto out = renderWithSync (rig, length, edge, c.volts);

        for (int port : { sineOut, modulatorOut })
        {
            if (c.resets)
            {
                // From the edge on, both oscillators run exactly as from a prepare, and a
                // sync held high never restarts them again.
                EXPECT_FLOAT_EQ (out[size_t (sineOut)][edge], 5.0f * float (std::sin (2.0 * juce::MathConstants<double>::pi * middleC / rate)));
                for (int64_t i = edge; i < length; ++i)
                    ASSERT_FLOAT_EQ (out[size_t (port)][size_t (i)], fresh[size_t (port)][size_t (i - edge)]) << i;
            }
            else
            {
                // Below the threshold, both outputs stay bit-identical to the render without sync.
                for (int64_t i = 0; i < length; ++i)
                    ASSERT_EQ (out[size_t (port)][size_t (i)], fresh[size_t (port)][size_t (i)]) << i;
            }
        }
    }
}

TEST (Paradox, HardAndSoftSyncTieTheModulatorToTheCarrier)
{
    struct Case { float mode; float modFrequency; bool track; double expected; const char* what; };
    // Sync mode 0 is off, 1 is hard and 2 is soft; with tracking at 450, the modulator runs
    // 450/440 above the carrier unless it is synced.
    const Case cases[] {
        { 0.0f, 1000.0f, false, 1000.0, "off: free at 1000 Hz" },
        { 1.0f, 1000.0f, false, middleC, "hard: restarts with every carrier cycle" },
        { 0.0f, 450.0f, true, middleC * 450.0 / 440.0, "off: tracking a little sharp" },
        { 2.0f, 450.0f, true, middleC, "soft: pulled into the carrier's frequency" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        OscillatorRig rig;
        rig.set ("pdxA.sync", c.mode);
        rig.set ("pdxA.modfreq", c.modFrequency);
        rig.set ("pdxA.track", c.track ? 1.0f : 0.0f);
        const auto out = rig.render (2 * 48000);
        EXPECT_NEAR (fundamentalFrequency (out[modulatorOut], rate, -30.0, 48000), c.expected, 0.5);
    }
}

TEST (Paradox, FmInputBendsTheCarrierUnlessAMemoryTableScans)
{
    struct Case { float tableA; double expected; const char* what; };
    // With FM at 1 and 1 V on scan A, table 0 shifts the carrier by 200 Hz; tableA at 5 selects
    // one of the Memory tables, where that input scans instead of bending the pitch.
    for (const auto& c : { Case { 0.0f, middleC + 200.0, "200 Hz per volt" }, Case { 5.0f, middleC, "scan mode: no FM" } })
    {
        SCOPED_TRACE (c.what);
        OscillatorRig rig;
        rig.set ("pdxA.fm", 1.0f);
        rig.set ("pdxA.tableA", c.tableA);
        const auto out = rig.render (48000, [] (int port, int64_t) { return port == scanAIn ? 1.0f : 0.0f; });
        EXPECT_NEAR (strongestFrequency (out[sineOut], rate, 20.0, 20000.0, 4800), c.expected, 0.5);
    }
}

TEST (Paradox, NonFiniteInputsCountAsZero)
{
    OscillatorRig rig;
    // Raising pitchMod and index makes the bad values reach the modulation paths as well.
    rig.set ("pdxA.pitchMod", 1.0f);
    rig.set ("pdxA.index", 5.0f);
    const auto out = rig.render (9600, [] (int, int64_t i) {
        // Every input alternates NaN and infinity on each sample.
        return i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    });
    for (const auto& port : out)
        for (float v : port)
            ASSERT_TRUE (std::isfinite (v));
    // The final output must still carry signal, so bad inputs are read as 0 rather than muting the
    // module.
    EXPECT_GT (rms (out[finalOut]), 0.1f);
}

} // namespace
} // namespace marrowind::test
