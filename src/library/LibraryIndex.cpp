/*
 * Builds the browser's flat index of patches and answers questions about it. buildLibraryIndex
 * appends four groups in a fixed order: the factory catalogue, saved patch files found by a
 * bounded recursive walk of the library root, active favourites, and AI revision folders from the
 * archive. Each group keeps the order it was produced in. Factory entries also get search words
 * taken from their rack and a play-mode label. findCurrentLibraryEntry maps a stored file path,
 * patch name or program number back to an index entry, and stepInCollection moves to the
 * neighbouring member of a collection, wrapping at either end.
 */
#include "library/LibraryIndex.h"

#include "engine/TalvorProcessor.h"
#include "library/Favorites.h"

#include <algorithm>

#if ! JUCE_WINDOWS
 #include <cstdlib>
#endif

namespace
{
const char* const aiVersionsName = "AI Versions";
const char* const favoritesCollection = "Favorites";

bool isHidden (const juce::File& file)
{
    return file.getFileName().startsWithChar ('.');
}

/** True for a full path; "~" and relative text are not taken as paths. */
bool isAbsolutePathText (const juce::String& path)
{
#if JUCE_WINDOWS
    return juce::File::isAbsolutePath (path);
#else
    // Off Windows only a leading slash counts, so "~/x" and "x/y" are treated as non-paths, never
    // expanded or resolved against the working directory.
    return path.startsWithChar ('/');
#endif
}

bool isPatchFileName (const juce::String& name)
{
    // The same match as the folder listings use (case-sensitive where file names are).
    return name.matchesWildcard (juce::String ("*") + patchFileExtension, ! juce::File::areFileNamesCaseSensitive());
}

//==============================================================================
// The walk through the library folders.

/** The folder's path with every link resolved: what tells a link back up the tree. */
juce::String resolvedPath (const juce::File& folder)
{
#if JUCE_WINDOWS
    return folder.getFullPathName();
#else
    // realpath with a null buffer allocates its result, which is why it is freed below. If
    // resolving fails, the plain path is used, so cycle detection for that folder falls back to
    // comparing unresolved paths.
    char* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return folder.getFullPathName();
    const auto path = juce::String::fromUTF8 (resolved);
    std::free (resolved);
    return path;
#endif
}

// The path below the root is kept beside the file because the final order is by that path, not by
// file name alone.
struct FoundPatch
{
    juce::String relativePath;
    juce::File file;
};

struct LibraryWalk
{
    std::vector<FoundPatch> found;
    juce::StringArray openFolders; // resolved paths of the folders being walked, root first
    // One budget shared by the whole walk across all levels. Each item the iterator yields costs
    // one, patch or not, so a huge tree ends the walk early instead of stalling.
    int entriesLeft = LibraryScanLimits::maxEntries;

