#include "panels/FlightComputerPanel.h"

namespace talvor
{
FlightComputerPanel::FlightComputerPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int index,
                                          const juce::String& key, FlightComputer* module, const juce::String& label)
    : PanelBase ("FLIGHT COMPUTER", "8-SLOT PRESET COMPUTER", label),
      parameterState (parameters),
      host (cableHost),
      moduleIndex (index),
      moduleKey (key),
      computer (module)
{
    showMakerPlate = false;
}

FlightComputerPanel::~FlightComputerPanel() = default;

juce::Rectangle<int> FlightComputerPanel::slotCell (int slot)
{
    return { 26 + 62 * (slot % 4), 226 + 62 * (slot / 4), 26, 26 };
}

void FlightComputerPanel::mouseDown (const juce::MouseEvent& event)
{
    if (onSlotClicked)
    {
        for (int slot = 0; slot < 8; ++slot)
        {
            if (slotCell (slot).contains (event.getPosition()))
            {
                onSlotClicked (slot);
                return;
            }
        }
    }

    PanelBase::mouseDown (event);
}
} // namespace talvor
