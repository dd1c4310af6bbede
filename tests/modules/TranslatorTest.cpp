/*
 * Tests the Translator module in both directions. MIDI-to-CV tests (pitch, gate with its retrigger
 * gap, velocity, learned CC, clock and run) run end to end through a RenderHarness. CV-to-MIDI
 * tests (notes, clock, start and stop, CC and OSC records) use TranslatorRig, which owns a
 * ConnectionState and drives one translator directly. Each rig render calls handleMidi's queued
 * events through process, then renderMidiOutput, and returns that block's messages. Flags on the
 * shared state (active, channels, controller number, panic, reset and flush requests) are set or
 * read between blocks. As the expected values show, pitch is 0.1 V per semitone with note 60 at 0
 * V.
 */
#include "engine/ConnectionState.h"
#include "modules/Translator.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using marrowind::test::RenderHarness;
using namespace talvor;

namespace
{
// Output port indices. OSC slot outputs start at osc1Out and are addressed as osc1Out + n.
enum TranslatorOut
{
    pitchOut = 0,
    pulseOut = 1,
    velOut = 2,
    ccOut = 3,
    clockOut = 4,
    runOut = 5,
    osc1Out = 6
};

// Input port indices. OSC inputs start at osc1In and are addressed as osc1In + n, up to +3 in
// these tests.
enum TranslatorIn
{
    pitchIn = 0,
    gateIn = 1,
    velocityIn = 2,
    ccIn = 3,
    osc1In = 4,
    clockIn = 8,
    runIn = 9
};

// Indices where x rises above 5 V. Sample 0 counts as an edge if it is already high.
std::vector<int> risingEdges (const std::vector<float>& x)
{
    std::vector<int> edges;
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] > 5.0f && (i == 0 || x[i - 1] <= 5.0f))
            edges.push_back (static_cast<int> (i));
    return edges;
}

/** Renders whole blocks through the processor and keeps every output of "midi". */
std::vector<std::vector<float>> renderTranslator (RenderHarness& h, int numBlocks)
{
    auto& translator = h.module ("midi");
    std::vector<std::vector<float>> outputs (translator.outputs.size());
    for (int b = 0; b < numBlocks; ++b)
    {
        // Only the first blockSize samples of each output are kept, so each port ends up numBlocks
        // × blockSize long.
        h.render (h.blockSize());
        for (size_t port = 0; port < outputs.size(); ++port)
        {
            const auto& buffer = translator.outputs[port].buffer;
            outputs[port].insert (outputs[port].end(), buffer.begin(), buffer.begin() + h.blockSize());
        }
    }
    return outputs;
}

/** A translator on its own, with its inputs driven directly and its MIDI collected. */
struct TranslatorRig
{
    // With 512-sample blocks the retrigger gap is min(512 / 4, 32) = 32 samples.
    static constexpr int block = 512;
    ConnectionState state;
    // The translator takes state by reference. state is declared first, so it is constructed
    // before the translator.
    Translator translator { state };
    juce::MidiBuffer midi;

    TranslatorRig()
    {
        translator.prepare (48000.0, block);
        render(); // consumes the reset request that preparing raises
        // Consuming a reset request raises panicRequest, as AResetRequestEndsTheSoundingNote
        // shows, so it is cleared to give each test a clean flag.
        state.panicRequest.store (false);
    }

    void setInput (int port, float value)
    {
        // Fills the whole buffer. The value stays for every later block until the port is set
        // again.
        std::fill (translator.inputs[static_cast<size_t> (port)].buffer.begin(),
                   translator.inputs[static_cast<size_t> (port)].buffer.end(), value);
    }

    std::vector<juce::MidiMessage> render (int n = block)
    {
        // Clearing first means only this block's messages are returned.
        midi.clear();
        translator.process (n);
        translator.renderMidiOutput (midi, n);
        std::vector<juce::MidiMessage> messages;
        for (const auto event : midi)
            messages.push_back (event.getMessage());
        return messages;
    }

