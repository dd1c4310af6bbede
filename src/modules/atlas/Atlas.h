#pragma once

#include "modules/Module.h"

namespace talvor
{

/** Macro oscillator: one voice sounding as any of 47 models. */
class Atlas : public Module
{
public:
    Atlas (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void process (int numSamples) override;
};

} // namespace talvor
