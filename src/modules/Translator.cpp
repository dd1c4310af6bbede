/*
 * Bridges the rack and MIDI/OSC in both directions. handleMidi runs for each incoming event of a
 * block and updates the held-note stack, the current note, velocity and gate flags, the run state,
 * the controller value and the queued clock tick offsets. process then copies the note fields
 * under noteLock, writes all ten output buffers and consumes the queued ticks. After the graph has
 * run, renderMidiOutput turns the patched input voltages back into notes, clock, transport and
 * controller messages. Those go into the block's MidiBuffer and, while connections are active,
 * into the shared rings. Settings and reset, flush and panic requests all pass through the shared
 * ConnectionState.
 */
#include "modules/Translator.h"

#include "modules/DspHelpers.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace talvor
{

namespace
{
// Matches the 128 note numbers dataByte can yield; because every push_back is preceded by
// removeHeldNote, heldNotes never grows past this, so the reserve keeps push_back from
// reallocating while the lock is held.
constexpr int maxHeldNotes = 128;

/** Non-finite input samples read as 0. */
inline float finiteOrZero (float v) noexcept { return std::isfinite (v) ? v : 0.0f; }

/** A data byte from outside, kept in 0..127 so a malformed message can never name a
    note beyond the 128 places reserved for held notes. */
inline int dataByte (int value) noexcept { return std::clamp (value, 0, 127); }
} // namespace

// Port order is positional: process writes outputs by index (0 pitch, 1 pulse, 2 vel, 3 cc, 4
// clock, 5 run, 6–9 osc) and renderMidiOutput reads inputs 0–3, 4–7 as the OSC slots, 8 clock and
// 9 run, so reordering these calls breaks both.
Translator::Translator (ConnectionState& connectionState)
    : Module ("translator"), connections (connectionState)
{
    addInput ("pitch", PortKind::cv);
    addInput ("gate", PortKind::gate);
    addInput ("velocity", PortKind::cv);
    addInput ("cc", PortKind::cv);
    addInput ("osc 1", PortKind::cv);
    addInput ("osc 2", PortKind::cv);
    addInput ("osc 3", PortKind::cv);
    addInput ("osc 4", PortKind::cv);
    addInput ("clock", PortKind::gate);
    addInput ("run", PortKind::gate);

    addOutput ("pitch", PortKind::cv);
    addOutput ("pulse", PortKind::gate);
    addOutput ("vel", PortKind::cv);
    addOutput ("cc", PortKind::cv);
    addOutput ("clock", PortKind::gate);
    addOutput ("run", PortKind::gate);
    addOutput ("osc 1", PortKind::cv);
    addOutput ("osc 2", PortKind::cv);
    addOutput ("osc 3", PortKind::cv);
    addOutput ("osc 4", PortKind::cv);

    heldNotes.reserve (maxHeldNotes);
}

void Translator::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    // The first output stage after a (re)start ends whatever note was sounding.
    connections.midiResetRequest.store (true);
    // A zero countdown makes the first rendered sample check the controller at once, and zeroing
    // tickCount drops ticks queued before the restart.
    ccCountdown = 0;
    tickCount = 0;
}

//==============================================================================
void Translator::lockNotes() noexcept
{
    // compare_exchange_weak can fail spuriously and overwrites expected with the value it found,
    // so expected is set back to 0 on every pass; the acquire here pairs with the release in
    // unlockNotes so writes made under the lock are seen.
    for (int32_t expected = 0; ! noteLock.compare_exchange_weak (expected, 1, std::memory_order_acquire); expected = 0)
        std::this_thread::yield();
}

void Translator::unlockNotes() noexcept { noteLock.exchange (0, std::memory_order_release); }

// Removes every copy of the note; a note that is not held leaves the vector unchanged.
void Translator::removeHeldNote (int note) noexcept
{
    heldNotes.erase (std::remove (heldNotes.begin(), heldNotes.end(), note), heldNotes.end());
}

void Translator::resetNotes()
{
    lockNotes();
    heldNotes.clear();
    gateFlag = false;
    retriggerFlag = false;
    unlockNotes();
}

