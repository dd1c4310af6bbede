#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace talvor
{

/** One short MIDI message as it travels through a ring. */
struct MidiFifoEntry
{
    uint8_t bytes[3] = { 0, 0, 0 }; // only the first size bytes count
    int32_t size = 0;               // 1..3
    int32_t epoch = 0;              // the connection epoch current when the entry was queued
    double time = 0.0;              // MIDI-in: receive time in seconds on the high-resolution
                                    // millisecond counter; other rings: the message's time stamp
};

/** Single-producer single-consumer ring of MIDI messages.

    The indices run free as unsigned 32-bit counters: an entry lives at index mod capacity,
    the ring is empty when they are equal and full when write - read reaches the capacity.
    Unsigned subtraction keeps that difference right across the wrap at 2^32, which is why
    the capacity must divide 2^32. The producer fills the entry before it publishes the new
    write index (release); the consumer reads the write index (acquire) before the entry and
    publishes the new read index only after copying the entry out. */
template <size_t Capacity>
class MidiRing
{
public:
    static_assert (Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");
    static constexpr uint32_t capacity = static_cast<uint32_t> (Capacity);

    MidiRing() = default;

    /** Starts both indices at firstIndex instead of 0, so that tests can run a ring
        across the wrap of its indices. */
    explicit MidiRing (uint32_t firstIndex) noexcept
        : readIndex (firstIndex), writeIndex (firstIndex)
    {
    }

    /** Producer side. False when the ring is full or size is not 1..3. */
    bool push (const uint8_t* data, int size, int32_t epoch, double time) noexcept
    {
        if (data == nullptr || size < 1 || size > 3)
            return false;

        const auto w = writeIndex.load (std::memory_order_relaxed);
        if (w - readIndex.load (std::memory_order_acquire) >= capacity)
            return false;

        auto& e = entries[w & (capacity - 1)];
        for (int i = 0; i < 3; ++i)
            e.bytes[i] = i < size ? data[i] : uint8_t (0);
        e.size = size;
        e.epoch = epoch;
        e.time = time;
        writeIndex.store (w + 1, std::memory_order_release);
        return true;
    }

    bool push (const juce::MidiMessage& m, int32_t epoch, double time) noexcept
    {
        return push (m.getRawData(), m.getRawDataSize(), epoch, time);
    }

    /** Consumer side. False when the ring is empty. */
    bool pop (MidiFifoEntry& out) noexcept
    {
        const auto r = readIndex.load (std::memory_order_relaxed);
        if (writeIndex.load (std::memory_order_acquire) == r)
            return false;

        out = entries[r & (capacity - 1)];
        readIndex.store (r + 1, std::memory_order_release);
        return true;
    }

    /** Consumer side: drops every entry queued so far. */
    void discardAll() noexcept
    {
        readIndex.store (writeIndex.load (std::memory_order_acquire), std::memory_order_release);
    }

    uint32_t numReady() const noexcept
    {
        return writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire);
    }

private:
    std::array<MidiFifoEntry, Capacity> entries {};
    // Each index on its own cache line, so producer and consumer do not fight over one.
    alignas (64) std::atomic<uint32_t> readIndex { 0 };
    alignas (64) std::atomic<uint32_t> writeIndex { 0 };
};

/** Queues a MIDI message with the given epoch and the message's own time stamp.
    False (and nothing queued) when the message is longer than 3 bytes or the ring is full. */
template <size_t Capacity>
bool pushMidi (MidiRing<Capacity>& ring, const juce::MidiMessage& message, int32_t epoch) noexcept
{
    return ring.push (message, epoch, message.getTimeStamp());
}

/** Everything the audio thread, the MIDI and OSC callbacks, the connections thread and
    the message thread share. Plain atomics and rings: nobody ever waits for anybody.
    Requests are raised by storing true and taken by exactly one consumer exchanging false. */
struct ConnectionState
{
    static constexpr int numOscSlots = 4;
    static constexpr int midiInCapacity = 1024;
    static constexpr int midiOutCapacity = 1024;
    static constexpr int gateOutCapacity = 256;

    std::atomic<float> clockTempo { 0.0f };        // BPM of the incoming MIDI clock, 0 = none
    std::atomic<float> patchTempo { 0.0f };        // BPM the patch was made for, 0 = none
    std::atomic<float> tempoRatio { 1.0f };        // clock tempo / patch tempo, else 1
    std::atomic<int32_t> connectionEpoch { 0 };    // +1 on every open and every close

    MidiRing<midiInCapacity> midiIn;   // MIDI input callback -> audio thread
    MidiRing<midiOutCapacity> midiOut; // audio thread -> connections thread
    MidiRing<gateOutCapacity> gateOut; // audio thread -> connections thread: controller
                                       // messages on channel 1, number = gate 0..3,
                                       // value 127 on, 0 off

    std::array<std::atomic<int32_t>, numOscSlots> oscGateCounts {}; // +1 per positive OSC gate
    std::array<std::atomic<float>, numOscSlots> oscInputs {};       // volts, from OSC
    std::array<std::atomic<float>, numOscSlots> cvOutputs {};       // volts, sent over OSC

    std::atomic<int32_t> inputChannel { 0 };      // 0 = every channel, else 1..16
    std::atomic<int32_t> outputChannel { 1 };     // 1..16
    std::atomic<int32_t> controllerNumber { 1 };  // the controller the translator reads and sends
    std::atomic<bool> followClock { true };
    std::atomic<bool> followTransport { true };
    std::atomic<bool> active { false };           // queue MIDI-out and gate-out entries only while set

    std::atomic<bool> midiResetRequest { false }; // the translator drops held notes and starts afresh
    std::atomic<bool> panicRequest { false };     // connections thread: notes off on all channels
    std::atomic<bool> flushRequest { false };     // connections thread: discard the MIDI-out ring

    // Activity counters shown by the connection controls.
    std::atomic<int32_t> midiInCount { 0 };
    std::atomic<int32_t> midiOutCount { 0 };
    std::atomic<int32_t> oscInCount { 0 };
    std::atomic<int32_t> oscOutCount { 0 };
};

} // namespace talvor
