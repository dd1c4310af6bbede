#pragma once

#include "library/LibraryFiles.h"
#include "library/PatchEntry.h"

class TalvorProcessor;

/** What the library does with the current patch: favouriting it from the toolbar star,
    telling whether it is a favourite, and whether loads bring their own look. Message
    thread only. */

/** Saves the current patch into the named library folder (made when missing) under the
    trimmed name, made a legal file name and numbered when taken ("Bass", "Bass2"). On
    success the state's "patchName" is the file's name, "libraryFile" its path and
    "libraryCollection" "Saved / " and the folder name; the file is returned. A blank
    name, a folder name that is not one path component, or a failed write return an
    empty file and change nothing. */
juce::File savePatchAs (TalvorProcessor& processor, const juce::String& folderName, const juce::String& patchName,
                        const juce::File& libraryRoot = defaultPatchLibraryRoot());

/** The body of the undoable edit that loads one library entry. A file entry's document
    replaces the patch; with "loadWithSavedLook" off the panel finish and cable colours
    in use before stay, and "patchName" becomes the entry's name. A factory entry
    applies its catalogue preset, look included. Then "libraryFile" is the file's path
    (empty for a factory entry) and "libraryCollection" the entry's collection. False,
    with nothing changed, when the document is missing or refused, or the factory index
    lies outside the catalogue. */
bool loadLibraryPatch (TalvorProcessor& processor, const qova::PatchEntry& entry, const juce::XmlElement* document);

/** Loads one library entry as one undoable edit and selects the look the state then
    holds ("theme" and "cableway"; the current ones where absent). A file entry must be
    a plain, readable patch document whose root is "PARAMS" (any case). False, with the
    patch unchanged, when it cannot be loaded. The editor's form also refreshes the
    editor: theme colours, cables, undo tooltips. */
bool openLibraryEntry (TalvorProcessor& processor, const qova::PatchEntry& entry);

/** The application setting "loadWithSavedLook" (absent means true): a loaded patch
    file brings its own panel finish and cable colours. */
bool loadWithSavedLook();

/** Stores "loadWithSavedLook" and saves the settings file at once. The setting holds
    for this run either way; false when the file could not be written, so the choice is
    not kept for the next run. */
bool setLoadWithSavedLook (bool shouldLoadLook);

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
