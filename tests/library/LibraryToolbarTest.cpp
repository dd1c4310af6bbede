/*
 * Exercises the editor's library toolbar. Quick save writes into My Patches and shows "SAVED"
 * until a revert time about 2.2 seconds ahead, which timerCallback checks. Its failure path leaves
 * the state alone and shows an alert. The favourite star adds the current sound to, and removes it
 * from, the patch archive's Favorites folder. For factory presets, for files named by an earlier
 * digest and after a failed removal, it keeps to one file per sound. The editor's timer refreshes
 * the star from a cache that the tests invalidate by setting favouriteCache.undoPosition to -2.
 * The last tests check that opening an entry applies its theme, and that undo after a quick save
 * keeps the saved name.
 */
#include "editor/EditorTestRig.h"
#include "editor/look/Theme.h"
#include "generation/EditorGeneration.h"
#include "library/FactoryPreset.h"
#include "library/Favorites.h"
#include "library/LibraryPatches.h"
#include "library/LibraryToolbar.h"
#include "library/PatchBrowser.h"
#include "library/PatchDigest.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

using namespace marrowind::test;

namespace
{
// The two labels of the favourite button: blackStar while the current sound is a favourite,
// whiteStar while it is not, as the tests below check.
const juce::String blackStar = juce::String::fromUTF8 ("\xe2\x98\x85");
const juce::String whiteStar = juce::String::fromUTF8 ("\xe2\x98\x86");

/** The alert box on screen whose title is given, once the message loop has shown it. */
juce::AlertWindow* findAlert (const juce::String& title)
{
    // Waits up to 2000 ms for the alert with this title, pumping messages; it returns the last
    // match, or nullptr if none appears in time.
    juce::AlertWindow* found = nullptr;
    pumpMessagesUntil (
        [&] {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                    if (alert->getName() == title)
                        found = alert;
            return found != nullptr;
        },
        2000);
    return found;
}

void dismiss (juce::AlertWindow* alert)
{
    // The null check lets dismiss(findAlert(...)) run even when the alert never showed; the pump
    // lets the window close.
    if (alert != nullptr)
        alert->exitModalState (0);
    pumpMessages (30);
}

/** A regular file where a folder should be: nothing can be created below it. */
void blockFolder (const juce::File& folder)
{
    // A regular file at the folder's path makes every createDirectory below it fail, which the
    // failure tests use to force write errors.
    folder.deleteRecursively();
    folder.getParentDirectory().createDirectory();
    folder.replaceWithText ("a file where the folder should be");
}

struct LibraryToolbar : EditorRig
{
    juce::String property (const char* key) { return state().getProperty (key).toString(); }

    void editKnob (float normalised)
    {
        // Wrapping the knob change in performEdit makes it one undoable step; the undo-driven
        // tests rely on that.
        processor->performEdit ([&] { processor->getParameterState().getParameter ("osc1.timbre")->setValueNotifyingHost (normalised); });
    }
};
} // namespace

TEST_F (LibraryToolbar, QuickSaveWritesIntoMyPatchesAndSaysSo)
{
    auto& editor = openEditor();
    // The test runs the timer itself: on a busy machine the editor's own ticks could
    // pass the revert time before the "SAVED" text is checked.
    editor.stopTimer();
    // Points the state at another collection and file; the quick save must ignore both and write
    // into My Patches.
    state().setProperty ("libraryCollection", "Saved / Bass", nullptr);
    state().setProperty ("libraryFile", "/elsewhere/Bass.k310k", nullptr);
    // Taken before the click so that the revert time can be bounded: it must lie between before +
    // 2200 ms and now + 2200 ms.
    const double before = juce::Time::getMillisecondCounterHiRes();

    click (editor.quickSaveButton);

    const auto name = property ("patchName");
    // The file is found through the generated patchName, which the next assertion requires to be
    // non-empty.
    const auto file = defaultPatchLibraryRoot().getChildFile ("My Patches").getChildFile (name + ".k310k");
    ASSERT_TRUE (name.isNotEmpty());
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (property ("libraryFile"), file.getFullPathName());
    EXPECT_EQ (property ("libraryCollection"), "Saved / My Patches");
    EXPECT_EQ (editor.quickSaveButton.getButtonText(), "SAVED");
    EXPECT_EQ (editor.quickSaveButton.getTooltip(), "Saved to My Patches: " + name);
    EXPECT_GE (editor.quickSaveRevertTime, before + 2200.0);
    EXPECT_LE (editor.quickSaveRevertTime, juce::Time::getMillisecondCounterHiRes() + 2200.0);
    saveSnapshot (editor, "library-quick-saved");

    // The timer sets the button back once the time is up, not before.
    editor.quickSaveRevertTime = juce::Time::getMillisecondCounterHiRes() + 60000.0;
    editor.timerCallback();
    EXPECT_EQ (editor.quickSaveButton.getButtonText(), "SAVED");
    editor.quickSaveRevertTime = juce::Time::getMillisecondCounterHiRes() - 1.0;
    editor.timerCallback();
    EXPECT_EQ (editor.quickSaveButton.getButtonText(), "QUICK SAVE");
    EXPECT_EQ (editor.quickSaveRevertTime, 0.0);
}

