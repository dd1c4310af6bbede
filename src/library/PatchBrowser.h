#pragma once

#include "library/Favorites.h"
#include "library/LibraryFiles.h"
#include "library/PatchEntry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class TalvorEditor;

namespace talvor
{
/** The patch library window that LIBRARY opens in a call-out box: a collection chooser,
    a search field, the list of library entries with a favourite star on each row, a row
    menu for favourites, AI versions and saved files, a save row, and the "Load patch
    look" switch.

    It works on a snapshot of the library index and loads, saves and favourites only
    through the four callbacks it is given, so it never touches the processor itself.
    Message thread only; menu and dialog actions that run later check that the browser
    still exists. */
class PatchBrowser : public juce::Component,
                     public juce::ListBoxModel
{
public:
    using LoadCallback = std::function<bool (const qova::PatchEntry&)>;
    using SaveCallback = std::function<juce::File (const juce::String& folderName, const juce::String& patchName)>;
    using LookCallback = std::function<void (bool)>;
    using FavoriteCallback = std::function<bool (const qova::PatchEntry&)>;

    /** Collection box ids of the fixed items; a collection of `collections` has its
        position + 1. */
    enum CollectionId
    {
        allPatchesId = 1,
        allFactoryId = 2,
        allSavedId = 3,
        favoritesId = 1001,
        factoryCandidatesId = 1002,
        aiVersionsId = 1003
    };

    /** Width of the star band at the right of every row: a click there favourites. */
    static constexpr int starBandWidth = 48;

    PatchBrowser (const juce::String& currentReference, const juce::String& currentCollection,
                  const juce::String& proposedName, bool loadLook, LoadCallback onLoad, SaveCallback onSave,
                  LookCallback onLook, FavoriteCallback onFavorite,
                  const juce::File& libraryRoot = defaultPatchLibraryRoot());
    ~PatchBrowser() override;

    // Component
    void paint (juce::Graphics& g) override;
    void resized() override;

    // ListBoxModel
    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    juce::String getNameForRow (int row) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& event) override;
    void returnKeyPressed (int lastRowSelected) override;
    juce::String getTooltipForRow (int row) override;

    /** Rebuilds the index from the library root and filters again. */
    void reload();
    /** Recomputes the rows shown from the chosen collection and the search words. */
    void applyFilter();
    /** Loads the entry of a shown row through onLoad and tells how it went. */
    void loadEntry (int row);
    /** Shows or hides the save row. */
    void setSaveRowVisible (bool shouldBeVisible);
    /** The save row's "Save": saves through onSave and shows the new patch as current. */
    void confirmSave();

    /** Shows one line in the status label (an empty text clears it). */
    void showStatus (const juce::String& text);

    /** The menu a right click on a shown row opens (empty for a row outside the list). */
    juce::PopupMenu rowMenu (int row);

    /** The entry of a shown row, or null outside the list. */
    const qova::PatchEntry* entryForRow (int row) const;
    /** True when the row's star is filled: the entry is a favourite, or an active
        favourite was made from it. */
    bool isFavoriteRow (const qova::PatchEntry& entry) const;

    const juce::File& getLibraryRoot() const noexcept { return libraryRoot; }
    juce::File getArchive() const { return patchArchiveFolder (libraryRoot); }

    //==============================================================================
    std::vector<qova::PatchEntry> entries;
    std::vector<FavoriteEntry> favourites;
    std::vector<int> visibleRows;
    juce::StringArray collections;
    juce::String currentReference;
    juce::ComboBox collectionBox;
    juce::ComboBox categoryBox;
    juce::TextEditor searchEditor;
    juce::TextEditor nameEditor;
    juce::ListBox list;
    juce::Label statusLabel;
    juce::Label titleLabel;
    juce::Label countLabel;
    juce::TextButton saveCopyButton { "Save a copy" };
    juce::TextButton doneButton { "Done" };
    juce::TextButton saveButton { "Save" };
    juce::TextButton cancelButton { "Cancel" };
    bool saveRowVisible = false;
    juce::ToggleButton lookToggle { "Load patch look" };
    LoadCallback onLoad;
    SaveCallback onSave;
    LookCallback onLook;
    FavoriteCallback onFavorite;

private:
    void buildCollections();
    void fillCollectionBox();
    void selectCollection (const juce::String& collection);
    void buildSearchTexts();

    juce::File libraryRoot;
    /** Name, collection, description, play mode and module words of each entry joined
        by blanks and lower-cased, so a keystroke's filter pass only compares. */
    std::vector<juce::String> searchTexts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PatchBrowser)
};
} // namespace talvor

//==============================================================================
// The editor's side of the browser.

/** The favourite callback the editor gives the browser: un-favourites the entry when an
    active favourite was made from it (or is it), else writes a favourite of its patch
    document; a factory entry's document comes from a temporary processor, so the patch
    that is playing is never touched. True when the favourites changed. */
bool toggleFavoriteForEntry (const qova::PatchEntry& entry, const juce::File& libraryRoot = defaultPatchLibraryRoot());
bool toggleFavoriteForEntry (TalvorEditor& editor, const qova::PatchEntry& entry);

/** Flips the factory-candidate mark of the favourite that is the entry's file (kept
    active, its note cut to the longest kept); reloads the browser after a successful
    write. True when written. */
bool toggleFactoryCandidate (talvor::PatchBrowser& browser, const qova::PatchEntry& entry);

/** Opens the "Favorite note" dialog for a favourite row; "Save" stores the note
    (saveFavoriteNote) when the browser still exists. */
void showFavoriteNoteDialog (talvor::PatchBrowser& browser, const qova::PatchEntry& entry);

/** Stores the note of a favourite (active, its candidate mark kept) and reloads the
    browser on success; a failed write (a full disk, an archive that cannot be written)
    is said on the status line and the note dialog's text is not kept. True when
    written. */
bool saveFavoriteNote (talvor::PatchBrowser& browser, const qova::PatchEntry& entry, const juce::String& note);

/** The entry that restores the patch before an AI edit: a copy of the AI version's entry
    whose file is the "Before.k310k" beside its "After.k310k", named by that file's
    "patchName" ("Before AI edit" without one); it keeps the version's name when the
    file does not read. */
qova::PatchEntry snapshotBeforeAiEdit (const qova::PatchEntry& aiVersion);
