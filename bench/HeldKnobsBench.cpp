#include "engine/TalvorProcessor.h"
#include "generation/HeldKnobs.h"

#include <benchmark/benchmark.h>

namespace
{
/** What ANIMATE's "No knobs" stores: every float parameter held, about 60 KB of ids. */
const juce::String& noKnobsText()
{
    static const juce::String text = []
    {
        TalvorProcessor processor;
        juce::StringArray ids;
        for (auto* p : processor.getParameters())
            if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (p))
                ids.add (f->getParameterID());
        replaceHeldKnobs (false, ids);
        auto joined = heldKnobsToString();
        heldKnobRegistry().clear();
        return joined;
    }();
    return text;
}

/** A patch file's list of about 1 MB: the "No knobs" ids over and over, as a file may
    hold them (a state keeps "knobHeld" up to a quarter of its cap). */
const juce::String& oneMegabyteText()
{
    static const juce::String text = []
    {
        juce::MemoryOutputStream out;
        while (out.getDataSize() < 1000 * 1000)
            out << noKnobsText() << ',';
        return out.toUTF8();
    }();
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
