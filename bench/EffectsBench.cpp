/*
 * Times the effect modules one at a time. Each benchmark passes runModule a selector for the first
 * module of one group in a freshly built processor, plus optional parameter settings. runModule
 * applies the settings, then picks and prepares the module and fills its audio inputs once. It
 * then calls process on those same input buffers in every iteration and turns the iteration count
 * into a time per sample.
 */
#include "BenchSupport.h"
#include "modules/Doppler.h"
#include "modules/Paradox.h"
#include "modules/TimeRift.h"
#include "modules/UncertaintyDrive.h"
#include "modules/VoidChamber.h"

#include <benchmark/benchmark.h>

#include <functional>

// Cost of one module's process() per sample at 48 kHz in 512-sample blocks, with its
// audio inputs fed noise and the rest of the rack idle.
namespace
{
using marrowind::bench::blockSize;

void runModule (benchmark::State& state, const std::function<talvor::Module& (TalvorProcessor&)>& pick,
                const std::vector<std::pair<juce::String, float>>& settings = {})
{
    TalvorProcessor processor;
    for (const auto& [id, value] : settings)
        marrowind::bench::setParameter (processor, id, value);

    auto& module = pick (processor);
    module.prepare (marrowind::bench::sampleRate, blockSize);

    // Seed 1 gives the same noise on every run. nextFloat lies in [0, 1), so times 4 minus 2
    // spreads it over [-2, 2). Ports of any other kind are not written here.
    juce::Random random (1);
    for (auto& port : module.inputs)
        if (port.kind == static_cast<int> (talvor::PortKind::audio))
            for (auto& v : port.buffer)
                v = random.nextFloat() * 4.0f - 2.0f;

    for (auto _ : state)
    {
        // Each iteration processes one block from the unchanged input buffers, so every block sees
        // the same noise.
        module.process (blockSize);
        // Keeps the first output buffer observable so the process call is not optimised away.
        benchmark::DoNotOptimize (module.outputs.front().buffer.data());
    }
    // Seconds of CPU per rendered sample (shown as e.g. "80n" for 80 ns).
    state.counters["per_sample"] = benchmark::Counter (static_cast<double> (state.iterations()) * blockSize,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

static void BM_TimeRift (benchmark::State& state)
{
    runModule (state, [] (TalvorProcessor& p) -> talvor::Module& { return *p.dly.modules[0]; });
}
BENCHMARK (BM_TimeRift)->Unit (benchmark::kMicrosecond);

static void BM_Doppler (benchmark::State& state)
{
    runModule (state, [] (TalvorProcessor& p) -> talvor::Module& { return *p.shf.modules[0]; });
}
BENCHMARK (BM_Doppler)->Unit (benchmark::kMicrosecond);

static void BM_VoidChamber (benchmark::State& state)
{
    runModule (state, [] (TalvorProcessor& p) -> talvor::Module& { return *p.rev.modules[0]; });
}
BENCHMARK (BM_VoidChamber)->Unit (benchmark::kMicrosecond);

static void BM_Paradox (benchmark::State& state)
{
    // Pitch, warp and morph modulation on: the costliest path.
    runModule (state, [] (TalvorProcessor& p) -> talvor::Module& { return *p.pdx.modules[0]; },
               { { "pdxA.index", 5.0f }, { "pdxA.pitchMod", 1.0f }, { "pdxA.warpMod", 1.0f }, { "pdxA.morphMod", 1.0f } });
}
BENCHMARK (BM_Paradox)->Unit (benchmark::kMicrosecond);

static void BM_UncertaintyDrive (benchmark::State& state)
{
    runModule (state, [] (TalvorProcessor& p) -> talvor::Module& { return *p.sou.modules[0]; });
}
BENCHMARK (BM_UncertaintyDrive)->Unit (benchmark::kMicrosecond);
