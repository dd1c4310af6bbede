#pragma once

// What the editor benchmarks share: a real window on an X display, the checked-in dense
// rack, a processor rendering at real-time pace on its own thread, the message loop run
// as the application runs it, and the message thread's CPU time.
//
// The window fills the X screen, so run them under a virtual display of the size to be
// measured:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/marrowind_bench --benchmark_filter=Editor
//   xvfb-run -a -s "-screen 0 2560x1440x24" build/bench/marrowind_bench --benchmark_filter=Editor

#include "DiceRacks.h"

#include "editor/TalvorEditor.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>

namespace juce
{
// The message loop's one-step dispatcher (juce_linux_Messaging.cpp); the program is built
// without modal loops, so runDispatchLoopUntil is not there.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace marrowind::bench::editor
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** The X screen's size, or an empty rectangle without a display. A bare virtual X server
    forgets atoms once no client holds them, and JUCE only looks WM_STATE and WM_PROTOCOLS
    up; the connection opened here stays open for the run and holds them. */
inline juce::Rectangle<int> screenArea()
{
    static Display* display = nullptr;

    if (display == nullptr && std::getenv ("DISPLAY") != nullptr)
    {
        display = XOpenDisplay (nullptr);

        if (display != nullptr)
        {
            XInternAtom (display, "WM_STATE", False);
            XInternAtom (display, "WM_PROTOCOLS", False);
            XSync (display, False);
        }
    }

    if (display == nullptr)
        return {};

    const int screen = DefaultScreen (display);
    return { DisplayWidth (display, screen), DisplayHeight (display, screen) };
}

/** Skips the benchmark unless the X screen is width x height; true when it may run. */
inline bool needsScreen (benchmark::State& state, int width, int height)
{
    const auto screen = screenArea();

    if (screen.getWidth() == width && screen.getHeight() == height)
        return true;

    const auto reason = "needs an X screen of " + std::to_string (width) + "x" + std::to_string (height)
                      + " (xvfb-run -a -s \"-screen 0 " + std::to_string (width) + "x" + std::to_string (height) + "x24\")";
    state.SkipWithError (reason.c_str());
    return false;
}

/** Settings, documents and the library of the run go to a scratch home. */
inline void useScratchHome()
{
    static const auto home = juce::File::createTempFile ("marrowind-bench-home");

    if (! home.isDirectory())
        home.createDirectory();

    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);
}

inline void initialiseGui()
{
    static auto* gui = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (gui);

    // The program's window brings the desktop up before the processor exists. Without a
    // desktop settings service, the desktop asks for its dark mode and scale through child
    // processes, and every page the process wrote before such a child started costs a
    // fault at its next write. Brought up here first, as in the program, so that a run's
    // first change does not pay for processor and rack pages the program never shares.
    juce::Desktop::getInstance().getDisplays();
}

/** Runs the message loop as the application does, sleeping in the event wait while there
    is nothing to do, until `milliseconds` have passed. */
inline void runMessageLoop (int milliseconds)
{
    bool done = false;
    juce::Timer::callAfterDelay (milliseconds, [&done] { done = true; });

    while (! done)
        juce::dispatchNextMessageOnSystemQueue (false);
}

