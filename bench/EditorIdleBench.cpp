// What the editor costs while nobody touches it: the checked-in dense rack in a 1920 x 1080
// window, the processor rendering 512-sample blocks at real-time pace on its own thread,
// and the message thread left to its 30 Hz tick and the repaints it asks for. Reports the
// message thread's CPU time as a share of one core over 10 s of wall time, for the flow
// display off, Simple and Detailed, and for the animated "Aurora" finish.
//
// Needs an X display whose screen is 1920 x 1080:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/marrowind_bench --benchmark_filter=EditorIdle

#include "editor/TalvorEditor.h"
#include "editor/Theme.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace juce
{
// The message loop's one-step dispatcher (juce_linux_Messaging.cpp); the program is built
// without modal loops, so runDispatchLoopUntil is not there.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int measuredMilliseconds = 10000;
constexpr int settleMilliseconds = 1500;

const char* const modeNames[] = { "flow Off", "flow Simple", "flow Detailed", "Aurora (flow Simple)" };

/** A bare virtual X server forgets atoms once no client holds them, and JUCE only looks
    WM_STATE and WM_PROTOCOLS up; one connection kept open for the run holds them. */
bool holdWindowManagerAtoms()
{
    static Display* display = nullptr;

    if (display == nullptr)
    {
        display = XOpenDisplay (nullptr);

        if (display == nullptr)
            return false;

        XInternAtom (display, "WM_STATE", False);
        XInternAtom (display, "WM_PROTOCOLS", False);
        XSync (display, False);
    }

    return true;
}

/** Settings, documents and the library of the run go to a scratch home. */
void useScratchHome()
{
    static const auto home = juce::File::createTempFile ("marrowind-bench-home");

    if (! home.isDirectory())
        home.createDirectory();

    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);
}

void initialiseGui()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);
}

/** Runs the message loop as the application does, sleeping in the event wait while there
    is nothing to do, until `milliseconds` have passed. */
void runMessageLoop (int milliseconds)
{
    bool done = false;
    juce::Timer::callAfterDelay (milliseconds, [&done] { done = true; });

    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);
}

double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

/** The audio device's part: one block every 512 / 48000 s, on its own thread. */
class RealTimeRenderer
{
public:
    explicit RealTimeRenderer (TalvorProcessor& p) : processor (p), thread ([this] { run(); }) {}

    ~RealTimeRenderer()
    {
        stop = true;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration> (
            std::chrono::duration<double> (blockSize / sampleRate));
        auto next = std::chrono::steady_clock::now();

        while (! stop)
        {
            midi.clear();
            processor.processBlock (buffer, midi);
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    TalvorProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace

static void BM_EditorIdle (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    state.SetLabel (modeNames[mode]);

    if (std::getenv ("DISPLAY") == nullptr || ! holdWindowManagerAtoms())
    {
        state.SkipWithError ("needs an X display (run under xvfb-run with a 1920x1080 screen)");
        return;
    }

    useScratchHome();
    initialiseGui();

    TalvorProcessor processor;
    const auto xml = juce::XmlDocument::parse (juce::File (MARROWIND_BENCH_DIR).getChildFile ("dense-rack.k310k"));

    if (xml == nullptr || ! processor.loadPatchState (*xml))
    {
        state.SkipWithError ("dense-rack.k310k could not be loaded");
        return;
    }

    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    // Not a first run (no random greeting patch), and the zoom the editor picks itself:
    // the whole rack in the window, never above 1.
    auto& tree = processor.getParameterState().state;
    tree.setProperty ("opened", true, nullptr);
    tree.removeProperty ("zoom", nullptr);
    tree.setProperty ("flowMode", mode == 0 ? 0 : (mode == 2 ? 2 : 1), nullptr);
    tree.setProperty ("flow", mode != 0, nullptr);
    tree.setProperty ("theme", mode == 3 ? 5 : 4, nullptr);

    auto editor = std::make_unique<TalvorEditor> (processor);
    juce::ResizableWindow window ("Marrowind", true);
    window.setContentNonOwned (editor.get(), false);
    window.setBounds (0, 0, 1920, 1080);
    window.setVisible (true);

    double cpu = 0.0;
    double wall = 0.0;

    {
        RealTimeRenderer renderer (processor);
        runMessageLoop (settleMilliseconds);

        for (auto _ : state)
        {
            const double cpuStart = threadCpuSeconds();
            const double wallStart = juce::Time::getMillisecondCounterHiRes();
            runMessageLoop (measuredMilliseconds);
            cpu = threadCpuSeconds() - cpuStart;
            wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;
        }
    }

    state.counters["message_thread_cpu_pct"] = 100.0 * cpu / wall;
    state.counters["zoom"] = editor->zoom;
    state.counters["cable_views"] = (double) editor->cableOverlay.views.size();
    state.counters["panels_shown"] = (double) std::count_if (editor->moduleEntries.begin(), editor->moduleEntries.end(),
                                                             [] (const auto& entry)
                                                             { return entry.panel != nullptr && entry.panel->isVisible(); });

    window.clearContentComponent();
    editor.reset();
    processor.releaseResources();
    runMessageLoop (50);
}
BENCHMARK (BM_EditorIdle)->DenseRange (0, 3)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
