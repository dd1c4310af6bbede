// Stand-in for the editor's 30 Hz status refresh and the undo controls: only the undo
// buttons' enabled states follow the history. Replaced when the timer lands.

#include "editor/TalvorEditor.h"

void TalvorEditor::timerCallback()
{
    updateUndoTooltips();
}

void TalvorEditor::updateUndoTooltips()
{
    const auto& history = processor.getUndoHistory();
    historyBackButton.setEnabled (history.position > 0);
    historyForwardButton.setEnabled (history.position >= 0 && history.position + 1 < (int) history.entries.size());
}

void TalvorEditor::stepPatchHistory (int direction)
{
    processor.undoRedo (direction);
    updateUndoTooltips();
}
