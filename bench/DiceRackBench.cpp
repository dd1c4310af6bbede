// What the editor costs on the racks users make with the dice (DiceRacks.h): each rack in a
// window that fills a 1920 x 1080 or a 2560 x 1440 screen, playing, in each display mode
// (flow Off, Simple, Detailed, and Simple on the animated "Aurora" finish), met two ways:
// right after the dice rolled it in an open editor (on the dense rack), and restored from
// the saved state by a new editor, as after the program's restart. The dense rack itself is
// met restored only. Reported as the message thread's CPU time as a share of one core while
// the rack plays (BM_DiceRackIdle), and per tick driven by hand (BM_DiceRackTick, the same
// audio each run: for callgrind's instruction counts of tickAndPaint).
//
// On the worst rack: a dice click (the roll with a new finish and cable colours, the rack
// and cable rebuild), a cable edit (a cable taken out and put back, alternately), and the
// undo of a cable edit; each with the frame that shows it, then the tick after it and that
// tick's frame, reported apart (EditorChangeTimes.h).
//
// Each screen size runs on an X display of that size (EditorBenchSupport.h):
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/marrowind_bench --benchmark_filter=DiceRack
//   xvfb-run -a -s "-screen 0 2560x1440x24" build/bench/marrowind_bench --benchmark_filter=DiceRack
// The stand-alone program on the same racks: scripts/measure-standalone.sh.

#include "EditorChangeTimes.h"

#include <numeric>

using namespace marrowind::bench;
using namespace marrowind::bench::editor;

namespace
{
constexpr int measuredMilliseconds = 10000;
constexpr int settleMilliseconds = 1500;

/** The worst rack of the set: the densest roll. */
constexpr size_t worstRack = 0;

enum Way
{
    rolled,
    restored
};

/** The rack made in a processor of its own, saved, and restored into this one as the
    program restores its state at start. */
RackLoader restoredRack (const DiceRack& diceRack)
{
    return [diceRack] (TalvorProcessor& processor)
    {
        TalvorProcessor saved;
        if (! makeRack (saved, diceRack))
            return false;

        juce::MemoryBlock blob;
        saved.getStateInformation (blob);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        return processor.getGraph().getCables().size() == saved.getGraph().getCables().size();
    };
}

/** The rack rolled in the open editor as the dice button rolls it, with the rack's seed
    (the button draws one from the system generator, which cannot be seeded). */
void rollInEditor (DenseRackWindow& rack, const DiceRack& diceRack)
{
    auto& processor = *rack.processor;
    setRollSettings (processor.getParameterState().state, diceRack);

    juce::String name;
    processor.performEdit ([&] { generateRandomPatch (processor, name, diceRack.seed, false); });
    rack.editor->updateUndoTooltips();
    rack.editor->content.repaint();
}

/** Opens the benchmark's rack (range 0), met its way (range 1), in its display mode
    (range 2) on its screen (range 3), and labels it; false when it cannot run. */
bool openRack (benchmark::State& state, DenseRackWindow& rack)
{
    const auto& diceRack = diceRacks()[(size_t) state.range (0)];
    const auto way = (Way) state.range (1);
    const int mode = (int) state.range (2);
    const int screen = (int) state.range (3);
    state.SetLabel (std::string (diceRack.name) + (isRolled (diceRack) ? (way == rolled ? ", rolled" : ", restored") : "")
                    + ", " + displayModeName (mode) + ", " + screenLabel (measuredScreen (screen)));

    if (way == restored || ! isRolled (diceRack))
        return openInMode (state, rack, mode, screen, restoredRack (diceRack));

    if (! openInMode (state, rack, mode, screen))
        return false;

    // The dense rack on screen first, as the user sees it before the click.
    runMessageLoop (500);
    rack.paintPendingNow();
    rollInEditor (rack, diceRack);
    return true;
}

/** Every rack both ways (the dense rack restored only), in each display mode and on each
    screen. */
void allRacks (benchmark::internal::Benchmark* benchmark)
{
    for (int r = 0; r < (int) diceRacks().size(); ++r)
        for (const int way : { rolled, restored })
            if (way == restored || isRolled (diceRacks()[(size_t) r]))
                for (int mode = 0; mode < numDisplayModes; ++mode)
                    for (const int screen : { 0, 1 })
                        benchmark->Args ({ r, way, mode, screen });
}
} // namespace

static void BM_DiceRackIdle (benchmark::State& state)
{
    DenseRackWindow rack;
    if (! openRack (state, rack))
        return;

    state.counters["message_thread_cpu_pct"] = messageThreadShare (state, rack, settleMilliseconds, measuredMilliseconds);
    reportRack (state, rack);
}
BENCHMARK (BM_DiceRackIdle)->Apply (allRacks)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();

static void BM_DiceRackTick (benchmark::State& state)
{
    DenseRackWindow rack;
    if (! openRack (state, rack))
        return;

    measureTicks (state, rack);
    reportRack (state, rack);
}
BENCHMARK (BM_DiceRackTick)->Apply (allRacks)->Iterations (150)->Unit (benchmark::kMillisecond);

