// What a host's parameter change costs: setValueNotifyingHost over every parameter of the
// plain processor, with and without the editor open (the default 24-space rack, 1920 x 1080
// window), called on the message thread or from a host thread of its own. Reports the
// calling thread's CPU time per change; for a host thread also the message thread's CPU
// time per change for bringing the editor's knobs along afterwards.
//
// The editor variants need an X display whose screen is 1920 x 1080:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/marrowind_bench --benchmark_filter=HostParameter

#include "EditorBenchSupport.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
using namespace marrowind::bench::editor;

/** Delivers everything posted so far. */
void runPostedMessages()
{
    std::atomic<bool> delivered { false };
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    while (! delivered.load())
        juce::dispatchNextMessageOnSystemQueue (false);
}

/** One pass of a host's automation: every parameter to a new value. */
void changeEveryParameter (const juce::Array<juce::AudioProcessorParameter*>& parameters, juce::Random& random)
{
    for (auto* parameter : parameters)
        parameter->setValueNotifyingHost (random.nextFloat());
}

/** A host thread that runs one pass each time it is asked and reports its CPU time. */
class HostThread
{
public:
    explicit HostThread (const juce::Array<juce::AudioProcessorParameter*>& p) : parameters (p), thread ([this] { run(); }) {}

    ~HostThread()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }

    /** Runs one pass on the host thread and returns its CPU seconds. */
    double pass()
    {
        std::unique_lock<std::mutex> lock (mutex);
        ++requested;
        wake.notify_all();
        wake.wait (lock, [this] { return completed == requested; });
        return lastSeconds;
    }

private:
    void run()
    {
        juce::Random random (1);
        std::unique_lock<std::mutex> lock (mutex);
        for (;;)
        {
            wake.wait (lock, [this] { return stop || completed != requested; });
            if (stop)
                return;
            lock.unlock();
            const double start = threadCpuSeconds();
            changeEveryParameter (parameters, random);
            const double seconds = threadCpuSeconds() - start;
            lock.lock();
            lastSeconds = seconds;
            ++completed;
            wake.notify_all();
        }
    }

    const juce::Array<juce::AudioProcessorParameter*>& parameters;
    std::mutex mutex;
    std::condition_variable wake;
    int requested = 0, completed = 0;
    double lastSeconds = 0.0;
    bool stop = false;
    std::thread thread;
};
} // namespace

static void BM_HostParameterChanges (benchmark::State& state)
{
    const bool withEditor = state.range (0) != 0;
    const bool fromHostThread = state.range (1) != 0;
    state.SetLabel (std::string (withEditor ? "editor open" : "no editor") + ", "
                    + (fromHostThread ? "host thread" : "message thread"));

    if (withEditor && screenArea().isEmpty())
    {
        state.SkipWithError ("needs an X display (run under xvfb-run with a 1920x1080 screen)");
        return;
    }

    useScratchHome();
    initialiseGui();

    TalvorProcessor processor;
    processor.getParameterState().state.setProperty ("opened", true, nullptr);
    const auto parameters = processor.getParameters();

    std::unique_ptr<TalvorEditor> editor;
    std::unique_ptr<juce::ResizableWindow> window;
    if (withEditor)
    {
        editor = std::make_unique<TalvorEditor> (processor);
        window = std::make_unique<juce::ResizableWindow> ("Marrowind", true);
        window->setContentNonOwned (editor.get(), false);
        window->setBounds (0, 0, 1920, 1080);
        window->setVisible (true);
        runPostedMessages();
    }

    HostThread host (parameters);
    juce::Random random (2);
    double callerSeconds = 0.0, messageThreadSeconds = 0.0;
    int64_t passes = 0;

    for (auto _ : state)
    {
        double seconds = 0.0;
        if (fromHostThread)
        {
            seconds = host.pass();
            const double start = threadCpuSeconds();
            runPostedMessages(); // the editor's knobs follow on the message thread
            messageThreadSeconds += threadCpuSeconds() - start;
        }
        else
        {
            const double start = threadCpuSeconds();
            changeEveryParameter (parameters, random);
            seconds = threadCpuSeconds() - start;
            runPostedMessages();
        }

        callerSeconds += seconds;
        ++passes;
        state.SetIterationTime (seconds);
    }

    const double changes = (double) passes * parameters.size();
    state.counters["changes_per_pass"] = (double) parameters.size();
    state.counters["caller_ns_per_change"] = 1.0e9 * callerSeconds / changes;
    if (fromHostThread)
        state.counters["message_thread_ns_per_change"] = 1.0e9 * messageThreadSeconds / changes;

    if (window != nullptr)
        window->clearContentComponent();
    editor.reset();
    window.reset();
    runPostedMessages();
}

BENCHMARK (BM_HostParameterChanges)
    ->ArgsProduct ({ { 0, 1 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->MinTime (2.0);
