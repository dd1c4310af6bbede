#pragma once

/*  Stand-ins for editor operations whose own files are still to come. Each block names
    what replaces it; whoever lands the real thing deletes the block here and its file
    (EditorTimerStandIn.cpp, EditorLayoutStandIn.cpp, EditorMenusStandIn.cpp) in the same commit.
*/

#include "panels/PanelBase.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TalvorEditor;

namespace talvor
{
class Jack;
} // namespace talvor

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
