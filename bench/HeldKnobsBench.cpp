#include "generation/HeldKnobs.h"
#include "support/HeldKnobLists.h"

#include <benchmark/benchmark.h>

namespace
{
const juce::String& noKnobsText()
{
    static const juce::String text = marrowind::test::noKnobsList();
    return text;
}

const juce::String& oneMegabyteText()
{
    static const juce::String text = marrowind::test::paddedToAMegabyte (noKnobsText());
    return text;
}

void loadHeldKnobsOf (benchmark::State& state, const juce::String& text)
{
    for (auto _ : state)
    {
        loadHeldKnobs (text);
        benchmark::DoNotOptimize (heldKnobRegistry().size());
    }

    state.counters["textBytes"] = (double) text.getNumBytesAsUTF8();
    state.counters["held"] = (double) heldKnobRegistry().size();
    heldKnobRegistry().clear();
}
} // namespace

// Every load, undo and redo of a patch that holds "No knobs" reads the list back.
static void BM_LoadHeldKnobsNoKnobs (benchmark::State& state)
{
    loadHeldKnobsOf (state, noKnobsText());
}
BENCHMARK (BM_LoadHeldKnobsNoKnobs)->Unit (benchmark::kMillisecond);

// A patch file or a saved state whose list is 1 MB long: read at the start, at the load
// and at every undo onto it.
static void BM_LoadHeldKnobsOneMegabyte (benchmark::State& state)
{
    loadHeldKnobsOf (state, oneMegabyteText());
}
BENCHMARK (BM_LoadHeldKnobsOneMegabyte)->Unit (benchmark::kMillisecond);
