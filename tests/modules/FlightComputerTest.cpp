/*
 * Tests of the slot sequencer: advancing by gate edges in forward, ping-pong and random orders,
 * its own clock with its 4 ms change pulse, and MIDI program changes routed through the processor.
 * Parameters go in through a RenderHarness. Some tests build a FlightComputer on the harness's
 * parameter state and write its input buffer directly; others render through the processor and
 * read the published atomics.
 */
#include "modules/FlightComputer.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <vector>

using marrowind::test::RenderHarness;
using namespace talvor;

namespace
{
/** Advances a computer by gate edges on "advIn" and lists the slots it published. */
std::vector<int> advanceByGate (FlightComputer& computer, int advances)
{
    std::vector<int> slots;
    auto& in = computer.inputs[0].buffer;
    for (int a = 0; a < advances; ++a)
    {
        // Each block is cleared and then held high on samples 10 to 19, so it carries exactly one
        // rising edge and one advance.
        std::fill (in.begin(), in.end(), 0.0f);
        std::fill (in.begin() + 10, in.begin() + 20, 10.0f);
        computer.process (static_cast<int> (in.size()));
        // Read after the block, so each entry is the slot reached by the advance in that block.
        slots.push_back (computer.currentSlotPublished.load());
    }
    return slots;
}
} // namespace

TEST (FlightComputer, OrdersStepThroughTheSlots)
{
    RenderHarness h;
    auto& state = h.processor().getParameterState();
    h.setParameter ("prgB.slots", 3.0f);

    const struct
    {
        int order;
        std::vector<int> slots;
    } cases[] = {
        { 0, { 1, 2, 0, 1, 2, 0 } }, // FORWARD
        { 1, { 1, 2, 1, 0, 1, 2 } }, // PING-PONG
    };

    for (const auto& c : cases)
    {
        h.setParameter ("prgB.order", static_cast<float> (c.order));
        // Built after the order is set, so each case starts fresh; the expected lists begin from
        // slot 0.
        FlightComputer computer (state, "prgB");
        computer.prepare (48000.0, 256);

        EXPECT_EQ (advanceByGate (computer, static_cast<int> (c.slots.size())), c.slots) << "order " << c.order;
        // One slot request is counted per advance.
        EXPECT_EQ (computer.slotRequestCount.load(), static_cast<int32_t> (c.slots.size()));
    }
}

TEST (FlightComputer, RandomOrderMovesToAnotherSlotAndRepeatsAfterPrepare)
{
    RenderHarness h;
    auto& state = h.processor().getParameterState();
    h.setParameter ("prgC.order", 2.0f);
    h.setParameter ("prgC.slots", 5.0f);

    FlightComputer computer (state, "prgC");
    computer.prepare (48000.0, 256);
    const auto first = advanceByGate (computer, 40);

    // Starting at 0 means the first random advance must also leave slot 0.
    int previous = 0;
    for (int slot : first)
    {
        EXPECT_GE (slot, 0);
        EXPECT_LT (slot, 5);
        EXPECT_NE (slot, previous);
        previous = slot;
    }

    // Preparing again restarts the random sequence, so 40 more advances repeat the first list.
    computer.prepare (48000.0, 256);
    EXPECT_EQ (advanceByGate (computer, 40), first);
}

TEST (FlightComputer, ItsOwnClockAdvancesAndPulsesFourMilliseconds)
{
    RenderHarness h;
    h.activate ("prgA");
    h.setParameter ("prgA.run", 1.0f);
    h.setParameter ("prgA.rate", 4.0f); // 12000 samples a slot
    // Pins the raw value to exactly 4, so the slot period is 48000 / 4 = 12000 samples.
    h.processor().getParameterState().getRawParameterValue ("prgA.rate")->store (4.0f);

    const auto change = h.renderOutput ("prgA", 0, 40000);
    std::vector<int> edges;
    for (size_t i = 1; i < change.size(); ++i)
        if (change[i] > 5.0f && change[i - 1] <= 5.0f)
            edges.push_back (static_cast<int> (i));

    // 40000 samples hold three slot periods, with edges at 11999, 23999 and 35999.
    ASSERT_EQ (edges.size(), 3u);
    EXPECT_EQ (edges[0], 11999); // the 12000th sample
    EXPECT_EQ (edges[1] - edges[0], 12000);
    EXPECT_EQ (edges[2] - edges[1], 12000);
    // The pulse is 192 samples high, which is 4 ms at 48 kHz.
    EXPECT_EQ (change[static_cast<size_t> (edges[0] + 191)], 10.0f);
    EXPECT_EQ (change[static_cast<size_t> (edges[0] + 192)], 0.0f);

    auto& computer = dynamic_cast<FlightComputer&> (h.module ("prgA"));
    // Three advances from slot 0 reach slot 3.
    EXPECT_EQ (computer.currentSlotPublished.load(), 3);
    EXPECT_EQ (computer.requestedSlot.load(), 3);
}

TEST (FlightComputer, ProgramChangeThroughTheProcessorRequestsAClampedSlot)
{
    RenderHarness h;
    h.activate ("prgA");
    h.setParameter ("prgA.slots", 4.0f);
    auto& computer = dynamic_cast<FlightComputer&> (h.module ("prgA"));

    // Program 5 on channel 1, with four slots, is clamped to the highest slot, 3.
    h.addMidi (juce::MidiMessage::programChange (1, 5), 100);
    const auto change = h.renderOutput ("prgA", 0, 512);

    EXPECT_EQ (computer.requestedSlot.load(), 3);
    EXPECT_EQ (computer.currentSlotPublished.load(), 3);
    EXPECT_EQ (computer.slotRequestCount.load(), 1);
    // The change pulse starts with the block the program change arrived in.
    EXPECT_EQ (change[0], 10.0f);
    EXPECT_EQ (change[191], 10.0f);
    EXPECT_EQ (change[192], 0.0f);

    // On another channel than the one listened to, it is ignored.
    h.processor().getConnectionState().inputChannel.store (2);
    h.addMidi (juce::MidiMessage::programChange (1, 1), 600);
    h.render (512);
    EXPECT_EQ (computer.requestedSlot.load(), 3);
    EXPECT_EQ (computer.slotRequestCount.load(), 1);
}
