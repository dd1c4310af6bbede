/*
 * Steps through a set of slots, advancing on its own phase clock or on a rising edge at the gate
 * input. Each advance picks the next slot with nextSlot and passes it through publishSlot.
 * publishSlot stores the slot in the atomics that the Morpher reads and restarts a fixed-length 10
 * V pulse on "chg". A program change takes the same publishSlot path, so it also fires the pulse.
 * prepare resets the stepping state and leaves the request count and the published slot as they
 * are.
 */
#include "modules/FlightComputer.h"

#include "modules/SequencerTrack.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

namespace
{
constexpr int maxSlots = 8;
}

FlightComputer::FlightComputer (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("advIn", PortKind::gate);

    addOutput ("chg", PortKind::gate);

    rate = parameter (state, ".rate");
    run = parameter (state, ".run");
    order = parameter (state, ".order");
    slots = parameter (state, ".slots");
    morph = parameter (state, ".morph");
}

void FlightComputer::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    // The request count and the published slot keep their values: the Morpher compares
    // against them across device restarts.
    phase = 0.0;
    pulseRemaining = 0;
    currentSlot = 0;
    direction = 1;
    previousAdvance = false;
    randomState = randomSeed;
    // The pulse lasts 4 ms, so at 48 kHz it is 192 samples; the floor of 1 keeps a pulse at very
    // low sample rates.
    pulseLength = std::max (1, static_cast<int> (0.004 * sampleRate));
    changeLight.store (0.0f);
}

int FlightComputer::nextSlot (int slotOrder, int slot, int slotCount, int& dir, uint64_t& state) noexcept
{
    switch (slotOrder)
    {
        // Example with 3 slots: slot 1 going up moves to 2, hits the end and turns; then 1, then
        // 0, where it turns again, so each end slot plays once per sweep.
        case 1: // ping-pong, turning on the end slots
            if (slotCount > 1)
                slot += dir;
            if (slot >= slotCount - 1)
            {
                slot = slotCount - 1;
                dir = -1;
            }
            if (slot <= 0)
            {
                slot = 0;
                dir = 1;
            }
            return slot;

        case 2: // random: a few draws for a slot other than the current one
        {
            int candidate = slot;
            // Up to eight xorshift draws; if every draw lands on the current slot, the current
            // slot is returned and the step repeats. slotCount must be above zero for the modulo.
            for (int draw = 0; draw < 8; ++draw)
            {
                state ^= state << 13;
                state ^= state >> 7;
                state ^= state << 17;
                candidate = static_cast<int> (state % static_cast<uint64_t> (slotCount));
                if (candidate != slot)
                    break;
            }
            return candidate;
        }

        default: // forward
            // With 8 slots, slot 7 wraps to 0. A slot above the range, such as 7 after the count
            // drops to 3, gives (7 + 1) % 3 = 2.
            return (slot + 1) % slotCount;
    }
}

void FlightComputer::publishSlot() noexcept
{
    currentSlotPublished.store (currentSlot);

    // The requested slot must be visible before the count moves, since the Morpher
    // reads the slot once it sees a new count.
    requestedSlot.store (currentSlot, std::memory_order_release);
    slotRequestCount.fetch_add (1, std::memory_order_acq_rel);
    pulseRemaining = pulseLength;
}

void FlightComputer::process (int numSamples)
{
    const auto load = [] (const std::atomic<float>* p) { return p->load (std::memory_order_relaxed); };

    const float slotSetting = load (slots);
    // NaN or infinity falls back to maxSlots. The pre-clamp keeps lround in range, and the result
    // is held to 2..8, so 3.6 becomes 4 and 1 becomes 2.
    const int slotCount = std::clamp (std::isfinite (slotSetting) ? static_cast<int> (std::lround (std::clamp (slotSetting, -100.0f, 100.0f))) : maxSlots,
                                      2, maxSlots);
    const bool running = load (run) > 0.5f;
    // Rate is in cycles per second; the 0.001 floor keeps the phase moving for a zero or negative
    // setting.
    const double increment = std::max (static_cast<double> (load (rate)), 0.001) / sampleRate;
    const int slotOrder = std::clamp (static_cast<int> (load (order)), 0, 2);

    // Bounded by the input buffer as well as the render length, so the gate is never read past its
    // end.
    const int n = std::min (renderLength (numSamples), static_cast<int> (inputs[0].buffer.size()));
    const float* advanceIn = inputs[0].buffer.data();
    float* change = outputs[0].buffer.data();

    for (int i = 0; i < n; ++i)
    {
        // Only the low-to-high crossing of 2.5 V advances, so a held gate advances once.
        const bool high = advanceIn[i] > 2.5f;
        bool advance = high && ! previousAdvance;
        previousAdvance = high;

        if (running)
        {
            phase += increment;
            if (phaseWrapped (phase))
            {
                phase -= 1.0;
                // If one increment spans more than a cycle, for example rate 100000 at 48 kHz
                // (about 2.08 per sample), the whole part is dropped, so a sample advances at most
                // once.
                if (phase >= 1.0)
                    phase -= std::floor (phase);
                // A gate edge and a clock wrap on the same sample give a single advance, not two.
                advance = true;
            }
        }

        if (advance)
        {
            currentSlot = nextSlot (slotOrder, currentSlot, slotCount, direction, randomState);
            publishSlot();
        }

        // A pulse started by this sample's advance is already written here, and a new advance
        // restarts the count.
        change[i] = pulseRemaining > 0 ? 10.0f : 0.0f;
        if (pulseRemaining > 0)
            --pulseRemaining;
    }

    // The light shows whether a pulse is still running at the end of the block.
    changeLight.exchange (pulseRemaining > 0 ? 1.0f : 0.0f, std::memory_order_relaxed);
}

void FlightComputer::selectSlotFromProgramChange (int slot) noexcept
{
    // The number comes from outside; keep it a valid slot whatever the caller did.
    currentSlot = juce::jlimit (0, maxSlots - 1, slot);
    publishSlot();
}

float FlightComputer::getSlotCountSetting() const noexcept
{
    // Unclamped; it may be NaN or outside 2..8.
    return slots->load (std::memory_order_relaxed);
}

} // namespace talvor