namespace
{
// Between two changes, as long as a user takes at least: the timer ticks, the lights and
// the flow display run as they do.
constexpr int pauseMilliseconds = 300;

/** The worst rack restored in a window filling the screen, with flow Simple; false when the
    benchmark cannot run. */
bool openWorstRack (benchmark::State& state, DenseRackWindow& rack, int mode)
{
    const auto screen = screenArea();
    if (screen.isEmpty())
    {
        state.SkipWithError ("needs an X display (run under xvfb-run)");
        return false;
    }

    const auto& diceRack = diceRacks()[worstRack];
    state.SetLabel (std::string (diceRack.name) + ", " + displayModeName (mode) + ", " + screenLabel (screen));
    return rack.open (state, screen, flowModeOf (mode), finishOf (mode), restoredRack (diceRack));
}

/** The rack's cables, for the edits; none (and the benchmark skipped) when it has none. */
std::vector<talvor::Cable> cablesToEdit (benchmark::State& state, TalvorProcessor& processor)
{
    auto cables = processor.getGraph().getCables();
    if (cables.empty())
        state.SkipWithError ("the rack has no cables");
    return cables;
}

/** The cable of the benchmarks that edit one cable over and over: in the middle of the list. */
talvor::Cable middleCable (const std::vector<talvor::Cable>& cables)
{
    return cables[cables.size() / 2];
}

/** The cable taken out, or put back, as one undoable edit. */
void editCable (TalvorProcessor& processor, const talvor::Cable& cable, bool putBack)
{
    processor.performEdit ([&] { putBack ? processor.addCableAndNotify (cable) : processor.removeCableAndNotify (cable); });
}
} // namespace

// The click and the undo after it in functions of their own, so that a profiler's call
// stacks tell them from each other and from the pauses between.
[[gnu::noinline]] static void measuredClick (ChangeTimes& times, DenseRackWindow& rack)
{
    times.measure (rack, [&] { rack.editor->randomButton.onClick(); });
}

[[gnu::noinline]] static void undoNotMeasured (DenseRackWindow& rack)
{
    rack.editor->stepPatchHistory (-1);
    rack.editor->timerCallback();
    rack.paintPendingNow();
}

// A click on the dice on the worst rack, as its user makes it (a new finish and cable
// colours too, with the same roll settings; a new roll each time, from a seeded system
// generator); undone (not measured) before the next click.
static void BM_DiceClickOnWorstRack (benchmark::State& state)
{
    DenseRackWindow rack;
    if (! openWorstRack (state, rack, flowSimple))
        return;

    auto& tree = rack.processor->getParameterState().state;
    tree.setProperty ("randTheme", true, nullptr);
    tree.setProperty ("randCableWay", true, nullptr);

    ChangeTimes times;
    {
        RealTimeRenderer renderer (*rack.processor);
        runMessageLoop (1000);

        // The same finishes, colours and rolls on every run, so builds compare.
        juce::Random::getSystemRandom().setSeed (54);

        for (auto _ : state)
        {
            measuredClick (times, rack);
            runMessageLoop (pauseMilliseconds);

            undoNotMeasured (rack);
            runMessageLoop (pauseMilliseconds);
        }
    }

    times.report (state, rack);
}
BENCHMARK (BM_DiceClickOnWorstRack)
    ->Iterations (changeIterations())
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

/** The worst rack open in the benchmark's flow mode and playing: each iteration runs step
    (the window, the cables it may edit, the times), then the rack plays on for a pause. */
template <typename Step>
static void measureOnWorstRack (benchmark::State& state, Step&& step)
{
    DenseRackWindow rack;
    if (! openWorstRack (state, rack, (int) state.range (0)))
        return;

    ChangeTimes times;
    {
        RealTimeRenderer renderer (*rack.processor);
        runMessageLoop (1000);

        const auto cables = cablesToEdit (state, *rack.processor);
        if (cables.empty())
            return;

        for (auto _ : state)
        {
            step (rack, cables, times);
            runMessageLoop (pauseMilliseconds);
        }
    }

    times.report (state, rack);
}

/** Edits of the worst rack's cables while it plays, each an undoable edit with the tick and
    the frame after it: a cable taken out, then put back, the cable of each such pair chosen
    by cableOfPair (the pair's number and the rack's cables); in each flow mode. */
template <typename CableOfPair>
static void measureCableEdits (benchmark::State& state, CableOfPair&& cableOfPair)
{
    size_t pair = 0;
    bool putBack = false;

    measureOnWorstRack (state, [&] (DenseRackWindow& rack, const std::vector<talvor::Cable>& cables, ChangeTimes& times)
    {
        const auto cable = cableOfPair (pair, cables);
        times.measure (rack, [&] { editCable (*rack.processor, cable, putBack); });
        pair += putBack ? 1 : 0;
        putBack = ! putBack;
    });
}

