#include "modules/FlightComputer.h"

#include <algorithm>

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

    slots = parameter (state, ".slots");
}

void FlightComputer::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

void FlightComputer::selectSlotFromProgramChange (int slot) noexcept
{
    // The number comes from outside; keep it a valid slot whatever the caller did.
    currentSlot = juce::jlimit (0, maxSlots - 1, slot);
    currentSlotPublished.store (currentSlot);

    // The requested slot must be visible before the count moves, since the Morpher
    // reads the slot once it sees a new count.
    requestedSlot.store (currentSlot, std::memory_order_release);
    slotRequestCount.fetch_add (1, std::memory_order_acq_rel);
    pulseRemaining = pulseLength;
}

float FlightComputer::getSlotCountSetting() const noexcept
{
    return slots->load (std::memory_order_relaxed);
}

} // namespace talvor
