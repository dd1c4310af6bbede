/*
 * Tests of the MemoryCore looper: quantised recording, loop length from bars and tempo,
 * sample-exact playback, overdub, the bar output, clock restarts, event order, clearing, a
 * shrinking loop, non-finite voltages and the event cap. LooperRig owns a RenderHarness for its
 * parameter state and a MemoryCore built on it. It drives the looper in 1000-sample blocks whose
 * inputs come from functions of a sample count kept across runs. Stored events are read back with
 * copyEvents, and outputs are checked through the indices of their 5 V crossings.
 */
#include "modules/MemoryCore.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

using marrowind::test::RenderHarness;
using namespace talvor;

namespace
{
enum LooperOut
{
    // Output port indices: pitch CV, gate and bar pulse.
    pitchOut,
    gateOut,
    barOut
};

using Signal = std::function<float (int64_t)>;

/** A looper on its own at 48 kHz, 1 bar at 120 BPM (96000 samples) unless changed,
    with its inputs drawn from functions of the absolute sample index. */
struct LooperRig
{
    // Every run works in whole blocks of this size.
    static constexpr int block = 1000;
    RenderHarness h;
    // Declared after h, so the harness, and with it the parameter state, exists before the looper
    // is constructed.
    MemoryCore looper { h.processor().getParameterState(), "loopC" };
    int64_t now = 0;

    LooperRig()
    {
        set ("loopC.bars", 0.0f);
        set ("loopC.tempo", 120.0f);
        // Prepared after bars and tempo are set, which gives the default 96000-sample loop.
        looper.prepare (48000.0, block);
    }

    void set (const juce::String& id, float value)
    {
        h.setParameter (id, value);
        h.processor().getParameterState().getRawParameterValue (id)->store (value);
    }

    std::vector<std::vector<float>> run (int64_t samples, Signal gate = {}, Signal pitch = {}, Signal clock = {})
    {
        std::vector<std::vector<float>> out (3);
        // The sample count is rounded up to whole blocks, so run (1) still renders 1000 samples;
        // now advances by the same amount.
        for (int64_t done = 0; done < samples; done += block)
        {
            for (int i = 0; i < block; ++i)
            {
                const int64_t t = now + i;
                // The inputs are pitch, gate and clock on ports 0 to 2, and a missing function
                // holds its port at 0 V.
                looper.inputs[0].buffer[static_cast<size_t> (i)] = pitch ? pitch (t) : 0.0f;
                looper.inputs[1].buffer[static_cast<size_t> (i)] = gate ? gate (t) : 0.0f;
                looper.inputs[2].buffer[static_cast<size_t> (i)] = clock ? clock (t) : 0.0f;
            }
            looper.process (block);
            for (size_t p = 0; p < out.size(); ++p)
                out[p].insert (out[p].end(), looper.outputs[p].buffer.begin(), looper.outputs[p].buffer.end());
            now += block;
        }
        return out;
    }
};

std::vector<int> edges (const std::vector<float>& x, bool rising)
{
    std::vector<int> found;
    // Index 0 is never reported, so a signal that is already high at the start gives no rising
    // edge.
    for (size_t i = 1; i < x.size(); ++i)
        if ((x[i] > 5.0f) == rising && (x[i - 1] > 5.0f) != rising)
            found.push_back (static_cast<int> (i));
    return found;
}

/** Gate high inside any of the [on, off) spans. */
Signal spans (std::vector<std::pair<int64_t, int64_t>> list, int64_t period = 96000)
{
    return [list, period] (int64_t t) {
        // Taken modulo the period, so the same spans repeat on every loop pass.
        const int64_t p = t % period;
        for (const auto& s : list)
            if (p >= s.first && p < s.second)
                return 10.0f;
        return 0.0f;
    };
}
} // namespace

