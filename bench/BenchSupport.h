#pragma once

// What the module benchmarks share: the rate and block they run at, and a processor to
// take module instances and parameter values from.

#include "engine/TalvorProcessor.h"

namespace marrowind::bench
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/** One processor for a whole benchmark program; modules are taken from it and run directly. */
inline TalvorProcessor& sharedProcessor()
{
    static TalvorProcessor processor;
    return processor;
}

/** Sets a parameter to a real value, as a knob would. Unknown ids are ignored. */
inline void setParameter (TalvorProcessor& processor, const juce::String& id, float value)
{
    if (auto* p = processor.getParameterState().getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

inline void setParameter (const juce::String& id, float value)
{
    setParameter (sharedProcessor(), id, value);
}

} // namespace marrowind::bench