inline double cpuSeconds (clockid_t clock)
{
    timespec now {};
    clock_gettime (clock, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

inline double threadCpuSeconds() { return cpuSeconds (CLOCK_THREAD_CPUTIME_ID); }

/** The CPU time of the whole process: every thread's, the drawing helpers' among them. */
inline double processCpuSeconds() { return cpuSeconds (CLOCK_PROCESS_CPUTIME_ID); }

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

/** A one-pixel component in the editor's corner that counts its paints and draws
    nothing: a frame that painted it also painted what was asked with it. */
class PaintProbe : public juce::Component
{
public:
    PaintProbe() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

/** Puts a rack into a new processor; false when it cannot. */
using RackLoader = std::function<bool (TalvorProcessor&)>;

/** The dense rack's processor (or another rack's) and its editor in a window that fills
    the screen, as a user who opened it last time with this flow mode and finish finds it:
    no greeting patch, and the zoom the editor picks itself (the whole rack in the window,
    never above 1). */
class DenseRackWindow
{
public:
    /** False (and the benchmark skipped) when the rack cannot be loaded. */
    bool open (benchmark::State& state, juce::Rectangle<int> screen, int flowMode, int finish,
               const RackLoader& loadRack = loadDenseRack)
    {
        useScratchHome();
        initialiseGui();

        processor = std::make_unique<TalvorProcessor>();

        if (! loadRack (*processor))
        {
            state.SkipWithError ("the rack could not be loaded");
            return false;
        }

        processor->setPlayConfigDetails (0, 2, sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);

        auto& tree = processor->getParameterState().state;
        tree.setProperty ("opened", true, nullptr);
        tree.removeProperty ("zoom", nullptr);
        tree.setProperty ("flowMode", flowMode, nullptr);
        tree.setProperty ("flow", flowMode != 0, nullptr);
        tree.setProperty ("theme", finish, nullptr);

        editor = std::make_unique<TalvorEditor> (*processor);
        window = std::make_unique<juce::ResizableWindow> ("Marrowind", true);
        window->setContentNonOwned (editor.get(), false);
        window->setBounds (screen);
        window->setVisible (true);
        editor->addAndMakeVisible (probe);
        probe.setBounds (0, 0, 1, 1);
        return true;
    }

    ~DenseRackWindow()
    {
        if (editor != nullptr)
            editor->removeChildComponent (&probe);

        if (window != nullptr)
            window->clearContentComponent();

        window.reset();
        editor.reset();

        if (processor != nullptr)
            processor->releaseResources();

        processor.reset();

        // A benchmark skipped before it opened anything has no message loop to run.
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            runMessageLoop (50);
    }

    /** Paints what the editor asked to repaint, as the window's next frame does. The
        window paints no new frame while the X server has not taken the last one; then
        the messages are run until it has, and the frame painted. */
    void paintPendingNow()
    {
        auto* peer = editor->getPeer();

        if (peer == nullptr)
            return;

        const int paintsBefore = probe.paints;
        probe.repaint();
        peer->performAnyPendingRepaintsNow();

        while (probe.paints == paintsBefore)
        {
            juce::dispatchNextMessageOnSystemQueue (false);
            peer->performAnyPendingRepaintsNow();
        }
    }

    std::unique_ptr<TalvorProcessor> processor;
    std::unique_ptr<TalvorEditor> editor;
    std::unique_ptr<juce::ResizableWindow> window;
    PaintProbe probe;
};

//==============================================================================
/** The display modes the idle benchmarks measure, by index: the flow display off, Simple
    and Detailed on the plain finish, and Simple on the animated "Aurora" finish. */
enum DisplayMode
{
    flowOff,
    flowSimple,
    flowDetailed,
    auroraSimple,
    numDisplayModes
};

inline const char* displayModeName (int mode)
{
    static const char* const names[] = { "flow Off", "flow Simple", "flow Detailed", "Aurora (flow Simple)" };
    return names[juce::jlimit (0, numDisplayModes - 1, mode)];
}

inline int flowModeOf (int mode) noexcept
{
    return mode == flowOff ? 0 : (mode == flowDetailed ? 2 : 1);
}

inline int finishOf (int mode) noexcept
{
    constexpr int auroraFinish = 5, plainFinish = 4;
    return mode == auroraSimple ? auroraFinish : plainFinish;
}

/** The screens the idle benchmarks run on, by index. */
inline juce::Rectangle<int> measuredScreen (int index)
{
    return index == 0 ? juce::Rectangle<int> (1920, 1080) : juce::Rectangle<int> (2560, 1440);
}

inline std::string screenLabel (juce::Rectangle<int> screen)
{
    return std::to_string (screen.getWidth()) + "x" + std::to_string (screen.getHeight());
}

/** Opens the rack in a display mode on a screen of the measured size; false (skipped)
    without a screen of that size or the rack. */
inline bool openInMode (benchmark::State& state, DenseRackWindow& rack, int mode, int screenIndex,
                        const RackLoader& loadRack = loadDenseRack)
{
    const auto screen = measuredScreen (screenIndex);
    return needsScreen (state, screen.getWidth(), screen.getHeight())
        && rack.open (state, screen, flowModeOf (mode), finishOf (mode), loadRack);
}

/** The message thread's CPU time as a share of one core, in percent, over `measured`
    milliseconds of wall time (one benchmark iteration), with the processor rendering at
    real-time pace and the message loop running as the application runs it after `settle`
    milliseconds. The whole process's share goes into the counter process_cpu_pct. */
inline double messageThreadShare (benchmark::State& state, DenseRackWindow& rack, int settle, int measured)
{
    double cpu = 0.0, processCpu = 0.0;
    double wall = 1.0;

    RealTimeRenderer renderer (*rack.processor);
    runMessageLoop (settle);

    for (auto _ : state)
    {
        const double cpuStart = threadCpuSeconds();
        const double processStart = processCpuSeconds();
        const double wallStart = juce::Time::getMillisecondCounterHiRes();
        runMessageLoop (measured);
        cpu = threadCpuSeconds() - cpuStart;
        processCpu = processCpuSeconds() - processStart;
        wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) * 0.001;
    }

    // Every thread's: the work handed to the drawing helpers, and the audio.
    state.counters["process_cpu_pct"] = 100.0 * processCpu / wall;
    return 100.0 * cpu / wall;
}

/** What the idle benchmarks report of the rack beside their figures. */
inline void reportRack (benchmark::State& state, const DenseRackWindow& rack)
{
    const auto& editor = *rack.editor;
    state.counters["zoom"] = editor.zoom;
    state.counters["cables"] = (double) rack.processor->getGraph().getCables().size();
    state.counters["cable_views"] = (double) editor.cableOverlay.views.size();
    state.counters["panels_shown"] = (double) std::count_if (editor.moduleEntries.begin(), editor.moduleEntries.end(),
                                                             [] (const auto& entry)
                                                             { return entry.panel != nullptr && entry.panel->isVisible(); });
}

/** Renders a tick's worth of audio (1/30 s) on the calling thread. */
inline void renderTick (TalvorProcessor& processor)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int rendered = 0; rendered < (int) (sampleRate / 30.0); rendered += blockSize)
    {
        midi.clear();
        processor.processBlock (buffer, midi);
    }
}

