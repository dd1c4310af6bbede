/*
 * Benchmarks five event-driven modules through one harness. Each benchmark first writes its
 * parameters into the shared processor's state, then builds the module on that state. It hands the
 * module to runModule with a lambda that fills the module's input buffers for each block. The
 * translator benchmark has its own loop, because each block must also render MIDI into a buffer
 * that is cleared every time.
 */
#include "BenchSupport.h"
#include "modules/FlightPath.h"
#include "modules/MemoryCore.h"
#include "modules/Orbit.h"
#include "modules/Pulsar.h"
#include "modules/Translator.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Cost of the event-driven modules in ns per sample at 48 kHz in blocks of 512: the step
// sequencer with both tracks running, the circular sequencer under a moving rate CV, the
// clock with ratchets, the looper playing a full loop of 4096 events, and the translator
// turning a gate and pitch into MIDI.

namespace
{

using marrowind::bench::blockSize;
constexpr double rate = marrowind::bench::sampleRate;

using marrowind::bench::sharedProcessor;
using marrowind::bench::setParameter;

// Prepares the module once, then times fill plus process for each block. fillBlock gets the
// absolute index of the block's first sample, so generated inputs run on smoothly from one block
// to the next.
template <typename Prepare>
void runModule (benchmark::State& state, talvor::Module& module, Prepare fillBlock)
{
    module.prepare (rate, blockSize);
    int64_t start = 0;
    for (auto _ : state)
    {
        fillBlock (start);
        module.process (blockSize);
        // Touching the first output buffer keeps the compiler from discarding the processing as
        // unused work.
        benchmark::DoNotOptimize (module.outputs[0].buffer.data());
        start += blockSize;
    }
    // Counting iterations times blockSize samples as a rate, then inverting it, gives seconds per
    // sample. For example, 1000 blocks of 512 in 0.01 s give 512000 / 0.01 = 51.2 million samples
    // per second, which inverts to about 19.5 ns per sample.
    state.counters["ns/sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void flightPathBothTracks (benchmark::State& state)
{
    // The parameters must be set before the module is constructed on the shared state. The IDs
    // take the form "seq5A.run", "seq5B.rate" and so on.
    for (auto lane : { "A", "B" })
    {
        setParameter (juce::String ("seq5") + lane + ".run", 1.0f);
        setParameter (juce::String ("seq5") + lane + ".rate", 12.0f);
        setParameter (juce::String ("seq5") + lane + ".glide", 0.05f);
        setParameter (juce::String ("seq5") + lane + ".gate", 40.0f);
    }
    talvor::FlightPath seq (sharedProcessor().getParameterState(), "seq5");
    // No inputs are driven, so this measures the sequencer clocking itself.
    runModule (state, seq, [] (int64_t) {});
}

void orbitMovingRate (benchmark::State& state)
{
    setParameter ("rotE.run", 1.0f);
    talvor::Orbit orbit (sharedProcessor().getParameterState(), "rotE");
    runModule (state, orbit, [&orbit] (int64_t start) {
        // Input 1 gets a sine of amplitude 2. Its phase steps 1e-4 per sample, so the period is 2π
        // / 1e-4 ≈ 62832 samples, about 1.3 s at 48 kHz.
        auto& cv = orbit.inputs[1].buffer;
        for (int i = 0; i < blockSize; ++i)
            cv[static_cast<size_t> (i)] = static_cast<float> (2.0 * std::sin (double (start + i) * 1.0e-4));
    });
}

void pulsarRatchets (benchmark::State& state)
{
    setParameter ("penE.run", 1.0f);
    setParameter ("penE.rate", 8.0f);
    setParameter ("penE.swing", 4.0f);
    setParameter ("penE.limit", 8.0f);
    talvor::Pulsar pulsar (sharedProcessor().getParameterState(), "penE");
    runModule (state, pulsar, [] (int64_t) {});
}

void memoryCoreFullLoop (benchmark::State& state)
{
    setParameter ("loopE.bars", 0.0f);
    setParameter ("loopE.play", 1.0f);
    talvor::MemoryCore looper (sharedProcessor().getParameterState(), "loopE");

    // 2048 notes across the 96000-sample loop: 4096 events.
    std::vector<talvor::LoopEvent> events;
    // maxEvents / 2 notes, each an on and an off event. With 2048 notes, the last note starts at
    // 2047 * 46 = 94162 and ends at 94185, inside the 96000-sample loop.
    for (int k = 0; k < talvor::MemoryCore::maxEvents / 2; ++k)
    {
        // Pitches cycle through 24 values, from 0.0 to 2.3.
        events.push_back ({ k * 46, 0.1f * static_cast<float> (k % 24), true });
        events.push_back ({ k * 46 + 23, 0.0f, false });
    }
    looper.replaceEvents (events);
    runModule (state, looper, [] (int64_t) {});
}

void translatorMidiOut (benchmark::State& state)
{
    // Built on its own ConnectionState rather than the shared processor, and driven directly
    // rather than through runModule.
    talvor::ConnectionState connections;
    talvor::Translator translator (connections);
    juce::MidiBuffer midi;
    // Reserving room up front keeps event storage from growing inside the timed loop.
    midi.ensureSize (8192);
    translator.prepare (rate, blockSize);

    int64_t start = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = start + i;
            // Pitch steps up 0.1 every 2400 samples, wrapping after 12 steps. For example, t =
            // 5000 gives 5000 / 2400 = 2, so 0.2.
            translator.inputs[0].buffer[static_cast<size_t> (i)] = static_cast<float> ((t / 2400) % 12) * 0.1f;
            // The gate is high for 1200 samples, then low for 1200, so each pitch step carries one
            // note. For example, t = 1300 gives 1, which is odd, so the gate is 0.
            translator.inputs[1].buffer[static_cast<size_t> (i)] = (t / 1200) % 2 == 0 ? 10.0f : 0.0f;
        }
        // Cleared each block so the buffer holds only this block's events.
        midi.clear();
        translator.process (blockSize);
        translator.renderMidiOutput (midi, blockSize);
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
        start += blockSize;
    }
    state.counters["ns/sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

// Each function is registered under its own name.
BENCHMARK (flightPathBothTracks);
BENCHMARK (orbitMovingRate);
BENCHMARK (pulsarRatchets);
BENCHMARK (memoryCoreFullLoop);
BENCHMARK (translatorMidiOut);