TEST (MemoryCore, QuantisedRecordingStoresEdgesOnTheNearestEighth)
{
    const struct
    {
        int64_t edge;
        // Eighths are 12000 samples long. 18000 sits halfway and rounds up to 24000, 17999 rounds
        // down to 12000, 5999 goes to 0 and 6000 to 12000. 90000 rounds to 96000, the loop's end,
        // which wraps to 0.
        int32_t stored;
    } cases[] = { { 18000, 24000 }, { 17999, 12000 }, { 90000, 0 }, { 5999, 0 }, { 6000, 12000 } };

    for (const auto& c : cases)
    {
        LooperRig rig;
        rig.set ("loopC.quant", 2.0f); // 1/8: 12000 samples at 120 BPM
        rig.set ("loopC.rec", 1.0f);
        // The gate rises once and stays high, so exactly one gate-on event is stored, carrying the
        // 0.3 V pitch.
        rig.run (96000, [&] (int64_t t) { return t >= c.edge ? 10.0f : 0.0f; }, [] (int64_t) { return 0.3f; });

        const auto events = rig.looper.copyEvents();
        ASSERT_EQ (events.size(), 1u) << c.edge;
        EXPECT_EQ (events[0].time, c.stored) << c.edge;
        EXPECT_TRUE (events[0].gate);
        EXPECT_FLOAT_EQ (events[0].value, 0.3f);
        EXPECT_EQ (rig.looper.gateEventCount.load(), 1);
        EXPECT_TRUE (rig.looper.recording.load());
    }
}

TEST (MemoryCore, LoopLengthFollowsBarsAndTempo)
{
    const struct
    {
        float bars; // choice index
        float tempo;
        // A bar at 120 BPM is four beats of 24000 samples. 240 BPM halves it to 48000, and 20 BPM
        // gives 4 * 144000 = 576000.
        int length;
    } cases[] = { { 0, 120, 96000 }, { 1, 120, 192000 }, { 0, 240, 48000 }, { 0, 20, 576000 } };

    for (const auto& c : cases)
    {
        LooperRig rig;
        rig.set ("loopC.bars", c.bars);
        rig.set ("loopC.tempo", c.tempo);
        rig.set ("loopC.play", 1.0f);
        // The extra 2000 samples let the second bar edge, at twice the length, land inside the
        // render.
        const auto bars = edges (rig.run (2 * c.length + 2000)[barOut], true);
        ASSERT_EQ (bars.size(), 2u) << c.length; // the first bar pulse starts at sample 0
        EXPECT_EQ (bars[0], c.length);
        EXPECT_EQ (bars[1], 2 * c.length);
    }

    // The host tempo wins when there is one.
    LooperRig rig;
    // A host tempo of 240 overrides the 120 parameter, so the first bar edge comes at 48000.
    rig.looper.tempoSlot.store (240.0);
    rig.set ("loopC.play", 1.0f);
    EXPECT_EQ (edges (rig.run (50000)[barOut], true), (std::vector<int> { 48000 }));
}

TEST (MemoryCore, PlaybackReproducesRecordedEdgesSampleExactly)
{
    LooperRig rig;
    const auto gate = spans ({ { 1000, 3000 }, { 5000, 9000 }, { 9100, 9101 }, { 50000, 60000 }, { 95000, 95900 } });
    // The pitch ramps by 1e-5 V a sample, so a note's value tells where it began: the note at 1000
    // plays 0.01 V and the one at 50000 plays 0.5 V.
    const Signal pitch = [] (int64_t t) { return static_cast<float> (t % 96000) * 1.0e-5f; };

    rig.set ("loopC.rec", 1.0f);
    rig.run (96000, gate, pitch);
    rig.set ("loopC.rec", 0.0f);
    rig.set ("loopC.play", 1.0f);
    const auto out = rig.run (2 * 96000);

    // Notes of at least 5 ms come back exactly; a shorter one is held for 5 ms.
    std::vector<int> expectedOn, expectedOff;
    // The one-sample note at 9100 ends at 9340, 240 samples later, and the others come back as
    // recorded on both passes.
    for (int pass = 0; pass < 2; ++pass)
        for (auto [on, off] : { std::pair { 1000, 3000 }, { 5000, 9000 }, { 9100, 9340 }, { 50000, 60000 }, { 95000, 95900 } })
        {
            expectedOn.push_back (pass * 96000 + on);
            expectedOff.push_back (pass * 96000 + off);
        }

    EXPECT_EQ (edges (out[gateOut], true), expectedOn);
    EXPECT_EQ (edges (out[gateOut], false), expectedOff);
    EXPECT_FLOAT_EQ (out[pitchOut][2000], 0.01f);
    EXPECT_FLOAT_EQ (out[pitchOut][96000 + 55000], 0.5f);
}