    std::vector<juce::MidiMessage> notesIn (const std::vector<juce::MidiMessage>& messages)
    {
        std::vector<juce::MidiMessage> notes;
        for (const auto& m : messages)
            if (m.isNoteOnOrOff())
                notes.push_back (m);
        return notes;
    }
};
} // namespace

//==============================================================================
// MIDI in, end to end through the processor.

TEST (Translator, NoteOn60AtSampleZeroGivesZeroVoltsAndAGateAfterTheRetriggerGap)
{
    RenderHarness h;
    h.addMidi (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (127)), 0);
    // Two 512-sample harness blocks give indices 0 to 1023.
    const auto out = renderTranslator (h, 2);

    EXPECT_EQ (out[pitchOut][0], 0.0f);
    EXPECT_EQ (out[pitchOut][1023], 0.0f);
    // Velocity 127 maps to the 10 V top of the range.
    EXPECT_EQ (out[velOut][100], 10.0f);

    // min(512 / 4, 32) = 32 samples low, then high for as long as the note is held.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (out[pulseOut][static_cast<size_t> (i)], 0.0f) << i;
    for (int i = 32; i < 1024; ++i)
        ASSERT_EQ (out[pulseOut][static_cast<size_t> (i)], 10.0f) << i;
}

TEST (Translator, LegatoMovesThePitchRegatesWithAGapAndReleaseReturnsToTheHeldNote)
{
    RenderHarness h;
    h.addMidi (juce::MidiMessage::noteOn (1, 64, static_cast<juce::uint8> (100)), 0);
    h.addMidi (juce::MidiMessage::noteOn (1, 67, static_cast<juce::uint8> (100)), 1024);
    h.addMidi (juce::MidiMessage::noteOff (1, 67), 2048);

    const auto out = renderTranslator (h, 6);
    const auto& pitch = out[pitchOut];
    const auto& pulse = out[pulseOut];

    // At 0.1 V per semitone, 64 gives 0.4 V and 67 gives 0.7 V. After 67 is released, pitch falls
    // back to the held 64.
    EXPECT_NEAR (pitch[500], 0.4f, 1e-6f);
    EXPECT_NEAR (pitch[1100], 0.7f, 1e-6f);
    EXPECT_NEAR (pitch[2100], 0.4f, 1e-6f);

    // The second note-on re-gates: min(512 / 4, 32) = 32 samples low at its block start.
    EXPECT_EQ (pulse[1023], 10.0f);
    for (int i = 1024; i < 1024 + 32; ++i)
        ASSERT_EQ (pulse[static_cast<size_t> (i)], 0.0f) << i;
    EXPECT_EQ (pulse[1024 + 32], 10.0f);

    // Releasing 67 while 64 is held keeps the gate high throughout.
    for (int i = 1024 + 32; i < 3072; ++i)
        ASSERT_EQ (pulse[static_cast<size_t> (i)], 10.0f) << i;
}

TEST (Translator, NoteOnAndOffInsideOneBlockGateTheFirstHalfOnly)
{
    RenderHarness h;
    h.addMidi (juce::MidiMessage::noteOn (1, 62, static_cast<juce::uint8> (90)), 10);
    h.addMidi (juce::MidiMessage::noteOff (1, 62), 200);
    const auto pulse = h.renderOutput ("midi", pulseOut, 1024);

    // The events are stamped 10 and 200, yet the output is high over samples 0 to 255 and low from
    // 256, with no low gap at the start.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (pulse[static_cast<size_t> (i)], 10.0f) << i;
    for (int i = 256; i < 1024; ++i)
        ASSERT_EQ (pulse[static_cast<size_t> (i)], 0.0f) << i;
}

TEST (Translator, VelocitySpansTwoToTenVolts)
{
    const struct
    {
        int velocity;
        float volts;
    } cases[] = { { 127, 10.0f }, { 1, 2.0f + 8.0f / 127.0f }, { 64, 2.0f + 8.0f * 64.0f / 127.0f } };

    for (const auto& c : cases)
    {
        TranslatorRig rig;
        // Events are queued with handleMidi before the render that processes them.
        rig.translator.handleMidi (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (c.velocity)), 0);
        rig.render();
        EXPECT_NEAR (rig.translator.outputs[velOut].buffer[10], c.volts, 1e-5f) << c.velocity;
    }
}

