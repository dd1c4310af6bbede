#pragma once

/*  Stand-ins for editor operations whose own files are still to come. Each block names
    what replaces it; whoever lands the real thing deletes the block here and its file
    (RackSlotsStandIn.cpp, EditorTimerStandIn.cpp, EditorLayoutStandIn.cpp,
    EditorMenusStandIn.cpp) in the same commit.
*/

#include "panels/PanelBase.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TalvorEditor;

namespace talvor
{
class Jack;

//==============================================================================
// Rack slots, module shelf and panel factory (stand-in; RackSlotsStandIn.cpp).

/** One module instance known to the editor (stand-in record until the rack slots land). */
struct ModuleEntry
{
    juce::String key;
    juce::String typePrefix;
    juce::String title;
    juce::String subtitle;
    int instance = 0;
    int width = 1;
    int moduleIndex = 0;
    std::unique_ptr<PanelBase> panel;
};

/** A module drawer tile (stand-in: draws nothing until the rack slots land). */
class ShelfTile : public juce::Component
{
};
} // namespace talvor

/** Fills the editor's module entries (stand-in: none). */
void buildModuleEntries (TalvorEditor& editor);

/** Places panels and blank slots and sizes the rack (stand-in: blank panels on the free
    slots of the case, content sized to the case, zoom applied). */
void layoutRackSlots (TalvorEditor& editor);

/** The jack under a screen point among the shown jacks of one direction (stand-in:
    none; there is no jack list before the rack slots land). */
talvor::Jack* findJackAt (TalvorEditor& editor, juce::Point<int> screenPosition, bool wantOutput);

/** The THEME menu (stand-in: nothing). */
void showLookMenu (TalvorEditor& editor);

//==============================================================================
// System menu, flow modes and application settings (stand-in; EditorMenusStandIn.cpp).

/** The flow mode 0..2 of the state tree: "flowMode", default 1 while "flow" (default
    true) is on, else 0. */
int readFlowMode (const juce::ValueTree& state);

/** Re-applies the patch's look and the toolbar after the AI code changed the patch. */
void applySavedLook (TalvorEditor& editor);

//==============================================================================
// Preset computer slot menu (stand-in; src/panels/ComputerSlotMenuStandIn.cpp).

/** The pop-up menu of a preset computer slot (stand-in: nothing). */
void showComputerSlotMenu (TalvorEditor& editor, int slot);