TEST_F (LibraryToolbar, AQuickSaveThatCannotWriteSaysSoAndChangesNothing)
{
    auto& editor = openEditor();
    // Blocks the library root itself, so My Patches cannot be created.
    blockFolder (defaultPatchLibraryRoot());
    state().setProperty ("patchName", "Kept", nullptr);
    // Fakes a save still on show, so the test can check that the failure also clears the "SAVED"
    // label and its revert time.
    editor.quickSaveButton.setButtonText ("SAVED");
    editor.quickSaveRevertTime = juce::Time::getMillisecondCounterHiRes() + 1000.0;

    click (editor.quickSaveButton);

    EXPECT_EQ (editor.quickSaveButton.getButtonText(), "QUICK SAVE");
    EXPECT_EQ (editor.quickSaveRevertTime, 0.0);
    EXPECT_EQ (editor.quickSaveButton.getTooltip(), "Save failed. Click to try saving to My Patches again.");
    // The failed save leaves patchName as it was and adds no libraryFile.
    EXPECT_EQ (property ("patchName"), "Kept");
    EXPECT_FALSE (state().hasProperty ("libraryFile"));

    auto* alert = findAlert ("Patch could not be saved");
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getDescription(),
               "Patch could not be saved. Marrowind could not write to My Patches. Your current patch is still open.");
    dismiss (alert);
}

TEST_F (LibraryToolbar, TheStarFavouritesAndUnfavouritesTheCurrentPatch)
{
    auto& editor = openEditor();
    state().setProperty ("patchName", "Glass Harbour", nullptr);
    // With no libraryFile, the favourite is taken from the live state, which is why its source and
    // its digest match below.
    state().removeProperty ("libraryFile", nullptr);

    click (editor.favouriteButton);
    EXPECT_EQ (editor.favouriteButton.getButtonText(), blackStar);
    EXPECT_EQ (editor.favouriteButton.getTooltip(), "Saved to Favorites. Find it in Library > Favorites.");
    const auto favorites = readFavorites (patchArchiveFolder());
    ASSERT_EQ (favorites.size(), 1u);
    EXPECT_EQ (favorites[0].patchName, "Glass Harbour");
    EXPECT_EQ (favorites[0].favoriteSource, favorites[0].favoriteDigest);
    // Favourites go into a "Favorites" folder inside "Patch Archive", beside the default library
    // root.
    EXPECT_EQ (favorites[0].file.getParentDirectory(),
               defaultPatchLibraryRoot().getSiblingFile ("Patch Archive").getChildFile ("Favorites"));
    saveSnapshot (editor, "library-star-on");

    click (editor.favouriteButton);
    EXPECT_EQ (editor.favouriteButton.getButtonText(), whiteStar);
    EXPECT_EQ (editor.favouriteButton.getTooltip(), "Removed from Favorites. Its saved snapshot is retained.");
    EXPECT_TRUE (readFavorites (patchArchiveFolder()).empty());
    // Removing the favourite keeps its snapshot file on disk; readFavorites simply no longer lists
    // it.
    EXPECT_TRUE (favorites[0].file.existsAsFile());
}

TEST_F (LibraryToolbar, AStarThatCannotWriteSaysSo)
{
    auto& editor = openEditor();
    // With the Favorites folder blocked, the star stays whiteStar and its tooltip reports the
    // failure.
    blockFolder (favoritesFolder (patchArchiveFolder()));

    click (editor.favouriteButton);
    EXPECT_EQ (editor.favouriteButton.getButtonText(), whiteStar);
    EXPECT_EQ (editor.favouriteButton.getTooltip(), "Could not save favorite.");

    auto* alert = findAlert ("Favorite could not be saved");
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getDescription(),
               "Favorite could not be saved. Your patch is still open. Check that the patch archive is writable.");
    dismiss (alert);
}

