#pragma once

#include "modules/Module.h"

#include <array>

namespace talvor
{

/** Four utility bays, each an attenuator with offset, a slew limiter, a gate-driven AR
    envelope, a VCA or an LFO. Bays 1 and 2 are CV bays (their LFO is unipolar), bays 3
    and 4 audio bays (bipolar). */
class Bulkhead : public Module
{
public:
    Bulkhead (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void prepare (double newSampleRate, int maxBlockSize) override;
    void process (int numSamples) override;

    std::array<std::atomic<float>, 4> peakMeters {};

    enum Type : int
    {
        atten = 0,
        slew = 1,
        ar = 2,
        vca = 3,
        lfo = 4
    };

private:
    struct Bay
    {
        float state = 0.0f;    // slew output or VCA gain
        float lfoPhase = 0.0f; // 0..1
        float envelope = 0.0f; // AR level 0..1
        int previousType = -1;
        std::atomic<float>* type = nullptr;
        std::atomic<float>* k1 = nullptr;
        std::atomic<float>* k2 = nullptr;
    };

    float renderBay (size_t bayIndex, int n) noexcept;

    std::array<Bay, 4> bays {};
};

} // namespace talvor
