// Stand-in for cable views, cable dragging and patch hints: no cables are drawn or
// dragged yet. Replaced, with its block in EditorStandIns.h, when the cables land.

#include "editor/TalvorEditor.h"

void rebuildCables (TalvorEditor& editor)
{
    editor.cableOverlay.views.clear();
}

void buildPatchHints (TalvorEditor& editor)
{
    editor.cableOverlay.hintTargets.clear();
    editor.cableOverlay.hintNotes.clear();
}

void TalvorEditor::startCableDrag (talvor::Jack&) {}
void TalvorEditor::moveCableDrag (juce::Point<int>) {}
void TalvorEditor::endCableDrag (juce::Point<int>) {}
void TalvorEditor::removeJackCable (talvor::Jack&) {}
void TalvorEditor::setDragCable (talvor::Jack*, talvor::Jack*, const talvor::Cable&, bool) {}