TEST (Translator, InputChannelFiltersNotesButNotTransport)
{
    TranslatorRig rig;
    // Only channel 3 notes pass. The channel 4 note is ignored, but Start, which carries no
    // channel, still sets run high.
    rig.state.inputChannel.store (3);

    rig.translator.handleMidi (juce::MidiMessage::noteOn (4, 72, static_cast<juce::uint8> (100)), 0);
    rig.translator.handleMidi (juce::MidiMessage::midiStart(), 0);
    rig.render();
    EXPECT_EQ (rig.translator.outputs[pulseOut].buffer[100], 0.0f);
    EXPECT_EQ (rig.translator.outputs[runOut].buffer[100], 10.0f);

    rig.translator.handleMidi (juce::MidiMessage::noteOn (3, 72, static_cast<juce::uint8> (100)), 0);
    rig.render();
    EXPECT_EQ (rig.translator.outputs[pulseOut].buffer[100], 10.0f);
    // Note 72 is 12 semitones above 60: 1.2 V.
    EXPECT_NEAR (rig.translator.outputs[pitchOut].buffer[100], 1.2f, 1e-6f);

    // Stop clears the run state and the held notes.
    rig.translator.handleMidi (juce::MidiMessage::midiStop(), 0);
    rig.render();
    EXPECT_EQ (rig.translator.outputs[runOut].buffer[100], 0.0f);
    EXPECT_EQ (rig.translator.outputs[pulseOut].buffer[100], 0.0f);
}

TEST (Translator, LearnedControllerAndAllNotesOff)
{
    TranslatorRig rig;
    // Only controller 74 is learned. Its value 127 maps to 10 V, and controller 1 is ignored.
    rig.state.controllerNumber.store (74);

    rig.translator.handleMidi (juce::MidiMessage::controllerEvent (1, 74, 127), 0);
    rig.translator.handleMidi (juce::MidiMessage::controllerEvent (1, 1, 0), 0); // not learned
    rig.translator.handleMidi (juce::MidiMessage::noteOn (1, 48, static_cast<juce::uint8> (100)), 0);
    rig.render();
    EXPECT_FLOAT_EQ (rig.translator.outputs[ccOut].buffer[0], 10.0f);
    // gateLight reads 1 while a note is held and 0 once All Notes Off clears it.
    EXPECT_EQ (rig.translator.gateLight.load(), 1.0f);

    rig.translator.handleMidi (juce::MidiMessage::allNotesOff (1), 0);
    rig.render();
    EXPECT_EQ (rig.translator.outputs[pulseOut].buffer[100], 0.0f);
    EXPECT_EQ (rig.translator.gateLight.load(), 0.0f);
}

TEST (Translator, MalformedNoteNumbersStayInsideTheMidiRange)
{
    TranslatorRig rig;
    const juce::uint8 bytes[] = { 0x90, 0xC8, 0x64 }; // note "200"
    rig.translator.handleMidi (juce::MidiMessage (bytes, 3), 0);
    rig.render();
    // 6.7 V is what note 127 gives, so the out-of-range number ends up at the top of the MIDI
    // range.
    EXPECT_NEAR (rig.translator.outputs[pitchOut].buffer[100], 6.7f, 1e-5f);
}

//==============================================================================
// Clock.

TEST (Translator, MidiClockAt120BpmPulsesEvery1000Samples)
{
    RenderHarness h;
    // At 120 BPM, 24 ticks per quarter note come every 60 / 120 / 24 × 48000 = 1000 samples.
    for (int k = 0; k < 24; ++k)
        h.addMidi (juce::MidiMessage::midiClock(), k * 1000);

    const auto clock = h.renderOutput ("midi", clockOut, 24000);
    const auto edges = risingEdges (clock);
    // One edge per tick, each on its tick's exact sample.
    ASSERT_EQ (edges.size(), 24u);
    for (size_t k = 0; k < edges.size(); ++k)
        EXPECT_EQ (edges[k], static_cast<int> (k) * 1000);

    // Each pulse lasts one sample.
    EXPECT_EQ (clock[1], 0.0f);
    EXPECT_EQ (clock[1001], 0.0f);
}