TEST_F (LibraryToolbar, AFactoryPresetFavouritedInTheBrowserLightsTheStarAndStaysOneFavourite)
{
    auto& editor = openEditor();
    // Settings of the editor and the option panels that a processor of its own lacks.
    state().setProperty ("soundDirection", 3, nullptr);
    state().setProperty ("rpDensity", 7, nullptr);
    state().setProperty ("ioCC", 21, nullptr);
    ASSERT_TRUE (state().hasProperty ("randomDefaultsVersion"));

    qova::PatchEntry entry;
    entry.name = factoryPresets()[16].name;
    entry.collection = "Factory / " + factoryPresets()[16].category;
    entry.factoryIndex = 16;
    // Favourites preset 16 from its entry, without loading it, as the browser's row does; exactly
    // one file must result.
    ASSERT_TRUE (toggleFavoriteForEntry (editor, entry)) << "favourited from the browser's row";
    const auto folder = favoritesFolder (patchArchiveFolder());
    ASSERT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);

    ASSERT_TRUE (openLibraryEntry (editor, entry));
    // timerCallback refreshes the star, which must now match the preset just loaded.
    editor.timerCallback();
    EXPECT_EQ (editor.favouriteButton.getButtonText(), blackStar) << "the preset playing is that favourite";

    // The star un-favourites it, and favouriting it again reuses the one file.
    click (editor.favouriteButton);
    EXPECT_EQ (editor.favouriteButton.getButtonText(), whiteStar);
    EXPECT_EQ (editor.favouriteButton.getTooltip(), "Removed from Favorites. Its saved snapshot is retained.");
    // Favouriting again must reuse the one file rather than add a second.
    click (editor.favouriteButton);
    EXPECT_EQ (editor.favouriteButton.getButtonText(), blackStar);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1) << "one sound, one favourite";
    EXPECT_EQ (readFavorites (patchArchiveFolder()).size(), 1u);
}

TEST_F (LibraryToolbar, EveryKindOfFactoryPresetIsOneFavouriteWhateverWasPlayingBefore)
{
    // A fresh start: the first roll of a new editor, then whatever came between.
    state().removeProperty ("opened", nullptr);
    auto& editor = openEditor();
    const auto folder = favoritesFolder (patchArchiveFolder());

    // A basic rack of each kind, and entries with their own racks of 12 and 18 spaces.
    int favourites = 0;
    for (const int program : { 1, 32, 72, 80, 34, 96, 16, 17 })
    {
        const auto& preset = factoryPresets()[static_cast<size_t> (program)];
        SCOPED_TRACE (preset.name.toStdString());

        // Each round first plays a random patch in an 18-space cabinet, so the factory favourite
        // must not depend on what was playing before.
        processor->performEdit ([&] { rollRandomPatch (editor); processor->setCabinetSize (18); });

        qova::PatchEntry entry;
        entry.name = preset.name;
        entry.collection = "Factory / " + preset.category;
        entry.factoryIndex = program;
        ASSERT_TRUE (toggleFavoriteForEntry (editor, entry)) << "starred in the browser";
        ++favourites;

        ASSERT_TRUE (openLibraryEntry (editor, entry)) << "its row clicked";
        editor.timerCallback();
        EXPECT_EQ (editor.favouriteButton.getButtonText(), blackStar);

        click (editor.favouriteButton);
        EXPECT_EQ (editor.favouriteButton.getButtonText(), whiteStar) << "the star removes that favourite";
        click (editor.favouriteButton);
        EXPECT_EQ (editor.favouriteButton.getButtonText(), blackStar);
        // The file count grows by exactly one per program, so no round leaves a duplicate.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), favourites) << "one sound, one favourite";
        EXPECT_EQ (static_cast<int> (readFavorites (patchArchiveFolder()).size()), favourites);
    }
}

