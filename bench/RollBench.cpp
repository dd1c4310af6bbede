#include "engine/TalvorProcessor.h"
#include "generation/Generator.h"
#include "generation/Reknob.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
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

/** The audio device's part for a roll that happens while the rack plays: one block per
    block period on its own thread. A slower machine is stood for by running the graph
    pass several times in one block, which holds the graph as long as a slow block would.
    Reports the share of each period the block took, in this thread's CPU time. */
class PlayingRack
{
public:
    PlayingRack (TalvorProcessor& p, int blockSize, int passesPerBlock)
        : processor (p), block (blockSize), passes (passesPerBlock)
    {
        processor.prepareToPlay (48000.0, block);
        thread = std::thread ([this] { run(); });
    }

    ~PlayingRack()
    {
        stop = true;
        thread.join();
    }

    double blockShare() const { return periods > 0 ? busyMilliseconds / (periods * periodMilliseconds()) : 0.0; }

private:
    double periodMilliseconds() const { return block * 1000.0 / 48000.0; }

    void run()
    {
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
            std::chrono::duration<double> (periodMilliseconds() * 0.001));
        auto next = std::chrono::steady_clock::now();

        while (! stop)
        {
            const double start = threadCpuMilliseconds();
            if (passes <= 1)
            {
                processor.processBlock (buffer, midi);
            }
            else
            {
                auto& graph = processor.getGraph();
                const talvor::PatchGraph::BlockScope wholeBlock (graph);
                for (int pass = 0; pass < passes; ++pass)
                    graph.processWithinBlock (block);
            }
            busyMilliseconds += threadCpuMilliseconds() - start;
            ++periods;
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    TalvorProcessor& processor;
    const int block, passes;
    std::atomic<bool> stop { false };
    double busyMilliseconds = 0.0;
    long periods = 0;
    std::thread thread;
};

// A click on the dice while the rack plays: every cable the roll adds is published to a
// graph the audio thread is running. Arguments: the audio block size, and how many graph
// passes a block takes (1 this machine, 4 one four times slower). The counters are the
// message thread's, as above, plus the audio thread's mean share of a block period.
void BM_RollDiceWhilePlaying (benchmark::State& state)
{
    TalvorProcessor processor;
    prepareFullCase (processor, 0);
    juce::Random seeds (20261214);
    juce::String name;
    generateRandomPatch (processor, name, seeds.nextInt(), false);

    std::vector<double> times, cpuTimes;
    double share = 0.0;
    {
        PlayingRack playing (processor, (int) state.range (0), (int) state.range (1));
        std::this_thread::sleep_for (std::chrono::milliseconds (200));

        for (auto _ : state)
        {
            const int seed = seeds.nextInt();
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuMilliseconds();
            processor.performEdit ([&] { generateRandomPatch (processor, name, seed, false); });
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            state.SetIterationTime (elapsed.count());
            times.push_back (elapsed.count() * 1000.0);
            cpuTimes.push_back (threadCpuMilliseconds() - cpuStart);

            // As long as a user takes between two clicks, so the new patch plays a while.
            std::this_thread::sleep_for (std::chrono::milliseconds (150));
        }
        share = playing.blockShare();
    }

    const auto worst = [] (const std::vector<double>& v) { return *std::max_element (v.begin(), v.end()); };
    state.counters["wall_median_ms"] = median (times);
    state.counters["wall_worst_ms"] = worst (times);
    state.counters["cpu_median_ms"] = median (cpuTimes);
    state.counters["cpu_worst_ms"] = worst (cpuTimes);
    state.counters["audio_block_share"] = share;
}
} // namespace

// Argument: the sound direction (0 Explore, 1 Melodic, 2 Rhythmic, 3 both).
BENCHMARK (BM_RollDice)->DenseRange (0, 3)->Iterations (40)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollDiceInEdit)->DenseRange (0, 3)->Iterations (40)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollRepatch)->Arg (0)->Arg (3)->Iterations (40)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollReknob)->Arg (0)->Arg (3)->Iterations (40)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RollDiceWhilePlaying)->ArgsProduct ({ { 128, 512 }, { 1, 4 } })->Iterations (40)->UseManualTime()->Unit (benchmark::kMillisecond);
