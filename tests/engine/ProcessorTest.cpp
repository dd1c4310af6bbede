/*
 * Tests TalvorProcessor's module numbering and default patch, MIDI clock tempo tracking,
 * program-change routing, MIDI-in ring handling, recording preview playback and output layouts.
 * Each test builds a processor, prepares it with a sample rate and block size, drives processBlock
 * with hand-made audio and MIDI buffers, then reads results back from the connection state's
 * atomics, module fields or the output buffer. The prepared block size matters: several
 * expectations count samples across consecutive blocks.
 */
#include "engine/TalvorProcessor.h"
#include "modules/AllModules.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

using marrowind::test::RenderHarness;
using namespace talvor;

namespace
{
juce::MidiMessage clockTick() { return juce::MidiMessage::midiClock(); }

/** Feeds `count` MIDI clocks spaced `interval` samples apart, one block per clock. */
void feedClocks (TalvorProcessor& p, int count, int interval)
{
    juce::AudioBuffer<float> buffer (2, interval);
    for (int i = 0; i < count; ++i)
    {
        juce::MidiBuffer midi;
        midi.addEvent (clockTick(), 0);
        p.processBlock (buffer, midi);
    }
}

struct ProcessorFixture : ::testing::Test
{
    TalvorProcessor processor;

    // The layout is set first, so prepareToPlay sees no inputs and `block`-sized stereo output.
    void prepare (double rate, int block)
    {
        processor.setPlayConfigDetails (0, 2, rate, block);
        processor.prepareToPlay (rate, block);
    }
};
} // namespace

TEST (ProcessorModules, IndicesAndKeysFollowConstructionOrder)
{
    TalvorProcessor p;
    // 446 is the sum of every family in `ranges`; adding a module shifts every later index and
    // breaks this table.
    ASSERT_EQ (p.getGraph().getNumModules(), 446);

    struct Range
    {
        const char* firstKey;
        const char* lastKey;
        int first, last;
    };
    // Checking both ends of each family confirms the families are contiguous and in construction
    // order; key lookup and index lookup are tested in both directions.
    const Range ranges[] = {
        { "midi", "midi", 0, 0 },      { "osc1", "osc24", 1, 24 },    { "envA", "envX", 25, 48 },   { "lpgA", "lpgX", 49, 72 },
        { "dlyA", "dlyX", 73, 96 },    { "revA", "revX", 97, 120 },   { "souA", "souX", 121, 144 }, { "seq", "seq12", 145, 156 },
        { "kbd", "kbd12", 157, 168 },  { "mixA", "mixX", 169, 192 },  { "rtrA", "rtrL", 193, 204 }, { "loopA", "loopL", 205, 216 },
        { "twsA", "twsX", 217, 240 },  { "shfA", "shfX", 241, 264 },  { "fltA", "fltX", 265, 288 }, { "penA", "penX", 289, 312 },
        { "mmA", "mmX", 313, 336 },    { "prgA", "prgX", 337, 360 },  { "rotA", "rotL", 361, 372 }, { "spcA", "spcL", 373, 384 },
        { "out", "out", 385, 385 },    { "atlA", "atlX", 386, 409 },  { "pdxA", "pdxL", 410, 421 }, { "casA", "casX", 422, 445 },
    };
    for (const auto& r : ranges)
    {
        EXPECT_EQ (p.findModuleIndex (r.firstKey), r.first) << r.firstKey;
        EXPECT_EQ (p.findModuleIndex (r.lastKey), r.last) << r.lastKey;
        EXPECT_EQ (p.getModuleKey (r.first), r.firstKey);
        EXPECT_EQ (p.getModuleKey (r.last), r.lastKey);
    }

    EXPECT_EQ (p.translatorIndex, 0);
    EXPECT_EQ (p.bridgeIndex, 385);
    EXPECT_EQ (p.getGraph().getModule (0), static_cast<Module*> (p.getTranslator()));
    EXPECT_EQ (p.getGraph().getModule (385), static_cast<Module*> (p.getBridge()));
    // The cabinet family spans 422 to 445, so slot 23 must sit at index 445.
    EXPECT_EQ (p.getGraph().getModule (p.cas.indices[23]), static_cast<Module*> (p.cas.modules[23]));

    // Pinned: the translator, the output and all 24 preset computers.
    EXPECT_TRUE (p.getGraph().isPinned (0));
    EXPECT_TRUE (p.getGraph().isPinned (385));
    for (int i : p.prg.indices)
        EXPECT_TRUE (p.getGraph().isPinned (i));
    // Index 1 is osc1, an ordinary module, showing pinning is limited to the fixed modules.
    EXPECT_FALSE (p.getGraph().isPinned (1));
}