TEST (MemoryCore, OverdubAddsAndANewTakeReplaces)
{
    LooperRig rig;
    rig.set ("loopC.rec", 1.0f);
    rig.run (96000, spans ({ { 1000, 2000 } }));
    rig.set ("loopC.rec", 0.0f);
    // A block without recording closes the take: one note, stored as one gate-on and one gate-off
    // event.
    rig.run (1000);
    ASSERT_EQ (rig.looper.copyEvents().size(), 2u);

    rig.set ("loopC.overdub", 1.0f);
    rig.set ("loopC.rec", 1.0f);
    // With overdub on, the second note joins the first, giving four events, two of them gate-ons.
    rig.run (96000, spans ({ { 40000, 41000 } }));
    EXPECT_EQ (rig.looper.copyEvents().size(), 4u);
    EXPECT_EQ (rig.looper.gateEventCount.load(), 2);

    rig.set ("loopC.rec", 0.0f);
    rig.run (1000);
    // A new take without overdub drops the old events, and with no gate during that block nothing
    // new is stored.
    rig.set ("loopC.overdub", 0.0f);
    rig.set ("loopC.rec", 1.0f);
    rig.run (1000);
    EXPECT_TRUE (rig.looper.copyEvents().empty());
    EXPECT_EQ (rig.looper.gateEventCount.load(), 0);
}

TEST (MemoryCore, BarIsSilentWhileStoppedAndMarksEachPassWhileRunning)
{
    LooperRig rig;
    // Without play, neither the bar output nor the gate output ever rises.
    const auto stopped = rig.run (200000);
    EXPECT_EQ (marrowind::test::peak (stopped[barOut]), 0.0f);
    EXPECT_EQ (marrowind::test::peak (stopped[gateOut]), 0.0f);

    rig.set ("loopC.play", 1.0f);
    const auto running = rig.run (200000);
    // The pulse at sample 0 is missed by edges, so only the passes at 96000 and 192000 appear.
    // Each pulse lasts 240 samples.
    EXPECT_EQ (edges (running[barOut], true), (std::vector<int> { 96000, 192000 }));
    EXPECT_EQ (running[barOut][0], 10.0f); // the loop's start as it begins to run
    EXPECT_EQ (running[barOut][239], 10.0f);
    EXPECT_EQ (running[barOut][240], 0.0f);

    rig.set ("loopC.play", 0.0f);
    EXPECT_EQ (marrowind::test::peak (rig.run (200000)[barOut]), 0.0f);
}

TEST (MemoryCore, AClockEdgeRestartsTheLoopAndFiresBar)
{
    LooperRig rig;
    rig.looper.replaceEvents ({ { 500, 1.0f, true }, { 2000, 1.0f, false } });
    rig.set ("loopC.play", 1.0f);
    // The clock is high on samples 30000 to 30009, which makes one rising edge.
    const auto out = rig.run (40000, {}, {}, [] (int64_t t) { return t >= 30000 && t < 30010 ? 10.0f : 0.0f; });

    EXPECT_EQ (edges (out[barOut], true), (std::vector<int> { 30000 }));
    // The note at 500 plays on the first pass, and again 500 samples after the restart.
    EXPECT_EQ (edges (out[gateOut], true), (std::vector<int> { 500, 30500 }));
    // After the restart, the playhead has moved 10000 of the loop's 96000 samples.
    EXPECT_FLOAT_EQ (rig.looper.positionLight.load(), 10000.0f / 96000.0f);
}

TEST (MemoryCore, EventsPlayInTimeOrderWhateverTheirStoredOrder)
{
    LooperRig rig;
    // Out of order, and a gate-on and gate-off on one sample: the later one wins, but the
    // note still gets its 5 ms.
    rig.looper.replaceEvents ({ { 7000, 0.0f, false }, { 3000, 0.7f, true }, { 5000, -0.2f, true },
                                { 1000, 0.1f, true }, { 1000, 0.1f, false }, { 4000, 0.0f, false } });
    rig.set ("loopC.play", 1.0f);
    // Events are played in time order, not stored order, so the notes at 3000 and 5000 carry 0.7 V
    // and -0.2 V.
    const auto out = rig.run (10000);

    EXPECT_EQ (edges (out[gateOut], true), (std::vector<int> { 1000, 3000, 5000 }));
    EXPECT_EQ (edges (out[gateOut], false), (std::vector<int> { 1240, 4000, 7000 }));
    EXPECT_FLOAT_EQ (out[pitchOut][3500], 0.7f);
    EXPECT_FLOAT_EQ (out[pitchOut][6000], -0.2f);
}

