// The audio block against what happens around it: MIDI resets raised while it runs, MIDI
// that waited while the device was stopped, and the rack being cleared under it.

#include "engine/TalvorProcessor.h"
#include "modules/AllModules.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace talvor;

namespace
{
struct Rig
{
    TalvorProcessor processor;
    juce::AudioBuffer<float> buffer { 2, 64 };
    juce::MidiBuffer midi;

    Rig()
    {
        processor.setPlayConfigDetails (0, 2, 48000.0, 64);
        processor.prepareToPlay (48000.0, 64);
        block();
    }

    void block()
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    bool gateHeld() const { return processor.getTranslator()->gateLight.load() > 0.5f; }
};

/** A play head whose position, which the processor asks for halfway through a block,
    raises the MIDI reset request: a reset arriving while a block runs, as one from the
    MIDI input thread or the connections thread may. */
struct ResetRaisingPlayHead : juce::AudioPlayHead
{
    explicit ResetRaisingPlayHead (ConnectionState& s) : state (s) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (armed)
            state.midiResetRequest.store (true);
        return {};
    }

    ConnectionState& state;
    bool armed = false;
};

double nowSeconds() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }

int clockPulses (TalvorProcessor& p)
{
    const auto& clock = p.getTranslator()->outputs[4].buffer;
    int pulses = 0;
    for (size_t i = 0; i < 64 && i < clock.size(); ++i)
        pulses += clock[i] > 5.0f ? 1 : 0;
    return pulses;
}
} // namespace

//==============================================================================
TEST (AudioBlockMidiReset, AResetRaisedWhileABlockRunsReleasesTheHeldNote)
{
    Rig rig;
    ResetRaisingPlayHead playHead (rig.processor.getConnectionState());
    rig.processor.setPlayHead (&playHead);

    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);
    rig.block();
    ASSERT_TRUE (rig.gateHeld());

    // The reset comes in the middle of a block; the note is never released by MIDI.
    playHead.armed = true;
    rig.block();
    playHead.armed = false;

    rig.block();
    rig.block();
    EXPECT_FALSE (rig.gateHeld()) << "the input side must take the reset too";
    EXPECT_FALSE (rig.processor.getConnectionState().midiResetRequest.load());
    rig.processor.setPlayHead (nullptr);
}

TEST (AudioBlockMidiReset, OneRequestResetsBothSidesOfTheSameBlockOnce)
{
    Rig rig;
    auto& state = rig.processor.getConnectionState();
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);
    rig.block();
    ASSERT_TRUE (rig.gateHeld());

    state.panicRequest.store (false);
    state.midiResetRequest.store (true);
    rig.block();
    EXPECT_FALSE (rig.gateHeld());
    EXPECT_FALSE (state.midiResetRequest.load());
    EXPECT_TRUE (state.panicRequest.exchange (false)) << "the output side answered the same request";

    // Taken once: the next block resets nothing.
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 65, 0.8f), 0);
    rig.block();
    rig.block();
    EXPECT_TRUE (rig.gateHeld());
    EXPECT_FALSE (state.panicRequest.load());
}

//==============================================================================
TEST (AudioBlockStaleMidi, WhatQueuedWhileTheDeviceWasStoppedIsNotPlayedOnRestart)
{
    Rig rig;
    auto& state = rig.processor.getConnectionState();
    auto* computer = rig.processor.prg.modules[0];
    const auto slotBefore = computer->currentSlotPublished.load();

    rig.processor.releaseResources();

    // A program change and 480 clock ticks arrive while nothing plays.
    const auto program = juce::MidiMessage::programChange (1, 3);
    const auto tick = juce::MidiMessage::midiClock();
    state.midiIn.push (program, state.connectionEpoch.load(), nowSeconds());
    for (int i = 0; i < 480; ++i)
        state.midiIn.push (tick, state.connectionEpoch.load(), nowSeconds());

    rig.processor.prepareToPlay (48000.0, 64);
    rig.block();

    EXPECT_EQ (computer->currentSlotPublished.load(), slotBefore);
    EXPECT_EQ (clockPulses (rig.processor), 0);
    EXPECT_EQ (state.midiIn.numReady(), 0u);

    // What arrives once it plays again is played.
    state.midiIn.push (program, state.connectionEpoch.load(), nowSeconds());
    rig.block();
    EXPECT_EQ (computer->currentSlotPublished.load(), 3);
}

TEST (AudioBlockStaleMidi, EntriesOlderThanAFewBlocksAreDroppedAndReleaseHeldNotes)
{
    Rig rig;
    auto& state = rig.processor.getConnectionState();
    auto* computer = rig.processor.prg.modules[0];
    rig.midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 0);
    rig.block();
    ASSERT_TRUE (rig.gateHeld());

    // A minute-old program change, as from a device callback that ran while blocks did not.
    state.midiIn.push (juce::MidiMessage::programChange (1, 2), state.connectionEpoch.load(), nowSeconds() - 60.0);
    rig.block();
    EXPECT_EQ (computer->currentSlotPublished.load(), 0);

    // A note-off may have been among what was dropped: nothing is left hanging.
    rig.block();
    EXPECT_FALSE (rig.gateHeld());

    // Fresh entries, and entries without a receive time, are played.
    state.midiIn.push (juce::MidiMessage::programChange (1, 1), state.connectionEpoch.load(), nowSeconds());
    rig.block();
    EXPECT_EQ (computer->currentSlotPublished.load(), 1);
    state.midiIn.push (juce::MidiMessage::programChange (1, 2), state.connectionEpoch.load(), 0.0);
    rig.block();
    EXPECT_EQ (computer->currentSlotPublished.load(), 2);
}

//==============================================================================
// Run under ThreadSanitizer this shows whether the block's own work on the translator,
// the output module and the preset computer is ever unguarded against a rack clear.
TEST (AudioBlockRackClear, ClearingTheRackWhileBlocksRunLeavesTheOutputSound)
{
    TalvorProcessor p;
    p.setPlayConfigDetails (0, 2, 48000.0, 64);
    p.prepareToPlay (48000.0, 64);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        int n = 0;
        while (! stop.load())
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + n % 30, 0.7f), 1);
            midi.addEvent (juce::MidiMessage::midiClock(), 10);
            midi.addEvent (juce::MidiMessage::programChange (1, n % 4), 20);
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + n % 30), 40);
            p.processBlock (buffer, midi);
            if (! std::isfinite (buffer.getMagnitude (0, 64)))
                finite.store (false);
            blocks.fetch_add (1);
            ++n;
        }
    });

    for (int i = 0; i < 3; ++i)
    {
        const int before = blocks.load();
        p.clearRack();
        p.resetCables();
        while (blocks.load() < before + 4)
            std::this_thread::yield();
    }

    stop.store (true);
    audio.join();
    EXPECT_TRUE (finite.load());
    EXPECT_GT (blocks.load(), 12);
}