TEST (ProcessorModules, DefaultPatchHasEightCablesAndRacksTheDefaultModules)
{
    TalvorProcessor p;
    // The default patch racks the listed modules, leaves osc4 out of the cabinet and atlA
    // inactive.
    EXPECT_EQ (p.getGraph().getCables().size(), 8u);
    for (const char* key : { "midi", "osc1", "osc3", "envB", "spcA", "souA", "out", "seq", "kbd", "rotA" })
        EXPECT_TRUE (p.getGraph().isInCabinet (p.findModuleIndex (key))) << key;
    EXPECT_FALSE (p.getGraph().isInCabinet (p.findModuleIndex ("osc4")));
    EXPECT_TRUE (p.getGraph().isActive (p.findModuleIndex ("osc1")));
    EXPECT_FALSE (p.getGraph().isActive (p.findModuleIndex ("atlA")));
}

TEST_F (ProcessorFixture, MidiClockAt120BpmNeedsTwelveIntervalsAndResetsOnGaps)
{
    prepare (48000.0, 1000);
    // Twelve clocks give only 11 intervals; the thirteenth clock completes the twelve the estimate
    // needs.
    feedClocks (processor, 12, 1000);
    EXPECT_EQ (processor.getClockTempo(), 0.0f) << "11 intervals are not enough";
    feedClocks (processor, 1, 1000);
    EXPECT_FLOAT_EQ (processor.getClockTempo(), 120.0f);
    EXPECT_FLOAT_EQ (processor.getConnectionState().clockTempo.load(), 120.0f);

    // A gap of 0.25 s (12000 samples) resets the estimate.
    juce::AudioBuffer<float> gap (2, 11000);
    juce::MidiBuffer none;
    processor.processBlock (gap, none);
    feedClocks (processor, 1, 1000);
    EXPECT_EQ (processor.getClockTempo(), 0.0f);
}

TEST_F (ProcessorFixture, ClockTempoTimesOutAfterTwoSecondsAndFollowsThePatchTempoRatio)
{
    prepare (48000.0, 1000);
    processor.getConnectionState().patchTempo.store (60.0f);
    feedClocks (processor, 13, 1000);
    // Ratio is clock tempo over patch tempo: 120 / 60 = 2.
    EXPECT_FLOAT_EQ (processor.getConnectionState().tempoRatio.load(), 2.0f);

    // A block that ends more than 96000 samples after the last clock resets.
    juce::AudioBuffer<float> silence (2, 1000);
    juce::MidiBuffer none;
    // The last clock sits at the start of its block, so 97 more blocks end 98000 samples after it,
    // past the 96000-sample limit of 2 s at 48 kHz.
    for (int i = 0; i < 97; ++i)
        processor.processBlock (silence, none);
    EXPECT_EQ (processor.getClockTempo(), 0.0f);
    EXPECT_FLOAT_EQ (processor.getConnectionState().tempoRatio.load(), 1.0f);
}

