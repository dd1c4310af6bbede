// What the editor costs while nobody touches it: the checked-in dense rack in a window that
// fills a 1920 x 1080 or a 2560 x 1440 screen, the processor rendering 512-sample blocks at
// real-time pace on its own thread, and the message thread left to its 30 Hz tick and the
// repaints it asks for. Reports the message thread's CPU time as a share of one core over
// 10 s of wall time, for the flow display off, Simple and Detailed, and for the animated
// "Aurora" finish. Each screen size runs on an X display of that size (EditorBenchSupport.h);
// the other size is skipped. The racks the dice makes are measured in DiceRackBench.cpp.

#include "EditorBenchSupport.h"

using namespace marrowind::bench::editor;

namespace
{
constexpr int measuredMilliseconds = 10000;
constexpr int settleMilliseconds = 1500;

/** Opens the rack in the benchmark's mode (range 0) on its screen (range 1), and labels
    the benchmark; false (skipped) without a screen of that size or the rack. */
bool openRack (benchmark::State& state, DenseRackWindow& rack)
{
    const int mode = (int) state.range (0);
    state.SetLabel (std::string (displayModeName (mode)) + ", " + screenLabel (measuredScreen ((int) state.range (1))));
    return openInMode (state, rack, mode, (int) state.range (1));
}
} // namespace

static void BM_EditorIdle (benchmark::State& state)
{
    DenseRackWindow rack;
    if (! openRack (state, rack))
        return;

    state.counters["message_thread_cpu_pct"] = messageThreadShare (state, rack, settleMilliseconds, measuredMilliseconds);
    reportRack (state, rack);
}
BENCHMARK (BM_EditorIdle)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->Iterations (1)
    ->Unit (benchmark::kSecond)
    ->UseRealTime();

// The same rack and window, driven tick by tick: a tick's worth of audio is rendered on the
// message thread between ticks (not counted), then the editor's tick and the frame it asks
// for are counted in thread CPU time. The same audio each run, so figures (and callgrind's
// instruction counts of tickAndPaint) compare between builds on a busy machine.
static void BM_EditorTick (benchmark::State& state)
{
    DenseRackWindow rack;
    if (! openRack (state, rack))
        return;

    measureTicks (state, rack);
}
BENCHMARK (BM_EditorTick)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->Iterations (150)
    ->Unit (benchmark::kMillisecond);
