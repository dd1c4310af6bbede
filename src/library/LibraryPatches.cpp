/*
 * Carries the current patch into and out of the library: saving it into a library folder, loading
 * an entry as one undoable edit, and adding or removing it as a favourite. Each save or load ends
 * by writing the state's "patchName", "libraryFile" and "libraryCollection", and the library uses
 * these to find the current entry again. openLibraryEntry checks the entry and reads its document
 * first, then runs loadLibraryPatch inside performEdit and selects the look the state then holds.
 * Favourites are matched by the digests of the current patch document, not by name or file.
 */
#include "library/LibraryPatches.h"

#include "editor/look/Theme.h"
#include "engine/PatchState.h"
#include "engine/StateTreeNames.h"
#include "engine/TalvorProcessor.h"
#include "library/AppSettings.h"
#include "library/FactoryPreset.h"
#include "library/Favorites.h"
#include "library/PatchDigest.h"

namespace
{
using stateTree::patchNameKey;
using stateTree::libraryFileKey;
using stateTree::libraryCollectionKey;
using stateTree::themeKey;
using stateTree::cablewayKey;
// Key in the application settings. It is read with a default of true, so a key never written means
// loaded files bring their own look.
const char* const loadLookSetting = "loadWithSavedLook";

/** A look index stored in the state, or the fallback when there is none. */
int storedIndex (const juce::ValueTree& state, const juce::Identifier& key, int fallback)
{
    // A missing property keeps the look in use: a patch without "cableway" leaves the current
    // cable set selected.
    if (! state.hasProperty (key))
        return fallback;
    // Whatever parseSaturatedInt returns is limited to -1..1000 before narrowing, so a result of
    // 5000 gives 1000 and the cast to int cannot overflow.
    return static_cast<int> (juce::jlimit<int64_t> (-1, 1000, parseSaturatedInt (state.getProperty (key).toString())));
}

bool isFactoryEntryInCatalogue (const qova::PatchEntry& entry)
{
    // Guards every use of factoryIndex as a catalogue position: with 40 presets, indices 0 to 39
    // pass and 40 fails.
    return entry.factoryIndex >= 0 && entry.factoryIndex < static_cast<int> (factoryPresets().size());
}
} // namespace

juce::File savePatchAs (TalvorProcessor& processor, const juce::String& folderName, const juce::String& patchName,
                        const juce::File& libraryRoot)
{
    const auto name = patchName.trim();
    // The name is trimmed before the test, so "   " counts as blank. Every early return leaves the
    // state untouched.
    if (name.isEmpty() || ! isLibraryFolderName (folderName))
        return {};

    auto document = processor.createPatchState();
    if (document == nullptr)
        return {};

    // The written file's name can differ from the requested one because it is made legal and
    // numbered when taken. That is why "patchName" below comes from the file and not from name.
    const auto file = writePatchFileInFolder (libraryRoot.getChildFile (folderName), name, *document);
    if (file == juce::File())
        return {};

    // The state changes only after the write succeeded.
    auto state = processor.getParameterState().state;
    state.setProperty (patchNameKey, file.getFileNameWithoutExtension(), nullptr);
    state.setProperty (libraryFileKey, file.getFullPathName(), nullptr);
    state.setProperty (libraryCollectionKey, "Saved / " + folderName, nullptr);
    return file;
}

bool loadLibraryPatch (TalvorProcessor& processor, const qova::PatchEntry& entry, const juce::XmlElement* document)
{
    if (entry.factoryIndex >= 0)
    {
        if (! isFactoryEntryInCatalogue (entry))
            return false;
        processor.applyFactoryPreset (entry.factoryIndex);
    }
    else
    {
        if (document == nullptr)
            return false;

        // The look in use is read before loadPatchState, which may replace "theme" and "cableway"
        // with the file's own values. With loadWithSavedLook off, these saved values are written
        // back over them.
        const int finish = talvor::theme().currentFinish;
        const int cableSet = talvor::theme().currentCableSet;
        if (! processor.loadPatchState (*document))
            return false;

        auto state = processor.getParameterState().state;
        if (! loadWithSavedLook())
        {
            state.setProperty (themeKey, finish, nullptr);
            state.setProperty (cablewayKey, cableSet, nullptr);
        }
        // Only file loads set "patchName" here. The factory branch leaves it to
        // applyFactoryPreset.
        state.setProperty (patchNameKey, entry.name, nullptr);
    }

    auto state = processor.getParameterState().state;
    // Both branches end here. A factory entry stores an empty "libraryFile", so the current entry
    // is then found from the program rather than from a file.
    state.setProperty (libraryFileKey, entry.factoryIndex >= 0 ? juce::String() : entry.file.getFullPathName(), nullptr);
    state.setProperty (libraryCollectionKey, entry.collection, nullptr);
    return true;
}

