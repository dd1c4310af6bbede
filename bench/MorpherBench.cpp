#include "generation/Morpher.h"
#include "library/FactoryPreset.h"
#include "modules/FlightComputer.h"
#include "panels/ComputerSlotSources.h"

#include <benchmark/benchmark.h>

// The preset computer's Morpher on the message thread: one 30 Hz morph tick and one slot
// load, each against the 33 ms between ticks.

namespace
{
/** Timers need the message system, even when nothing dispatches their messages. */
void initialiseMessageSystem()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
}

/** A live processor whose Morpher is driven by hand. */
std::unique_ptr<TalvorProcessor> processorWithMorpher()
{
    initialiseMessageSystem();
    auto processor = std::make_unique<TalvorProcessor>();
    processor->getMorpher()->stopTimer();
    return processor;
}
} // namespace

// A tick of a morph in which every float parameter of every module moves far enough to be
// written (the worst case: two slots that differ in every knob).
static void BM_MorphTickEveryFloatParameterMoving (benchmark::State& state)
{
    auto processor = processorWithMorpher();
    auto& morpher = *processor->getMorpher();

    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr && ! ranged->getParameterID().startsWith ("prg"))
        {
            morpher.starts.emplace_back (ranged, 0.1f);
            morpher.targets.emplace_back (ranged, 0.9f);
        }
    }
    morpher.seenSerial = processor->prg.modules[0]->slotRequestCount.load();
    morpher.duration = 2.0;
    morpher.morphing = true;

    bool early = true;
    for (auto _ : state)
    {
        // Alternate between two points of the curve, so every value moves on every tick.
        morpher.elapsed = early ? 0.5 : 1.0;
        early = ! early;
        morpher.morphing = true;
        morpher.timerCallback();
    }
    state.counters["parameters"] = (double) morpher.starts.size();
}
BENCHMARK (BM_MorphTickEveryFloatParameterMoving)->Unit (benchmark::kMillisecond);

// Loading a slot that names a factory entry, with a morph time set: the starts, the
// catalogue entry, the computers' settings put back and the targets.
static void BM_LoadSlotFactoryEntry (benchmark::State& state)
{
    auto processor = processorWithMorpher();
    auto& morpher = *processor->getMorpher();
    const int entries = (int) factoryPresets().size();

    auto* morph = processor->getParameterState().getParameter ("prgA.morph");
    morph->setValueNotifyingHost (morph->convertTo0to1 (2.0f));

    int index = 0;
    for (auto _ : state)
    {
        setComputerSlotSource (*processor, 0, "f:" + juce::String (index));
        index = (index + 37) % entries;
        morpher.loadSlot (0);
    }
    state.counters["floatParameters"] = (double) morpher.starts.size();
}
BENCHMARK (BM_LoadSlotFactoryEntry)->Unit (benchmark::kMillisecond);
