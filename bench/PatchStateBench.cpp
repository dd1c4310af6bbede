#include "engine/PatchState.h"
#include "engine/TalvorProcessor.h"
#include "engine/UndoHistory.h"

#include <benchmark/benchmark.h>

namespace
{
void turn (TalvorProcessor& p, float value)
{
    auto* parameter = p.getParameterState().getParameter ("osc1.timbre");
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}
} // namespace

// One state blob of the whole tree: what an edit takes at its begin and again at its end.
static void BM_StateSnapshot (benchmark::State& state)
{
    TalvorProcessor processor;
    juce::MemoryBlock blob;
    for (auto _ : state)
    {
        processor.getStateInformation (blob);
        benchmark::DoNotOptimize (blob.getData());
    }
    state.counters["bytes"] = static_cast<double> (blob.getSize());
}
BENCHMARK (BM_StateSnapshot)->Unit (benchmark::kMillisecond);

static void BM_CompressSnapshot (benchmark::State& state)
{
    TalvorProcessor processor;
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    juce::MemoryBlock compressed;
    for (auto _ : state)
    {
        compressed = compressSnapshot (blob);
        benchmark::DoNotOptimize (compressed.getData());
    }
    state.counters["bytes"] = static_cast<double> (compressed.getSize());
}
BENCHMARK (BM_CompressSnapshot)->Unit (benchmark::kMillisecond);

// A whole recorded knob edit: two snapshots, the comparison, two compressions.
static void BM_RecordedEdit (benchmark::State& state)
{
    TalvorProcessor processor;
    float value = 1.0f;
    for (auto _ : state)
    {
        value = value > 5.0f ? 1.0f : value + 1.0f;
        processor.performEdit ([&] { turn (processor, value); });
    }
}
BENCHMARK (BM_RecordedEdit)->Unit (benchmark::kMillisecond);

// A recorded knob edit made right after an undo step and the idle tick after it (not
// measured): the step has loaded a tree that replaced the one the last snapshot was written
// from. On the message thread, as the editor makes them.
static void BM_RecordedEditAfterUndo (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TalvorProcessor processor;
    processor.performEdit ([&] { turn (processor, 6.0f); });

    float value = 1.0f;
    for (auto _ : state)
    {
        state.PauseTiming();
        processor.undoRedo (-1);
        processor.writeStateForNextEdit(); // as the editor's idle tick does
        state.ResumeTiming();

        value = value > 5.0f ? 1.0f : value + 1.0f;
        processor.performEdit ([&] { turn (processor, value); });
    }
}
BENCHMARK (BM_RecordedEditAfterUndo)->Unit (benchmark::kMillisecond);

// One undo or redo step: refresh the current entry, inflate the target, load it.
static void BM_UndoStep (benchmark::State& state)
{
    TalvorProcessor processor;
    for (int i = 0; i < 10; ++i)
        processor.performEdit ([&] { turn (processor, i % 2 == 0 ? 6.0f : 1.0f); });

    int direction = -1;
    for (auto _ : state)
    {
        if (! processor.undoRedo (direction))
        {
            direction = -direction;
            processor.undoRedo (direction);
        }
    }
}
BENCHMARK (BM_UndoStep)->Unit (benchmark::kMillisecond);

// Loading a patch document (parameters, cables, rack, loops) into the processor.
static void BM_PatchLoad (benchmark::State& state)
{
    TalvorProcessor source;
    turn (source, 7.0f);
    const auto document = source.createPatchState();

    TalvorProcessor processor;
    for (auto _ : state)
        processor.loadPatchState (*document);
}
BENCHMARK (BM_PatchLoad)->Unit (benchmark::kMillisecond);

// Reading a patch file from disk and parsing it with the document guards.
static void BM_PatchFileRead (benchmark::State& state)
{
    TalvorProcessor processor;
    juce::TemporaryFile temporary (".k310k");
    auto document = processor.createPatchState();
    document->writeTo (temporary.getFile());

    for (auto _ : state)
    {
        auto read = readPatchDocument (temporary.getFile());
        benchmark::DoNotOptimize (read.get());
    }
}
BENCHMARK (BM_PatchFileRead)->Unit (benchmark::kMillisecond);

// The longest the audio thread waits during clearRack: one module's prepare.
static void BM_SlowestModulePrepare (benchmark::State& state)
{
    TalvorProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    auto& graph = processor.getGraph();

    double slowest = 0.0;
    for (auto _ : state)
    {
        slowest = 0.0;
        for (int i = 0; i < graph.getNumModules(); ++i)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            graph.prepareModule (i, 48000.0, 512);
            slowest = juce::jmax (slowest, juce::Time::getMillisecondCounterHiRes() - start);
        }
    }
    state.counters["slowest_ms"] = slowest;
}
BENCHMARK (BM_SlowestModulePrepare)->Unit (benchmark::kMillisecond)->Iterations (3);
