#pragma once

#include "modules/DspHelpers.h"
#include "modules/Module.h"

#include <array>

namespace talvor
{

/** Three state-variable filters whose response morphs from low-pass (morph 0) through
    band-pass (5) to high-pass (10), each with a 1.2 V per octave cutoff input and a
    soft-clipping output. */
class Prism : public Module
{
public:
    Prism (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    std::array<std::atomic<float>, 3> meters {};

private:
    struct Filter
    {
        StateVariableFilter svf;
        std::atomic<float>* freq = nullptr;
        std::atomic<float>* q = nullptr;
        std::atomic<float>* lev = nullptr;
        std::atomic<float>* morph = nullptr;
    };

    float renderFilter (size_t index, int n) noexcept;

    std::array<Filter, 3> filters {};
};

} // namespace talvor