// One cable, in the middle of the list, taken out and put back over and over.
static void BM_CableEditOnWorstRack (benchmark::State& state)
{
    measureCableEdits (state, [] (size_t, const std::vector<talvor::Cable>& cables) { return middleCable (cables); });
}
BENCHMARK (BM_CableEditOnWorstRack)
    ->DenseRange (flowOff, flowDetailed)
    ->Iterations (changeIterations())
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

// Edits as a user makes them, each pair of a cable not touched yet (stepping through the
// list). Above, from the second edit on, everything an edit draws is kept; here each takes
// out another cable: the cables stacked on its jacks move and are stroked anew, and the
// layers are drawn again where they lie.
static void BM_NewCableEditsOnWorstRack (benchmark::State& state)
{
    measureCableEdits (state, [] (size_t pair, const std::vector<talvor::Cable>& cables)
    {
        // A step with no factor in common with the count reaches every cable once.
        size_t step = 37;
        while (std::gcd (step, cables.size()) != 1)
            ++step;
        return cables[(pair * step) % cables.size()];
    });
}
BENCHMARK (BM_NewCableEditsOnWorstRack)
    ->DenseRange (flowOff, flowDetailed)
    ->Iterations (changeIterations())
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

// A cable taken out (not measured), then the user's undo of it: the step loads back the
// whole state it restores. Each time another cable, as above.
[[gnu::noinline]] static void editNotMeasured (DenseRackWindow& rack, const talvor::Cable& cable)
{
    editCable (*rack.processor, cable, false);
    rack.editor->timerCallback();
    rack.paintPendingNow();
}

static void BM_CableEditUndoOnWorstRack (benchmark::State& state)
{
    size_t next = 0;

    measureOnWorstRack (state, [&] (DenseRackWindow& rack, const std::vector<talvor::Cable>& cables, ChangeTimes& times)
    {
        editNotMeasured (rack, cables[next++ % cables.size()]);
        runMessageLoop (pauseMilliseconds);

        times.measure (rack, [&] { rack.editor->stepPatchHistory (-1); });
    });
}
BENCHMARK (BM_CableEditUndoOnWorstRack)
    ->DenseRange (flowOff, flowDetailed)
    ->Iterations (changeIterations())
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

// Edits as above, each right after the user's undo of the one before (not measured): the
// undo step has loaded the whole state anew, which the edit's closing snapshot writes again.
static void BM_CableEditAfterUndoOnWorstRack (benchmark::State& state)
{
    size_t next = 0;

    measureOnWorstRack (state, [&] (DenseRackWindow& rack, const std::vector<talvor::Cable>& cables, ChangeTimes& times)
    {
        times.measure (rack, [&] { editCable (*rack.processor, cables[next++ % cables.size()], false); });
        runMessageLoop (pauseMilliseconds);

        undoNotMeasured (rack);
    });
}
BENCHMARK (BM_CableEditAfterUndoOnWorstRack)
    ->DenseRange (flowOff, flowDetailed)
    ->Iterations (changeIterations())
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

// The same edit driven by hand, for callgrind: the editor's timer stopped, a tick's worth of
// audio rendered on the message thread before each tick, and the ticks of the pause between
// two edits run but not counted, so each run sees the same audio and edits
// (callgrind --toggle-collect=*editTickAndPaint*).
[[gnu::noinline]] static void editTickAndPaint (DenseRackWindow& rack, const talvor::Cable& cable, bool putBack)
{
    editCable (*rack.processor, cable, putBack);
    rack.editor->timerCallback();
    rack.paintPendingNow();
}

static void BM_CableEditTick (benchmark::State& state)
{
    DenseRackWindow rack;
    const int mode = (int) state.range (0);
    const int screen = (int) state.range (1);
    const auto& diceRack = diceRacks()[worstRack];
    state.SetLabel (std::string (diceRack.name) + ", " + displayModeName (mode) + ", " + screenLabel (measuredScreen (screen)));

    if (! openInMode (state, rack, mode, screen, restoredRack (diceRack)))
        return;

    auto& processor = *rack.processor;
    rack.editor->stopTimer();
    runMessageLoop (200);

    const auto tick = [&]
    {
        renderTick (processor);
        rack.editor->timerCallback();
        rack.paintPendingNow();
    };

    for (int i = 0; i < 30; ++i)
        tick();

    const auto cables = cablesToEdit (state, processor);
    if (cables.empty())
        return;

    const auto cable = middleCable (cables);

    bool putBack = false;
    double cpu = 0.0;
    int edits = 0;

    for (auto _ : state)
    {
        renderTick (processor);
        const double start = threadCpuSeconds();
        editTickAndPaint (rack, cable, putBack);
        cpu += threadCpuSeconds() - start;
        ++edits;
        putBack = ! putBack;

        // As long as a user pauses between two edits.
        for (int i = 0; i < 9; ++i)
            tick();
    }

    state.counters["edit_cpu_ms"] = 1000.0 * cpu / std::max (1, edits);
}
BENCHMARK (BM_CableEditTick)
    ->ArgsProduct ({ { flowOff, flowSimple, flowDetailed }, { 0, 1 } })
    ->Iterations (12)
    ->Unit (benchmark::kMillisecond);