TEST (MemoryCore, ClearingFromTheMessageThreadEndsAPlayingNote)
{
    LooperRig rig;
    rig.looper.replaceEvents ({ { 1000, 0.5f, true }, { 90000, 0.5f, false } });
    EXPECT_EQ (rig.looper.gateEventCount.load(), 1);
    rig.set ("loopC.play", 1.0f);
    // The note from 1000 is still sounding at 4999.
    EXPECT_EQ (rig.run (5000)[gateOut][4999], 10.0f);

    rig.looper.clearEvents();
    EXPECT_EQ (rig.looper.gateEventCount.load(), 0);
    // Clearing must also drop the gate that is already high, not only the stored events.
    const auto out = rig.run (100000);
    EXPECT_EQ (marrowind::test::peak (out[gateOut]), 0.0f);
}

TEST (MemoryCore, AShrinkingLoopWrapsAPlayheadBeyondItsEnd)
{
    LooperRig rig;
    rig.set ("loopC.bars", 1.0f); // 2 bars: 192000
    rig.set ("loopC.play", 1.0f);
    // Plays 150000 samples into a 192000-sample loop.
    rig.run (150000);

    rig.set ("loopC.bars", 0.0f); // 1 bar: the playhead at 150000 is past the end
    const auto out = rig.run (100000);
    // With one bar, the playhead is past 96000, so the next block's first sample wraps and fires
    // bar; the next edge follows one bar later.
    EXPECT_EQ (out[barOut][0], 10.0f);
    EXPECT_EQ (edges (out[barOut], true), (std::vector<int> { 96000 }));
}

TEST (MemoryCore, NonFiniteVoltagesNeverReachTheLoopOrTheOutput)
{
    LooperRig rig;
    rig.set ("loopC.rec", 1.0f);
    rig.run (3000, spans ({ { 1000, 2000 } }), [] (int64_t) { return std::numeric_limits<float>::quiet_NaN(); });
    // A NaN pitch is stored as 0 V.
    for (const auto& e : rig.looper.copyEvents())
        EXPECT_EQ (e.value, 0.0f);

    // Values from a patch document are clamped to the rack's range; infinities read as 0.
    rig.looper.replaceEvents ({ { 10, 25.0f, true }, { 20, std::numeric_limits<float>::infinity(), false } });
    const auto loaded = rig.looper.copyEvents();
    ASSERT_EQ (loaded.size(), 2u);
    EXPECT_EQ (loaded[0].value, 10.0f);
    EXPECT_EQ (loaded[1].value, 0.0f);

    rig.set ("loopC.rec", 0.0f);
    rig.set ("loopC.play", 1.0f);
    rig.run (96000);
    // The loaded note at 10 sets 10 V, and the test expects the last block to still start at that
    // voltage.
    EXPECT_EQ (rig.looper.outputs[pitchOut].buffer[0], 10.0f);
}

TEST (MemoryCore, RecordingStopsAtFourThousandNinetySixEvents)
{
    LooperRig rig;
    rig.set ("loopC.rec", 1.0f);
    // Alternating high and low makes a gate-on or gate-off every sample. 10000 samples would give
    // 10000 events, so the count stops at maxEvents, half of them gate-ons.
    rig.run (10000, [] (int64_t t) { return t % 2 == 0 ? 10.0f : 0.0f; }); // an edge every sample
    EXPECT_EQ (rig.looper.copyEvents().size(), static_cast<size_t> (MemoryCore::maxEvents));
    EXPECT_EQ (rig.looper.gateEventCount.load(), MemoryCore::maxEvents / 2);

    std::vector<LoopEvent> tooMany (5000, LoopEvent { 1, 0.0f, true });
    // A list longer than the cap is truncated on load.
    rig.looper.replaceEvents (tooMany);
    EXPECT_EQ (rig.looper.copyEvents().size(), static_cast<size_t> (MemoryCore::maxEvents));
}
