#include "engine/TalvorProcessor.h"
#include "generation/Generator.h"
#include "generation/Reknob.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

// Whole rolls on a full 24-space case: the dice alone, the dice inside an undoable edit
// (with its state snapshot, compare and compressed undo entry), Repatch and Reknob. Each
// iteration takes the next seed of a fixed sequence; the counters give the median and
// the worst roll over those seeds in milliseconds, of wall time and of this thread's CPU
// time (which a busy machine disturbs less).

namespace
{
double threadCpuMilliseconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
}

double median (std::vector<double>& values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

enum class Action
{
    dice,
    diceInEdit,
    repatch,
    reknob
};

void prepareFullCase (TalvorProcessor& processor, int direction)
{
    auto state = processor.getParameterState().state;
    state.setProperty ("soundDirection", direction, nullptr);
    state.setProperty ("randSizeMin", 24, nullptr);
    state.setProperty ("randSizeMax", 24, nullptr);
}

void runRolls (benchmark::State& state, Action action)
{
    TalvorProcessor processor;
    const int direction = (int) state.range (0);
    prepareFullCase (processor, direction);

    juce::Random seeds (20261214);
    juce::String name;
    if (action == Action::repatch || action == Action::reknob)
        generateRandomPatch (processor, name, seeds.nextInt(), false);

    std::vector<double> times, cpuTimes;
    for (auto _ : state)
    {
        const int seed = seeds.nextInt();
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMilliseconds();

        switch (action)
        {
            case Action::dice:
                generateRandomPatch (processor, name, seed, false);
                break;
            case Action::diceInEdit:
                processor.performEdit ([&] { generateRandomPatch (processor, name, seed, false); });
                break;
            case Action::repatch:
                generateRandomPatch (processor, name, seed, true);
                break;
            case Action::reknob:
                reknobPatch (processor, name, seed);
                break;
        }

        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime (elapsed.count());
        times.push_back (elapsed.count() * 1000.0);
        cpuTimes.push_back (threadCpuMilliseconds() - cpuStart);
    }

    if (! times.empty())
    {
        state.counters["median_ms"] = median (times);
        state.counters["worst_ms"] = times.back();
        state.counters["cpu_median_ms"] = median (cpuTimes);
        state.counters["cpu_worst_ms"] = cpuTimes.back();
        state.counters["cables"] = (double) processor.getGraph().getCables().size();
    }
}

void BM_RollDice (benchmark::State& state) { runRolls (state, Action::dice); }
void BM_RollDiceInEdit (benchmark::State& state) { runRolls (state, Action::diceInEdit); }
void BM_RollRepatch (benchmark::State& state) { runRolls (state, Action::repatch); }
void BM_RollReknob (benchmark::State& state) { runRolls (state, Action::reknob); }
} // namespace

// Argument: the sound direction (0 Explore, 1 Melodic, 2 Rhythmic, 3 both).
BENCHMARK (BM_RollDice)->DenseRange (0, 3)->Iterations (40)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollDiceInEdit)->DenseRange (0, 3)->Iterations (40)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollRepatch)->Arg (0)->Arg (3)->Iterations (40)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollReknob)->Arg (0)->Arg (3)->Iterations (40)->UseManualTime()->Unit (benchmark::kMillisecond);
