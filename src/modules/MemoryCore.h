#pragma once

#include "modules/Module.h"

#include <cstdint>
#include <thread>
#include <vector>

namespace talvor
{

/** One recorded looper event: its sample position inside the loop, the pitch voltage
    and whether the gate went on (true) or off (false) there. */
struct LoopEvent
{
    int32_t time = 0;
    float value = 0.0f;
    bool gate = false;
};

/** Looper of pitch and gate events over 1 to 16 bars. */
class MemoryCore : public Module
{
public:
    MemoryCore (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    /** Host tempo in BPM, stored by the processor before each block; 0 when there is none. */
    std::atomic<double> tempoSlot { 0.0 };
    std::atomic<float> positionLight { 0.0f };
    std::atomic<int> gateEventCount { 0 };
    std::atomic<bool> recording { false };

    //==============================================================================
    // Recorded events, shared between the audio thread and the patch document's reader
    // and writer and the rack clear on the message thread. Every access holds the
    // event spin flag; the message thread holds it only for one copy, swap or clear,
    // the audio thread for one block of this looper (a few microseconds).
    static constexpr int maxEvents = 4096;

    /** A copy of the events in order, taken under the spin flag. */
    std::vector<LoopEvent> copyEvents() const
    {
        std::vector<LoopEvent> copy;
        copy.reserve (static_cast<size_t> (maxEvents));
        lockEvents();
        copy = events;
        unlockEvents();
        return copy;
    }

    /** Swaps in a new event list (cut to maxEvents, values made finite and held to
        +-10 V) and sets the gate-event count. The new list gets the full capacity first,
        so recording never allocates. */
    void replaceEvents (std::vector<LoopEvent> newEvents)
    {
        if (newEvents.size() > static_cast<size_t> (maxEvents))
            newEvents.resize (static_cast<size_t> (maxEvents));
        newEvents.reserve (static_cast<size_t> (maxEvents));

        int gates = 0;
        for (const auto& e : newEvents)
            gates += e.gate ? 1 : 0;

        auto order = prepareForPlayback (newEvents);

        lockEvents();
        events.swap (newEvents);
        timeOrder.swap (order);
        eventsReplaced = true;
        gateEventCount.store (gates);
        unlockEvents();
        // The old list is freed here, outside the spin flag.
    }

    /** Empties the events, keeping their storage, and zeroes the gate-event count. */
    void clearEvents() noexcept
    {
        lockEvents();
        events.clear();
        timeOrder.clear();
        eventsReplaced = true;
        gateEventCount.store (0);
        unlockEvents();
    }

    void lockEvents() const noexcept
    {
        for (int32_t expected = 0; ! eventSpin.compare_exchange_weak (expected, 1, std::memory_order_acquire);
             expected = 0)
            std::this_thread::yield();
    }

    void unlockEvents() const noexcept { eventSpin.exchange (0, std::memory_order_release); }

private:
    static std::vector<LoopEvent> makeEventStore()
    {
        std::vector<LoopEvent> store;
        store.reserve (static_cast<size_t> (maxEvents));
        return store;
    }

    /** Makes every value a finite voltage and returns the playback order of the events:
        their indices sorted by time, events of equal time in stored order. */
    static std::vector<uint16_t> prepareForPlayback (std::vector<LoopEvent>& newEvents);

    // Guarded by eventSpin; capacity maxEvents from construction on.
    std::vector<LoopEvent> events = makeEventStore();
    mutable std::atomic<int32_t> eventSpin { 0 };

    // Also guarded by eventSpin. The playback order lets the audio thread walk the events
    // that fall on each sample without scanning them all; eventsReplaced tells it that
    // the message thread swapped or emptied the list (its place in the list is stale and
    // a note it was playing may have lost its gate-off).
    std::vector<uint16_t> timeOrder = makeOrderStore();
    bool eventsReplaced = false;

    static std::vector<uint16_t> makeOrderStore()
    {
        std::vector<uint16_t> store;
        store.reserve (static_cast<size_t> (maxEvents));
        return store;
    }

    void appendEventLocked (const LoopEvent& event) noexcept;
    void eraseEventsLocked() noexcept;

    // Audio thread only.
    int position = 0;              // samples into the loop
    int gateHold = 0;              // samples left of a played note's minimum gate
    int barPulse = 0;              // samples left of the "bar" pulse
    int pulseLength = 240;
    bool previousGate = false, previousClock = false, previousRecord = false;
    bool playbackGate = false;
    float playbackPitch = 0.0f;
    bool barDue = true;            // the next pass through the loop start while running fires "bar"
    int nextEvent = 0;             // playback cursor: first entry of timeOrder at or after cursorPosition
    int cursorPosition = -1;       // the position nextEvent is valid for; -1 = search again

    std::atomic<float>* bars = nullptr;
    std::atomic<float>* tempo = nullptr;
    std::atomic<float>* rec = nullptr;
    std::atomic<float>* play = nullptr;
    std::atomic<float>* overdub = nullptr;
    std::atomic<float>* quant = nullptr;
};

} // namespace talvor