    // Depth-first: a folder's own patch files are recorded before any of its sub-folders is
    // entered. A folder stays in openFolders only while it and its sub-folders are being walked. A
    // folder reached through two separate links is therefore walked each time; only a link to an
    // ancestor is refused.
    void walk (const juce::File& folder, const juce::String& relativeFolder, int depth)
    {
        const auto resolved = resolvedPath (folder);
        if (openFolders.contains (resolved))
            return; // a link back to a folder of this walk
        openFolders.add (resolved);

        // Files first, then folders: each listing is only this level.
        juce::Array<juce::File> subFolders;
        for (const auto& item : juce::RangedDirectoryIterator (folder, false, "*",
                                                               juce::File::findFilesAndDirectories
                                                                   | juce::File::ignoreHiddenFiles))
        {
            // Counted before the hidden test, so skipped items still use up the budget. Once the
            // budget goes negative, the rest of this folder is dropped.
            if (--entriesLeft < 0)
                break;

            const auto file = item.getFile();
            if (isHidden (file)) // crash-left temporaries of the atomic writer are hidden
                continue;

            const auto relative = relativeFolder.isEmpty() ? file.getFileName()
                                                           : relativeFolder + juce::File::getSeparatorString()
                                                                 + file.getFileName();
            // Sub-folders are only collected at this point, so the listing of this level finishes
            // before any recursion starts.
            if (item.isDirectory())
                subFolders.add (file);
            else if (isPatchFileName (file.getFileName()) && isRegularFile (file))
                found.push_back ({ relative, file });
        }

        // The root is depth 0. Folders at maxDepth have their files listed, but their sub-folders
        // are not entered.
        if (depth < LibraryScanLimits::maxDepth)
            for (const auto& sub : subFolders)
            {
                // If an earlier sibling's subtree used up the budget, the remaining siblings are
                // skipped entirely.
                if (entriesLeft <= 0)
                    break;
                walk (sub,
                      relativeFolder.isEmpty() ? sub.getFileName()
                                               : relativeFolder + juce::File::getSeparatorString() + sub.getFileName(),
                      depth + 1);
            }

        // Removed on the way out, so openFolders always holds just the current chain from the
        // root.
        openFolders.removeString (resolved);
    }
};

//==============================================================================
// Search words of the factory presets.

const char* const basicRackWords = "Duvivuzu Dedovuz Thruster Array Divo Vozu Bridge Void Chamber reverb ";

/** Words each basic rack adds to basicRackWords, by base layout. */
const char* const basicRackExtraWords[] = {
    "",                                                         // 0: keys, oscillator, envelope, gate, reverb
    "Flight Path Time Rift delay ",                             // 1
    "Prism Uncertainty Drive ",                                 // 2
    "Prism Uncertainty Drive Flight Path Time Rift delay ",     // 3
    "Orbit Time Rift delay ",                                   // 4
    "Spectra Uncertainty Drive ",                               // 5
    "Flight Path Time Rift delay Pulsar ",                      // 6
};

/** A notable module of a preset's own rack and the words it is found by. */
struct ModuleWordRule
{
    // Compared as a prefix unless wholeKey is set, so "rev" matches every key that begins with it.
    const char* keyStart;
    bool wholeKey; // only the key itself (the first sequencer), not its other instances
    const char* words;
};

// Order matters: each module takes only the first rule it matches.
const ModuleWordRule moduleWordRules[] = {
    { "atl", false, "Atlas" },
    { "pdx", false, "Paradox" },
    { "cas", false, "Cascade" },
    { "mm", false, "Utility Bay" },
    { "seq", true, "Flight Path" },
    { "pen", false, "Pulsar" },
    { "rev", false, "Void Chamber reverb" },
    { "dly", false, "Time Rift delay" },
};
} // namespace

//==============================================================================
std::vector<juce::File> findSavedPatchFiles (const juce::File& libraryRoot)
{
    // A missing root gives no patches instead of a walk of something that is not a folder.
    if (! libraryRoot.isDirectory())
        return {};

    LibraryWalk walk;
    walk.walk (libraryRoot, {}, 0);

    // Natural order ignoring case on the whole relative path, so "Pad 2" sorts before "Pad 10".
    // The sort is stable, so ties keep the walk's order.
    std::stable_sort (walk.found.begin(), walk.found.end(), [] (const FoundPatch& a, const FoundPatch& b) {
        return a.relativePath.compareNatural (b.relativePath, false) < 0;
    });

    std::vector<juce::File> files;
    files.reserve (walk.found.size());
    for (const auto& patch : walk.found)
        files.push_back (patch.file);
    return files;
}

juce::String savedPatchCollection (const juce::File& libraryRoot, const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    // Files lying directly in the root are shown under "My Patches" even though they sit beside
    // that folder, not in it.
    if (folder == libraryRoot)
        return "Saved / My Patches";
    return "Saved / " + folder.getRelativePathFrom (libraryRoot);
}

juce::String factoryPresetModuleWords (const FactoryPreset& preset)
{
    // A preset without modules of its own uses its base layout's rack: the shared words plus that
    // layout's extras. For example, layout 3 adds "Prism Uncertainty Drive Flight Path Time Rift
    // delay ". A layout outside 0 to 6 gets only the shared words.
    if (preset.modules.empty())
    {
        const auto layout = preset.baseLayout;
        juce::String words (basicRackWords);
        if (layout >= 0 && layout < static_cast<int> (std::size (basicRackExtraWords)))
            words << basicRackExtraWords[layout];
        return words;
    }

    // Each phrase is added once, in the order modules first hit it. For example, keys "dly1",
    // "rev1", "dly2" give "Time Rift delay Void Chamber reverb". A rack where no module matches
    // any rule gives empty text, with no basic rack words.
    juce::StringArray names;
    for (const auto& module : preset.modules)
        for (const auto& rule : moduleWordRules)
        {
            const bool matches = rule.wholeKey ? module.moduleKey == rule.keyStart
                                               : module.moduleKey.startsWith (rule.keyStart);
            if (matches)
            {
                names.addIfNotAlreadyThere (rule.words);
                break;
            }
        }
    return names.joinIntoString (" ");
}

