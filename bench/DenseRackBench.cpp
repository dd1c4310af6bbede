// The whole engine under load: the checked-in dense rack (24 spaces, 53 cables) for 10 s
// of audio at 48 kHz. Reports the real-time factor and the worst block as a fraction of
// the block's duration.

#include "engine/TalvorProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
// Returns null when the file is missing, will not parse or does not load; otherwise the processor
// is set to no inputs and two outputs at 48 kHz before it is prepared, to match the stereo buffer
// below.
std::unique_ptr<TalvorProcessor> loadDenseRack (int blockSize)
{
    auto processor = std::make_unique<TalvorProcessor>();
    const auto xml = juce::XmlDocument::parse (juce::File (MARROWIND_BENCH_DIR).getChildFile ("dense-rack.k310k"));
    if (xml == nullptr || ! processor->loadPatchState (*xml))
        return nullptr;
    processor->setPlayConfigDetails (0, 2, 48000.0, blockSize);
    processor->prepareToPlay (48000.0, blockSize);
    return processor;
}
} // namespace

static void BM_DenseRackTenSeconds (benchmark::State& state)
{
    const int blockSize = static_cast<int> (state.range (0));
    auto processor = loadDenseRack (blockSize);
    if (processor == nullptr)
    {
        state.SkipWithError ("dense-rack.k310k could not be loaded");
        return;
    }

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Whole blocks only: at 512 this is 480000 / 512 = 937 blocks (479744 samples, just under 10
    // s); at 64 it is exactly 7500.
    const int blocks = 10 * 48000 / blockSize;
    const double blockSeconds = blockSize / 48000.0;
    // The worst block is kept across every iteration, not reset per run.
    double worst = 0.0;

    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
        {
            const auto start = std::chrono::steady_clock::now();
            // The same buffer and an empty MIDI buffer are passed on every call.
            processor->processBlock (buffer, midi);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            worst = std::max (worst, took.count());
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // Counted from whole blocks, so realtime_x, as a rate, is seconds of audio made per second of
    // wall time.
    const double audioSeconds = static_cast<double> (state.iterations()) * blocks * blockSeconds;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
    // A share of the block's length: 512 samples last about 10.67 ms, so a worst block of 5.3 ms
    // gives 0.5; 1.0 or more means the block took longer than its real-time duration.
    state.counters["worst_block"] = worst / blockSeconds;
}
BENCHMARK (BM_DenseRackTenSeconds)->Arg (512)->Arg (64)->Unit (benchmark::kMillisecond)->UseRealTime();