TEST (Translator, AFloodOfClockTicksGivesAtMost256PulsesTwoSamplesApart)
{
    TranslatorRig rig;
    // All 300 ticks arrive at sample 0. They are spread two samples apart, so a 512-sample block
    // holds at most 256, and the other 44 are dropped.
    for (int k = 0; k < 300; ++k)
        rig.translator.handleMidi (juce::MidiMessage::midiClock(), 0);
    rig.render();

    const auto& clock = rig.translator.outputs[clockOut].buffer;
    // Starting at -10 lets a first pulse at sample 0 pass the spacing check.
    int pulses = 0, last = -10;
    for (int i = 0; i < TranslatorRig::block; ++i)
        if (clock[static_cast<size_t> (i)] > 5.0f)
        {
            EXPECT_GE (i - last, 2);
            last = i;
            ++pulses;
        }
    EXPECT_EQ (pulses, 256);

    // Nothing is carried into the next block.
    rig.render();
    EXPECT_EQ (marrowind::test::peak (rig.translator.outputs[clockOut].buffer), 0.0f);
}

TEST (Translator, ResetInputSideDropsNotesRunAndTicks)
{
    TranslatorRig rig;
    rig.translator.handleMidi (juce::MidiMessage::noteOn (1, 60, static_cast<juce::uint8> (100)), 0);
    rig.translator.handleMidi (juce::MidiMessage::midiStart(), 0);
    rig.translator.handleMidi (juce::MidiMessage::midiClock(), 5);
    // Called after the events are queued but before the render, so none of them reach the outputs.
    rig.translator.resetInputSide();
    rig.render();

    EXPECT_EQ (marrowind::test::peak (rig.translator.outputs[pulseOut].buffer), 0.0f);
    EXPECT_EQ (marrowind::test::peak (rig.translator.outputs[runOut].buffer), 0.0f);
    EXPECT_EQ (marrowind::test::peak (rig.translator.outputs[clockOut].buffer), 0.0f);
}

//==============================================================================
// OSC slots in and out.

TEST (Translator, OscGateCountsPulseAndOscValuesPassThrough)
{
    TranslatorRig rig;
    // Slot values pass straight through to the matching outputs. The gate count increment on slot
    // 2 is used up by this one block.
    rig.state.oscInputs[1].store (-3.0f);
    rig.state.oscGateCounts[2].fetch_add (1);
    rig.state.oscInputs[2].store (10.0f);
    rig.render();

    const auto& osc2 = rig.translator.outputs[osc1Out + 1].buffer;
    const auto& osc3 = rig.translator.outputs[osc1Out + 2].buffer;
    EXPECT_EQ (osc2[0], -3.0f);
    EXPECT_EQ (osc3[0], 10.0f);
    EXPECT_EQ (osc3[255], 10.0f);

    // With the slot back at 0 V the next block shows only the level, not another pulse.
    rig.state.oscInputs[2].store (0.0f);
    rig.render();
    // Once the count is used up, the slot's output follows its 0 V value alone.
    EXPECT_EQ (rig.translator.outputs[osc1Out + 2].buffer[0], 0.0f);
}

