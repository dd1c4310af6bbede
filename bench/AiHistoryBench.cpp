// The assistant's files: listing a history of 1000 prompts into the panel's box, and
// saving and applying an AI version of the checked-in dense rack.

#include "ai/AiPatchPanel.h"
#include "ai/AiPromptHistory.h"
#include "engine/TalvorProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// The initialiser is made once and never deleted, so the message system stays up for every later
// benchmark in the program; the panel below is a component and needs it.
void initialiseGui()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
}

// Returns an empty folder under the temp directory, first wiping whatever an earlier run left
// there, so each benchmark starts from an empty archive.
juce::File benchFolder (const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("marrowind-bench-" + name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}
} // namespace

static void BM_AiReloadPromptHistory1000 (benchmark::State& state)
{
    initialiseGui();
    const auto archive = benchFolder ("history");
    const auto prompts = archive.getChildFile ("AI Prompts");

    // A thousand prompt files, each made different by its number, so the reload below has a full
    // history to list.
    for (int i = 0; i < 1000; ++i)
    {
        talvor::AiPromptEntry entry;
        entry.prompt = "A slow glass pad with a long tail, number " + juce::String (i);
        entry.status = "Applied";
        talvor::writePromptFile (prompts, entry);
    }

    TalvorProcessor processor;
    talvor::AiPatchPanel panel (processor, {}, prompts, archive);

    for (auto _ : state)
    {
        // Each iteration lists the whole folder into the box again; the items counter after the
        // loop shows how many entries the last reload left in it.
        panel.reloadPromptHistory();
        benchmark::DoNotOptimize (panel.historyBox.getNumItems());
    }

    state.counters["items"] = panel.historyBox.getNumItems();
    archive.deleteRecursively();
}
BENCHMARK (BM_AiReloadPromptHistory1000)->Unit (benchmark::kMillisecond);

static void BM_AiSaveVersionDenseRack (benchmark::State& state)
{
    initialiseGui();
    const auto archive = benchFolder ("versions");
    const auto dense = juce::XmlDocument::parse (juce::File (MARROWIND_BENCH_DIR).getChildFile ("dense-rack.k310k"));
    TalvorProcessor processor;

    if (dense == nullptr || ! processor.loadPatchState (*dense))
    {
        state.SkipWithError ("dense-rack.k310k could not be loaded");
        return;
    }

    for (auto _ : state)
    {
        // Only the save is timed: the snapshot and its copy, which differs from it only in
        // patchName, are made with the clock stopped.
        state.PauseTiming();
        const auto before = processor.createPatchState();
        juce::XmlElement after (*before);
        after.setAttribute ("patchName", "Dense Version");
        state.ResumeTiming();

        const auto result = talvor::saveAiVersion (processor, *before, after, "denser", "More of it.", archive, "AI API", "m");
        // A non-empty result is taken as the error message; it is reported and the loop stops.
        if (result.isNotEmpty())
        {
            state.SkipWithError (result.toRawUTF8());
            break;
        }
    }

    archive.deleteRecursively();
}
BENCHMARK (BM_AiSaveVersionDenseRack)->Unit (benchmark::kMillisecond);