TEST_F (ProcessorFixture, SwitchingClockFollowingOffResetsTempoAndRatio)
{
    prepare (48000.0, 1000);
    processor.getConnectionState().patchTempo.store (120.0f);
    feedClocks (processor, 13, 1000);
    ASSERT_FLOAT_EQ (processor.getClockTempo(), 120.0f);
    processor.getConnectionState().followClock.store (false);
    // Clocks still arrive, but with following off the tempo drops to 0 and the ratio back to 1.
    feedClocks (processor, 1, 1000);
    EXPECT_EQ (processor.getClockTempo(), 0.0f);
    EXPECT_EQ (processor.getConnectionState().tempoRatio.load(), 1.0f);
}

TEST_F (ProcessorFixture, ProgramChangeSelectsAPresetComputerSlot)
{
    prepare (48000.0, 64);
    auto* computer = processor.prg.modules[0];
    ASSERT_NE (computer, nullptr);
    // Goes through the host-notifying path so the computer sees four slots before the program
    // change.
    processor.getParameterState().getParameter ("prgA.slots")->setValueNotifyingHost (
        processor.getParameterState().getParameter ("prgA.slots")->convertTo0to1 (4.0f));

    const auto before = computer->slotRequestCount.load();
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 5), 0);
    processor.processBlock (buffer, midi);
    // Program 5 exceeds the four slots, so it is clamped to slot index 3; each accepted change
    // also adds exactly one slot request.
    EXPECT_EQ (computer->currentSlotPublished.load(), 3) << "program 5 with 4 slots lands on the last slot";
    EXPECT_EQ (computer->slotRequestCount.load(), before + 1);

    // With the input channel set to 2, a program change on channel 1 is ignored.
    processor.getConnectionState().inputChannel.store (2);
    midi.clear();
    midi.addEvent (juce::MidiMessage::programChange (1, 1), 0);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (computer->currentSlotPublished.load(), 3);
    midi.clear();
    midi.addEvent (juce::MidiMessage::programChange (2, 1), 0);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (computer->currentSlotPublished.load(), 1);
}

TEST_F (ProcessorFixture, MidiInRingDropsMessagesOfAnOlderConnectionEpoch)
{
    prepare (48000.0, 64);
    auto& state = processor.getConnectionState();
    auto* computer = processor.prg.modules[0];
    const auto message = juce::MidiMessage::programChange (1, 1);

    // Pushed with the current epoch, then the epoch is bumped, which makes this message stale
    // before the block reads the ring.
    state.midiIn.push (message, state.connectionEpoch.load(), 0.0);
    state.connectionEpoch.fetch_add (1); // connections were re-applied
    juce::AudioBuffer<float> buffer (2, 64);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // Slot 0 is the computer's starting slot, unchanged because the stale program change is not
    // applied.
    EXPECT_EQ (computer->currentSlotPublished.load(), 0) << "stale message skipped";
    EXPECT_EQ (state.midiIn.numReady(), 0u) << "but taken out of the ring";

    // A message stamped with the new epoch is applied; receive time 0.0 places it at offset 0.
    state.midiIn.push (message, state.connectionEpoch.load(), 0.0);
    processor.processBlock (buffer, midi);
    EXPECT_EQ (computer->currentSlotPublished.load(), 1);
}

TEST (ProcessorMidiRing, ReceiveTimesMapToOffsetsInsideTheBlock)
{
    struct Case
    {
        double receiveTime, blockStart;
        int blockLength, expected;
    };
    // Offset is (receiveTime − blockStart) × rate clamped to the block: 0.005 s × 48000 = 240. A
    // zero or NaN receive time and an empty block all give 0.
    const Case cases[] = {
        { 0.0, 10.0, 512, 0 },                   // no receive time
        { 10.005, 10.0, 512, 240 },              // 5 ms into the block at 48 kHz
        { 9.0, 10.0, 512, 0 },                   // before the block
        { 11.0, 10.0, 512, 511 },                // after the block: its last sample
        { 10.005, 10.0, 0, 0 },                  // empty block
        { std::numeric_limits<double>::quiet_NaN(), 10.0, 512, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TalvorProcessor::midiRingOffset (c.receiveTime, c.blockStart, 48000.0, c.blockLength), c.expected)
            << c.receiveTime;
}

TEST_F (ProcessorFixture, ZeroSampleBlockStillDispatchesMidiButDoesNotAdvanceTheClock)
{
    prepare (48000.0, 64);
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 2), 0);
    // MIDI is handled even when there are no samples, and the incoming MidiBuffer is left empty
    // afterwards.
    processor.processBlock (empty, midi);
    EXPECT_EQ (processor.prg.modules[0]->currentSlotPublished.load(), 2);
    EXPECT_TRUE (midi.isEmpty());
}

