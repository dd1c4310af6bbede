#pragma once

// The timing of one change the user makes in the editor, end to end on the message thread:
// the change itself, the editor tick that follows and the frame that paints what both asked
// to repaint. Shared by the editor benchmarks that measure whole changes.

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

/** The CPU and wall time of the three parts of each change. */
struct ChangeTimes
{
    std::vector<double> action, tick, paint, total, wall;
    int changesBeforeCounting = warmupChanges();

    template <typename Action>
    void measure (DenseRackWindow& rack, Action&& change)
    {
        const bool counting = changesBeforeCounting-- <= 0;
        if (counting)
        {
            MARROWIND_TOGGLE_COLLECT();
        }
        const double wallStart = juce::Time::getMillisecondCounterHiRes();
        const double t0 = threadCpuSeconds();
        change();
        const double t1 = threadCpuSeconds();
        rack.editor->timerCallback();
        const double t2 = threadCpuSeconds();
        rack.paintPendingNow();
        const double t3 = threadCpuSeconds();
        wall.push_back (juce::Time::getMillisecondCounterHiRes() - wallStart);
        if (counting)
        {
            MARROWIND_TOGGLE_COLLECT();
        }

        action.push_back ((t1 - t0) * 1000.0);
        tick.push_back ((t2 - t1) * 1000.0);
        paint.push_back ((t3 - t2) * 1000.0);
        total.push_back ((t3 - t0) * 1000.0);
    }

    void report (benchmark::State& state, const DenseRackWindow& rack) const
    {
        state.counters["action_cpu_ms"] = median (action);
        state.counters["tick_cpu_ms"] = median (tick);
        state.counters["paint_cpu_ms"] = median (paint);
        state.counters["cpu_median_ms"] = median (total);
        state.counters["cpu_worst_ms"] = worst (total);
        state.counters["wall_median_ms"] = median (wall);
        state.counters["wall_worst_ms"] = worst (wall);
        state.counters["window_width"] = (double) rack.window->getWidth();
        state.counters["cable_views"] = (double) rack.editor->cableOverlay.views.size();
    }
};
} // namespace marrowind::bench::editor