void Translator::resetInputSide()
{
    resetNotes();
    run = false;
    tickCount = 0;

    // Taking the current counts as already seen means the next process finds no change, so OSC
    // gate events from before the reset produce no pulse.
    for (size_t j = 0; j < lastOscGateCounts.size(); ++j)
        lastOscGateCounts[j] = connections.oscGateCounts[j].load();
}

//==============================================================================
void Translator::handleMidi (const juce::MidiMessage& message, int sampleOffset) noexcept
{
    // Ticks are kept only as sample offsets for process to turn into pulses; with clock following
    // off, the message falls through and the size check below discards it.
    if (message.isMidiClock() && connections.followClock.load())
    {
        // Only so many ticks fit one block; the surplus is ignored.
        if (tickCount < maxTicksPerBlock)
            tickOffsets[static_cast<size_t> (tickCount++)] = sampleOffset;
        return;
    }

    // Transport is a system message: no channel to filter on.
    if (connections.followTransport.load())
    {
        if (message.isMidiStart() || message.isMidiContinue())
        {
            run = true;
        }
        else if (message.isMidiStop())
        {
            run = false;
            resetNotes();
        }
    }

    // 0 accepts every channel; any other value drops messages from other channels.
    const int inputChannel = connections.inputChannel.load();
    if (inputChannel != 0 && inputChannel != message.getChannel())
        return;

    // Note and controller messages need both data bytes; a truncated one is ignored.
    if (message.getRawDataSize() < 3)
        return;

    // With JUCE's defaults a note-on of velocity 0 fails isNoteOn and is taken by the isNoteOff
    // branch as a release.
    if (message.isNoteOn())
    {
        const int note = dataByte (message.getNoteNumber());
        const float velocity = static_cast<float> (dataByte (message.getVelocity()));

        lockNotes();
        // Removing before pushing moves a repeated note to the top of the stack instead of holding
        // it twice.
        removeHeldNote (note);
        heldNotes.push_back (note);
        currentNote = note;
        // Velocity 127 gives 10 V, 64 gives about 6.03 V and 1 gives about 2.06 V.
        velocityVoltage = 2.0f + 8.0f * velocity / 127.0f;
        gateFlag = true;
        retriggerFlag = true;
        unlockNotes();
    }
    else if (message.isNoteOff())
    {
        const int note = dataByte (message.getNoteNumber());

        lockNotes();
        // With notes still held, the most recently pressed one takes over and the gate stays up.
        removeHeldNote (note);
        if (heldNotes.empty())
            gateFlag = false;
        else
            currentNote = heldNotes.back(); // legato: the voltage moves without a new gate
        unlockNotes();
    }
    else if (message.isAllNotesOff() || message.isAllSoundOff())
    {
        resetNotes();
    }
    else if (message.isController() && message.getControllerNumber() == connections.controllerNumber.load())
    {
        // Only the controller chosen in the connection state is followed: value 127 gives 10 V and
        // 64 about 5.04 V.
        ccValue = static_cast<float> (dataByte (message.getControllerValue())) * 10.0f / 127.0f;
    }
}

