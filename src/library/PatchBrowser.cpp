/*
 * Shows the library index in a callout and lets the user filter it by a collection box and search
 * words, load a row, change favourites, save a copy and set the look option. The actions go out
 * through the onLoad, onSave, onLook and onFavorite callbacks, and after a change the browser
 * rebuilds its own view. It keeps entries (the index), searchTexts (one lowercase text per entry
 * at the same position), collections (folder names whose position plus one is their box id) and
 * visibleRows (positions in entries that pass the filter). Whenever entries is rebuilt,
 * buildSearchTexts must follow before applyFilter runs, because the filter reads searchTexts by
 * entry position.
 */
#include "library/PatchBrowser.h"

#include "editor/look/Fonts.h"
#include "editor/OwnedDialogs.h"
#include "library/DesktopServices.h"
#include "library/LibraryIndex.h"

namespace talvor
{
namespace
{
const juce::Colour backgroundColour (0xff1a1a1f);
const juce::Colour hintGrey (0xff808080);
const juce::Colour mutedInk (0xff9aa8b4);
const juce::Colour statusInk (0xffb9c5ce);
const juce::Colour currentRowColour (0xff263c49);
const juce::Colour selectedRowColour (0xff252a32);
const juce::Colour currentDotColour (0xff86ddd0);
const juce::Colour filledStarColour (0xffffd16c);
const juce::Colour emptyStarColour (0xff8895a2);

const juce::String blackStar = juce::String::fromUTF8 ("\xe2\x98\x85");
const juce::String whiteStar = juce::String::fromUTF8 ("\xe2\x98\x86");

// Prefixes decide which section of the collection box a folder collection is listed under.
const char* const factoryPrefix = "Factory / ";
const char* const savedPrefix = "Saved / ";
const char* const midiInstruments = "Factory / MIDI Instruments";
const char* const playMidiStart = "Play MIDI";

const char* const noRowsText = "No patches found. Try another search or collection.";
const char* const loadFailedText = "Could not load this patch. Your current patch is still open.";
const char* const favoriteFailedText = "Could not update this favorite.";
const char* const saveFailedText = "Enter a name, or check that your library is writable.";
const char* const trashFailedText = "Could not move this patch to the trash. It is still in your library.";
const char* const noteFailedText = "Could not save this note. Check that the patch archive is writable.";
const char* const rowHintText = "\nClick the star to favorite. Right-click a favorite for notes and factory candidates.";

// Height of each row in pixels, used for both the list and the paint code.
constexpr int rowHeight = 42;
constexpr int margin = 18;

bool startsWithPlayMidi (const qova::PatchEntry& entry)
{
    // A play mode beginning "Play MIDI" marks a preset that waits for a player. Such rows get the
    // KEYS tag and show their play mode after loading.
    return entry.playMode.startsWith (playMidiStart);
}

/** The distinct collections of the entries that pass, sorted ignoring case. */
template <typename Predicate>
juce::StringArray distinctCollections (const std::vector<qova::PatchEntry>& entries, Predicate keep)
{
    // addIfNotAlreadyThere compares case-sensitively, so "Pads" and "pads" would both be kept;
    // sort (true) then orders them ignoring case.
    juce::StringArray names;
    for (const auto& entry : entries)
        if (keep (entry))
            names.addIfNotAlreadyThere (entry.collection);
    names.sort (true);
    return names;
}
} // namespace

PatchBrowser::PatchBrowser (const juce::String& reference, const juce::String& currentCollection,
                            const juce::String& proposedName, bool loadLook, LoadCallback load, SaveCallback save,
                            LookCallback look, FavoriteCallback favorite, const juce::File& root)
    : currentReference (reference),
      onLoad (std::move (load)),
      onSave (std::move (save)),
      onLook (std::move (look)),
      onFavorite (std::move (favorite)),
      libraryRoot (root)
{
    setName ("Patch library");
    // The folders are ensured before the index is built, so the category box below can list them.
    ensureLibraryFolders (libraryRoot);
    entries = buildLibraryIndex (libraryRoot);
    buildSearchTexts();
    buildCollections();

    collectionBox.setName ("Patch collection");
    fillCollectionBox();
    // Selection is set without notification, and onChange is attached only afterwards. The single
    // applyFilter at the end of the constructor fills the list.
    selectCollection (currentCollection);
    collectionBox.onChange = [this] { applyFilter(); };
    addAndMakeVisible (collectionBox);

    searchEditor.setName ("Search patches");
    searchEditor.setTextToShowWhenEmpty ("Search patches...", hintGrey);
    searchEditor.setJustification (juce::Justification::centredLeft);
    searchEditor.onTextChange = [this] { applyFilter(); };
    addAndMakeVisible (searchEditor);

    list.setName ("Library patches");
    list.setModel (this);
    list.setRowHeight (rowHeight);
    list.setColour (juce::ListBox::backgroundColourId, backgroundColour);
    addAndMakeVisible (list);

    nameEditor.setName ("Save patch name");
    nameEditor.setText (proposedName, false);
    nameEditor.setTextToShowWhenEmpty ("Name this patch", hintGrey);
    nameEditor.setJustification (juce::Justification::centredLeft);
    nameEditor.onReturnKey = [this] { confirmSave(); };
    // The save row's four parts start hidden and appear only through setSaveRowVisible.
    addChildComponent (nameEditor);

    categoryBox.setName ("Save patch category");
    const auto folders = listLibraryFolders (libraryRoot);
    for (int i = 0; i < folders.size(); ++i)
        categoryBox.addItem (folders[i], i + 1);
    // If "My Patches" is absent, indexOf gives -1 and the id 0 leaves the box with nothing
    // selected.
    categoryBox.setSelectedId (folders.indexOf ("My Patches") + 1, juce::dontSendNotification);
    addChildComponent (categoryBox);

    saveButton.onClick = [this] { confirmSave(); };
    cancelButton.onClick = [this] { setSaveRowVisible (false); };
    addChildComponent (saveButton);
    addChildComponent (cancelButton);

    saveCopyButton.onClick = [this] { setSaveRowVisible (! saveRowVisible); };
    addAndMakeVisible (saveCopyButton);

    lookToggle.setToggleState (loadLook, juce::dontSendNotification);
    lookToggle.onClick = [this] {
        if (onLook)
            onLook (lookToggle.getToggleState());
    };
    addAndMakeVisible (lookToggle);

    doneButton.onClick = [this] {
        // Closes the enclosing CallOutBox when there is one; outside a callout the button does
        // nothing.
        if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();
    };
    addAndMakeVisible (doneButton);

    titleLabel.setText ("Patch library", juce::dontSendNotification);
    titleLabel.setFont (makeFont (19.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (titleLabel);

    countLabel.setFont (makeFont (12.0f));
    countLabel.setJustificationType (juce::Justification::centredRight);
    countLabel.setColour (juce::Label::textColourId, mutedInk);
    addAndMakeVisible (countLabel);

    statusLabel.setFont (makeFont (12.0f));
    statusLabel.setColour (juce::Label::textColourId, statusInk);
    addAndMakeVisible (statusLabel);

    // Setting the size triggers resized, which lays out the children before the first filter fills
    // the list.
    setSize (600, 480);
    applyFilter();
}

PatchBrowser::~PatchBrowser()
{
    // Detaches the list, which is destroyed after this body, from a model that is already being
    // destroyed.
    list.setModel (nullptr);
}

//==============================================================================
void PatchBrowser::buildCollections()
{
    // The three fixed names take positions 0 to 2, so folder collections start at position 3 and
    // get box ids from 4 up.
    collections = { "All patches", "Factory / All", "Saved / All" };

    // Factory collections come first and sorted, with MIDI instruments last. Saved folders follow
    // them, while favourites and AI versions get no folder collection.
    auto factory = distinctCollections (entries, [] (const qova::PatchEntry& e) { return e.factoryIndex >= 0; });
    // The MIDI instruments close the factory list, wherever the alphabet puts them.
    if (factory.contains (midiInstruments))
    {
        factory.removeString (midiInstruments);
        factory.add (midiInstruments);
    }
    collections.addArray (factory);

    collections.addArray (distinctCollections (entries, [] (const qova::PatchEntry& e) {
        // The saved list leaves out favourites and AI versions, which have their own fixed box
        // items.
        return e.factoryIndex < 0 && ! e.isFavorite && ! e.isAiVersion;
    }));
}

void PatchBrowser::fillCollectionBox()
{
    // Clearing without notification keeps applyFilter from running on an empty box.
    collectionBox.clear (juce::dontSendNotification);
    collectionBox.addItem ("All patches", allPatchesId);
    collectionBox.addItem ("All factory patches", allFactoryId);
    collectionBox.addItem ("All my patches", allSavedId);
    collectionBox.addItem ("Favorites", favoritesId);
    collectionBox.addItem ("Factory candidates", factoryCandidatesId);
    collectionBox.addItem ("AI Versions", aiVersionsId);

    collectionBox.addSectionHeading ("FACTORY SOUNDS");
    // The loops start at 3 to skip the fixed names. Each item keeps id = position + 1, which
    // matches the lookups in selectCollection and confirmSave.
    for (int i = 3; i < collections.size(); ++i)
        if (collections[i].startsWith (factoryPrefix))
            collectionBox.addItem (collections[i], i + 1);

    collectionBox.addSectionHeading ("MY PATCHES");
    for (int i = 3; i < collections.size(); ++i)
        if (collections[i].startsWith (savedPrefix))
            collectionBox.addItem (collections[i], i + 1);
}

void PatchBrowser::selectCollection (const juce::String& collection)
{
    int id = allPatchesId;
    if (collection == "Favorites")
        id = favoritesId;
    else if (collection == "Factory candidates")
        id = factoryCandidatesId;
    else if (collection == "AI Versions")
        id = aiVersionsId;
    else if (const int position = collections.indexOf (collection); position > 0)
        id = position + 1;

    collectionBox.setSelectedId (id, juce::dontSendNotification);
}

void PatchBrowser::buildSearchTexts()
{
    searchTexts.clear();
    searchTexts.reserve (entries.size());
    // The parts are joined with spaces and lowercased, so a search word may hit the name,
    // collection, description, play mode or module words.
    for (const auto& entry : entries)
        searchTexts.push_back ((entry.name + " " + entry.collection + " " + entry.description + " " + entry.playMode
                                + " " + entry.moduleWords)
                                   .toLowerCase());
}

void PatchBrowser::showStatus (const juce::String& text)
{
    statusLabel.setText (text, juce::dontSendNotification);
}

//==============================================================================
void PatchBrowser::reload()
{
    // Rebuilds the index and its search texts, then filters again with the current box and search,
    // so stars and rows show what is now on disk.
    entries = buildLibraryIndex (libraryRoot);
    buildSearchTexts();
    applyFilter();
}

void PatchBrowser::applyFilter()
{
    // Favourites are read again on every filter so the row stars match the archive.
    favourites = readFavorites (getArchive());

    const int id = collectionBox.getSelectedId();
    const auto boxText = collectionBox.getText();

    juce::StringArray words;
    // Example: "  Warm PAD " becomes the words "warm" and "pad". A row passes only if its text
    // contains both, in any order.
    words.addTokens (searchEditor.getText().trim().toLowerCase(), " \t\r\n", {});
    words.removeEmptyStrings();

    // The Favorites, candidate and AI views show only those entries. Every other view leaves them
    // out, so a favourite's own row appears only there.
    const auto inCollection = [&] (const qova::PatchEntry& entry) {
        switch (id)
        {
            case favoritesId:         return entry.isFavorite;
            case factoryCandidatesId: return entry.isFavorite && entry.isFactoryCandidate;
            case aiVersionsId:        return entry.isAiVersion;
            default:                  break;
        }
        if (entry.isFavorite || entry.isAiVersion)
            return false;
        if (id == allFactoryId)
            return entry.factoryIndex >= 0;
        if (id == allSavedId)
            return entry.factoryIndex < 0;
        // Folder ids start at 4, and the box item's text is the collection string itself, so the
        // row's collection is compared with the box text.
        if (id >= 4)
            return entry.collection == boxText;
        return true;
    };

    visibleRows.clear();
    int currentRow = -1;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (! inCollection (entries[i]))
            continue;

        const auto& text = searchTexts[i];
        // With no words all_of is true, so every row of the collection passes.
        if (! std::all_of (words.begin(), words.end(), [&] (const juce::String& word) { return text.contains (word); }))
            continue;

        // Records where the current patch lands among the visible rows so the list can select it.
        if (entries[i].reference() == currentReference)
            currentRow = static_cast<int> (visibleRows.size());
        visibleRows.push_back (static_cast<int> (i));
    }

    showStatus ({});
    list.updateContent();
    if (currentRow >= 0)
        list.selectRow (currentRow);
    else
        list.deselectAllRows();
    list.repaint();

    const auto rows = static_cast<int> (visibleRows.size());
    // Example: 1 gives "1 patch", while 0 or 7 give "0 patches" or "7 patches".
    countLabel.setText (juce::String (rows) + (rows == 1 ? " patch" : " patches"), juce::dontSendNotification);
    if (visibleRows.empty())
        showStatus (noRowsText);
}

//==============================================================================
void PatchBrowser::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void PatchBrowser::resized()
{
    auto area = getLocalBounds().reduced (margin);

    auto top = area.removeFromTop (28);
    countLabel.setBounds (top.removeFromRight (100));
    titleLabel.setBounds (top);
    area.removeFromTop (12);

    auto chooser = area.removeFromTop (32);
    // The collection box takes half the inner width up to 250 px, and the search field gets the
    // rest after a 10 px gap.
    collectionBox.setBounds (chooser.removeFromLeft (juce::jmin (area.getWidth() / 2, 250)));
    chooser.removeFromLeft (10);
    searchEditor.setBounds (chooser);
    area.removeFromTop (12);

    auto bottom = area.removeFromBottom (32);
    doneButton.setBounds (bottom.removeFromRight (70));
    bottom.removeFromRight (8);
    saveCopyButton.setBounds (bottom.removeFromRight (110));
    lookToggle.setBounds (bottom);
    area.removeFromBottom (10);

    if (saveRowVisible)
    {
        // The 80 px save row is an 8 px gap, the name field (32), another 8 px gap and the button
        // line (32).
        auto saveRow = area.removeFromBottom (80);
        saveRow.removeFromTop (8);
        nameEditor.setBounds (saveRow.removeFromTop (32));
        saveRow.removeFromTop (8);
        auto buttons = saveRow.removeFromTop (32);
        cancelButton.setBounds (buttons.removeFromRight (70));
        buttons.removeFromRight (8);
        saveButton.setBounds (buttons.removeFromRight (70));
        buttons.removeFromRight (12);
        categoryBox.setBounds (buttons);
    }

    statusLabel.setBounds (area.removeFromBottom (22));
    // The list gets whatever height is left, less 4 px above the status line.
    list.setBounds (area.withTrimmedBottom (4));
}

//==============================================================================
const qova::PatchEntry* PatchBrowser::entryForRow (int row) const
{
    // Both the row and the stored position are checked, so a stale row number after a rebuild
    // gives null instead of a bad index.
    if (row < 0 || row >= static_cast<int> (visibleRows.size()))
        return nullptr;
    const auto position = visibleRows[static_cast<size_t> (row)];
    if (position < 0 || position >= static_cast<int> (entries.size()))
        return nullptr;
    // The pointer is into entries and becomes invalid at the next rebuild, which is why callers
    // copy the entry before running callbacks.
    return &entries[static_cast<size_t> (position)];
}

bool PatchBrowser::isFavoriteRow (const qova::PatchEntry& entry) const
{
    if (entry.isFavorite)
        return true;
    const auto reference = entry.reference();
    return std::any_of (favourites.begin(), favourites.end(), [&] (const FavoriteEntry& favorite) {
        // A saved or factory row shows a star when a favourite was made from it, either by
        // reference or by file. The file test is skipped for rows without a file, so two empty
        // files never match.
        return favorite.favoriteSource == reference || (entry.file != juce::File() && favorite.file == entry.file);
    });
}

int PatchBrowser::getNumRows()
{
    return static_cast<int> (visibleRows.size());
}

void PatchBrowser::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    const auto* entry = entryForRow (row);
    if (entry == nullptr)
        return;

    // The current patch wins over plain selection for the fill and also gets the dot.
    const bool isCurrent = entry->reference() == currentReference;
    if (isCurrent || rowIsSelected)
    {
        g.setColour (isCurrent ? currentRowColour : selectedRowColour);
        g.fillRoundedRectangle (1.0f, 2.0f, static_cast<float> (width - 2), static_cast<float> (height - 4), 5.0f);
    }
    if (isCurrent)
    {
        g.setColour (currentDotColour);
        g.fillEllipse (11.0f, static_cast<float> (height) * 0.5f - 3.0f, 6.0f, 6.0f);
    }

    // The wide collection views show each row's folder; the others mark the playable presets.
    const int id = collectionBox.getSelectedId();
    const bool showsFolder = id <= allSavedId;
    // The All views reserve 150 px for the folder name. Other views reserve 65 px for the KEYS tag
    // on play-MIDI rows, else nothing.
    const int reserve = showsFolder ? 150 : (startsWithPlayMidi (*entry) ? 65 : 0);

    g.setColour (juce::Colours::white);
    g.setFont (makeFont (14.0f));
    // Example: at width 560 in an All view the name gets 560 - 74 - 150 = 336 px, starting 26 px
    // from the left.
    g.drawText (entry->name, 26, 0, width - 74 - reserve, height, juce::Justification::centredLeft, true);

    g.setColour (mutedInk);
    g.setFont (makeFont (11.0f));
    if (showsFolder)
        g.drawText (entry->collection.fromFirstOccurrenceOf (" / ", false, false), width - 189, 0, 139, height,
                    juce::Justification::centredRight, true);
    else if (startsWithPlayMidi (*entry))
        g.drawText ("KEYS", width - 99, 0, 49, height, juce::Justification::centredRight, true);

    const bool favorite = isFavoriteRow (*entry);
    g.setColour (favorite ? filledStarColour : emptyStarColour);
    g.setFont (makeFont (22.0f));
    // The star sits in the rightmost 40 px, the band that listBoxItemClicked treats as the star.
    g.drawText (favorite ? blackStar : whiteStar, width - 40, 0, 32, height, juce::Justification::centred, false);
}

juce::String PatchBrowser::getNameForRow (int row)
{
    const auto* entry = entryForRow (row);
    return entry != nullptr ? entry->name : juce::String();
}

juce::String PatchBrowser::getTooltipForRow (int row)
{
    const auto* entry = entryForRow (row);
    if (entry == nullptr)
        return {};

    auto tooltip = entry->description;
    if (entry->playMode.isNotEmpty())
        tooltip << "\n" << entry->playMode;
    // The hint is always added, even when the description is empty.
    return tooltip + rowHintText;
}

void PatchBrowser::listBoxItemClicked (int row, const juce::MouseEvent& event)
{
    const auto* found = entryForRow (row);
    if (found == nullptr)
        return;
    // onFavorite and onLoad may rebuild entries, so the entry is copied before either can run.
    const auto entry = *found; // the callbacks below may rebuild `entries`

    if (event.mods.isPopupMenu())
    {
        rowMenu (row).showMenuAsync (juce::PopupMenu::Options());
        return;
    }

    // Clicks in the star band change the favourite instead of loading the row.
    if (event.x >= list.getWidth() - starBandWidth && onFavorite)
    {
        // The callback may close the browser, so this is checked before anything else touches
        // members.
        juce::Component::SafePointer<PatchBrowser> safe (this);
        const bool changed = onFavorite (entry);
        if (safe == nullptr)
            return;
        if (changed)
            reload();
        else
            showStatus (favoriteFailedText);
        return;
    }

    loadEntry (row);
}

void PatchBrowser::returnKeyPressed (int lastRowSelected)
{
    // A row of -1 from an empty selection is rejected by entryForRow.
    loadEntry (lastRowSelected);
}

//==============================================================================
juce::PopupMenu PatchBrowser::rowMenu (int row)
{
    juce::PopupMenu menu;
    const auto* found = entryForRow (row);
    if (found == nullptr)
        return menu;

    const auto entry = *found;
    // The menu runs asynchronously. Each action therefore holds a SafePointer and its own copy of
    // the entry, and the browser may be gone or rebuilt by the time it fires.
    juce::Component::SafePointer<PatchBrowser> safe (this);

    // The favourite callback toggles, so a favourited saved or factory row still reads
    // "Favorite this patch" and un-favourites; only a favourite's own row says so.
    menu.addItem (entry.isFavorite ? "Remove from Favorites" : "Favorite this patch", [safe, entry] {
        if (safe == nullptr || ! safe->onFavorite)
            return;
        // The pointer is checked again after the callback, because the callback may have closed
        // the browser.
        if (safe->onFavorite (entry) && safe != nullptr)
            safe->reload();
    });

    // Favourite rows get candidate, note and reveal actions, AI rows get restore and reveal, and
    // saved rows get trash. Factory rows get only the favourite item.
    if (entry.isFavorite)
    {
        menu.addItem ("Factory candidate", true, entry.isFactoryCandidate, [safe, entry] {
            if (safe != nullptr)
                toggleFactoryCandidate (*safe, entry);
        });
        menu.addItem ("Edit favorite note...", [safe, entry] {
            if (safe != nullptr)
                showFavoriteNoteDialog (*safe, entry);
        });
        menu.addItem (juce::String ("Show saved snapshot in ") + fileManagerName,
                      [file = entry.file] { revealInFileManager (file); });
    }
    else if (entry.isAiVersion)
    {
        menu.addItem ("Restore version before this edit", [safe, entry] {
            // Loads the version's "Before.k310k" through the same onLoad path as a row click.
            if (safe != nullptr && safe->onLoad)
                safe->onLoad (snapshotBeforeAiEdit (entry));
        });
        menu.addItem (juce::String ("Show saved versions in ") + fileManagerName,
                      [file = entry.file] { revealInFileManager (file); });
    }
    else if (entry.factoryIndex < 0)
    {
        menu.addItem ("Move " + entry.name + " to Trash", [safe, file = entry.file] {
            // The file is checked when the item is chosen, since it may have been removed after
            // the menu opened.
            if (safe == nullptr || ! file.existsAsFile())
                return;
            if (moveFileToTrash (file))
                safe->reload();
            else
                safe->showStatus (trashFailedText);
        });
    }

    return menu;
}

void PatchBrowser::loadEntry (int row)
{
    const auto* found = entryForRow (row);
    if (found == nullptr)
        return;
    const auto entry = *found;

    juce::Component::SafePointer<PatchBrowser> safe (this);
    // A missing onLoad counts as a failed load.
    const bool loaded = onLoad && onLoad (entry);
    if (safe == nullptr)
        return;

    if (loaded)
    {
        // After a successful load this row becomes the current one, and its name is proposed for
        // Save a copy.
        currentReference = entry.reference();
        nameEditor.setText (entry.name, false);
        showStatus (startsWithPlayMidi (entry) ? entry.playMode : juce::String());
    }
    else
    {
        showStatus (loadFailedText);
    }
    // Repaints to move the current-row highlight. The filter is not re-run, so the visible rows
    // stay as they were.
    list.repaint();
}

//==============================================================================
void PatchBrowser::setSaveRowVisible (bool shouldBeVisible)
{
    saveRowVisible = shouldBeVisible;
    for (auto* component : std::initializer_list<juce::Component*> { &nameEditor, &categoryBox, &saveButton,
                                                                      &cancelButton })
        component->setVisible (shouldBeVisible);
    showStatus ({});
    // The save row takes or releases 80 px at the bottom, so the layout is redone at once.
    resized();

    // Focus can only go to a field on screen, so a browser not yet showing skips it.
    if (shouldBeVisible && nameEditor.isShowing())
    {
        nameEditor.grabKeyboardFocus();
        nameEditor.selectAll();
    }
}

void PatchBrowser::confirmSave()
{
    juce::Component::SafePointer<PatchBrowser> safe (this);
    // A missing onSave counts as a failed save.
    const auto file = onSave ? onSave (categoryBox.getText(), nameEditor.getText()) : juce::File();
    if (safe == nullptr)
        return;

    if (file == juce::File())
    {
        showStatus (saveFailedText);
        return;
    }

    // The new file is not yet in entries, so the index and its search texts are rebuilt before it
    // is made current.
    entries = buildLibraryIndex (libraryRoot);
    buildSearchTexts();
    currentReference = file.getFullPathName();

    const auto collection = savedPrefix + file.getParentDirectory().getFileName();
    if (! collections.contains (collection))
    {
        collections.add (collection);
        // A new folder is appended with id collections.size(), which is its new position plus one,
        // the same rule fillCollectionBox uses.
        collectionBox.addItem (collection, collections.size());
    }
    collectionBox.setSelectedId (collections.indexOf (collection) + 1, juce::dontSendNotification);

    // The search is cleared so that no leftover words hide the newly saved row.
    searchEditor.setText ({}, false);
    setSaveRowVisible (false);
    applyFilter();
}
} // namespace talvor