juce::String factoryPresetPlayMode (const FactoryPreset& preset)
{
    return preset.needsPlayer() ? "Play MIDI or the Contact Plate" : "Self-playing";
}

std::vector<AiVersionEntry> readAiRevisions (const juce::File& archive)
{
    std::vector<AiVersionEntry> versions;
    const auto folder = archive.getChildFile (aiVersionsName);
    if (! folder.isDirectory())
        return versions;

    // Uses the same entry budget as the walk. Folders missing either snapshot, or whose
    // Revision.xml does not read, are skipped without notice.
    int entriesLeft = LibraryScanLimits::maxEntries;
    for (const auto& item : juce::RangedDirectoryIterator (folder, false, "*",
                                                           juce::File::findDirectories | juce::File::ignoreHiddenFiles))
    {
        if (--entriesLeft < 0)
            break;

        const auto versionFolder = item.getFile();
        if (isHidden (versionFolder))
            continue;
        // Both snapshots must be plain files. The entry built later points at After.k310k.
        if (! isRegularFile (versionFolder.getChildFile ("Before.k310k"))
            || ! isRegularFile (versionFolder.getChildFile ("After.k310k")))
            continue;

        const auto revision = readXmlFile (versionFolder.getChildFile ("Revision.xml"));
        if (revision == nullptr)
            continue;

        versions.push_back ({ versionFolder, revision->getStringAttribute ("name"),
                              revision->getStringAttribute ("summary"), revision->getStringAttribute ("prompt"),
                              revision->getStringAttribute ("created") });
    }

    // Character codes, not natural order: "created" is a time stamp written to sort this way.
    std::stable_sort (versions.begin(), versions.end(), [] (const AiVersionEntry& a, const AiVersionEntry& b) {
        // b is compared before a, so the latest stamp comes first.
        return b.created.compare (a.created) < 0;
    });
    return versions;
}

std::vector<qova::PatchEntry> buildLibraryIndex (const juce::File& libraryRoot)
{
    std::vector<qova::PatchEntry> index;
    const auto& catalogue = factoryPresets();
    const auto savedFiles = findSavedPatchFiles (libraryRoot);
    const auto archive = patchArchiveFolder (libraryRoot);
    const auto favorites = readFavorites (archive);
    const auto versions = readAiRevisions (archive);
    index.reserve (catalogue.size() + savedFiles.size() + favorites.size() + versions.size());

    // Factory entries come first and carry their catalogue position as factoryIndex.
    // findCurrentLibraryEntry treats any entry with a negative factoryIndex as non-factory.
    for (size_t i = 0; i < catalogue.size(); ++i)
    {
        const auto& preset = catalogue[i];
        qova::PatchEntry entry;
        entry.name = preset.name;
        entry.collection = "Factory / " + preset.category;
        entry.factoryIndex = static_cast<int32_t> (i);
        entry.description = preset.description;
        entry.playMode = factoryPresetPlayMode (preset);
        entry.moduleWords = factoryPresetModuleWords (preset);
        index.push_back (std::move (entry));
    }

    for (const auto& file : savedFiles)
    {
        qova::PatchEntry entry;
        // Saved patches are named by file name only, so the same name can appear in several
        // folders.
        entry.name = file.getFileNameWithoutExtension();
        entry.collection = savedPatchCollection (libraryRoot, file);
        entry.file = file;
        index.push_back (std::move (entry));
    }

    for (const auto& favorite : favorites)
    {
        qova::PatchEntry entry;
        entry.name = favorite.patchName;
        entry.collection = favoritesCollection;
        entry.file = favorite.file;
        // The favourite's note serves as its description.
        entry.description = favorite.favoriteNote;
        entry.isFavorite = true;
        entry.isFactoryCandidate = favorite.factoryCandidate;
        index.push_back (std::move (entry));
    }

    for (const auto& version : versions)
    {
        qova::PatchEntry entry;
        entry.name = version.name;
        entry.collection = aiVersionsName;
        // The entry opens the After snapshot. Its description is the summary, with the time stamp
        // on a second line.
        entry.file = version.folder.getChildFile ("After.k310k");
        entry.description = version.summary + "\n" + version.created;
        entry.isAiVersion = true;
        index.push_back (std::move (entry));
    }

    return index;
}