//==============================================================================
void Translator::process (int numSamples)
{
    // The note fields are copied in one locked section so a concurrent handleMidi cannot change
    // them mid-block; clearing retriggerFlag here lets each retrigger affect only one block.
    lockNotes();
    const int note = currentNote;
    const bool gate = gateFlag;
    const bool retrigger = retriggerFlag;
    const float velocity = velocityVoltage;
    retriggerFlag = false;
    unlockNotes();

    gateLight.exchange (gate ? 1.0f : 0.0f, std::memory_order_relaxed);

    const int n = renderLength (numSamples);

    // A count that changed since the last block means OSC gate events arrived; however many came,
    // the slot's output gives one 10 V pulse over the first half of the block.
    std::array<bool, ConnectionState::numOscSlots> oscChanged {};
    for (size_t j = 0; j < oscChanged.size(); ++j)
    {
        const int32_t count = connections.oscGateCounts[j].load();
        oscChanged[j] = count != lastOscGateCounts[j];
        lastOscGateCounts[j] = count;
    }

    const auto out = [this] (size_t port) { return outputs[port].buffer.data(); };
    // Note 60 gives 0 V, 72 gives 1.2 V, 0 gives -6 V and 127 gives 6.7 V, the same range
    // renderMidiOutput clamps pitch input to.
    const float pitchVolts = static_cast<float> (note - 60) * 0.1f;
    // A 512-sample block gives a 32-sample gap and a 64-sample block gives 16; blocks under 4
    // samples get no gap.
    const int gap = std::min (n / 4, 32);
    const int half = n / 2;

    std::fill_n (out (0), n, pitchVolts);
    std::fill_n (out (2), n, velocity);
    std::fill_n (out (3), n, ccValue);
    // The clock output starts at 0 V; the tick loop below only writes its pulses.
    std::fill_n (out (4), n, 0.0f);
    std::fill_n (out (5), n, run ? 10.0f : 0.0f);

    float* pulse = out (1);
    for (int i = 0; i < n; ++i)
    {
        bool high = gate;
        if (retrigger)
            // A new note opens with a short gap so following envelopes see a new edge;
            // one pressed and released within the block still sounds for half of it.
            high = gate ? i >= gap : i < half;
        pulse[i] = high ? 10.0f : 0.0f;
    }

    for (size_t j = 0; j < oscChanged.size(); ++j)
    {
        float* osc = out (6 + j);
        const float level = sanitiseCv (connections.oscInputs[j].load());
        for (int i = 0; i < n; ++i)
            osc[i] = oscChanged[j] && i < half ? 10.0f : level;
    }

    // One-sample clock pulses at the ticks' offsets, at least two samples apart so each
    // stays a separate edge; ticks that no longer fit the block are dropped.
    float* clock = out (4);
    // Starting at -2 lets the first tick land on sample 0; offsets 5, 5, 6 become pulses at 5, 7
    // and 9.
    int previous = -2;
    for (int t = 0; t < tickCount; ++t)
    {
        const int position = std::max (previous + 2, tickOffsets[static_cast<size_t> (t)]);
        if (position < n)
        {
            clock[position] = 10.0f;
            previous = position;
        }
    }
    // The ticks are consumed here, so ones that arrive after process in a block are pulsed in the
    // next.
    tickCount = 0;
}

//==============================================================================
void Translator::emit (juce::MidiBuffer& midi, const juce::MidiMessage& message, int offset, int32_t epoch, bool active) noexcept
{
    // The copy carries the sample offset as its timestamp both in the block's buffer and in what
    // pushMidi receives.
    auto stamped = message;
    stamped.setTimeStamp (static_cast<double> (offset));
    midi.addEvent (stamped, offset);

    if (active && ! pushMidi (connections.midiOut, stamped, epoch))
    {
        // The connections thread is not keeping up: drop the queue, silence every
        // channel and start afresh next block rather than risk a hanging note.
        connections.panicRequest.store (true);
        connections.flushRequest.store (true);
        connections.midiResetRequest.store (true);
    }
}

void Translator::renderMidiOutput (juce::MidiBuffer& midi, int numSamples) noexcept
{
    // The exchange takes the request and clears it in one step, so each request is answered once.
    renderMidiOutput (midi, numSamples, connections.midiResetRequest.exchange (false));
}

