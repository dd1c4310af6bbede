#pragma once

#include "library/FactoryPreset.h"
#include "library/LibraryFiles.h"
#include "library/PatchEntry.h"

#include <vector>

class TalvorProcessor;

/** The library index: one flat list of everything the user can load, rebuilt from the
    catalogue and the disk whenever it is needed (the browser, the previous and next
    buttons) and never cached. In this order: every factory preset in catalogue order,
    every saved patch file under the library root, every active favourite, every AI
    version. The state keeps only "patchName", "libraryFile" and "libraryCollection";
    the current entry is found again from them. Message thread only. */

/** One AI version read from disk: a folder of "AI Versions" in the archive holding
    "Revision.xml", "Before.k310k" and "After.k310k". */
struct AiVersionEntry
{
    juce::File folder;
    juce::String name;
    juce::String summary;
    juce::String prompt;
    juce::String created;
};

/** Bounds on the walk through the library folder. A link to "/" or to a huge disk must
    not stall the message thread, and links that lead back up are never followed. */
namespace LibraryScanLimits
{
/** Folder levels below the library root that are looked into. */
constexpr int maxDepth = 16;
/** Directory entries (files and folders) examined in one walk. */
constexpr int maxEntries = 20000;
} // namespace LibraryScanLimits

/** The whole index over the library root; favourites and AI versions come from the
    archive beside it (patchArchiveFolder). Missing folders give no entries of that
    kind; nothing is created. */
std::vector<qova::PatchEntry> buildLibraryIndex (const juce::File& libraryRoot = defaultPatchLibraryRoot());

/** Every "*.k310k" file under the library root, found by walking its folders (links
    followed unless they lead back to a folder of the walk, hidden files and folders
    skipped, within LibraryScanLimits), sorted by path relative to the root in natural
    order ignoring case ("Pad 9" before "Pad 10"). Only plain files are listed. */
std::vector<juce::File> findSavedPatchFiles (const juce::File& libraryRoot);

/** The collection of a saved patch file: "Saved / " and its folder's path relative to
    the root, or "Saved / My Patches" for a file lying in the root itself. */
juce::String savedPatchCollection (const juce::File& libraryRoot, const juce::File& file);

/** The words a factory preset is found by, beside its name and description: the names
    of its notable modules. A preset on a basic rack gets the words of that rack. */
juce::String factoryPresetModuleWords (const FactoryPreset& preset);

/** "Play MIDI or the Contact Plate" for a preset that waits for a player, else
    "Self-playing". */
juce::String factoryPresetPlayMode (const FactoryPreset& preset);

/** The AI versions of the archive, the most recently created first. A folder counts
    when its "Revision.xml" reads as XML and "Before.k310k" and "After.k310k" are plain
    files beside it. */
std::vector<AiVersionEntry> readAiRevisions (const juce::File& archive);

/** The entry of the current patch, from the state's "libraryFile" and "patchName" and
    the processor's current program: the index entry of that file; or an entry made for
    a file the index does not hold (a version's "Before.k310k" goes to "AI Versions");
    without a file, the one saved patch of that name, else the factory entry of the
    current program; else an empty entry. */
qova::PatchEntry findCurrentLibraryEntry (const std::vector<qova::PatchEntry>& index, const juce::String& libraryFile,
                                          const juce::String& patchName, int currentProgram);

/** The same, from the processor's state and current program. */
qova::PatchEntry findCurrentLibraryEntry (const std::vector<qova::PatchEntry>& index, TalvorProcessor& processor);

/** The index position to load when stepping from the entry named by the reference
    through the collection: the next one (direction > 0) or the previous one, wrapping
    at both ends; the first (or, going back, the last) when the reference is not in the
    collection; -1 when the collection is empty. */
int stepInCollection (const std::vector<qova::PatchEntry>& index, const juce::String& reference,
                      const juce::String& collection, int direction);
