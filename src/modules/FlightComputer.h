#pragma once

#include "modules/Module.h"

#include <cstdint>

namespace talvor
{

/** The preset computer's slot stepper: advances through 2 to 8 slots on its own clock
    or on a gate, in order, back and forth or at random, and emits a change pulse. The
    Morpher watches the slot-request count and loads the requested slot. */
class FlightComputer : public Module
{
public:
    FlightComputer (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    /** A MIDI program change chose a slot: publish it as a request and fire the change pulse. */
    void selectSlotFromProgramChange (int slot) noexcept;

    /** The raw ".slots" setting, for the processor to bound a program change number. */
    float getSlotCountSetting() const noexcept;

    /** The slot that follows `slot` in an order (0 forward, 1 ping-pong, 2 random);
        direction and randomState carry the ping-pong and random state. */
    static int nextSlot (int order, int slot, int slots, int& direction, uint64_t& randomState) noexcept;

    std::atomic<int> currentSlotPublished { 0 };
    std::atomic<int> requestedSlot { 0 };
    std::atomic<int32_t> slotRequestCount { 0 };
    std::atomic<int> loadedSlot { 0 }; // written by the Morpher only
    std::atomic<float> changeLight { 0.0f };

    static constexpr uint64_t randomSeed = 0x9E3779B97F4A7C15ULL;

private:
    void publishSlot() noexcept;

    std::atomic<float>* rate = nullptr;
    std::atomic<float>* run = nullptr;
    std::atomic<float>* order = nullptr;
    std::atomic<float>* slots = nullptr;
    std::atomic<float>* morph = nullptr; // read by the Morpher only

    double phase = 0.0;
    int pulseRemaining = 0;
    int pulseLength = 192;
    int currentSlot = 0;
    int direction = 1;
    bool previousAdvance = false;
    uint64_t randomState = randomSeed;
};

} // namespace talvor