//==============================================================================
bool toggleFactoryCandidate (talvor::PatchBrowser& browser, const qova::PatchEntry& entry)
{
    const auto archive = browser.getArchive();
    bool written = false;
    // Every favourite with this file is flipped. Writing "|| written" on the right keeps the call
    // from being skipped once a write has succeeded.
    for (const auto& favorite : readFavorites (archive))
        if (favorite.file == entry.file)
            written = updateFavorite (archive, favorite.file, true, favorite.favoriteNote, ! favorite.factoryCandidate)
                      || written;

    // The browser reloads only when a write succeeded; with no matching favourite nothing changes.
    if (written)
        browser.reload();
    return written;
}

bool saveFavoriteNote (talvor::PatchBrowser& browser, const qova::PatchEntry& entry, const juce::String& note)
{
    // The note is written while the entry's candidate flag is kept as it is.
    const bool written = updateFavorite (browser.getArchive(), entry.file, true, note, entry.isFactoryCandidate);
    if (written)
        browser.reload();
    else
        browser.showStatus (talvor::noteFailedText);
    return written;
}

void showFavoriteNoteDialog (talvor::PatchBrowser& browser, const qova::PatchEntry& entry)
{
    auto window = std::make_unique<juce::AlertWindow> ("Favorite note", entry.name, juce::MessageBoxIconType::NoIcon);
    // The field starts with the row's description.
    window->addTextEditor ("note", entry.description, "What works / what to improve");
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // Typing goes on after the note; a first key must not replace the whole note.
    window->getTextEditor ("note")->setSelectAllWhenFocused (false);

    // The dialog is asynchronous, so both the browser and the window are checked before the result
    // is used.
    juce::Component::SafePointer<talvor::PatchBrowser> safeBrowser (&browser);
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window.get());
    talvor::showOwnedDialog (std::move (window), &browser, [safeBrowser, safeWindow, entry] (int result) {
        // Only the Save button (result 1) writes the note; Cancel, Escape or a closed browser do
        // nothing.
        if (result != 1 || safeBrowser == nullptr || safeWindow == nullptr)
            return;
        saveFavoriteNote (*safeBrowser, entry, safeWindow->getTextEditorContents ("note"));
    });
}

qova::PatchEntry snapshotBeforeAiEdit (const qova::PatchEntry& aiVersion)
{
    auto before = aiVersion;
    // The file becomes "Before.k310k" in the folder of the version's file, and every other field
    // is copied from the version.
    before.file = aiVersion.file.getSiblingFile ("Before.k310k");
    // A readable document supplies the name from its "patchName" attribute, or "Before AI edit"
    // when it has none. An unreadable file keeps the version's name.
    if (const auto document = readXmlFile (before.file))
        before.name = document->getStringAttribute ("patchName", "Before AI edit");
    return before;
}