bool openLibraryEntry (TalvorProcessor& processor, const qova::PatchEntry& entry)
{
    std::unique_ptr<juce::XmlElement> document;
    // Everything that can be checked is checked before performEdit. A missing, unreadable or
    // non-"PARAMS" file, or a factory index outside the catalogue, therefore opens no edit at all.
    if (entry.factoryIndex < 0)
    {
        document = readXmlFile (entry.file);
        if (document == nullptr || ! document->getTagName().equalsIgnoreCase ("PARAMS"))
            return false;
    }
    else if (! isFactoryEntryInCatalogue (entry))
    {
        return false;
    }

    // The patch's look is chosen before the edit tells the editor of the change, so the
    // rack it lays out draws the cables in their colours at once.
    bool loaded = false;
    processor.performEdit ([&]
    {
        // loaded is captured by reference, so the result of the body reaches the caller after
        // performEdit returns.
        loaded = loadLibraryPatch (processor, entry, document.get());
        if (! loaded)
            return;

        const auto& state = processor.getParameterState().state;
        // Selected from the state after the load. This is the preset's look, the file's look, or,
        // with the setting off, the look written back by loadLibraryPatch, which selects the same
        // finish again.
        talvor::selectPanelFinish (storedIndex (state, themeKey, talvor::theme().currentFinish));
        talvor::selectCableColourSet (storedIndex (state, cablewayKey, talvor::theme().currentCableSet));
    });
    return loaded;
}

bool loadWithSavedLook()
{
    return appSettings().getBoolValue (loadLookSetting, true);
}

bool setLoadWithSavedLook (bool shouldLoadLook)
{
    auto& settings = appSettings();
    settings.setValue (loadLookSetting, shouldLoadLook);
    // The value is set in memory first. The returned flag tells only whether the settings file was
    // written.
    return settings.saveIfNeeded();
}

FavoriteToggle toggleFavoriteForCurrentPatch (TalvorProcessor& processor, const juce::File& archive)
{
    const auto document = processor.createPatchState();
    if (document == nullptr)
        return FavoriteToggle::nothing;

    // A favourite written before the settings were left out of the digest carries the
    // digest with them.
    const auto [digest, earlierDigest] = patchDigests (*document, true);
    // The first favourite whose digest matches is updated and the function returns; later matches
    // are not touched.
    for (const auto& favorite : readFavorites (archive))
        if (favorite.favoriteDigest == digest || favorite.favoriteDigest == earlierDigest)
            return updateFavorite (archive, favorite.file, false, favorite.favoriteNote, favorite.factoryCandidate)
                       ? FavoriteToggle::removed
                       : FavoriteToggle::failed;

    const auto& state = processor.getParameterState().state;
    const bool named = state.hasProperty (patchNameKey);
    const int program = processor.getCurrentProgram();

    // With no "patchName" the factory program's name is used. With a name but no "libraryFile",
    // the source stays empty.
    const auto name = named ? state.getProperty (patchNameKey).toString() : processor.getProgramName (program);
    auto source = state.getProperty (libraryFileKey).toString();
    // Example: program 3, no name and no file give the source "factory:3".
    if (source.isEmpty() && ! named)
        source = "factory:" + juce::String (program);

    return addFavorite (archive, *document, name, source) != juce::File() ? FavoriteToggle::added : FavoriteToggle::failed;
}

bool isCurrentPatchFavorite (TalvorProcessor& processor, const juce::File& archive)
{
    // The star asks after every edit. Without a single snapshot file in the favourites
    // folder no patch is a favourite, and the document and its digest, which cost more
    // than the edit itself, are not needed to know that.
    const auto folder = favoritesFolder (archive);
    // Returns before building the document or its digests when the favourites folder is missing or
    // holds no patch file.
    if (! folder.isDirectory()
        || juce::RangedDirectoryIterator (folder, false, juce::String ("*") + patchFileExtension, juce::File::findFiles)
               == juce::RangedDirectoryIterator())
        return false;

    const auto digests = currentPatchDigests (processor, true);
    if (! digests.has_value())
        return false;
    const auto& [digest, earlierDigest] = *digests;
    // The current digest is tried first. The earlier one is checked only when it differs, which
    // saves a second archive lookup.
    if (isActiveFavoriteDigest (archive, digest))
        return true;

    // A favourite written before the settings were left out of the digest is named by
    // the digest with them.
    return earlierDigest != digest && isActiveFavoriteDigest (archive, earlierDigest);
}
