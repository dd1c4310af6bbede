#pragma once

// Held-knob lists as the program and patch files hold them, for the tests and benchmarks
// of reading them.

#include "engine/TalvorProcessor.h"

namespace marrowind::test
{
/** What ANIMATE's "No knobs" stores: the id of every float parameter, in the held set's
    order, joined with ",". About 40 KB. */
inline juce::String noKnobsList()
{
    TalvorProcessor processor;
    juce::StringArray ids;
    for (auto* parameter : processor.getParameters())
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (parameter))
            ids.add (f->getParameterID());
    ids.sort (false);
    return ids.joinIntoString (",");
}

/** The list over and over, a comma after each, to about 1 MB: how a patch file may pad
    its "knobHeld" (a state keeps it up to a quarter of its cap). */
inline juce::String paddedToAMegabyte (const juce::String& list)
{
    juce::MemoryOutputStream out;
    while (out.getDataSize() < 1000 * 1000)
        out << list << ',';
    return out.toUTF8();
}
} // namespace marrowind::test
