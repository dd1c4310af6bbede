#include "engine/TalvorProcessor.h"
#include "engine/UndoHistory.h"
#include "generation/Animator.h"
#include "generation/HeldKnobs.h"

#include <benchmark/benchmark.h>

namespace
{
/** Timers need the message system, even when nothing dispatches their messages. */
void initialiseMessageSystem()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
}

/** A full case: 24 one-space modules with knobs of every kind. */
void rackTwentyFourSpaces (TalvorProcessor& processor)
{
    const char* keys[] = { "midi", "osc1", "osc2", "osc3", "envA", "envB", "lpgA", "lpgB",
                           "fltA", "fltB", "casA", "casB", "atlA", "atlB", "twsA", "shfA",
                           "dlyA", "revA", "souA", "mixA", "penA", "mmA", "prgA", "out" };
    CabinetLayout layout;
    int space = 0;
    for (const char* key : keys)
        layout.emplace_back (key, space++);
    processor.setCabinetLayout (layout);
}

juce::StringArray floatParameterIds (TalvorProcessor& processor)
{
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (p))
            ids.add (f->getParameterID());
    return ids;
}
} // namespace

// Switching ANIMATE on: a new Animator lists the float knobs and sets itself up.
static void BM_AnimatorSwitchOn (benchmark::State& state)
{
    initialiseMessageSystem();
    heldKnobRegistry().clear();
    TalvorProcessor processor;
    rackTwentyFourSpaces (processor);

    for (auto _ : state)
    {
        setAnimationOn (processor, true);
        state.PauseTiming();
        processor.setAnimator (nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK (BM_AnimatorSwitchOn)->Unit (benchmark::kMillisecond);

// A fresh set-up of every knob of a full rack (options changed, a patch loaded).
static void BM_AnimatorSetUp (benchmark::State& state)
{
    initialiseMessageSystem();
    heldKnobRegistry().clear();
    TalvorProcessor processor;
    rackTwentyFourSpaces (processor);
    setAnimationOn (processor, true);
    auto* animator = processor.getAnimator();

    for (auto _ : state)
        animator->setUp (false);

    state.counters["knobs"] = (double) animator->entries.size();
}
BENCHMARK (BM_AnimatorSetUp)->Unit (benchmark::kMillisecond);

// One 50 ms step over every animated knob of a full rack.
static void BM_AnimatorTick (benchmark::State& state)
{
    initialiseMessageSystem();
    heldKnobRegistry().clear();
    TalvorProcessor processor;
    rackTwentyFourSpaces (processor);
    setAnimationOn (processor, true);
    auto* animator = processor.getAnimator();
    animator->stopTimer();

    for (auto _ : state)
        animator->timerCallback();

    state.counters["knobs"] = (double) animator->entries.size();
}
BENCHMARK (BM_AnimatorTick)->Unit (benchmark::kMillisecond);

// "No knobs" holds every float knob: the state and every undo snapshot carry all ids.
static void BM_StateSnapshotNoKnobs (benchmark::State& state)
{
    TalvorProcessor processor;
    replaceHeldKnobs (false, floatParameterIds (processor));
    const auto held = heldKnobsToString();
    processor.getParameterState().state.setProperty (knobHeldKey, held, nullptr);
    heldKnobRegistry().clear();

    juce::MemoryBlock blob;
    for (auto _ : state)
    {
        processor.getStateInformation (blob);
        benchmark::DoNotOptimize (blob.getData());
    }
    state.counters["knobHeldBytes"] = (double) held.getNumBytesAsUTF8();
    state.counters["bytes"] = (double) blob.getSize();
    state.counters["compressedBytes"] = (double) compressSnapshot (blob).getSize();
}
BENCHMARK (BM_StateSnapshotNoKnobs)->Unit (benchmark::kMillisecond);

// A recorded knob edit with "No knobs" in the state: two snapshots, two compressions.
static void BM_RecordedEditNoKnobs (benchmark::State& state)
{
    TalvorProcessor processor;
    replaceHeldKnobs (false, floatParameterIds (processor));
    processor.getParameterState().state.setProperty (knobHeldKey, heldKnobsToString(), nullptr);
    heldKnobRegistry().clear();

    auto* parameter = processor.getParameterState().getParameter ("osc1.timbre");
    float value = 0.1f;
    for (auto _ : state)
    {
        value = value > 0.8f ? 0.1f : value + 0.1f;
        processor.performEdit ([&] { parameter->setValueNotifyingHost (value); });
    }
}
BENCHMARK (BM_RecordedEditNoKnobs)->Unit (benchmark::kMillisecond);
