#include "library/LibraryPatches.h"

#include "engine/PatchState.h"
#include "engine/TalvorProcessor.h"
#include "library/AppSettings.h"
#include "library/Favorites.h"
#include "library/PatchDigest.h"

namespace
{
const juce::Identifier patchNameKey ("patchName");
const juce::Identifier libraryFileKey ("libraryFile");
const juce::Identifier libraryCollectionKey ("libraryCollection");
const char* const loadLookSetting = "loadWithSavedLook";
} // namespace

juce::File savePatchAs (TalvorProcessor& processor, const juce::String& folderName, const juce::String& patchName,
                        const juce::File& libraryRoot)
{
    const auto name = patchName.trim();
    if (name.isEmpty() || ! isLibraryFolderName (folderName))
        return {};

    auto document = processor.createPatchState();
    if (document == nullptr)
        return {};

    const auto file = writePatchFileInFolder (libraryRoot.getChildFile (folderName), name, *document);
    if (file == juce::File())
        return {};

    auto state = processor.getParameterState().state;
    state.setProperty (patchNameKey, file.getFileNameWithoutExtension(), nullptr);
    state.setProperty (libraryFileKey, file.getFullPathName(), nullptr);
    state.setProperty (libraryCollectionKey, "Saved / " + folderName, nullptr);
    return file;
}

bool loadWithSavedLook()
{
    return appSettings().getBoolValue (loadLookSetting, true);
}

void setLoadWithSavedLook (bool shouldLoadLook)
{
    auto& settings = appSettings();
    settings.setValue (loadLookSetting, shouldLoadLook);
    settings.saveIfNeeded();
}

FavoriteToggle toggleFavoriteForCurrentPatch (TalvorProcessor& processor, const juce::File& archive)
{
    const auto document = processor.createPatchState();
    if (document == nullptr)
        return FavoriteToggle::nothing;

    const auto digest = patchDigest (*document, true);
    for (const auto& favorite : readFavorites (archive))
        if (favorite.favoriteDigest == digest)
            return updateFavorite (archive, favorite.file, false, favorite.favoriteNote, favorite.factoryCandidate)
                       ? FavoriteToggle::removed
                       : FavoriteToggle::failed;

    const auto& state = processor.getParameterState().state;
    const bool named = state.hasProperty (patchNameKey);
    const int program = processor.getCurrentProgram();

    const auto name = named ? state.getProperty (patchNameKey).toString() : processor.getProgramName (program);
    auto source = state.getProperty (libraryFileKey).toString();
    if (source.isEmpty() && ! named)
        source = "factory:" + juce::String (program);

    return addFavorite (archive, *document, name, source) != juce::File() ? FavoriteToggle::added : FavoriteToggle::failed;
}

bool isCurrentPatchFavorite (TalvorProcessor& processor, const juce::File& archive)
{
    const auto document = processor.createPatchState();
    return document != nullptr && isActiveFavoriteDigest (archive, patchDigest (*document, true));
}