TEST (Translator, OscInputsGoOutAsCvAndGateRecords)
{
    TranslatorRig rig;
    // Records reach the shared state only while active is set.
    rig.state.active.store (true);
    rig.setInput (osc1In + 0, 4.0f);
    // A NaN input is stored as 0 V and sends no gate record.
    rig.setInput (osc1In + 3, std::numeric_limits<float>::quiet_NaN());
    rig.render();

    EXPECT_EQ (rig.state.cvOutputs[0].load(), 4.0f);
    EXPECT_EQ (rig.state.cvOutputs[3].load(), 0.0f);

    MidiFifoEntry entry;
    // Exactly one record: gate 0 going high. Slot 3 adds none.
    ASSERT_TRUE (rig.state.gateOut.pop (entry));
    EXPECT_EQ (entry.bytes[0], 0xB0); // controller on channel 1
    EXPECT_EQ (entry.bytes[1], 0);    // gate 0
    EXPECT_EQ (entry.bytes[2], 127);  // on
    EXPECT_FALSE (rig.state.gateOut.pop (entry));

    rig.setInput (osc1In + 0, 0.0f);
    rig.render();
    ASSERT_TRUE (rig.state.gateOut.pop (entry));
    // Dropping slot 0 to 0 V sends the matching record with value 0.
    EXPECT_EQ (entry.bytes[2], 0);
}

//==============================================================================
// MIDI out.

TEST (Translator, PitchInputMapsToNotesWithTheirLimits)
{
    const struct
    {
        float volts;
        int note;
    } cases[] = { { 6.7f, 127 }, { -7.0f, 0 }, { 0.0f, 60 }, { 0.4f, 64 }, { 1.25f, 72 }, { 1.35f, 74 } };

    for (const auto& c : cases)
    {
        TranslatorRig rig;
        rig.setInput (pitchIn, c.volts);
        // A gate high from the block start gives exactly one note-on.
        rig.setInput (gateIn, 10.0f);
        const auto notes = rig.notesIn (rig.render());
        ASSERT_EQ (notes.size(), 1u) << c.volts;
        EXPECT_TRUE (notes[0].isNoteOn());
        EXPECT_EQ (notes[0].getNoteNumber(), c.note) << c.volts;
        EXPECT_EQ (notes[0].getVelocity(), 100) << "velocity input at 0 V";
    }
}

TEST (Translator, GateOutFollowsTheGateAndPitchChangesReArticulate)
{
    TranslatorRig rig;
    rig.setInput (gateIn, 10.0f);
    // 10 V on the velocity input gives velocity 127.
    rig.setInput (velocityIn, 10.0f);
    auto notes = rig.notesIn (rig.render());
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_EQ (notes[0].getVelocity(), 127);

    // A held gate with a new pitch: note-off then note-on at the change.
    auto& pitch = rig.translator.inputs[pitchIn].buffer;
    // Pitch changes to 0.2 V at sample 100 while the gate stays high: 0.2 V is 62, and the default
    // 0 V was 60.
    std::fill (pitch.begin() + 100, pitch.end(), 0.2f);
    notes = rig.notesIn (rig.render());
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_TRUE (notes[0].isNoteOff());
    EXPECT_EQ (notes[0].getNoteNumber(), 60);
    EXPECT_TRUE (notes[1].isNoteOn());
    EXPECT_EQ (notes[1].getNoteNumber(), 62);

    rig.setInput (gateIn, 0.0f);
    // Lowering the gate ends the note now playing, 62.
    notes = rig.notesIn (rig.render());
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_TRUE (notes[0].isNoteOff());
    EXPECT_EQ (notes[0].getNoteNumber(), 62);
}

TEST (Translator, ClockAndRunInputsSendClockStartAndStop)
{
    TranslatorRig rig;
    auto& clock = rig.translator.inputs[clockIn].buffer;
    // Rising edges at 0, 100, …, 500 give 6 clocks. Run going high gives one Start.
    for (int i = 0; i < TranslatorRig::block; i += 100)
        clock[static_cast<size_t> (i)] = 10.0f;
    rig.setInput (runIn, 10.0f);

    int clocks = 0, starts = 0;
    for (const auto& m : rig.render())
    {
        clocks += m.isMidiClock() ? 1 : 0;
        starts += m.isMidiStart() ? 1 : 0;
    }
    EXPECT_EQ (clocks, 6);
    EXPECT_EQ (starts, 1);

    rig.setInput (clockIn, 0.0f);
    rig.setInput (runIn, 0.0f);
    const auto messages = rig.render();
    // With both inputs low, the only message is Stop.
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_TRUE (messages[0].isMidiStop());
}

