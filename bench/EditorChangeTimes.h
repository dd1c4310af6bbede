#pragma once

// The timing of one change the user makes in the editor, end to end on the message thread:
// the change and the frame that shows it, then the editor tick that follows and the frame
// that paints what the tick asked to repaint. Shared by the editor benchmarks that measure
// whole changes.

#include "EditorBenchSupport.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
 #include <valgrind/callgrind.h>
 #define MARROWIND_TOGGLE_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
 #define MARROWIND_TOGGLE_COLLECT()
#endif

namespace marrowind::bench::editor
{
/** Changes per benchmark; MARROWIND_EDIT_BENCH_ITERATIONS makes fewer for a run under
    callgrind (with --collect-atstart=no it counts the measured parts only). */
inline int changeIterations()
{
    if (const char* text = std::getenv ("MARROWIND_EDIT_BENCH_ITERATIONS"))
        return juce::jlimit (1, 1000, juce::String (text).getIntValue());
    return 24;
}

/** Changes made before callgrind starts counting (MARROWIND_EDIT_BENCH_WARMUP): the first
    changes fill the kept images of each finish and scale, which later ones reuse. */
inline int warmupChanges()
{
    if (const char* text = std::getenv ("MARROWIND_EDIT_BENCH_WARMUP"))
        return juce::jlimit (0, 1000, juce::String (text).getIntValue());
    return 0;
}

inline double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

inline double worst (const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
}

inline double percentile90 (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[std::min (values.size() * 9 / 10, values.size() - 1)];
}

inline double countOver (const std::vector<double>& values, double limit)
{
    return (double) std::count_if (values.begin(), values.end(), [limit] (double v) { return v > limit; });
}

/** The two frames of a change apart, for a profile. */
[[gnu::noinline]] inline void paintChangedFrame (DenseRackWindow& rack)
{
    rack.paintPendingNow();
}

[[gnu::noinline]] inline void paintFrameAfterTick (DenseRackWindow& rack)
{
    rack.paintPendingNow();
}

/** The CPU and wall time of each change, in the order the window meets it: the change and
    the frame that shows it (the window paints what it asked for before the editor's next
    tick comes), then that tick and the frame that paints what it asked for (after an edit,
    the signals it restarted coming back). The editor's own timer is held off while a change
    is measured, so that no tick of its own runs inside a paint. */
struct ChangeTimes
{
    std::vector<double> action, paint, tick, nextPaint, editFrame, nextFrame, total, wall;
    int changesBeforeCounting = warmupChanges();

    template <typename Action>
    void measure (DenseRackWindow& rack, Action&& change)
    {
        const bool timerWasRunning = rack.editor->isTimerRunning();
        rack.editor->stopTimer();

        const bool counting = changesBeforeCounting-- <= 0;
        if (counting)
        {
            MARROWIND_TOGGLE_COLLECT();
        }
        const double wallStart = juce::Time::getMillisecondCounterHiRes();
        const double t0 = threadCpuSeconds();
        change();
        const double t1 = threadCpuSeconds();
        paintChangedFrame (rack);
        const double t2 = threadCpuSeconds();
        rack.editor->timerCallback();
        const double t3 = threadCpuSeconds();
        paintFrameAfterTick (rack);
        const double t4 = threadCpuSeconds();
        wall.push_back (juce::Time::getMillisecondCounterHiRes() - wallStart);
        if (counting)
        {
            MARROWIND_TOGGLE_COLLECT();
        }

        if (timerWasRunning)
            rack.editor->startTimerHz (30);

        action.push_back ((t1 - t0) * 1000.0);
        paint.push_back ((t2 - t1) * 1000.0);
        tick.push_back ((t3 - t2) * 1000.0);
        nextPaint.push_back ((t4 - t3) * 1000.0);
        editFrame.push_back ((t2 - t0) * 1000.0);
        nextFrame.push_back ((t4 - t2) * 1000.0);
        total.push_back ((t4 - t0) * 1000.0);
    }

    void report (benchmark::State& state, const DenseRackWindow& rack) const
    {
        state.counters["action_cpu_ms"] = median (action);
        state.counters["paint_cpu_ms"] = median (paint);
        state.counters["tick_cpu_ms"] = median (tick);
        state.counters["next_paint_cpu_ms"] = median (nextPaint);

        // Each frame on its own, against the 16 ms a frame has at 60 Hz.
        state.counters["frame_median_ms"] = median (editFrame);
        state.counters["frame_p90_ms"] = percentile90 (editFrame);
        state.counters["frame_worst_ms"] = worst (editFrame);
        state.counters["frames_over_16ms"] = countOver (editFrame, 16.0);
        state.counters["next_frame_median_ms"] = median (nextFrame);
        state.counters["next_frame_p90_ms"] = percentile90 (nextFrame);
        state.counters["next_frame_worst_ms"] = worst (nextFrame);
        state.counters["next_frames_over_16ms"] = countOver (nextFrame, 16.0);

        state.counters["cpu_median_ms"] = median (total);
        state.counters["cpu_worst_ms"] = worst (total);
        state.counters["wall_median_ms"] = median (wall);
        state.counters["wall_worst_ms"] = worst (wall);
        state.counters["window_width"] = (double) rack.window->getWidth();
        state.counters["cable_views"] = (double) rack.editor->cableOverlay.views.size();
    }
};
} // namespace marrowind::bench::editor
