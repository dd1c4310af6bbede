// Proves that the audio callback allocates and frees nothing once prepared: every
// malloc-family call, every free and every operator new or delete made on this thread
// while counting is on is counted.

#include "modules/AllModules.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>

// AddressSanitizer and ThreadSanitizer own malloc themselves; under them this file
// counts nothing and skips.
#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)

extern "C" void* __libc_malloc (size_t);
extern "C" void* __libc_calloc (size_t, size_t);
extern "C" void* __libc_realloc (void*, size_t);
extern "C" void __libc_free (void*);

namespace
{
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long releases = 0;

struct AllocationCounter
{
    AllocationCounter()
    {
        allocations = 0;
        releases = 0;
        counting = true;
    }
    ~AllocationCounter() { counting = false; }
    long count() const { return allocations; }
    long frees() const { return releases; }
};
} // namespace

extern "C" void* malloc (size_t n)
{
    if (counting)
        ++allocations;
    return __libc_malloc (n);
}

extern "C" void* calloc (size_t n, size_t size)
{
    if (counting)
        ++allocations;
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, size_t n)
{
    if (counting)
        ++allocations;
    return __libc_realloc (p, n);
}

extern "C" void free (void* p)
{
    if (counting && p != nullptr)
        ++releases;
    __libc_free (p);
}

void* operator new (size_t n)
{
    if (counting)
        ++allocations;
    if (void* p = __libc_malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (size_t n)
{
    return operator new (n);
}

void operator delete (void* p) noexcept { free (p); }
void operator delete[] (void* p) noexcept { free (p); }
void operator delete (void* p, size_t) noexcept { free (p); }
void operator delete[] (void* p, size_t) noexcept { free (p); }

TEST (AudioThread, TheCounterSeesHeapAllocations)
{
    AllocationCounter counter;
    std::vector<int> grown (1000, 1);
    void* raw = std::malloc (100);
    std::free (raw);
    EXPECT_GE (counter.count(), 2) << grown.size();
    EXPECT_EQ (counter.frees(), 1);
}

TEST (AudioThread, ProcessBlockAllocatesNothingAfterPrepare)
{
    marrowind::test::RenderHarness h (48000.0, 256);
    auto& p = h.processor();

    // A patched rack with every module type running, MIDI arriving from the device
    // ring and from the host, clocks, a program change and a preview playing.
    h.activate ("atlA");
    h.activate ("pdxA");
    h.activate ("casA");
    for (auto key : { "osc2", "twsA", "mixA", "rtrA", "loopA", "shfA", "fltA", "penA", "mmA", "spcA", "rotA", "seq", "kbd", "dlyA", "souA" })
        h.activate (key);
    h.connect ("osc1", 0, "fltA", 0);
    h.connect ("penA", 0, "seq", 0);

    // The translator's clock output into its own gate and clock inputs: every incoming
    // clock tick becomes a note-on, a note-off and a clock going out, far more MIDI out
    // than came in.
    h.connect ("midi", 4, "midi", 1);
    h.connect ("midi", 4, "midi", 8);

    auto preview = std::make_unique<juce::AudioBuffer<float>> (2, 48000);
    preview->clear();
    p.startPreview (std::move (preview));

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi; // as a host hands it over: never sized for what the rack sends
    const uint8_t sysexData[64] = { 0x7D, 1, 2, 3 };
    const auto sysex = juce::MidiMessage::createSysExMessage (sysexData, sizeof (sysexData));
    auto& state = p.getConnectionState();

    long total = 0, freed = 0;
    for (int block = 0; block < 300; ++block)
    {
        midi.clear();
        midi.addEvent (juce::MidiMessage::noteOn (1, 48 + block % 24, 0.7f), 3);
        for (int tick = 0; tick < 60; ++tick)
            midi.addEvent (juce::MidiMessage::midiClock(), 100 + 2 * tick);
        if (block % 50 == 0)
            midi.addEvent (juce::MidiMessage::programChange (1, block / 50), 10);
        midi.addEvent (juce::MidiMessage::noteOff (1, 48 + block % 24), 200);
        midi.addEvent (sysex, 250);
        const uint8_t cc[] = { 0xB0, 1, 64 };
        state.midiIn.push (cc, 3, state.connectionEpoch.load(), juce::Time::getMillisecondCounterHiRes() * 0.001);

        AllocationCounter counter;
        p.processBlock (buffer, midi);
        total += counter.count();
        freed += counter.frees();
    }

    EXPECT_EQ (total, 0);
    EXPECT_EQ (freed, 0);
    EXPECT_GT (midi.getNumEvents(), 100) << "the rack sent MIDI out";
}

TEST (AudioThread, BlocksTakeNewCablesWithoutAllocatingOrFreeing)
{
    marrowind::test::RenderHarness h (48000.0, 256);
    auto& p = h.processor();
    auto& graph = p.getGraph();
    const int osc = p.findModuleIndex ("osc20"), filter = p.findModuleIndex ("fltT");
    const int env = p.findModuleIndex ("envT"), mixer = p.findModuleIndex ("mixT");
    const auto& mixerInputs = graph.getModule (mixer)->inputs;
    const auto panCv = std::find_if (mixerInputs.begin(), mixerInputs.end(), [] (const auto& port) { return port.name == "panCv1"; });
    ASSERT_NE (panCv, mixerInputs.end());
    const talvor::Cable toFilter { osc, 0, filter, 0 }, toMixer { osc, 0, mixer, 0 };
    const talvor::Cable envToMixer { env, 0, mixer, static_cast<int> (panCv - mixerInputs.begin()) };
    ASSERT_FALSE (graph.isActive (osc)) << "the oscillator runs only while cabled";

    // Between blocks: one cable, several in a row, one that stops the oscillator, a whole
    // new list; each block takes the newest graph and hands the one it ran back.
    const std::vector<std::function<void()>> editsBetweenBlocks {
        [&] { graph.addCable (toFilter); },
        [&] { graph.addCable (toMixer); graph.addCable (envToMixer); graph.removeCable (toFilter); },
        [&] { graph.removeCable (toMixer); },
        [&] { graph.clearCables(); graph.addCable (toFilter); },
        [&] {
            const juce::ScopedLock sl (graph.getWriterLock());
            graph.setCables ({ toMixer, envToMixer, toFilter });
        },
        [&] { graph.clearCables(); },
    };

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);

    for (size_t i = 0; i < editsBetweenBlocks.size(); ++i)
    {
        editsBetweenBlocks[i]();

        AllocationCounter counter;
        p.processBlock (buffer, midi);
        EXPECT_EQ (counter.count(), 0) << "edit " << i;
        EXPECT_EQ (counter.frees(), 0) << "edit " << i;

        // The block ran the new graph: the oscillator sounds exactly while it is cabled.
        const auto& out = graph.getModule (osc)->outputs[0].buffer;
        const bool silent = std::all_of (out.begin(), out.end(), [] (float x) { return x == 0.0f; });
        EXPECT_NE (silent, graph.isActive (osc)) << "edit " << i;
    }
}

#else

TEST (AudioThread, ProcessBlockAllocatesNothingAfterPrepare)
{
    GTEST_SKIP() << "allocation counting needs the plain C allocator";
}

#endif
