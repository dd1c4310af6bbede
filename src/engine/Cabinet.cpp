#include "engine/TalvorProcessor.h"

// The least of the rack cabinet that the processor's construction needs: the CABINET
// entry with its defaults, and the graph's in-cabinet flags taken from its module list.

namespace
{
const juce::Identifier cabinetTag ("CABINET");
const juce::Identifier sizeKey ("size");
const juce::Identifier modulesKey ("modules");
const char* const defaultModules = "midi,osc1,osc2,osc3,envA,envB,lpgA,lpgB,fltA,spcA,dlyA,revA,souA,out,seq,kbd,rotA";
} // namespace

void TalvorProcessor::ensureCabinet()
{
    auto cabinet = parameters.state.getOrCreateChildWithName (cabinetTag, nullptr);
    if (! cabinet.hasProperty (sizeKey))
        cabinet.setProperty (sizeKey, 24, nullptr);
    if (! cabinet.hasProperty (modulesKey))
        cabinet.setProperty (modulesKey, defaultModules, nullptr);
}

void TalvorProcessor::syncModulesWithCabinet()
{
    const auto text = parameters.state.getChildWithName (cabinetTag).getProperty (modulesKey).toString();
    auto entries = juce::StringArray::fromTokens (text, ",", "");

    const juce::ScopedLock sl (graph.getWriterLock());
    for (int i = 0; i < graph.getNumModules(); ++i)
        graph.setInCabinet (i, false);

    for (auto entry : entries)
    {
        const auto key = entry.upToFirstOccurrenceOf ("@", false, false).trim();
        const int index = findModuleIndex (key);
        if (index >= 0)
            graph.setInCabinet (index, true);
    }
    graph.setCables (graph.cablesWhileLocked());
}
