#pragma once

#include "library/LibraryFiles.h"
#include "library/PatchEntry.h"

class TalvorProcessor;

/** What the library does with the current patch: favouriting it from the toolbar star,
    telling whether it is a favourite, and whether loads bring their own look. Message
    thread only. */

/** The application setting "loadWithSavedLook" (absent means true): a loaded patch
    file brings its own panel finish and cable colours. */
bool loadWithSavedLook();

/** Stores "loadWithSavedLook" and saves the settings file at once. */
void setLoadWithSavedLook (bool shouldLoadLook);

/** The outcome of the toolbar star. */
enum class FavoriteToggle
{
    nothing, // no patch document
    added,
    removed,
    failed
};

/** Favourites the current patch, or un-favourites it when its sound is an active
    favourite already. The name is the state's "patchName", or, without one, the current
    factory program's "Category / Name"; the source is the state's "libraryFile", or
    "factory:" with the current program when the patch has no name at all. */
FavoriteToggle toggleFavoriteForCurrentPatch (TalvorProcessor& processor,
                                              const juce::File& archive = patchArchiveFolder());

/** True when the current patch's sound is an active favourite: what lights the star. */
bool isCurrentPatchFavorite (TalvorProcessor& processor, const juce::File& archive = patchArchiveFolder());
