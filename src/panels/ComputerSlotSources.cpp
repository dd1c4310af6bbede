/*
 * Maps slot 0..7 to its property name (slot 3 to "prgSlot3") and writes a slot's source text
 * there.
 */
#include "panels/ComputerSlotSources.h"

#include "engine/TalvorProcessor.h"

juce::String computerSlotProperty (int slot)
{
    return "prgSlot" + juce::String (slot);
}

void setComputerSlotSource (TalvorProcessor& processor, int slot, const juce::String& text)
{
    processor.getParameterState().state.setProperty (computerSlotProperty (slot), text, nullptr);
}