TEST_F (LibraryToolbar, AFavouriteNamedByTheEarlierDigestIsStillFound)
{
    // Before the option settings were left out, the digest of the live state included them.
    auto& editor = openEditor();
    state().setProperty ("patchName", "Kept", nullptr);
    auto document = processor->createPatchState();
    ASSERT_TRUE (document->hasAttribute ("randTheme"));
    // The digest that includes the option settings must differ from the current one; otherwise the
    // test would prove nothing.
    const auto earlier = patchDigestWithSettings (*document, true);
    ASSERT_NE (earlier, patchDigest (*document, true));
    // Writes an active favourite named by the older digest, carrying a note, as an earlier save
    // would have left it.
    document->setAttribute ("favoriteDigest", earlier);
    document->setAttribute ("favoriteActive", 1);
    document->setAttribute ("favoriteNote", "from before");
    ASSERT_TRUE (writeXmlFile (favoriteFileForDigest (patchArchiveFolder(), earlier), *document));

    // -2 matches no undo position, so the next timerCallback recomputes the star instead of using
    // the cache.
    editor.favouriteCache.undoPosition = -2;
    editor.timerCallback();
    EXPECT_EQ (editor.favouriteButton.getButtonText(), blackStar);

    click (editor.favouriteButton);
    EXPECT_EQ (editor.favouriteButton.getButtonText(), whiteStar) << "the star removes that favourite";
    EXPECT_TRUE (readFavorites (patchArchiveFolder()).empty());

    // Favoured again, the sound gets its file under today's digest, with the note kept.
    click (editor.favouriteButton);
    const auto favourites = readFavorites (patchArchiveFolder());
    ASSERT_EQ (favourites.size(), 1u);
    EXPECT_EQ (favourites[0].favoriteDigest, patchDigest (*document, true));
    EXPECT_EQ (favourites[0].favoriteNote, "from before");
}

TEST_F (LibraryToolbar, AfterAFailedRemovalTheStarShowsWhatTheArchiveHolds)
{
    auto& editor = openEditor();
    state().setProperty ("patchName", "Stays", nullptr);
    click (editor.favouriteButton);
    ASSERT_EQ (editor.favouriteButton.getButtonText(), blackStar);

    {
        // While this limit is in scope, the removal fails, as the test expects; the star must
        // still show blackStar because the archive still holds the favourite.
        const FileSizeLimit fullDisk (4096); // far less than the snapshot
        click (editor.favouriteButton);
    }
    EXPECT_EQ (editor.favouriteButton.getButtonText(), blackStar) << "the favourite is still on disk";
    EXPECT_EQ (editor.favouriteButton.getTooltip(), "Could not save favorite.");
    EXPECT_EQ (readFavorites (patchArchiveFolder()).size(), 1u);
    dismiss (findAlert ("Favorite could not be saved"));

    // A later refresh reads the archive again and still shows the favourite.
    editor.timerCallback();
    EXPECT_EQ (editor.favouriteButton.getButtonText(), blackStar);
}

TEST_F (LibraryToolbar, TheTimersStarFollowsThePatch)
{
    auto& editor = openEditor();
    editor.timerCallback();
    EXPECT_EQ (editor.favouriteButton.getButtonText(), whiteStar);

    // The favourite is added through the processor, so the button is stale. Because the cache key
    // has not moved, refreshFavoriteStar returns false until undoPosition is invalidated.
    ASSERT_EQ (toggleFavoriteForCurrentPatch (*processor), FavoriteToggle::added);
    EXPECT_FALSE (refreshFavoriteStar (editor)) << "nothing moved since the last check";
    editor.favouriteCache.undoPosition = -2;
    EXPECT_TRUE (refreshFavoriteStar (editor));
    EXPECT_EQ (editor.favouriteButton.getButtonText(), blackStar);

    // A knob edit makes another sound, so the star empties; undoing it brings back the favourite's
    // sound and its star.
    editKnob (0.9f);
    editor.timerCallback();
    EXPECT_EQ (editor.favouriteButton.getButtonText(), whiteStar) << "another sound";

    ASSERT_TRUE (processor->undoRedo (-1));
    editor.timerCallback();
    EXPECT_EQ (editor.favouriteButton.getButtonText(), blackStar) << "back to the favourite";

    // A new name alone is checked again, and stays the same sound.
    state().setProperty ("patchName", "Renamed", nullptr);
    EXPECT_TRUE (refreshFavoriteStar (editor));
    EXPECT_EQ (editor.favouriteButton.getButtonText(), blackStar);
}

