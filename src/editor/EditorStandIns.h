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
