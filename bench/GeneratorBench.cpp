#include "engine/TalvorProcessor.h"
#include "generation/GenerationPass.h"
#include "generation/KnobPasses.h"

#include <benchmark/benchmark.h>

namespace
{
/** A full case of 24 spaces with sound sources, shapers, modulators and effects. */
CabinetLayout fullRack()
{
    const char* keys[] = { "midi", "seq", "osc1", "osc2", "osc3", "twsA", "atlA", "envA", "envB", "lpgA",
                           "lpgB", "fltA", "casA", "souA", "penA", "mixA", "shfA", "dlyA", "revA", "out" };
    CabinetLayout layout;
    int space = 0;
    for (const char* key : keys)
    {
        layout.emplace_back (key, space);
        space += juce::String (key) == "seq" ? 2 : 1;
    }
    return layout;
}

void clearCables (TalvorProcessor& processor)
{
    auto& graph = processor.getGraph();
    const juce::ScopedLock sl (graph.getWriterLock());
    graph.setCables ({});
}
} // namespace

// One generated-cabling pass over a full rack at a dense setting, from the first
// voice chains a roll leaves to its last layered modulation cable.
static void BM_CablePatch (benchmark::State& state)
{
    TalvorProcessor processor;
    const auto layout = fullRack();
    processor.setCabinetLayout (layout);
    juce::Random random (1);
    const HeldKnobSet locked;
    size_t cables = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        clearCables (processor);
        processor.getGraph().addCable ({ processor.findModuleIndex ("osc1"), 0, processor.bridgeIndex, 0, -1 });
        state.ResumeTiming();

        GenerationPass pass (processor, random, layout, 0.8f, 0.5f, 0.7f, true, true, true, true, &locked, false);
        benchmark::DoNotOptimize (pass.cablePatch());
        cables = pass.cables.size();
    }
    state.counters["cables"] = (double) cables;
}
BENCHMARK (BM_CablePatch)->Unit (benchmark::kMillisecond);

// The knob variation of a roll over every module of a full rack.
static void BM_RandomiseKnobs (benchmark::State& state)
{
    TalvorProcessor processor;
    const auto layout = fullRack();
    processor.setCabinetLayout (layout);
    juce::StringArray keys;
    for (const auto& entry : layout)
        keys.add (entry.first);

    juce::Random random (1);
    const HeldKnobSet locked;
    for (auto _ : state)
        randomiseKnobs (processor, random, keys, 0.3f, true, locked);
}
BENCHMARK (BM_RandomiseKnobs)->Unit (benchmark::kMillisecond);
