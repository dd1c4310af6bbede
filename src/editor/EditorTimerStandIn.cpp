// Stand-in for the editor's 30 Hz status refresh and the undo controls: the undo
// buttons' enabled states follow the history, QUICK SAVE reads "SAVED" until its time
// is up, and the favourite star follows the patch. Replaced when the timer lands.

#include "editor/TalvorEditor.h"
#include "library/LibraryToolbar.h"

void TalvorEditor::timerCallback()
{
    updateUndoTooltips();

    if (quickSaveRevertTime > 0.0 && juce::Time::getMillisecondCounterHiRes() >= quickSaveRevertTime)
    {
        quickSaveButton.setButtonText ("QUICK SAVE");
        quickSaveRevertTime = 0.0;
    }

    refreshFavoriteStar (*this);

    // Knob moves show on the panels' preset buttons within half a second.
    if (++timerTicks % 15 == 0)
        refreshPresetNames();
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
    // The step brings the patch's held knobs and animation switch with it.
    syncAnimationButton();
    updateUndoTooltips();
}
