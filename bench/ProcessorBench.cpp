#include "engine/TalvorProcessor.h"

#include <benchmark/benchmark.h>

// A whole processor: the 5469 parameters of the parameter state, all 446 modules, the
// registry with its per-module parameter lists, the default cables and the cabinet.
static void BM_ProcessorConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto processor = std::make_unique<TalvorProcessor>();
        benchmark::DoNotOptimize (processor.get());
    }
    state.SetLabel ("one processor, all parameters");
}
BENCHMARK (BM_ProcessorConstruction)->Unit (benchmark::kMillisecond)->MinTime (2.0);

// The parameter objects alone, before the parameter state takes them over.
static void BM_ParameterLayout (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto layout = TalvorProcessor::createParameterLayout();
        benchmark::DoNotOptimize (&layout);
    }
}
BENCHMARK (BM_ParameterLayout)->Unit (benchmark::kMillisecond);
