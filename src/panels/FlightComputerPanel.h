#pragma once

#include "panels/PanelBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace talvor
{
class CableHost;
class FlightComputer;

/** The preset computer's panel, shown in the editor's computer drawer.

    For now a blank panel with the eight slot cells' click handling; its knobs, mode box,
    RUN button, jacks and drawing come with the module panels. */
class FlightComputerPanel : public PanelBase
{
public:
    FlightComputerPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                         const juce::String& moduleKey, FlightComputer* module, const juce::String& instanceLabel);
    ~FlightComputerPanel() override;

    /** The cell of slot 0..7 in panel coordinates: two rows of four 26 px squares. */
    static juce::Rectangle<int> slotCell (int slot);

    /** Asked for a slot's menu (slot 0..7); the editor sets it. */
    std::function<void (int)> onSlotClicked;

    /** The slot the panel last drew as current; the editor timer compares it with the module. */
    int shownSlot = -1;

    void mouseDown (const juce::MouseEvent& event) override;

private:
    juce::AudioProcessorValueTreeState& parameterState;
    CableHost& host;
    int moduleIndex;
    juce::String moduleKey;
    FlightComputer* computer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlightComputerPanel)
};
} // namespace talvor
