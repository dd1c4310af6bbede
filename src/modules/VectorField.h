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

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    static constexpr int numSources = 4;

    std::array<std::atomic<float>, numSources> levelMeters {};
    std::array<std::atomic<float>, numSources> positionX {};
    std::array<std::atomic<float>, numSources> positionY {}; // +1 is the front

private:
    struct Source
    {
        float phase = 0.0f; // [0, 1), one turn around the field's centre
        std::atomic<float>* level = nullptr;
        std::atomic<float>* angle = nullptr;
        std::atomic<float>* radius = nullptr;
        std::atomic<float>* rate = nullptr;
        std::atomic<float>* reverse = nullptr;
    };

    std::array<Source, numSources> sources {};
};

} // namespace talvor
