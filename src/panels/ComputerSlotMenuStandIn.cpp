// Stand-in for the preset computer's slot menu: a slot click does nothing yet.
// Replaced, with its block in editor/EditorStandIns.h, by the preset computer panel.

#include "editor/TalvorEditor.h"

void showComputerSlotMenu (TalvorEditor&, int) {}