qova::PatchEntry findCurrentLibraryEntry (const std::vector<qova::PatchEntry>& index, const juce::String& libraryFile,
                                          const juce::String& patchName, int currentProgram)
{
    // The state comes from outside (a saved state, a patch file): a path that is not
    // absolute names no library file.
    if (isAbsolutePathText (libraryFile))
    {
        // An exact path match wins, so a file that is already indexed keeps its name and
        // collection.
        for (const auto& entry : index)
            if (entry.file.getFullPathName() == libraryFile)
                return entry;

        const juce::File file (libraryFile);
        qova::PatchEntry entry;
        entry.file = file;
        // A file not in the index that lies two levels below an "AI Versions" folder, such as
        // ".../AI Versions/<revision>/Before.k310k", is taken as a revision snapshot.
        // readAiRevisions indexes only After files, so such an entry shows the stored name or
        // "Before AI edit".
        if (file.getParentDirectory().getParentDirectory().getFileName() == aiVersionsName)
        {
            entry.name = patchName.isNotEmpty() ? patchName : juce::String ("Before AI edit");
            entry.collection = aiVersionsName;
        }
        else
        {
            entry.name = file.getFileNameWithoutExtension();
            // Any other unindexed file is labelled by its immediate folder only, not by its path
            // from the root.
            entry.collection = "Saved / " + file.getParentDirectory().getFileName();
        }
        return entry;
    }

    // Without a path, a non-factory entry is chosen by name only when exactly one entry has that
    // name. Two saved patches called "Bass" in different folders give no name match and fall
    // through to the program number.
    const qova::PatchEntry* named = nullptr;
    int namedCount = 0;
    for (const auto& entry : index)
        if (entry.factoryIndex < 0 && entry.name == patchName)
        {
            named = &entry;
            ++namedCount;
        }
    if (namedCount == 1)
        return *named;

    // The factory entry is found by program number. A negative program, or no match, gives an
    // empty entry.
    if (currentProgram >= 0)
        for (const auto& entry : index)
            if (entry.factoryIndex == currentProgram)
                return entry;

    return {};
}

qova::PatchEntry findCurrentLibraryEntry (const std::vector<qova::PatchEntry>& index, TalvorProcessor& processor)
{
    const auto& state = processor.getParameterState().state;
    return findCurrentLibraryEntry (index, state.getProperty ("libraryFile").toString(),
                                    state.getProperty ("patchName").toString(), processor.getCurrentProgram());
}

// Returns a position in the full index, not in the collection, or -1 when the collection has no
// members.
int stepInCollection (const std::vector<qova::PatchEntry>& index, const juce::String& reference,
                      const juce::String& collection, int direction)
{
    std::vector<int> members;
    for (size_t i = 0; i < index.size(); ++i)
        if (index[i].collection == collection)
            members.push_back (static_cast<int> (i));

    if (members.empty())
        return -1;

    // If several members share the reference, the last one wins.
    int place = -1;
    for (size_t p = 0; p < members.size(); ++p)
        if (index[static_cast<size_t> (members[p])].reference() == reference)
            place = static_cast<int> (p);

    // An unknown reference starts from an end: stepping back lands on the last member and stepping
    // forward on the first.
    if (place < 0)
        return direction < 0 ? members.back() : members.front();

    const int n = static_cast<int> (members.size());
    // A direction of zero counts as forward. Every call moves by exactly one place.
    const int step = direction < 0 ? -1 : 1;
    // Adding n keeps the sum non-negative before the modulo. For example, with 4 members, place 0
    // and step -1 give (0 - 1 + 4) % 4 = 3, the last member; place 3 and step +1 wrap to 0.
    return members[static_cast<size_t> ((place + step + n) % n)];
}
