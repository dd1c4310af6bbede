#pragma once

#include "modules/Module.h"

#include <array>

namespace talvor
{

/** Sixteen-band filter bank and vocoder. */
class Spectra : public Module
{
public:
    Spectra (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void process (int numSamples) override;

    std::array<std::atomic<float>, 16> bandMeters {};
};

} // namespace talvor
