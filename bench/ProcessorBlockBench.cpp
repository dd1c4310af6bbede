/*
 * Times processBlock of a default processor at 48 kHz with two output channels, once per block
 * size argument, and reports samples processed and how many times faster than real time the blocks
 * run.
 */
#include "engine/TalvorProcessor.h"

#include <benchmark/benchmark.h>

// processBlock of the default patch at 48 kHz, for two block sizes.
static void BM_ProcessBlockDefaultPatch (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    TalvorProcessor processor;
    processor.setPlayConfigDetails (0, 2, 48000.0, blockSize);
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
    // One untimed block with a note-on at sample 0 runs before the loop starts.
    processor.processBlock (buffer, midi);

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    // kIsRate divides this by the measured seconds: 1000 blocks of 512 samples is about 10.7 s of
    // audio, so taking 0.1 s reads about 107.
    state.counters["realtime_x"] = benchmark::Counter (static_cast<double> (state.iterations() * blockSize) / 48000.0,
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ProcessBlockDefaultPatch)->Arg (512)->Arg (64)->Unit (benchmark::kMicrosecond);
