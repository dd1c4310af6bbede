#pragma once

#include "modules/Module.h"

#include <array>

namespace talvor
{

/** Places four sources between four speakers, each circling at its own rate. */
class VectorField : public Module
{
public:
    VectorField (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void process (int numSamples) override;

    std::array<std::atomic<float>, 4> levelMeters {};
    std::array<std::atomic<float>, 4> positionX {};
    std::array<std::atomic<float>, 4> positionY {}; // +1 is the front
};

} // namespace talvor
