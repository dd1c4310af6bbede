/*
 * Connects the library actions to the editor's toolbar. QUICK SAVE writes the patch and reports
 * the outcome on its button, loading an entry refreshes what the editor draws, and the favourite
 * star follows the archive. refreshFavoriteStar reads the archive again only when the undo
 * history, the program or the patch name changed since the values kept in editor.favouriteCache.
 * toggleFavoriteCurrentPatch sets the glyph directly after a toggle, and after a failure it resets
 * that cache.
 */
#include "library/LibraryToolbar.h"

#include "editor/look/Theme.h"
#include "editor/OwnedDialogs.h"
#include "editor/TalvorEditor.h"
#include "library/LibraryPatches.h"

namespace
{
// The first glyph marks an active favourite and the second any other patch, here and in
// favoriteStarGlyph.
const juce::String blackStar = juce::String::fromUTF8 ("\xe2\x98\x85");
const juce::String whiteStar = juce::String::fromUTF8 ("\xe2\x98\x86");

/** How long the QUICK SAVE button reads "SAVED", in milliseconds. */
constexpr double savedNoticeMilliseconds = 2200.0;
} // namespace

void quickSavePatch (TalvorEditor& editor, const juce::File& libraryRoot)
{
    auto& button = editor.quickSaveButton;
    // The system random source gives the new patch its random name.
    const auto file = editor.processor.savePatch (juce::Random::getSystemRandom(), libraryRoot);

    if (file == juce::File())
    {
        button.setButtonText ("QUICK SAVE");
        // The button already reads QUICK SAVE, so no revert time is kept.
        editor.quickSaveRevertTime = 0.0;
        button.setTooltip ("Save failed. Click to try saving to My Patches again.");
        talvor::showOwnedWarning ("Patch could not be saved",
                                  "Marrowind could not write to My Patches. Your current patch is still open.", &editor);
        return;
    }

    auto state = editor.processor.getParameterState().state;
    // Only the file and collection are written here; "patchName" stays as savePatch leaves it.
    state.setProperty ("libraryFile", file.getFullPathName(), nullptr);
    state.setProperty ("libraryCollection", "Saved / My Patches", nullptr);

    button.setButtonText ("SAVED");
    // Example: with the hi-res counter at 10000 ms, the editor timer may revert the text from
    // 12200 ms on.
    editor.quickSaveRevertTime = juce::Time::getMillisecondCounterHiRes() + savedNoticeMilliseconds;
    button.setTooltip ("Saved to My Patches: " + file.getFileNameWithoutExtension());
}

bool openLibraryEntry (TalvorEditor& editor, const qova::PatchEntry& entry)
{
    if (! openLibraryEntry (editor.processor, entry))
        return false;

    // Runs only after a successful load, so a failed load leaves the editor's colours and cables
    // as they were.
    editor.lookAndFeel.applyThemeColours (&editor.content);
    // A load that re-laid the rack has built the views of its cables in their colours.
    if (! cableViewsFollowLayout (editor))
        rebuildCables (editor);
    editor.content.repaint();
    editor.updateUndoTooltips();
    return true;
}

juce::String favoriteStarGlyph (TalvorProcessor& processor, const juce::File& archive)
{
    return isCurrentPatchFavorite (processor, archive) ? blackStar : whiteStar;
}

bool refreshFavoriteStar (TalvorEditor& editor)
{
    auto& processor = editor.processor;
    const auto history = processor.getUndoSteps();
    // The key joins program and name, for example "3:Bass". A rename or program change without any
    // undo step still forces a recheck.
    const auto patchKey = juce::String (processor.getCurrentProgram()) + ":"
                        + processor.getParameterState().state.getProperty ("patchName").toString();

    auto& cache = editor.favouriteCache;
    // If all four values match the last check, the archive is not read.
    if (cache.undoPosition == history.position && cache.undoSize == history.size
        && cache.changeCounter == history.changeCounter && cache.patchKey == patchKey)
        return false;

    cache.undoPosition = history.position;
    cache.undoSize = history.size;
    cache.changeCounter = history.changeCounter;
    cache.patchKey = patchKey;

    const auto glyph = favoriteStarGlyph (processor);
    // The text is set only when the glyph differs, so an unchanged star causes no repaint.
    if (editor.favouriteButton.getButtonText() != glyph)
        editor.favouriteButton.setButtonText (glyph);
    return true;
}

void TalvorEditor::toggleFavoriteCurrentPatch()
{
    switch (toggleFavoriteForCurrentPatch (processor))
    {
        case FavoriteToggle::nothing:
            return;

        case FavoriteToggle::added:
            favouriteButton.setButtonText (blackStar);
            favouriteButton.setTooltip ("Saved to Favorites. Find it in Library > Favorites.");
            return;

        case FavoriteToggle::removed:
            favouriteButton.setButtonText (whiteStar);
            favouriteButton.setTooltip ("Removed from Favorites. Its saved snapshot is retained.");
            return;

        case FavoriteToggle::failed:
            // The star shows what the archive holds: a removal that failed leaves the
            // favourite active, an add that failed leaves none.
            favouriteButton.setButtonText (favoriteStarGlyph (processor));
            // Makes the cache differ from the history, so the next refreshFavoriteStar call reads
            // the archive again.
            favouriteCache.undoPosition = -2;
            favouriteButton.setTooltip ("Could not save favorite.");
            talvor::showOwnedWarning ("Favorite could not be saved",
                                      "Your patch is still open. Check that the patch archive is writable.", this);
            return;
    }
}
