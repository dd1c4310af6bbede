#pragma once

#include "engine/ConnectionState.h"
#include "modules/Module.h"

#include <array>
#include <vector>

namespace talvor
{

/** The rack's MIDI and OSC module: incoming notes, controller, clock, transport and
    OSC slots become voltages, and the voltages patched into it go back out. Its
    settings live in the shared connection state, so it has no parameters. */
class Translator : public Module
{
public:
    explicit Translator (ConnectionState& connections);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    /** Drops every held note and clears the gate and retrigger flags. */
    void resetNotes();

    /** Answers a MIDI reset request at block start: notes, run state, queued clock
        ticks, and the current OSC gate counts taken as already seen. */
    void resetInputSide();

    /** One incoming MIDI event of the block, before the graph runs. */
    void handleMidi (const juce::MidiMessage& message, int sampleOffset) noexcept;

    /** Turns the block's inputs into MIDI (and OSC gates), after the graph has run; takes
        the MIDI reset request itself. */
    void renderMidiOutput (juce::MidiBuffer& midi, int numSamples) noexcept;

    /** The same for a caller that took the reset request already, at the start of the
        block, and answered it on the input side with resetInputSide. */
    void renderMidiOutput (juce::MidiBuffer& midi, int numSamples, bool reset) noexcept;

    static constexpr int maxTicksPerBlock = 256;

    std::atomic<float> gateLight { 0.0f };

    ConnectionState& connections;

private:
    void lockNotes() noexcept;
    void unlockNotes() noexcept;
    void removeHeldNote (int note) noexcept;

    /** Adds a message to the block's MIDI and, while connections are open, to the MIDI-out ring. */
    void emit (juce::MidiBuffer& midi, const juce::MidiMessage& message, int offset, int32_t epoch, bool active) noexcept;

    float ccValue = 0.0f;
    bool run = false;
    bool previousGateIn = false, previousClockIn = false, previousRunIn = false;
    int soundingNote = -1;
    int soundingChannel = 1;
    int lastCcValueSent = 0;
    int lastCcNumberSent = 1;
    int ccCountdown = 0;
    int tickCount = 0;
    std::array<int, maxTicksPerBlock> tickOffsets {};
    std::array<bool, ConnectionState::numOscSlots> previousOscGateOut {};
    std::array<int32_t, ConnectionState::numOscSlots> lastOscGateCounts {};

    // Guarded by noteLock. A note is held at most once, so 128 reserved places suffice.
    std::vector<int> heldNotes;
    int currentNote = 60;
    bool gateFlag = false;
    bool retriggerFlag = false;
    float velocityVoltage = 0.0f;
    std::atomic<int32_t> noteLock { 0 };
};

} // namespace talvor