TEST (Translator, ConstantCcSendsOnceAndANumberChangeResends)
{
    TranslatorRig rig;
    // 5 V × 12.7 = 63.5 rounds to 64 on the default controller 1. An unchanged value is sent once
    // over ten blocks.
    rig.setInput (ccIn, 5.0f);

    int sent = 0;
    for (int b = 0; b < 10; ++b)
        for (const auto& m : rig.render())
            if (m.isController())
            {
                ++sent;
                EXPECT_EQ (m.getControllerNumber(), 1);
                EXPECT_EQ (m.getControllerValue(), 64); // 5 V * 12.7 = 63.5, to nearest
            }
    EXPECT_EQ (sent, 1);

    // A new controller number resends the same value once.
    rig.state.controllerNumber.store (7);
    sent = 0;
    for (int b = 0; b < 10; ++b)
        for (const auto& m : rig.render())
            if (m.isController())
            {
                ++sent;
                EXPECT_EQ (m.getControllerNumber(), 7);
            }
    EXPECT_EQ (sent, 1);
}

TEST (Translator, ChangingTheOutputChannelEndsTheNoteOnTheOldChannelAndPanics)
{
    TranslatorRig rig;
    rig.setInput (gateIn, 10.0f);
    // The note starts on the default output channel 1.
    rig.render();

    // Changing the channel mid-note ends the note on channel 1 and raises a panic request.
    rig.state.outputChannel.store (5);
    const auto notes = rig.notesIn (rig.render());
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_TRUE (notes[0].isNoteOff());
    EXPECT_EQ (notes[0].getChannel(), 1);
    EXPECT_TRUE (rig.state.panicRequest.load());

    // The next gate edge plays on the new channel.
    rig.setInput (gateIn, 0.0f);
    rig.render();
    rig.setInput (gateIn, 10.0f);
    // After a fresh rising edge the next note plays on channel 5.
    const auto again = rig.notesIn (rig.render());
    ASSERT_EQ (again.size(), 1u);
    EXPECT_EQ (again[0].getChannel(), 5);
}

TEST (Translator, AResetRequestEndsTheSoundingNote)
{
    TranslatorRig rig;
    rig.setInput (gateIn, 10.0f);
    rig.render();

    rig.state.midiResetRequest.store (true);
    rig.setInput (gateIn, 0.0f);
    // With the reset and the gate falling in the same block, there is a single note-off at
    // timestamp 0 and no second one for the falling gate.
    const auto notes = rig.notesIn (rig.render());
    ASSERT_EQ (notes.size(), 1u);
    EXPECT_TRUE (notes[0].isNoteOff());
    EXPECT_EQ (notes[0].getTimeStamp(), 0.0);
    EXPECT_FALSE (rig.state.midiResetRequest.load());
    EXPECT_TRUE (rig.state.panicRequest.load());
}

TEST (Translator, MessagesReachTheOutRingOnlyWhileActiveAndAFullRingRequestsAFreshStart)
{
    TranslatorRig rig;
    auto& clock = rig.translator.inputs[clockIn].buffer;
    // A rising edge every other sample gives 256 clock messages per 512-sample block.
    for (int i = 0; i < TranslatorRig::block; i += 2)
        clock[static_cast<size_t> (i)] = 10.0f; // 256 clock messages per block

    rig.render();
    // Nothing reaches the ring while inactive.
    EXPECT_EQ (rig.state.midiOut.numReady(), 0u);

    rig.state.active.store (true);
    for (int b = 0; b < 4; ++b)
        rig.render();
    // Four active blocks queue 1024 messages without raising a flush.
    EXPECT_EQ (rig.state.midiOut.numReady(), 1024u);
    EXPECT_FALSE (rig.state.flushRequest.load());

    rig.render();
    // The fifth block overflows the ring, which raises the flush, panic and reset requests
    // together.
    EXPECT_TRUE (rig.state.flushRequest.load());
    EXPECT_TRUE (rig.state.panicRequest.load());
    EXPECT_TRUE (rig.state.midiResetRequest.load());
}