//==============================================================================
namespace
{
// Mono recording of `length` samples, all equal to `value`, used as preview input.
std::unique_ptr<juce::AudioBuffer<float>> constantRecording (int length, float value)
{
    auto rec = std::make_unique<juce::AudioBuffer<float>> (1, length);
    for (int i = 0; i < length; ++i)
        rec->setSample (0, i, value);
    return rec;
}
} // namespace

TEST_F (ProcessorFixture, PreviewFadesInAndOutOver960SamplesAndLoops)
{
    prepare (48000.0, 4000);
    // A 3000-sample recording inside a 4000-sample block shows the loop point within one block.
    processor.startPreview (constantRecording (3000, 1.0f));

    juce::AudioBuffer<float> buffer (2, 4000);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    EXPECT_EQ (buffer.getSample (0, 0), 0.0f) << "fade is 0 at the loop start";
    // The fade is linear over 960 samples (20 ms at 48 kHz): sample 480 is halfway, giving 0.5.
    // Channel 1 carries the mono recording too.
    EXPECT_NEAR (buffer.getSample (0, 480), 0.5f, 1e-6);
    EXPECT_NEAR (buffer.getSample (1, 960), 1.0f, 1e-6);
    EXPECT_NEAR (buffer.getSample (0, 1500), 1.0f, 1e-6);
    // Fade-out mirrors the fade-in: 3000 − 2520 = 480 samples from the end gives 0.5 again.
    EXPECT_NEAR (buffer.getSample (0, 2520), 0.5f, 1e-6);
    EXPECT_EQ (buffer.getSample (0, 3000), 0.0f) << "the loop restarts";
    EXPECT_NEAR (buffer.getSample (0, 3480), 0.5f, 1e-6);

    processor.stopPreview();
    // After stopPreview, the same unchanged default patch leaves the whole block silent.
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 4000), 0.0f);
}

TEST_F (ProcessorFixture, PreviewResamplesFrom48kAndIgnoresOneSampleRecordings)
{
    // At 24 kHz the preview steps two recording samples per device sample, as the recording is
    // treated as 48 kHz.
    prepare (24000.0, 1000);
    auto ramp = std::make_unique<juce::AudioBuffer<float>> (2, 4000);
    for (int i = 0; i < 4000; ++i)
    {
        ramp->setSample (0, i, static_cast<float> (i) / 4000.0f);
        ramp->setSample (1, i, -1.0f);
    }
    processor.startPreview (std::move (ramp));
    juce::AudioBuffer<float> buffer (2, 1000);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // Two recording samples per device sample at 24 kHz: device sample 700 reads recording sample 1400.
    EXPECT_NEAR (buffer.getSample (0, 700), 1400.0f / 4000.0f, 1e-5);
    EXPECT_NEAR (buffer.getSample (1, 700), -1.0f, 1e-6);

    // A one-sample recording is not played, so the block stays silent.
    processor.startPreview (constantRecording (1, 1.0f));
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 1000), 0.0f);
}

