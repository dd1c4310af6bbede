#pragma once

#include "modules/Module.h"

namespace talvor
{

/** Twisted dual oscillator built on eight wave tables. */
class Paradox : public Module
{
public:
    Paradox (juce::AudioProcessorValueTreeState& state, const juce::String& key);

    void process (int numSamples) override;
};

} // namespace talvor
