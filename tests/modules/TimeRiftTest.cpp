/*
 * Tests the TimeRift two-line delay at 48 kHz through a ModuleRig. Synced times are read straight
 * from requestedTimes, without rendering. The other tests render an impulse or a short burst and
 * measure where and how loudly the echoes come back: timing, feedback, cross-feed, ping-pong, a
 * bounded loop and a dry pass-through. DelayRig turns the modulation off so echoes land on exact
 * samples, settle lets the smoothed times reach their targets first, and loudestAfter and
 * echoLevel turn rendered buffers into an echo position and an RMS level.
 */
#include "modules/ModuleRig.h"
#include "modules/TimeRift.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace marrowind::test
{
namespace
{

// Every rig here runs at this rate, and every conversion between seconds and samples uses it.
constexpr double rate = 48000.0;
constexpr int outA = 0, outB = 1;
// Lambdas below treat any port at or above tcvA as a time CV input, so the audio inputs must keep
// the lowest numbers.
constexpr int inA = 0, inB = 1, tcvA = 2, tcvB = 3;

/** A delay with its modulation off, so echoes land on exact sample positions. */
struct DelayRig : ModuleRig
{
    // Builds the rig around the dly module instance at 48 kHz.
    DelayRig() : ModuleRig (instance<&TalvorProcessor::dly>(), rate)
    {
        // Modulation would move the read position and smear each echo over neighbouring samples,
        // which breaks the two-sample tolerances below.
        set ("dlyA.moddepth", 0.0f);
    }

    // The cast holds only because the constructor built the rig from the dly instance.
    talvor::TimeRift& delay() { return static_cast<talvor::TimeRift&> (module); }

    /** Lets the smoothed times glide to their targets with no input. */
    void settle (int samples = 48000, std::function<float (int, int64_t)> cv = {})
    {
        // Audio inputs always get 0. If a cv callback is given it feeds only the time CV ports, so
        // settling can use the same CV as the later measurement.
        render (samples, [cv] (int port, int64_t i) { return cv && port >= tcvA ? cv (port, i) : 0.0f; });
    }
};

/** Index of the largest sample of x at or after `from`. */
size_t loudestAfter (const std::vector<float>& x, size_t from)
{
    // Only a strictly louder sample replaces best, so ties keep the earliest index. If from is at
    // or past the end, from itself is returned.
    size_t best = from;
    for (size_t i = from; i < x.size(); ++i)
        if (std::abs (x[i]) > std::abs (x[best]))
            best = i;
    return best;
}

/** Renders an impulse into inA (and cv on the time inputs) and returns where the first echo lands, in seconds. */
double firstEchoSeconds (DelayRig& rig, double longest, std::function<float (int, int64_t)> cv = {})
{
    // The impulse goes at the rig's current position, so it still lands on sample 0 of this render
    // after settle has advanced time.
    const int64_t start = rig.position;
    // Renders 0.1 s past the longest expected echo so that the peak falls inside the buffer.
    const auto length = static_cast<int> ((longest + 0.1) * rate);
    const auto out = rig.render (length, [&] (int port, int64_t i) -> float {
        if (port == inA)
            return i == start ? 1.0f : 0.0f;
        // The search below starts at index 4, skipping the dry impulse at index 0 of this render.
        return cv && port >= tcvA ? cv (port, i) : 0.0f;
    });
    // Reads come before writes, so a time of d samples echoes d + 1 samples later.
    return double (loudestAfter (out[outA], 4) - 1) / rate;
}

// Example: a quarter note at 120 BPM is 0.5 s. At 90 BPM an eighth is 60 / 90 / 2 ≈ 0.333 s, and a
// whole note at the 300 BPM limit is 4 × 0.2 = 0.8 s. The slot overrides the knob only when it is
// finite and above 1 BPM.
TEST (TimeRift, TempoSyncTurnsDivisionsIntoTimes)
{
    struct Case { double slot; float knobTempo; int division; float expected; const char* what; };
    const Case cases[] {
        { 0.0, 120.0f, 5, 0.5f, "knob tempo, 1/4" },
        { 90.0, 120.0f, 8, 1.0f / 3.0f, "slot tempo wins, 1/8" },
        { 1.0, 120.0f, 5, 0.5f, "a slot of exactly 1 BPM is ignored" },
        { 1.5, 120.0f, 10, 0.75f, "1.5 BPM is used and raised to 20 BPM, 1/16" },
        { 500.0, 120.0f, 0, 0.8f, "slot limited to 300 BPM, 1/1" },
        { 0.0, 20.0f, 0, 12.0f, "1/1 at 20 BPM asks 12 s" },
        { std::numeric_limits<double>::quiet_NaN(), 120.0f, 5, 0.5f, "a NaN slot falls back to the knob" },
        { std::numeric_limits<double>::infinity(), 120.0f, 0, 0.8f, "an infinite slot is held at 300 BPM" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh rig per case keeps one case's tempo slot from carrying into the next.
        DelayRig rig;
        rig.set ("dlyA.sync", 1.0f);
        rig.set ("dlyA.tempo", c.knobTempo);
        rig.set ("dlyA.divA", float (c.division));
        rig.delay().tempoSlot = c.slot;
        // The 12 s case shows that requestedTimes reports the time before the 2.6 s hold that
        // rendering applies.
        EXPECT_NEAR (rig.delay().requestedTimes().first, c.expected, 1.0e-5f);
    }
}

TEST (TimeRift, EchoLandsWhereTheTimeSays)
{
    struct Case { bool sync; float timeA; float cv; double expected; const char* what; };
    const Case cases[] {
        { true, 0.36f, 0.0f, 0.5, "synced at 120 BPM, 1/4" },
        { false, 0.36f, 0.0f, 0.36, "knob time" },
        { false, 0.36f, 10.0f, 0.72, "+10 V doubles the time" },
        { false, 0.36f, -10.0f, 0.005, "-10 V asks 0 s and is held at 5 ms" },
        { true, 0.36f, 0.0f, 2.6, "1/1 at 20 BPM is held at 2.6 s" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DelayRig rig;
        rig.set ("dlyA.timeA", c.timeA);
        rig.set ("dlyA.sync", c.sync ? 1.0f : 0.0f);
        // The only expected time above 1 s is the 1/1-at-20-BPM case. Every other case uses 120
        // BPM and division index 5 (1/4).
        rig.set ("dlyA.tempo", c.expected > 1.0 ? 20.0f : 120.0f);
        rig.set ("dlyA.divA", c.expected > 1.0 ? 0.0f : 5.0f);
        const auto cv = [&] (int port, int64_t) { return port == tcvA ? c.cv : 0.0f; };
        // Settling under the same CV lets the smoothed time reach its target before the impulse
        // goes in.
        rig.settle (48000, cv);
        EXPECT_NEAR (firstEchoSeconds (rig, c.expected, cv), c.expected, 2.0 / rate);
    }
}

// NaN, +inf and 0 rotate on tcvA sample by sample. The output must stay finite and echo at the
// default 0.36 s, as at 0 V.
TEST (TimeRift, NonFiniteTimeCvCountsAsZeroVolts)
{
    DelayRig rig;
    const auto cv = [] (int port, int64_t i) {
        if (port != tcvA)
            return 0.0f;
        return i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN() : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : 0.0f);
    };
    rig.settle (4800, cv);
    const int64_t start = rig.position;
    const auto out = rig.render (24000, [&] (int port, int64_t i) { return port == inA ? (i == start ? 1.0f : 0.0f) : cv (port, i); });
    for (float v : out[outA])
        ASSERT_TRUE (std::isfinite (v));
    // The minus one allows for reads coming before writes, as in firstEchoSeconds.
    EXPECT_NEAR (double (loudestAfter (out[outA], 4) - 1) / rate, 0.36, 2.0 / rate);
}

/** A 30 ms Hann-windowed 400 Hz burst of 0.5 V starting at `start`. */
float burst (int64_t i, int64_t start)
{
    // 0.03 s at 48 kHz is 1440 samples.
    const auto length = static_cast<int64_t> (0.03 * rate);
    if (i < start || i >= start + length)
        return 0.0f;
    const double t = double (i - start);
    // The Hann window starts and ends at zero, so the burst has no hard edges.
    const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * t / double (length));
    return static_cast<float> (0.5 * window * std::sin (2.0 * juce::MathConstants<double>::pi * 400.0 * t / rate));
}

/** RMS of x over the 30 ms burst that an echo of `seconds` brings back. */
double echoLevel (const std::vector<float>& x, double seconds)
{
    // Truncates to a sample index: 0.36 s gives 17280. The caller must render at least seconds +
    // 0.032 s, because x is read without a bounds check.
    const auto from = static_cast<size_t> (seconds * rate);
    // The 32 ms window is 2 ms longer than the burst, so an echo a sample or two late is still
    // counted in full.
    const auto to = from + static_cast<size_t> (0.032 * rate);
    double sum = 0.0;
    for (size_t i = from; i < to; ++i)
        sum += double (x[i]) * x[i];
    return std::sqrt (sum / double (to - from));
}

TEST (TimeRift, DefaultTimesEchoWithFeedbackAndCrossFeed)
{
    // Defaults: times 0.36 s and 0.48 s, feedback 0.45, cross-feed 0.3. Line A's echo
    // returns 0.45 x 0.7 of itself to A and 0.45 x 0.3 to B.
    DelayRig rig;
    // 1.8 s covers the latest measured echo at 1.32 s plus its window.
    const auto out = rig.render (static_cast<int> (1.8 * rate), [] (int port, int64_t i) { return port == inA ? burst (i, 0) : 0.0f; });
    const double first = echoLevel (out[outA], 0.36);
    // Guards the ratios below against dividing by a near-silent first echo.
    ASSERT_GT (first, 0.15);

    struct Case { int port; double seconds; double relative; };
    // A at 1.20 s is A→B→A (0.36 + 0.48 + 0.36) and B at 1.32 s is A→B→B (0.36 + 0.48 + 0.48). B
    // is silent at 0.36 s and 0.72 s because nothing enters B directly.
    const Case cases[] {
        { outA, 0.72, 0.45 * 0.7 },
        { outB, 0.84, 0.45 * 0.3 },
        { outA, 1.08, 0.45 * 0.7 * 0.45 * 0.7 },
        { outB, 1.20, 0.45 * 0.7 * 0.45 * 0.3 },
        { outA, 1.20, 0.45 * 0.3 * 0.45 * 0.3 },
        { outB, 1.32, 0.45 * 0.3 * 0.45 * 0.7 },
        { outB, 0.36, 0.0 },
        { outB, 0.72, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.port == outA ? "A at " : "B at ") + juce::String (c.seconds));
        // The feedback path's damping and 55 Hz high-pass cost about 1.5 % per pass at 400 Hz.
        EXPECT_NEAR (echoLevel (out[size_t (c.port)], c.seconds) / first, c.relative, 0.03 * c.relative + 1.0e-4);
    }

    // Exact zero also proves the dry burst, which ended at 0.03 s, leaves nothing in the window
    // starting at 0.1 s.
    EXPECT_EQ (echoLevel (out[outA], 0.1), 0.0) << "nothing before the first echo";
}

TEST (TimeRift, PingPongAlternatesSides)
{
    DelayRig rig;
    rig.set ("dlyA.pingpong", 1.0f);
    const auto out = rig.render (static_cast<int> (2.0 * rate), [] (int port, int64_t i) { return port == inA ? burst (i, 0) : 0.0f; });

    // Echoes at 0.36 (A), 0.36 + 0.48 (B), + 0.36 (A), + 0.48 (B).
    struct Case { double seconds; int loud; };
    for (const auto& c : { Case { 0.36, outA }, Case { 0.84, outB }, Case { 1.20, outA }, Case { 1.68, outB } })
    {
        SCOPED_TRACE (c.seconds);
        const double loud = echoLevel (out[size_t (c.loud)], c.seconds);
        const double quiet = echoLevel (out[size_t (1 - c.loud)], c.seconds);
        EXPECT_GT (loud, 0.01);
        // The quiet side must be at least 60 dB below the loud one.
        EXPECT_LT (quiet, loud * 1.0e-3);
    }
    EXPECT_NEAR (echoLevel (out[outB], 0.84) / echoLevel (out[outA], 0.36), 0.45, 0.02) << "full feedback, no cross-feed share";
}

TEST (TimeRift, MaximumFeedbackStaysBounded)
{
    DelayRig rig;
    rig.set ("dlyA.fb", 1.1f);
    rig.set ("dlyA.xfeed", 0.5f);
    rig.set ("dlyA.damp", 16000.0f);
    rig.set ("dlyA.moddepth", 10.0f);
    rig.set ("dlyA.modrate", 5.0f);
    rig.set ("dlyA.timeA", 0.05f);
    rig.set ("dlyA.timeB", 0.07f);

    juce::Random random (7);
    const auto out = rig.render (static_cast<int> (8.0 * rate), [&] (int port, int64_t i) {
        // ±10 V noise goes into both audio inputs for the first second only; the loop then rings
        // for 7 s with no input.
        return port <= inB && i < 48000 ? random.nextFloat() * 20.0f - 10.0f : 0.0f;
    });
    for (const auto& channel : out)
        for (float v : channel)
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 6.5f) << v;

    // The tanh on the way in holds the loop; the meters see the wet level.
    EXPECT_GT (rig.delay().meterA.load(), 0.0f);
    EXPECT_LE (rig.delay().meterA.load(), 1.0f);
}

TEST (TimeRift, MixZeroPassesTheInputs)
{
    DelayRig rig;
    rig.set ("dlyA.mix", 0.0f);
    // Input B is twice input A, so swapped channels would fail. ASSERT_EQ demands that mix 0
    // passes each input bit for bit.
    const auto out = rig.render (4096, [] (int port, int64_t i) { return port <= inB ? float (port + 1) * std::sin (0.02f * float (i)) : 0.0f; });
    for (size_t i = 0; i < out[outA].size(); ++i)
    {
        ASSERT_EQ (out[outA][i], std::sin (0.02f * float (i)));
        ASSERT_EQ (out[outB][i], 2.0f * std::sin (0.02f * float (i)));
    }
}

} // namespace
} // namespace marrowind::test