TEST_F (LibraryToolbar, OpeningAnEntryBringsTheEditorInLine)
{
    auto& editor = openEditor();
    // Applies finish 0 first; the next assertion makes sure finish 9 really differs, so the load's
    // colours are visible.
    talvor::selectPanelFinish (0);
    talvor::selectCableColourSet (0);
    editor.lookAndFeel.applyThemeColours (&editor.content);
    ASSERT_NE (juce::Colour (talvor::panelFinishes[9].textPrimary), talvor::theme().textPrimary);

    auto document = processor->createPatchState();
    // The stored patch asks for finish 9 and cable set 4, which opening the entry must apply to
    // the theme and the look-and-feel.
    document->setAttribute ("theme", 9);
    document->setAttribute ("cableway", 4);
    const auto file = defaultPatchLibraryRoot().getChildFile ("Pads/Wide.k310k");
    ASSERT_TRUE (writeXmlFile (file, *document));

    qova::PatchEntry entry;
    entry.name = "Wide";
    entry.collection = "Saved / Pads";
    entry.file = file;
    EXPECT_TRUE (openLibraryEntry (editor, entry));
    EXPECT_EQ (talvor::theme().currentFinish, 9);
    EXPECT_EQ (talvor::theme().currentCableSet, 4);
    EXPECT_EQ (editor.lookAndFeel.findColour (juce::TextButton::textColourOffId), talvor::theme().textPrimary)
        << "the look-and-feel took the loaded finish's colours";
    // The load is an undoable edit, so the history back button becomes enabled.
    EXPECT_TRUE (editor.historyBackButton.isEnabled()) << "the undo controls know of the load";
    EXPECT_EQ (property ("patchName"), "Wide");

    // A missing file is refused and leaves the finish that was loaded before.
    entry.file = defaultPatchLibraryRoot().getChildFile ("Pads/Missing.k310k");
    EXPECT_FALSE (openLibraryEntry (editor, entry));
    EXPECT_EQ (talvor::theme().currentFinish, 9);
}

// A save is no edit: undo and redo never take back what it wrote, so the title keeps
// naming the file on disk; a step across a load still brings the old name back.
TEST_F (LibraryToolbar, UndoAfterAQuickSaveKeepsTheSavedName)
{
    auto& editor = openEditor();
    // Stops the timer so that only the explicit timerCallback calls update the title button.
    editor.stopTimer();

    // A rolled patch with its own name, then an edit that leaves the name alone.
    processor->performEdit ([&] { state().setProperty ("patchName", "Tender Meridian", nullptr); });
    editKnob (0.3f);

    click (editor.quickSaveButton);
    const auto saved = property ("patchName");
    const auto savedFile = property ("libraryFile");
    // Quick save gives the patch a new name, so "Tender Meridian" and the saved name can be told
    // apart.
    ASSERT_NE (saved, "Tender Meridian");
    ASSERT_TRUE (juce::File (savedFile).existsAsFile());

    const auto expectSaved = [&] (const char* step)
    {
        EXPECT_EQ (property ("patchName"), saved) << step;
        EXPECT_EQ (property ("libraryFile"), savedFile) << step;
        EXPECT_EQ (property ("libraryCollection"), "Saved / My Patches") << step;
        editor.timerCallback();
        EXPECT_TRUE (editor.patchNameButton.getButtonText().startsWith (saved)) << step;
    };

    const auto timbre = [this] { return processor->getParameterState().getParameter ("osc1.timbre")->getValue(); };
    // Undoing the knob edit must keep the saved name, file and collection, because the save itself
    // is not an undo step.
    editor.stepPatchHistory (-1);
    EXPECT_NE (timbre(), 0.3f) << "the knob edit was undone";
    expectSaved ("undo");
    editor.stepPatchHistory (+1);
    expectSaved ("redo");

    // An edit after the save, then two steps back: still the saved name.
    editKnob (0.8f);
    // The first undo takes back the 0.8 edit and the second the 0.3 edit; both leave the saved
    // name.
    editor.stepPatchHistory (-1);
    editor.stepPatchHistory (-1);
    expectSaved ("two undos after a later edit");

    // The step across the edit that named the patch takes its name back, and forward again
    // returns the name of the file the patch was saved to.
    editor.stepPatchHistory (-1);
    EXPECT_FALSE (state().hasProperty ("patchName"));
    editor.stepPatchHistory (+1);
    expectSaved ("redo across the naming edit");
}
