#include "BenchSupport.h"
#include "modules/Bulkhead.h"
#include "modules/Cascade.h"
#include "modules/IrisGate.h"
#include "modules/Prism.h"
#include "modules/Spectra.h"
#include "modules/ThrusterArray.h"

#include <benchmark/benchmark.h>

#include <cmath>

// Cost of one module instance in ns per sample, every channel in use, at 48 kHz in blocks
// of 512. "still" keeps the CV inputs constant, so values derived from them are computed
// once; "moving" sweeps the CVs so they are computed every sample.

namespace
{

using marrowind::bench::blockSize;
constexpr double rate = marrowind::bench::sampleRate;

using marrowind::bench::sharedProcessor;
using marrowind::bench::setParameter;

enum class Cv
{
    still,
    moving,
    silent
};

/** Fills the module's inputs for one block: audio ports get two sines at about 5 V, CV ports
    a constant or a sweep, gates a 10 V square; everything 0 when silent. */
void fillInputs (talvor::Module& m, Cv cv, int64_t start)
{
    for (size_t port = 0; port < m.inputs.size(); ++port)
    {
        auto& buffer = m.inputs[port].buffer;
        const int kind = m.inputs[port].kind;
        for (int i = 0; i < blockSize; ++i)
        {
            const double t = double (start + i) / rate;
            float v = 0.0f;
            if (cv == Cv::silent)
                v = 0.0f;
            else if (kind == static_cast<int> (talvor::PortKind::audio))
                v = static_cast<float> (3.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t)
                                        + 2.0 * std::sin (2.0 * juce::MathConstants<double>::pi * (1100.0 + 37.0 * port) * t));
            else if (kind == static_cast<int> (talvor::PortKind::gate))
                v = std::fmod (t * 4.0, 1.0) < 0.5 ? 10.0f : 0.0f;
            else
                v = cv == Cv::moving ? static_cast<float> (5.0 + 5.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * t)) : 2.0f;
            buffer[static_cast<size_t> (i)] = v;
        }
    }
}

void runModule (benchmark::State& state, talvor::Module& m, Cv cv)
{
    m.prepare (rate, blockSize);

    // One second of input, cycled, so the sweeps and gates look like a real patch.
    constexpr int blocks = 94;
    std::vector<std::vector<std::vector<float>>> prepared (blocks);
    for (int b = 0; b < blocks; ++b)
    {
        fillInputs (m, cv, int64_t (b) * blockSize);
        for (const auto& port : m.inputs)
            prepared[size_t (b)].push_back (port.buffer);
    }

    // Swapping the prepared buffers in and out costs a few pointer moves, not a copy.
    int b = 0;
    for (auto _ : state)
    {
        auto& block = prepared[size_t (b)];
        for (size_t port = 0; port < m.inputs.size(); ++port)
            m.inputs[port].buffer.swap (block[port]);

        m.process (blockSize);
        benchmark::DoNotOptimize (m.outputs[0].buffer.data());

        for (size_t port = 0; port < m.inputs.size(); ++port)
            m.inputs[port].buffer.swap (block[port]);
        b = (b + 1) % blocks;
    }

    // Time per processed sample (shown with an SI prefix: 50n is 50 ns).
    state.counters["per_sample"] = benchmark::Counter (blockSize, benchmark::Counter::kIsIterationInvariantRate
                                                                   | benchmark::Counter::kInvert);
}

void BM_ThrusterArray (benchmark::State& state)
{
    auto& m = *sharedProcessor().env.modules[0];
    for (int c = 1; c <= 4; ++c)
        setParameter ("envA" + juce::String (c) + ".mode", static_cast<float> (c % 3));
    runModule (state, m, state.range (0) != 0 ? Cv::moving : Cv::still);
}

void BM_Bulkhead (benchmark::State& state)
{
    auto& m = *sharedProcessor().mm.modules[0];
    const float types[] { 1.0f, 2.0f, 3.0f, 4.0f }; // slew, AR, VCA, LFO
    for (int c = 1; c <= 4; ++c)
        setParameter ("mmA" + juce::String (c) + ".type", types[c - 1]);
    runModule (state, m, state.range (0) != 0 ? Cv::moving : Cv::still);
}

void BM_IrisGate (benchmark::State& state)
{
    auto& m = *sharedProcessor().lpg.modules[0];
    for (int c = 1; c <= 4; ++c)
    {
        setParameter ("lpgA" + juce::String (c) + ".mode", static_cast<float> (state.range (1)));
        setParameter ("lpgA" + juce::String (c) + ".level", 3.0f);
    }
    runModule (state, m, state.range (0) != 0 ? Cv::moving : Cv::still);
}

void BM_Prism (benchmark::State& state)
{
    auto& m = *sharedProcessor().flt.modules[0];
    for (int c = 1; c <= 3; ++c)
        setParameter ("fltA" + juce::String (c) + ".morph", 2.5f * float (c));
    runModule (state, m, state.range (0) != 0 ? Cv::moving : Cv::still);
}

void BM_Cascade (benchmark::State& state)
{
    auto& m = *sharedProcessor().cas.modules[0];
    setParameter ("casA2.mode", 3.0f);
    runModule (state, m, state.range (0) != 0 ? Cv::moving : Cv::still);
}

void BM_Spectra (benchmark::State& state)
{
    auto& m = *sharedProcessor().spc.modules[0];
    setParameter ("spcA.response", 5.0f);
    runModule (state, m, state.range (0) == 2 ? Cv::silent : (state.range (0) != 0 ? Cv::moving : Cv::still));
}

} // namespace

BENCHMARK (BM_ThrusterArray)->ArgName ("moving")->Arg (0)->Arg (1);
BENCHMARK (BM_Bulkhead)->ArgName ("moving")->Arg (0)->Arg (1);
// Second argument: 0 Gate, 1 Combo, 2 Filter.
BENCHMARK (BM_IrisGate)->ArgNames ({ "moving", "mode" })->Args ({ 0, 1 })->Args ({ 1, 1 })->Args ({ 1, 0 })->Args ({ 1, 2 });
BENCHMARK (BM_Prism)->ArgName ("moving")->Arg (0)->Arg (1);
BENCHMARK (BM_Cascade)->ArgName ("moving")->Arg (0)->Arg (1);
// 2 = idle: nothing connected, the bank sleeps.
BENCHMARK (BM_Spectra)->ArgName ("moving")->Arg (0)->Arg (1)->Arg (2);