void Translator::renderMidiOutput (juce::MidiBuffer& midi, int numSamples, bool reset) noexcept
{
    const int channel = std::clamp (static_cast<int> (connections.outputChannel.load()), 1, 16);
    const int32_t epoch = connections.connectionEpoch.load();
    const bool active = connections.active.load();

    // On a reset or a change of output channel, the sounding note is released on its old channel
    // at offset 0 and a panic is requested before the new channel is used.
    if (reset || channel != soundingChannel)
    {
        if (soundingNote >= 0)
            emit (midi, juce::MidiMessage::noteOff (soundingChannel, soundingNote, static_cast<juce::uint8> (0)), 0, epoch, active);
        soundingNote = -1;
        soundingChannel = channel;
        connections.panicRequest.store (true);
    }

    // n is capped at the shortest input buffer so every in(...)[i] read below stays in bounds.
    int n = std::max (renderLength (numSamples), 0);
    for (const auto& port : inputs)
        n = std::min (n, static_cast<int> (port.buffer.size()));

    const auto in = [this] (size_t port) { return inputs[port].buffer.data(); };
    const float* pitchIn = in (0);
    const float* gateIn = in (1);
    const float* velocityIn = in (2);
    const float* ccIn = in (3);
    const float* clockIn = in (8);
    const float* runIn = in (9);
    // 480 samples at 48 kHz and 441 at 44.1 kHz; never below 1.
    const int ccInterval = std::max (static_cast<int> (sampleRate / 100.0), 1); // every 10 ms

    for (int i = 0; i < n; ++i)
    {
        // Pitch to note: 0 V is middle C, 0.1 V per semitone, ties to even.
        const float pitch = std::clamp (finiteOrZero (pitchIn[i]), -6.0f, 6.7f);
        // For example, 0.25 V gives 62.5, which rounds to 62.
        const int note = std::clamp (static_cast<int> (std::nearbyint (pitch * 10.0f + 60.0f)), 0, 127);

        const bool gateHigh = finiteOrZero (gateIn[i]) > 2.5f;
        if (! gateHigh)
        {
            if (soundingNote >= 0)
                emit (midi, juce::MidiMessage::noteOff (channel, soundingNote, static_cast<juce::uint8> (0)), i, epoch, active);
            soundingNote = -1;
        }
        else if (! previousGateIn || (soundingNote >= 0 && note != soundingNote))
        {
            // A pitch change under a held gate re-articulates the note.
            if (soundingNote >= 0)
                emit (midi, juce::MidiMessage::noteOff (channel, soundingNote, static_cast<juce::uint8> (0)), i, epoch, active);

            const float velocityVolts = finiteOrZero (velocityIn[i]);
            // 10 V gives 127, 5 V gives 63.5 and so 64, anything between 0 and about 0.08 V gives
            // 1, and 0 V or below gives 100.
            const int velocity = velocityVolts > 0.0f
                                     ? static_cast<int> (std::lround (std::clamp (velocityVolts * 12.7f, 1.0f, 127.0f)))
                                     : 100;
            emit (midi, juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity)), i, epoch, active);
            soundingNote = note;
        }
        previousGateIn = gateHigh;

        const bool clockHigh = finiteOrZero (clockIn[i]) > 2.5f;
        // Only the rising edge sends a clock, so a long pulse counts as one tick.
        if (clockHigh && ! previousClockIn)
            emit (midi, juce::MidiMessage::midiClock(), i, epoch, active);
        previousClockIn = clockHigh;

        const bool runHigh = finiteOrZero (runIn[i]) > 2.5f;
        if (runHigh != previousRunIn)
            emit (midi, runHigh ? juce::MidiMessage::midiStart() : juce::MidiMessage::midiStop(), i, epoch, active);
        previousRunIn = runHigh;

        // OSC gates travel as controller records in their own ring, not as MIDI.
        for (size_t j = 0; j < previousOscGateOut.size(); ++j)
        {
            // Each slot goes out as controller j on channel 1, 127 high and 0 low; the previous
            // state is updated even while inactive, so a change made then is never sent later.
            const bool high = finiteOrZero (in (4 + j)[i]) > 2.5f;
            if (high != previousOscGateOut[j] && active)
            {
                const auto record = juce::MidiMessage::controllerEvent (1, static_cast<int> (j), high ? 127 : 0);
                pushMidi (connections.gateOut, record, epoch); // a full ring drops the entry
            }
            previousOscGateOut[j] = high;
        }

        // The countdown carries over between blocks, so the check runs every ccInterval samples
        // regardless of block size and sends only when the value or the controller number changed.
        if (--ccCountdown <= 0)
        {
            ccCountdown = ccInterval;
            const float level = std::clamp (finiteOrZero (ccIn[i]), 0.0f, 10.0f);
            const int value = static_cast<int> (std::lround (level * 12.7f));
            const int number = std::clamp (static_cast<int> (connections.controllerNumber.load()), 0, 127);
            if (value != lastCcValueSent || number != lastCcNumberSent)
            {
                emit (midi, juce::MidiMessage::controllerEvent (channel, number, value), i, epoch, active);
                lastCcValueSent = value;
                lastCcNumberSent = number;
            }
        }
    }

    // Each OSC slot's value is taken from the last rendered sample of its input.
    if (n > 0)
        for (size_t j = 0; j < connections.cvOutputs.size(); ++j)
            connections.cvOutputs[j].store (sanitiseCv (in (4 + j)[n - 1]));
}

} // namespace talvor
