#include "engine/PatchState.h"

// Placeholder until the patch document (state tree writer and reader) is built:
// the cable list lives only in the graph, and the saved state is the bare tree.

void writeCablesToState (TalvorProcessor&) {}

void TalvorProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void TalvorProcessor::setStateInformation (const void*, int) {}
