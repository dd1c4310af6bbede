// What the editor costs while nobody touches it: the checked-in dense rack in a window that
// fills a 1920 x 1080 or a 2560 x 1440 screen, the processor rendering 512-sample blocks at
// real-time pace on its own thread, and the message thread left to its 30 Hz tick and the
// repaints it asks for. Reports the message thread's CPU time as a share of one core over
// 10 s of wall time, for the flow display off, Simple and Detailed, and for the animated
// "Aurora" finish. Each screen size runs on an X display of that size (EditorBenchSupport.h);
// the other size is skipped.

#include "EditorBenchSupport.h"

using namespace marrowind::bench::editor;

namespace
{
constexpr int measuredMilliseconds = 10000;
constexpr int settleMilliseconds = 1500;

const char* const modeNames[] = { "flow Off", "flow Simple", "flow Detailed", "Aurora (flow Simple)" };
constexpr int auroraFinish = 5;
constexpr int plainFinish = 4;

const juce::Rectangle<int> screens[] = { { 1920, 1080 }, { 2560, 1440 } };

/** Opens the rack in the benchmark's mode (range 0) on its screen (range 1), and labels
    the benchmark; false (skipped) without a screen of that size or the rack. */
bool openRack (benchmark::State& state, DenseRackWindow& rack)
{
    const int mode = (int) state.range (0);
    const auto screen = screens[state.range (1)];
    state.SetLabel (juce::String (modeNames[mode]).toStdString() + ", " + std::to_string (screen.getWidth()) + "x"
                    + std::to_string (screen.getHeight()));

    return needsScreen (state, screen.getWidth(), screen.getHeight())
        && rack.open (state, screen, mode == 0 ? 0 : (mode == 2 ? 2 : 1), mode == 3 ? auroraFinish : plainFinish);
}
} // namespace

static void BM_EditorIdle (benchmark::State& state)
{
    DenseRackWindow rack;
    if (! openRack (state, rack))
        return;

    double cpu = 0.0;
    double wall = 0.0;

    {
        RealTimeRenderer renderer (*rack.processor);
        runMessageLoop (settleMilliseconds);

        for (auto _ : state)
        {
            const double cpuStart = threadCpuSeconds();
            const double wallStart = juce::Time::getMillisecondCounterHiRes();
            runMessageLoop (measuredMilliseconds);
            cpu = threadCpuSeconds() - cpuStart;
            wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;
        }
    }

    auto& editor = *rack.editor;
    state.counters["message_thread_cpu_pct"] = 100.0 * cpu / wall;
    state.counters["zoom"] = editor.zoom;
    state.counters["cable_views"] = (double) editor.cableOverlay.views.size();
    state.counters["panels_shown"] = (double) std::count_if (editor.moduleEntries.begin(), editor.moduleEntries.end(),
                                                             [] (const auto& entry)
                                                             { return entry.panel != nullptr && entry.panel->isVisible(); });
}
BENCHMARK (BM_EditorIdle)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->Iterations (1)
    ->Unit (benchmark::kSecond)
    ->UseRealTime();

namespace
{
/** One tick of the editor and the frame it asks for. Kept out of line so that a profiler
    can count it alone (callgrind --toggle-collect). */
[[gnu::noinline]] void tickAndPaint (DenseRackWindow& rack)
{
    rack.editor->timerCallback();
    rack.paintPendingNow();
}

/** Renders a tick's worth of audio (1/30 s) on the calling thread. */
void renderTick (TalvorProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int rendered = 0; rendered < (int) (sampleRate / 30.0); rendered += blockSize)
    {
        midi.clear();
        processor.processBlock (buffer, midi);
    }
}
} // namespace

// The same rack and window, driven tick by tick: a tick's worth of audio is rendered on the
// message thread between ticks (not counted), then the editor's tick and the frame it asks
// for are counted in thread CPU time. The same audio each run, so figures (and callgrind's
// instruction counts of tickAndPaint) compare between builds on a busy machine.
static void BM_EditorTick (benchmark::State& state)
{
    DenseRackWindow rack;
    if (! openRack (state, rack))
        return;

    rack.editor->stopTimer();
    runMessageLoop (200);

    const int warmUp = juce::SystemStats::getEnvironmentVariable ("MARROWIND_TICK_WARMUP", "30").getIntValue();
    for (int i = 0; i < warmUp; ++i)
    {
        renderTick (*rack.processor);
        rack.editor->timerCallback();
        rack.paintPendingNow();
    }

    double cpu = 0.0;
    int ticks = 0;

    for (auto _ : state)
    {
        renderTick (*rack.processor);
        const double start = threadCpuSeconds();
        tickAndPaint (rack);
        cpu += threadCpuSeconds() - start;
        ++ticks;
    }

    state.counters["tick_cpu_ms"] = 1000.0 * cpu / std::max (1, ticks);
    state.counters["share_of_core_at_30Hz_pct"] = 100.0 * 30.0 * cpu / std::max (1, ticks);
}
BENCHMARK (BM_EditorTick)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })
    ->Iterations (150)
    ->Unit (benchmark::kMillisecond);
