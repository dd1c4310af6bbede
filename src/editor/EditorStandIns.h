#pragma once

/*  Stand-ins for editor operations whose own files are still to come. Each block names
    what replaces it; whoever lands the real thing deletes the block here and its file
    (TimerStandIns.cpp) in the same commit.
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
// What the editor timer calls of the signal views (stand-in; TimerStandIns.cpp, with
// vectorFieldDisplay and memoryCoreDisplay).

/** The overlay's share of a tick: selection and chooser upkeep, chooser cycling
    (stand-in: only stops cycling while the flow display is off). */
void overlayTick (talvor::CableOverlay& overlay, float seconds);

//==============================================================================
// Preset computer slot menu (stand-in; src/panels/ComputerSlotMenuStandIn.cpp).

/** The pop-up menu of a preset computer slot (stand-in: nothing). */
void showComputerSlotMenu (TalvorEditor& editor, int slot);
