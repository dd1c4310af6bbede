#pragma once

#include "engine/ConnectionState.h"
#include "modules/Module.h"

namespace talvor
{

/** The rack's MIDI and OSC module: incoming notes, controller, clock, transport and
    OSC slots become voltages, and the voltages patched into it go back out. Its
    settings live in the shared connection state, so it has no parameters. */
class Translator : public Module
{
public:
    explicit Translator (ConnectionState& connections);

    void process (int numSamples) override;

    /** Drops every held note and clears the gate and retrigger flags. */
    void resetNotes();

    /** Answers a MIDI reset request at block start: notes, run state, queued clock
        ticks, and the current OSC gate counts taken as already seen. */
    void resetInputSide();

    /** One incoming MIDI event of the block, before the graph runs. */
    void handleMidi (const juce::MidiMessage& message, int sampleOffset) noexcept;

    /** Turns the block's inputs into MIDI (and OSC gates), after the graph has run. */
    void renderMidiOutput (juce::MidiBuffer& midi, int numSamples) noexcept;

    std::atomic<float> gateLight { 0.0f };

    ConnectionState& connections;
};

} // namespace talvor
