#pragma once

#include "modules/Module.h"

#include <cstdint>

namespace talvor
{

/** The preset computer's slot stepper: advances through 2 to 8 slots on its own clock
    or on a gate and emits a change pulse. The Morpher watches the published slot. */
class FlightComputer : public Module
{
public:
    FlightComputer (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void process (int numSamples) override;

    /** A MIDI program change chose a slot: publish it as a request and fire the change pulse. */
    void selectSlotFromProgramChange (int slot) noexcept;

    /** The raw ".slots" setting, for the processor to bound a program change number. */
    float getSlotCountSetting() const noexcept;

    std::atomic<int> currentSlotPublished { 0 };
    std::atomic<int> requestedSlot { 0 };
    std::atomic<int32_t> slotRequestCount { 0 };
    std::atomic<int> loadedSlot { 0 }; // written by the Morpher only
    std::atomic<float> changeLight { 0.0f };

private:
    std::atomic<float>* slots = nullptr;
    int currentSlot = 0;
    int pulseRemaining = 0;
    int pulseLength = 192;
};

} // namespace talvor
