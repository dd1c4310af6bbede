#include "BenchSupport.h"
#include "modules/atlas/Atlas.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The macro oscillator's cost per host sample at 48 kHz, one run per model: the module's
// whole process() (CV handling, the 96 kHz engine, the resampler and the DC blocker).

namespace
{

struct AtlasBenchRig
{
    TalvorProcessor processor;
    talvor::Atlas* atlas = nullptr;

    AtlasBenchRig()
    {
        atlas = dynamic_cast<talvor::Atlas*> (processor.getGraph().getModule (processor.findModuleIndex ("atlA")));
    }

    void setParameter (const juce::String& id, float value) { marrowind::bench::setParameter (processor, id, value); }
};

AtlasBenchRig& rig()
{
    static AtlasBenchRig r;
    return r;
}

} // namespace

static void BM_AtlasModelPerSample (benchmark::State& state)
{
    constexpr int blockSize = 512;
    auto& r = rig();
    r.setParameter ("atlA.model", static_cast<float> (state.range (0)));
    r.setParameter ("atlA.timbre", 6.0f);
    r.setParameter ("atlA.colour", 3.0f);
    r.atlas->prepare (48000.0, blockSize);

    // A slow pitch wobble and a trigger every block, so that glides and restarts are paid for.
    auto& pitch = r.atlas->inputs[0].buffer;
    auto& trigger = r.atlas->inputs[5].buffer;
    for (int i = 0; i < blockSize; ++i)
    {
        pitch[static_cast<size_t> (i)] = 0.3f * std::sin (6.2831853f * static_cast<float> (i) / blockSize);
        trigger[static_cast<size_t> (i)] = i < 16 ? 5.0f : 0.0f;
    }

    for (auto _ : state)
    {
        r.atlas->process (blockSize);
        benchmark::DoNotOptimize (r.atlas->outputs[0].buffer.data());
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["ns_per_sample"] = benchmark::Counter (blockSize * 1.0e-9,
                                                          benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_AtlasModelPerSample)->DenseRange (0, 46)->Unit (benchmark::kMicrosecond);
