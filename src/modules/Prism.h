#pragma once

#include "modules/Module.h"

#include <array>

namespace talvor
{

/** Three morphing state-variable filters. */
class Prism : public Module
{
public:
    Prism (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void process (int numSamples) override;

    std::array<std::atomic<float>, 3> meters {};
};

} // namespace talvor
