#pragma once

#include "library/LibraryFiles.h"
#include "library/PatchEntry.h"

class TalvorEditor;
class TalvorProcessor;

/** The library's part of the editor: QUICK SAVE, loading an entry with the editor
    brought in line, and the toolbar star (TalvorEditor::toggleFavoriteCurrentPatch and
    the star of the editor timer). Message thread only. */

/** The QUICK SAVE action: saves the patch under a new random name into "My Patches" of
    the library root. On success the state's "libraryFile" and "libraryCollection"
    follow, and the button reads "SAVED" for 2.2 seconds (the editor timer sets it back);
    on failure the button says so in its tooltip and a message box tells the user. */
void quickSavePatch (TalvorEditor& editor, const juce::File& libraryRoot = defaultPatchLibraryRoot());

/** Loads one library entry as one undoable edit (openLibraryEntry on the processor) and
    brings the editor in line: theme colours, cables, undo tooltips, a repaint. */
bool openLibraryEntry (TalvorEditor& editor, const qova::PatchEntry& entry);

/** The star's glyph for the current patch: U+2605 when its sound is an active favourite,
    else U+2606. */
juce::String favoriteStarGlyph (TalvorProcessor& processor, const juce::File& archive = patchArchiveFolder());

/** The editor timer's star: recomputes the glyph when the undo history, the current
    program or "patchName" moved since the last check (or the check was reset by setting
    the cache's undo position to -2). True when it was recomputed. */
bool refreshFavoriteStar (TalvorEditor& editor);