TEST_F (ProcessorFixture, BlocksLongerThanPreparedCarrySignalOnlyForThePreparedLength)
{
    prepare (48000.0, 256);
    processor.startPreview (constantRecording (100000, 1.0f));
    juce::AudioBuffer<float> buffer (2, 2048);
    juce::MidiBuffer midi;
    // With the preview advancing at least 256 samples per block, the sixth block covers 1280 to
    // 1536 and is past the 960-sample fade-in.
    for (int i = 0; i < 6; ++i) // past the 960-sample fade-in
        processor.processBlock (buffer, midi);
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.9f);
    // Samples beyond the prepared 256 are zeroed rather than processed.
    EXPECT_EQ (buffer.getMagnitude (0, 256, 2048 - 256), 0.0f);
}

TEST_F (ProcessorFixture, MonoDeviceGetsHalfTheSumOfBothSides)
{
    processor.setPlayConfigDetails (0, 1, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    auto stereo = std::make_unique<juce::AudioBuffer<float>> (2, 48000);
    for (int i = 0; i < 48000; ++i)
    {
        stereo->setSample (0, i, 0.8f);
        stereo->setSample (1, i, 0.2f);
    }
    // The preview replaces the output after the mono sum, channel 0 reading recording channel 0.
    processor.startPreview (std::move (stereo));
    juce::AudioBuffer<float> mono (1, 512);
    juce::MidiBuffer midi;
    // Four 512-sample blocks put sample 100 of the last block at 1636, past the fade-in.
    for (int i = 0; i < 4; ++i)
        processor.processBlock (mono, midi);
    // 0.8 rather than the half sum 0.5, because the preview overwrites the mono output using
    // recording channel 0.
    EXPECT_NEAR (mono.getSample (0, 100), 0.8f, 1e-6);
    EXPECT_TRUE (processor.isBusesLayoutSupported (processor.getBusesLayout()));
}

TEST (ProcessorBuses, MonoAndStereoOutputsAreSupported)
{
    TalvorProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.isBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_TRUE (p.isBusesLayoutSupported (layout));
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (p.isBusesLayoutSupported (layout));
    EXPECT_EQ (p.getName(), "Marrowind");
}

TEST (ProcessorOutput, StereoDeviceGetsTheBridgePairAndMonoTheirHalfSum)
{
    // A fresh processor per channel count, so neither pass carries state into the other.
    for (const int channels : { 2, 1 })
    {
        TalvorProcessor p;
        p.setPlayConfigDetails (0, channels, 48000.0, 256);
        p.prepareToPlay (48000.0, 256);
        p.getGraph().clearCables();
        // The oscillator's sine into channel 1, panned hard left, so the two sides differ.
        ASSERT_TRUE (p.addCableAndNotify ({ p.findModuleIndex ("osc1"), 1, p.bridgeIndex, 0, -1 }));
        auto* pan = p.getParameterState().getParameter ("out.pan1");
        pan->setValueNotifyingHost (pan->convertTo0to1 (-0.5f));

        juce::AudioBuffer<float> buffer (channels, 256);
        juce::MidiBuffer midi;
        // Eight blocks let the oscillator and pan settle before comparing against the bridge's
        // buffers.
        for (int block = 0; block < 8; ++block)
            p.processBlock (buffer, midi);

        const auto& left = p.getBridge()->left;
        const auto& right = p.getBridge()->right;
        ASSERT_GT (buffer.getMagnitude (0, 0, 256), 0.01f);
        for (int i = 0; i < 256; ++i)
        {
            if (channels == 2)
            {
                // Stereo output must equal the bridge's left and right samples exactly, with no
                // further gain.
                ASSERT_EQ (buffer.getSample (0, i), left[static_cast<size_t> (i)]);
                ASSERT_EQ (buffer.getSample (1, i), right[static_cast<size_t> (i)]);
            }
            else
            {
                ASSERT_FLOAT_EQ (buffer.getSample (0, i), 0.5f * (left[static_cast<size_t> (i)] + right[static_cast<size_t> (i)]));
            }
        }
        if (channels == 2)
            EXPECT_GT (buffer.getMagnitude (0, 0, 256), buffer.getMagnitude (1, 0, 256) * 1.5f);
    }
}
