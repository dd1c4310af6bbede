#include "library/FactoryCatalogue.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

// Building all 144 entries: what the first look at the catalogue costs.
static void BM_BuildFactoryCatalogue (benchmark::State& state)
{
    size_t pairs = 0;
    for (auto _ : state)
    {
        auto list = buildFactoryPresets();
        pairs = 0;
        for (const auto& e : list)
            pairs += e.params.size();
        benchmark::DoNotOptimize (list.data());
    }
    state.counters["pairs"] = static_cast<double> (pairs);
}
BENCHMARK (BM_BuildFactoryCatalogue)->Unit (benchmark::kMillisecond);

// Turning the rack into one entry: every parameter to its default, the entry's pairs, its
// cables and rack. Arguments: a basic-rack entry (0), an own rack (16), a composed rack (143).
static void BM_ApplyFactoryEntry (benchmark::State& state)
{
    auto& processor = marrowind::bench::sharedProcessor();
    const int index = static_cast<int> (state.range (0));
    factoryPresets(); // built outside the timing
    for (auto _ : state)
        processor.applyFactoryPreset (index);
    state.counters["pairs"] = static_cast<double> (factoryPresets()[(size_t) index].params.size());
}
BENCHMARK (BM_ApplyFactoryEntry)->Arg (0)->Arg (16)->Arg (143)->Unit (benchmark::kMillisecond);
