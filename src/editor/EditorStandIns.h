#pragma once

/*  Stand-ins for editor operations whose own files are still to come. Each block names
    what replaces it; whoever lands the real thing deletes the block here and its file
    in the same commit.
*/

#include "panels/PanelBase.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class TalvorEditor;

namespace talvor
{
class CableOverlay;
class Jack;
} // namespace talvor

//==============================================================================
// Preset computer slot menu (stand-in; src/panels/ComputerSlotMenuStandIn.cpp).

/** The pop-up menu of a preset computer slot (stand-in: nothing). */
void showComputerSlotMenu (TalvorEditor& editor, int slot);
