// What one whole-patch change costs the message thread, end to end, on the dense rack in
// a window that fills the screen: a click on the dice (the roll inside its undoable edit,
// the rack and cable rebuild), or a factory preset chosen in the patch browser (the load,
// the rebuild), and the frame that shows it; then the editor tick that follows (it changes
// the patch title and looks the favourite star up) and the frame that paints what it asked
// to repaint.
// Every roll fills a full 24-space case. The audio stopped or the processor rendering at
// real-time pace on its own thread; a library without favourites or with one.
//
// Counters: the median of each part and the median and worst of the whole in milliseconds
// of this thread's CPU time (a busy machine disturbs it less than wall time), and the
// median and worst end to end in wall time. Needs an X display (EditorBenchSupport.h):
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/marrowind_bench --benchmark_filter='EditorDice|EditorFactoryLoad'
//   xvfb-run -a -s "-screen 0 2560x1440x24" build/bench/marrowind_bench --benchmark_filter='EditorDice|EditorFactoryLoad'

#include "EditorChangeTimes.h"

#include "library/Favorites.h"
#include "library/LibraryFiles.h"
#include "library/PatchBrowser.h"

using namespace marrowind::bench::editor;

namespace
{
// Between two changes, as long as a user takes at least: the timer ticks, the lights and
// the flow display run as they do.
constexpr int pauseMilliseconds = 300;

/** The dense rack in a window filling the screen; every roll fills a full case, and the
    library holds a favourite when asked (the star then looks every new patch up by its
    digest). False when the benchmark cannot run. */
bool openRack (benchmark::State& state, DenseRackWindow& rack, bool withFavorite)
{
    const auto screen = screenArea();
    if (screen.isEmpty())
    {
        state.SkipWithError ("needs an X display (run under xvfb-run)");
        return false;
    }

    if (! rack.open (state, screen, 1, 4))
        return false;

    auto& tree = rack.processor->getParameterState().state;
    tree.setProperty ("randSizeMin", 24, nullptr);
    tree.setProperty ("randSizeMax", 24, nullptr);

    const auto archive = patchArchiveFolder();
    favoritesFolder (archive).deleteRecursively();
    if (withFavorite)
        addFavorite (archive, *rack.processor->createPatchState(), "Dense rack", {});

    return true;
}

template <typename Body>
void runWithAudio (bool playing, TalvorProcessor& processor, Body&& body)
{
    if (! playing)
    {
        body();
        return;
    }

    RealTimeRenderer renderer (processor);
    body();
}

/** The patch browser that LIBRARY opened in its call-out box over the editor. */
talvor::PatchBrowser* findPatchBrowser (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* browser = dynamic_cast<talvor::PatchBrowser*> (child))
            return browser;
        if (auto* inside = findPatchBrowser (*child))
            return inside;
    }
    return nullptr;
}
} // namespace

// Arguments: audio (0 stopped, 1 playing), favourites in the library (0 none, 1 one).
static void BM_EditorDiceClick (benchmark::State& state)
{
    DenseRackWindow rack;
    if (! openRack (state, rack, state.range (1) != 0))
        return;

    ChangeTimes times;
    runWithAudio (state.range (0) != 0, *rack.processor, [&]
    {
        runMessageLoop (1000);
        juce::Random seeds (20261214);

        for (auto _ : state)
        {
            // The roll takes its seed and look from the system generator: the same
            // sequence of patches on every run.
            juce::Random::getSystemRandom().setSeed (seeds.nextInt64());
            times.measure (rack, [&] { rack.editor->randomButton.onClick(); });
            runMessageLoop (pauseMilliseconds);
        }
    });

    times.report (state, rack);
}
BENCHMARK (BM_EditorDiceClick)
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 } })
    ->Iterations (changeIterations())
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

// Arguments as above. Each iteration loads the next of a spread of factory presets from
// the browser's list.
static void BM_EditorFactoryLoad (benchmark::State& state)
{
    DenseRackWindow rack;
    if (! openRack (state, rack, state.range (1) != 0))
        return;

    rack.editor->showPatchLibrary();
    runMessageLoop (500);

    auto* browser = findPatchBrowser (*rack.editor);
    if (browser == nullptr)
    {
        state.SkipWithError ("the patch browser did not open");
        return;
    }

    // "All patches" lists the factory presets first, in catalogue order.
    std::vector<int> rows;
    for (int row = 0; row < (int) browser->visibleRows.size(); ++row)
        if (const auto* entry = browser->entryForRow (row); entry != nullptr && entry->factoryIndex >= 0)
            rows.push_back (row);

    if (rows.empty())
    {
        state.SkipWithError ("no factory rows in the browser");
        return;
    }

    ChangeTimes times;
    size_t next = 0;
    runWithAudio (state.range (0) != 0, *rack.processor, [&]
    {
        runMessageLoop (1000);

        for (auto _ : state)
        {
            const int row = rows[(next++ * 37) % rows.size()];
            times.measure (rack, [&] { browser->loadEntry (row); });
            runMessageLoop (pauseMilliseconds);
        }
    });

    times.report (state, rack);

    if (auto* box = browser->findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
    runMessageLoop (100);
}
BENCHMARK (BM_EditorFactoryLoad)
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 } })
    ->Iterations (changeIterations())
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
