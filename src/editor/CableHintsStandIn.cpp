// Stand-in for the patch hints (the rings and suggestions shown while a cable is dragged):
// there are none yet.

#include "editor/CableEditing.h"
#include "editor/TalvorEditor.h"

void buildPatchHints (TalvorEditor& editor)
{
    editor.cableOverlay.hintTargets.clear();
    editor.cableOverlay.hintNotes.clear();
}