/** One tick of the editor and the frame it asks for. Kept out of line so that a profiler
    can count it alone (callgrind --toggle-collect=*tickAndPaint*). */
[[gnu::noinline]] inline void tickAndPaint (DenseRackWindow& rack)
{
    rack.editor->timerCallback();
    rack.paintPendingNow();
}

/** The editor driven tick by tick: a tick's worth of audio rendered on the message thread
    between ticks (not counted), then the tick and its frame counted in thread CPU time, one
    per benchmark iteration, after MARROWIND_TICK_WARMUP ticks (default 30). The same audio
    each run, so figures (and callgrind's instruction counts of tickAndPaint) compare
    between builds on a busy machine. */
inline void measureTicks (benchmark::State& state, DenseRackWindow& rack)
{
    rack.editor->stopTimer();
    runMessageLoop (200);

    const int warmUp = juce::SystemStats::getEnvironmentVariable ("MARROWIND_TICK_WARMUP", "30").getIntValue();
    for (int i = 0; i < warmUp; ++i)
    {
        // Not through tickAndPaint: a profiler counting it counts the measured ticks alone.
        renderTick (*rack.processor);
        rack.editor->timerCallback();
        rack.paintPendingNow();
    }

    double cpu = 0.0;
    int ticks = 0;

    for (auto _ : state)
    {
        renderTick (*rack.processor);
        const double start = threadCpuSeconds();
        tickAndPaint (rack);
        cpu += threadCpuSeconds() - start;
        ++ticks;
    }

    state.counters["tick_cpu_ms"] = 1000.0 * cpu / std::max (1, ticks);
    state.counters["share_of_core_at_30Hz_pct"] = 100.0 * 30.0 * cpu / std::max (1, ticks);
}
} // namespace marrowind::bench::editor
