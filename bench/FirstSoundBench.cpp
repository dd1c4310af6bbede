/*
 * Times the first-sound modules inside a processor prepared as a player with no inputs and two
 * outputs. runModule finds a module by its key through findModuleIndex and the graph, fills its
 * inputs once, then calls process on it repeatedly. Cases that differ only in parameters pass
 * id/value pairs, which are applied after prepareToPlay and before the lookup. Results appear as
 * items per second and as nanoseconds per sample.
 */
#include "BenchSupport.h"
#include "modules/Module.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Cost of one module's process() per sample at 48 kHz in 512-sample blocks, run straight on
// the module with its audio inputs carrying a 5 V sine (the summing modules' worst case:
// every channel busy) and its CV inputs at 0 V unless a case says otherwise.

namespace
{

using marrowind::bench::blockSize;
constexpr double rate = marrowind::bench::sampleRate;

using marrowind::bench::setParameter;

// Writes every sample of each input buffer, not only blockSize of them. Audio ports get 5
// sin(0.0342 i), a sine of about 261 Hz at 48 kHz (0.0342 × 48000 / 2π), and every other port gets
// 0.
void fillInputs (talvor::Module& module)
{
    for (auto& port : module.inputs)
        for (size_t i = 0; i < port.buffer.size(); ++i)
            port.buffer[i] = port.kind == static_cast<int> (talvor::PortKind::audio)
                                 ? static_cast<float> (5.0 * std::sin (0.0342 * double (i)))
                                 : 0.0f;
}

void runModule (benchmark::State& state, const char* key, std::initializer_list<std::pair<const char*, float>> settings)
{
    TalvorProcessor processor;
    // Zero inputs and two outputs, then prepareToPlay at the bench rate and block size; settings
    // and the module lookup come after this.
    processor.setPlayConfigDetails (0, 2, rate, blockSize);
    processor.prepareToPlay (rate, blockSize);
    for (const auto& [id, value] : settings)
        setParameter (processor, id, value);

    auto& module = *processor.getGraph().getModule (processor.findModuleIndex (key));
    fillInputs (module);

    for (auto _ : state)
    {
        module.process (blockSize);
        // Modules without outputs are still timed; only the DoNotOptimize on their first output is
        // skipped.
        if (! module.outputs.empty())
            benchmark::DoNotOptimize (module.outputs.front().buffer.data());
        benchmark::ClobberMemory();
    }

    // Counting samples as items makes the items-per-second column a sample rate. kIsRate with
    // kInvert turns the same total into seconds per sample.
    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_sample"] = benchmark::Counter (static_cast<double> (state.iterations() * blockSize),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

static void BM_WaveformReactor (benchmark::State& state) { runModule (state, "osc1", {}); }
static void BM_WaveformReactorPitchModulated (benchmark::State& state)
{
    runModule (state, "osc1", { { "osc1.moddest", 1.0f }, { "osc1.modindex", 5.0f }, { "osc1.modwave", 2.0f } });
}
static void BM_WarpCore (benchmark::State& state) { runModule (state, "twsA", {}); }
static void BM_WarpCoreCrushModulated (benchmark::State& state)
{
    runModule (state, "twsA", { { "twsA.moddest", 3.0f }, { "twsA.modindex", 5.0f } });
}
static void BM_Conflux (benchmark::State& state) { runModule (state, "mixA", {}); }
static void BM_VectorFieldStill (benchmark::State& state) { runModule (state, "rtrA", {}); }
static void BM_VectorFieldCircling (benchmark::State& state)
{
    runModule (state, "rtrA", { { "rtrA1.rate", 1.0f }, { "rtrA2.rate", 2.0f }, { "rtrA3.rate", 3.0f }, { "rtrA4.rate", 4.0f } });
}
static void BM_Bridge (benchmark::State& state) { runModule (state, "out", {}); }

BENCHMARK (BM_WaveformReactor);
BENCHMARK (BM_WaveformReactorPitchModulated);
BENCHMARK (BM_WarpCore);
BENCHMARK (BM_WarpCoreCrushModulated);
BENCHMARK (BM_Conflux);
BENCHMARK (BM_VectorFieldStill);
BENCHMARK (BM_VectorFieldCircling);
BENCHMARK (BM_Bridge);
