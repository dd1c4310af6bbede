#pragma once

#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/ModeBox.h"
#include "library/FactoryPreset.h"
#include "panels/ComputerSlotSources.h"
#include "panels/PanelBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

class TalvorEditor;

namespace talvor
{
class CableHost;
class FlightComputer;

/** The eight-slot preset computer's panel, shown in the editor's computer drawer for the
    first computer ("prgA"); the panel factory builds none for the racked ones. RATE, SLOTS
    and MORPH, the step ORDER and RUN; the ADV gate in and the CHG pulse out; and the eight
    slots, the current one lit. A press on a slot asks for its menu through onSlotClicked. */
class FlightComputerPanel : public PanelBase
{
public:
    FlightComputerPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                         const juce::String& moduleKey, FlightComputer* module, const juce::String& instanceLabel);
    ~FlightComputerPanel() override;

    static constexpr int numSlots = 8;

    /** The cell of slot 0..7 in panel coordinates: two rows of four 26 px squares. */
    static juce::Rectangle<int> slotCell (int slot);

    /** The slot the module has loaded, clamped to 0..7; 0 without a module. */
    int currentSlot() const noexcept;

    /** Asked for a slot's menu (slot 0..7); the editor sets it. */
    std::function<void (int)> onSlotClicked;

    /** The slot the panel last drew as current; the editor timer compares it with the module. */
    int shownSlot = -1;

    std::unique_ptr<LabeledKnob> rate, slots, morph;
    std::unique_ptr<ModeBox> order;
    juce::TextButton run { "RUN" };
    std::unique_ptr<juce::ButtonParameterAttachment> runAttachment;
    std::unique_ptr<Jack> advanceIn, changeOut;

    FlightComputer* const computer;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlightComputerPanel)
};
} // namespace talvor

//==============================================================================
// The slot menu.

/** A slot menu and the library files it lists, in the order of their item ids. */
struct ComputerSlotMenu
{
    juce::PopupMenu menu;
    juce::Array<juce::File> files;
};

/** The item ids of the slot menu. */
namespace computerSlotMenuIds
{
constexpr int rollFresh = 1;
constexpr int firstFactory = 100;   // + catalogue index
constexpr int firstLibrary = 10000; // + file number
} // namespace computerSlotMenuIds

/** The menu of slot 0..7: headed "SLOT n", "Roll fresh on next visit", the factory
    catalogue grouped by runs of one category, and the library's patches by folder,
    numbered from 0 across the folders in their sorted order. */
ComputerSlotMenu buildComputerSlotMenu (int slot, const std::vector<FactoryPreset>& catalogue,
                                        const juce::File& libraryRoot);

/** Shows the menu of a slot at the mouse, inside the editor window; the choice is applied
    as one undoable edit, and nothing happens once the editor is gone. */
void showComputerSlotMenu (TalvorEditor& editor, int slot);

/** Applies a choice of the slot menu: 1 empties the slot's source, 100 + i names factory
    entry i, 10000 + k the library file k of `files`; anything else (0 when dismissed, a
    file number outside the list) changes nothing. A change is one undoable edit (nested
    in the caller's when there is one). */
void applyComputerSlotChoice (int result, TalvorEditor& editor, int slot, const juce::Array<juce::File>& files);
