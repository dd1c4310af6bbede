#include "library/LibraryPatches.h"

#include "engine/TalvorProcessor.h"
#include "library/AppSettings.h"
#include "library/Favorites.h"
#include "library/PatchDigest.h"

namespace
{
const juce::Identifier patchNameKey ("patchName");
const juce::Identifier libraryFileKey ("libraryFile");
const char* const loadLookSetting = "loadWithSavedLook";
} // namespace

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
