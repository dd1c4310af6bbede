// The AI assistant's heavy steps: the 24-second audition of the checked-in dense rack, the
// prompt per mode (time and size), and how long a request job holds the message thread
// (the longest and the total time the message loop stood still for it).

#include "ai/AiPatchPanel.h"
#include "ai/AiPrompt.h"
#include "ai/CandidateAudition.h"
#include "engine/TalvorProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace juce
{
// The message loop's one-step dispatcher (juce_linux_Messaging.cpp).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void initialiseMessageSystem()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
}

std::unique_ptr<juce::XmlElement> denseRackDocument()
{
    return juce::XmlDocument::parse (juce::File (MARROWIND_BENCH_DIR).getChildFile ("dense-rack.k310k"));
}

std::unique_ptr<TalvorProcessor> loadDenseRack()
{
    auto processor = std::make_unique<TalvorProcessor>();
    const auto xml = denseRackDocument();
    if (xml == nullptr || ! processor->loadPatchState (*xml))
        return nullptr;
    return processor;
}
} // namespace

static void BM_AiAuditionDenseRack (benchmark::State& state)
{
    auto processor = loadDenseRack();
    if (processor == nullptr)
    {
        state.SkipWithError ("dense-rack.k310k could not be loaded");
        return;
    }

    double rms = 0.0;
    for (auto _ : state)
    {
        auto result = talvor::auditionCandidate (*processor, false, {});
        rms = result.rms;
        benchmark::DoNotOptimize (result.audio.getReadPointer (0));
    }

    state.counters["realtime_x"] = benchmark::Counter (24.0 * static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rms"] = rms;
}
BENCHMARK (BM_AiAuditionDenseRack)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);

// Modes: 0 "EDIT CURRENT", 1 "NEW PATCH / NEW RACK", 2 "NEW SOUND / CURRENT RACK".
static void BM_AiBuildPatchPrompt (benchmark::State& state)
{
    auto processor = loadDenseRack();
    if (processor == nullptr)
    {
        state.SkipWithError ("dense-rack.k310k could not be loaded");
        return;
    }

    const int mode = static_cast<int> (state.range (0));
    const bool fresh = mode != 0;
    const bool keepRack = mode == 2;
    juce::String prompt;
    for (auto _ : state)
    {
        prompt = talvor::buildPatchPrompt (*processor, "A slow evolving pad with a distant bell.", fresh, keepRack);
        benchmark::DoNotOptimize (prompt.getCharPointer().getAddress());
    }

    state.counters["chars"] = prompt.length();
}
BENCHMARK (BM_AiBuildPatchPrompt)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// A whole generation job on the dense rack (an edit from a pasted reply): the message
// loop runs meanwhile, and each dispatch that takes long is the job holding the lock.
static void BM_AiJobMessageThreadHold (benchmark::State& state)
{
    initialiseMessageSystem();
    const auto before = denseRackDocument();
    if (before == nullptr)
    {
        state.SkipWithError ("dense-rack.k310k could not be loaded");
        return;
    }

    double longest = 0.0, total = 0.0;
    for (auto _ : state)
    {
        auto job = std::make_unique<talvor::AiPatchPanel::Job>();
        job->candidate = std::make_unique<TalvorProcessor>();
        job->candidate->loadPatchState (*before);
        job->candidate->deleteMorpher();
        job->beforeState = std::make_unique<juce::XmlElement> (*before);
        job->connection.kind = talvor::AiConnectionKind::otherApp;
        job->prompt = "Brighter, with a longer echo.";
        job->pastedReply = R"({"name": "Brighter", "summary": "More top.", "basePreset": -1, "caseSize": 0, "modules": [],
            "parameters": [["out.master", 5.5]], "removeCables": [], "addCables": [], "theme": -1, "cableTheme": -1,
            "midiRequired": false})";
        job->startThread();

        while (! job->finished.load())
        {
            const auto start = std::chrono::steady_clock::now();
            if (! juce::dispatchNextMessageOnSystemQueue (true))
            {
                juce::Thread::sleep (1);
                continue;
            }
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            longest = std::max (longest, took.count());
            total += took.count();
        }

        if (job->afterState == nullptr) // the audition's verdict does not matter here
            state.SkipWithError (job->status.toRawUTF8());
    }

    state.counters["hold_longest_ms"] = longest;
    state.counters["hold_total_ms"] = total / static_cast<double> (state.iterations());
}
BENCHMARK (BM_AiJobMessageThreadHold)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
