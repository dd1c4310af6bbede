#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Favourites: snapshots of patch documents in the archive's "Favorites" folder, each
    named after the rounded digest of its sound plus ".k310k", so one sound is one
    favourite however it was reached. Favourites are never deleted: removing one marks
    its file inactive, and its note and factory-candidate mark come back when the same
    sound is favourited again.

    Attributes added to the snapshot's root: "patchName", "favoriteDigest",
    "favoriteSource" (the library reference it was made from, or the digest),
    "favoriteActive" (1 or 0), "favoriteNote" (at most 2000 characters) and
    "factoryCandidate" (1 or 0). Every function takes the archive folder
    (patchArchiveFolder). Message thread only. */

/** One active favourite as read from disk. */
struct FavoriteEntry
{
    juce::File file;
    juce::String patchName;
    juce::String favoriteSource;
    juce::String favoriteDigest;
    juce::String favoriteNote;
    bool factoryCandidate = false;
};

/** The longest note a favourite keeps, in characters. */
constexpr int maxFavoriteNoteLength = 2000;

/** The snapshot file of a rounded digest: the digest plus ".k310k" in "Favorites". */
juce::File favoriteFileForDigest (const juce::File& archive, const juce::String& digest);

/** True when the snapshot file of the rounded digest reads and is marked active: what
    lights the toolbar star. */
bool isActiveFavoriteDigest (const juce::File& archive, const juce::String& digest);

/** The active favourites, sorted by name in natural order ignoring case. Files that do
    not read, and inactive ones, are left out; a missing folder gives none. */
std::vector<FavoriteEntry> readFavorites (const juce::File& archive);

/** Writes the document as the favourite of its sound, active, under the name
    ("Untitled patch" when empty) and the source reference (the digest when empty); an
    earlier snapshot of the same sound gives its note and candidate mark. The file, or
    an empty file when the write failed. */
juce::File addFavorite (const juce::File& archive, const juce::XmlElement& document, const juce::String& name,
                        const juce::String& source);

/** Marks inactive every active favourite made from the reference, or whose file is the
    reference. True when at least one was marked and no write failed. */
bool removeFavorite (const juce::File& archive, const juce::String& reference);

/** Rewrites a favourite's active flag, note (cut to maxFavoriteNoteLength characters)
    and candidate mark. False for a file outside the archive's "Favorites", a file that
    does not read, or a failed write. */
bool updateFavorite (const juce::File& archive, const juce::File& favoriteFile, bool active, const juce::String& note,
                     bool factoryCandidate);
