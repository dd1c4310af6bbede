#pragma once

#include "modules/Module.h"

namespace talvor
{

/** Two four-pole ladder filters, A and B. */
class Cascade : public Module
{
public:
    Cascade (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void process (int numSamples) override;
};

} // namespace talvor
