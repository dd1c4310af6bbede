// Stand-in for the SYSTEM and FLOW menus: the menus do not open yet; the flow mode is
// read as stored. Replaced, with its block in EditorStandIns.h, when the menus land.

#include "editor/TalvorEditor.h"

#include "generation/RandomSettings.h"

void TalvorEditor::showSystemMenu() {}
void TalvorEditor::showFlowMenu() {}

int readFlowMode (const juce::ValueTree& state)
{
    const bool flow = readSettingBool (state, "flow", true);
    return readSettingInt (state, "flowMode", flow ? 1 : 0, 0, 2);
}

void applySavedLook (TalvorEditor& editor)
{
    editor.refreshToolbar();
    editor.syncAnimationButton();
    rebuildCables (editor);
    editor.updateUndoTooltips();
    editor.content.repaint();
    editor.favouriteCache.undoPosition = -2;
}
