/*
 * Tests the library index and the helpers built on it. buildLibraryIndex lists factory presets
 * first, then saved patches walked under the root, then active favourites, then complete AI
 * versions newest first. It also covers how a factory preset's play mode and module words are
 * derived from its rack, how findCurrentLibraryEntry resolves what is loaded, and how
 * stepInCollection moves within one collection. The fixture writes saved patches under root and AI
 * version folders under the archive, and filters index entries back down to the saved ones.
 */
#include "library/Favorites.h"
#include "library/LibraryIndex.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace marrowind::test;

namespace
{
/** A patch document small enough for a test and distinct by its one knob. */
std::unique_ptr<juce::XmlElement> patchDocument (const juce::String& name, double value = 1.0)
{
    // Each document has one osc1.timbre knob, so favourites made from different values get
    // different digests.
    auto document = std::make_unique<juce::XmlElement> ("PARAMS");
    document->setAttribute ("patchName", name);
    auto* param = document->createNewChildElement ("PARAM");
    param->setAttribute ("id", "osc1.timbre");
    param->setAttribute ("value", value);
    return document;
}

struct IndexFixture : ::testing::Test
{
    ScratchFolder scratch;
    juce::File root = scratch.folder.getChildFile ("Patches");
    juce::File archive = scratch.folder.getChildFile ("Patch Archive");
    // Captured once so tests can address the entries after the factory block by offset.
    const size_t factoryCount = factoryPresets().size();

    // The patch inside is named after the file, so a row's name also tells which file was read.
    juce::File savePatch (const juce::String& relativePath)
    {
        const auto file = root.getChildFile (relativePath);
        writeText (file, patchDocument (file.getFileNameWithoutExtension())->toString());
        return file;
    }

    /** An AI version folder; `files` says which of Revision.xml, Before and After it has. */
    juce::File aiVersion (const juce::String& folderName, const juce::String& created, const juce::String& name,
                          const juce::String& revisionText = {}, bool before = true, bool after = true)
    {
        // Leaving out Before, After or a parseable Revision.xml yields an incomplete version that
        // the index must skip; revisionText replaces the default revision element.
        const auto folder = archive.getChildFile ("AI Versions").getChildFile (folderName);
        writeText (folder.getChildFile ("Revision.xml"),
                   revisionText.isNotEmpty() ? revisionText
                                             : "<AIRevision name=\"" + name + "\" summary=\"Brighter " + name
                                                   + "\" prompt=\"make it brighter\" created=\"" + created + "\"/>");
        if (before)
            writeText (folder.getChildFile ("Before.k310k"), patchDocument ("Old " + name)->toString());
        if (after)
            writeText (folder.getChildFile ("After.k310k"), patchDocument (name)->toString());
        return folder;
    }

    // Saved entries are the ones that are neither factory (factoryIndex below zero), favourite nor
    // AI version.
    std::vector<qova::PatchEntry> savedEntries (const std::vector<qova::PatchEntry>& index)
    {
        std::vector<qova::PatchEntry> saved;
        for (const auto& entry : index)
            if (entry.factoryIndex < 0 && ! entry.isFavorite && ! entry.isAiVersion)
                saved.push_back (entry);
        return saved;
    }

    /** "name | collection" of each saved entry, in index order. */
    juce::StringArray savedRows()
    {
        juce::StringArray rows;
        for (const auto& entry : savedEntries (buildLibraryIndex (root)))
            rows.add (entry.name + " | " + entry.collection);
        return rows;
    }
};
} // namespace

// The collection is "Saved / " plus the folder path below root, and a loose file at the root falls
// into My Patches. The rows come in path order, compared ignoring case with numbers by value:
// Bass/Old/Deep before Bass/Sub, Loose before My Patches, then pad 2, Pad 9, Pad 10.
TEST_F (IndexFixture, SavedPatchesInNaturalOrderWithTheirFolderAsCollection)
{
    savePatch ("My Patches/Pad 10.k310k");
    savePatch ("My Patches/Pad 9.k310k");
    savePatch ("My Patches/pad 2.k310k");
    savePatch ("Loose.k310k");
    savePatch ("Bass/Old/Deep.k310k");
    savePatch ("Bass/Sub.k310k");
    writeText (root.getChildFile ("My Patches/readme.txt"), "not a patch");
    // A temporary left by an interrupted write starts with a dot and is skipped, although it ends
    // in the patch extension.
    writeText (root.getChildFile ("My Patches/.Pad 3.k310k.tmp123.k310k"), "crash-left temporary");
    writeText (root.getChildFile (".cache/Hidden.k310k"), "<PARAMS/>");
    root.getChildFile ("Folder.k310k").createDirectory();
    ASSERT_EQ (::mkfifo (root.getChildFile ("My Patches/Pipe.k310k").getFullPathName().toRawUTF8(), 0600), 0);

    // Nested collection names use the platform separator, so the expected row is built with it.
    const auto separator = juce::File::getSeparatorString();
    EXPECT_EQ (savedRows(), juce::StringArray ("Deep | Saved / Bass" + separator + "Old", "Sub | Saved / Bass",
                                                 "Loose | Saved / My Patches", "pad 2 | Saved / My Patches",
                                                 "Pad 9 | Saved / My Patches", "Pad 10 | Saved / My Patches"));

    const auto saved = savedEntries (buildLibraryIndex (root));
    ASSERT_EQ (saved.size(), 6u);
    // Entry 2 is Loose; a saved entry's reference is its full path, and it has no description,
    // play mode or module words.
    EXPECT_EQ (saved[2].file, root.getChildFile ("Loose.k310k"));
    EXPECT_EQ (saved[2].reference(), root.getChildFile ("Loose.k310k").getFullPathName());
    EXPECT_TRUE (saved[2].description.isEmpty() && saved[2].playMode.isEmpty() && saved[2].moduleWords.isEmpty());
}

TEST_F (IndexFixture, LinksAreFollowedButALoopEnds)
{
    // The links go before the scratch folder's clean-up, whose framework walk would loop.
    struct Links
    {
        std::vector<juce::File> made;
        ~Links()
        {
            for (const auto& link : made)
                link.deleteFile();
        }
        bool make (const juce::File& target, const juce::File& link)
        {
            made.push_back (link);
            return target.createSymbolicLink (link, true);
        }
    } links;

    savePatch ("Bass/Sub.k310k");
    const auto elsewhere = scratch.folder.getChildFile ("Elsewhere");
    writeText (elsewhere.getChildFile ("Shared.k310k"), "<PARAMS/>");

    // The collection comes from the link's name, "Linked", and not from the target's name,
    // "Elsewhere".
    ASSERT_TRUE (links.make (elsewhere, root.getChildFile ("Linked")));
    // Loop and Self lead back to folders already visited, so the walk must stop there, and Sub is
    // listed once.
    ASSERT_TRUE (links.make (root, root.getChildFile ("Bass/Loop"))); // back to the root
    ASSERT_TRUE (links.make (root.getChildFile ("Bass"), root.getChildFile ("Bass/Self")));

    EXPECT_EQ (savedRows(), juce::StringArray ("Sub | Saved / Bass", "Shared | Saved / Linked"));
}

TEST_F (IndexFixture, TheWalkStopsAtItsDepth)
{
    juce::String path;
    // Patch "At n" lies n folders down, one level past maxDepth at the end; only the first
    // maxDepth can be reached.
    for (int depth = 1; depth <= LibraryScanLimits::maxDepth + 1; ++depth)
    {
        path << "d" << depth << "/";
        savePatch (path + "At " + juce::String (depth) + ".k310k");
    }

    const auto rows = savedRows();
    EXPECT_EQ (rows.size(), LibraryScanLimits::maxDepth);
    // The deepest reachable patch sorts last because "At" comes before the next "d" folder in each
    // directory.
    EXPECT_TRUE (rows[rows.size() - 1].startsWith ("At " + juce::String (LibraryScanLimits::maxDepth) + " |"));
}

TEST_F (IndexFixture, TheWalkStopsAfterItsEntryBudget)
{
    // A library pointed at a huge folder: everything past the budget stays unlisted.
    const auto crowd = root.getChildFile ("Crowd");
    crowd.createDirectory();
    // These maxEntries text files use up the walk's budget before Crowd/zz is reached.
    for (int i = 0; i < LibraryScanLimits::maxEntries; ++i)
        crowd.getChildFile ("f" + juce::String (i) + ".txt").create();
    savePatch ("Crowd/zz/Late.k310k");
    // Early lies directly under root and is still listed, while Late is not.
    savePatch ("Early.k310k");

    EXPECT_EQ (savedRows(), juce::StringArray ("Early | Saved / My Patches"));
}

TEST_F (IndexFixture, FactoryEntriesComeFirstWithPlayModeAndModuleWords)
{
    // With nothing on disk the index holds just the factory entries, in catalogue order.
    const auto index = buildLibraryIndex (root);
    ASSERT_EQ (index.size(), factoryCount);

    const auto& catalogue = factoryPresets();
    juce::Array<int> playable;
    for (size_t i = 0; i < index.size(); ++i)
    {
        const auto& entry = index[i];
        EXPECT_EQ (entry.factoryIndex, static_cast<int> (i));
        EXPECT_EQ (entry.name, catalogue[i].name);
        EXPECT_EQ (entry.collection, "Factory / " + catalogue[i].category);
        EXPECT_EQ (entry.description, catalogue[i].description);
        EXPECT_EQ (entry.reference(), "factory:" + juce::String (i));
        EXPECT_EQ (entry.file, juce::File());
        // Every factory entry has one of exactly two play modes.
        if (entry.playMode == "Play MIDI or the Contact Plate")
            playable.add (static_cast<int> (i));
        else
            EXPECT_EQ (entry.playMode, "Self-playing");
    }

    // The keyboard instruments: 0 to 15, and 96 to 111 but for 105 and 111.
    juce::Array<int> expected;
    // 0 to 15 gives 16 presets and 96 to 110 without 105 gives 14 more, so 30 in all.
    for (int i = 0; i <= 111; ++i)
        if (i <= 15 || (i >= 96 && i != 105 && i != 111))
            expected.add (i);
    EXPECT_EQ (playable, expected);
    EXPECT_EQ (playable.size(), 30);

    EXPECT_EQ (index[0].moduleWords, "Duvivuzu Dedovuz Thruster Array Divo Vozu Bridge Void Chamber reverb ");
    EXPECT_EQ (index[32].moduleWords,
               "Duvivuzu Dedovuz Thruster Array Divo Vozu Bridge Void Chamber reverb Flight Path Time Rift delay ");
    EXPECT_EQ (index[16].moduleWords, "Atlas Paradox Cascade Flight Path Time Rift delay Void Chamber reverb");

    // Nothing was created while indexing.
    EXPECT_FALSE (root.exists());
    EXPECT_FALSE (archive.exists());
}

TEST_F (IndexFixture, PlayModeAndModuleWordsFollowTheRack)
{
    // Each case is one rack: layout number, parameter settings, whether a cable starts at the
    // keyboard, and the expected mode.
    struct Case
    {
        const char* what;
        int layout;
        FactoryPreset::ParamList params;
        bool ownCable;
        const char* playMode;
    };
    const Case cases[] = {
        { "keys rack", 0, {}, false, "Play MIDI or the Contact Plate" },
        { "keys rack with its own cable", 0, {}, true, "Self-playing" },
        { "sequenced rack", 1, {}, false, "Self-playing" },
        { "noise rack, envelope untouched", 5, {}, false, "Play MIDI or the Contact Plate" },
        { "noise rack, cyclic envelope", 5, { { "envA1.mode", 2.0f } }, false, "Self-playing" },
        { "noise rack, cyclic then sustained", 5, { { "envA1.mode", 2.0f }, { "envA1.mode", 1.0f } }, false,
          "Play MIDI or the Contact Plate" },
        { "noise rack, other channel cyclic", 5, { { "envA2.mode", 2.0f } }, false, "Play MIDI or the Contact Plate" },
    };
    for (const auto& c : cases)
    {
        // A rack with a cable from the keyboard module is self-playing, even though layout 0 is
        // otherwise playable.
        FactoryPreset preset ("Test", "Case", c.layout, c.params, {});
        if (c.ownCable)
            preset.cables.push_back ({ "kbd", "osc1", 0, 0 });
        EXPECT_EQ (factoryPresetPlayMode (preset), c.playMode) << c.what;
    }

    // Every layout-derived list starts with this base and ends with a space; each layout adds its
    // own modules.
    const juce::String base = "Duvivuzu Dedovuz Thruster Array Divo Vozu Bridge Void Chamber reverb ";
    const juce::String byLayout[] = {
        base,
        base + "Flight Path Time Rift delay ",
        base + "Prism Uncertainty Drive ",
        base + "Prism Uncertainty Drive Flight Path Time Rift delay ",
        base + "Orbit Time Rift delay ",
        base + "Spectra Uncertainty Drive ",
        base + "Flight Path Time Rift delay Pulsar ",
    };
    for (int layout = 0; layout < 7; ++layout)
        EXPECT_EQ (factoryPresetModuleWords (FactoryPreset ("Test", "Case", layout, {}, {})), byLayout[layout]);

    // Twelve keys give eight names in module order: some keys add nothing and a repeated kind is
    // named once. Unlike the layout lists, this text has no trailing space.
    FactoryPreset racked ("Test", "Racked", 0, {}, {});
    for (const auto* key : { "out", "revA", "seq2", "Atl", "atlB", "mmA", "atlA", "seq", "penA", "dlyB", "casA", "pdxA" })
        racked.modules.push_back ({ key, 0 });
    EXPECT_EQ (factoryPresetModuleWords (racked),
               "Void Chamber reverb Atlas Utility Bay Flight Path Pulsar Time Rift delay Cascade Paradox");
}

// A version counts only when its folder is visible and holds a parseable Revision.xml plus both
// Before and After; a stray file beside the folders is ignored.
TEST_F (IndexFixture, AiVersionsNewestFirstAndOnlyWhenComplete)
{
    aiVersion ("v1", "2024-01-02T10:00:00", "First");
    aiVersion ("v2", "2024-03-01T09:00:00", "Second");
    aiVersion ("v3", "2024-02-01T09:00:00", "Third");
    aiVersion ("no-before", "2025-01-01T00:00:00", "Missing before", {}, false, true);
    aiVersion ("no-after", "2025-01-01T00:00:00", "Missing after", {}, true, false);
    aiVersion ("bad-revision", "2025-01-01T00:00:00", "Broken", "not xml at all");
    aiVersion (".hidden", "2025-01-01T00:00:00", "Hidden");
    // The root element's tag does not matter; name and created are still read from it.
    aiVersion ("any-root", "2023-12-31T00:00:00", "Any root",
               "<Whatever name=\"Any root\" created=\"2023-12-31T00:00:00\"/>");
    writeText (archive.getChildFile ("AI Versions/stray.xml"), "<AIRevision/>");

    const auto versions = readAiRevisions (archive);
    juce::StringArray names;
    for (const auto& v : versions)
        names.add (v.name);
    // Sorted by the created text, newest first.
    EXPECT_EQ (names, juce::StringArray ("Second", "Third", "First", "Any root"));
    EXPECT_EQ (versions[0].folder, archive.getChildFile ("AI Versions/v2"));
    EXPECT_EQ (versions[0].summary, "Brighter Second");
    EXPECT_EQ (versions[0].prompt, "make it brighter");
    EXPECT_EQ (versions[3].summary, ""); // missing attributes read as empty text

    const auto index = buildLibraryIndex (root);
    // Four complete versions join the factory entries; no root folder exists, so there are no
    // saved patches.
    ASSERT_EQ (index.size(), factoryCount + 4);
    const auto& newest = index[factoryCount];
    EXPECT_EQ (newest.name, "Second");
    EXPECT_EQ (newest.collection, "AI Versions");
    EXPECT_EQ (newest.factoryIndex, -1);
    // An AI version entry points at its After file, and its description is the summary and the
    // created text joined by a newline.
    EXPECT_EQ (newest.file, archive.getChildFile ("AI Versions/v2/After.k310k"));
    EXPECT_EQ (newest.description, "Brighter Second\n2024-03-01T09:00:00");
    EXPECT_TRUE (newest.isAiVersion);
    EXPECT_FALSE (newest.isFavorite);
}

// Favourites come after saved patches and before AI versions, sorted by name ignoring case with
// numbers by value, so "zebra 9" precedes "Zebra 10". The removed one is left out.
TEST_F (IndexFixture, FavouritesFollowSavedPatchesAndPrecedeAiVersions)
{
    savePatch ("My Patches/Keep.k310k");
    aiVersion ("v1", "2024-01-01T00:00:00", "Version");
    const auto zebra = addFavorite (archive, *patchDocument ("x", 1.0), "Zebra 10", "factory:3");
    const auto alpha = addFavorite (archive, *patchDocument ("y", 2.0), "zebra 9", {});
    const auto gone = addFavorite (archive, *patchDocument ("z", 3.0), "Gone", "factory:4");
    ASSERT_TRUE (updateFavorite (archive, alpha, true, "A note", true));
    ASSERT_TRUE (removeFavorite (archive, "factory:4"));
    juce::ignoreUnused (gone);

    const auto index = buildLibraryIndex (root);
    ASSERT_EQ (index.size(), factoryCount + 4);
    EXPECT_EQ (index[factoryCount].name, "Keep");

    const auto& first = index[factoryCount + 1];
    EXPECT_EQ (first.name, "zebra 9");
    EXPECT_EQ (first.collection, "Favorites");
    EXPECT_EQ (first.file, alpha);
    // The favourite's note becomes its description, and the candidate mark becomes
    // isFactoryCandidate.
    EXPECT_EQ (first.description, "A note");
    EXPECT_TRUE (first.isFavorite);
    EXPECT_TRUE (first.isFactoryCandidate);

    const auto& second = index[factoryCount + 2];
    EXPECT_EQ (second.name, "Zebra 10");
    EXPECT_EQ (second.file, zebra);
    EXPECT_FALSE (second.isFactoryCandidate);

    EXPECT_TRUE (index[factoryCount + 3].isAiVersion);
}

//==============================================================================
namespace
{
// Hand-made entries with no file on disk, named after the file.
qova::PatchEntry savedEntry (const juce::File& file, const juce::String& collection)
{
    qova::PatchEntry entry;
    entry.name = file.getFileNameWithoutExtension();
    entry.collection = collection;
    entry.file = file;
    return entry;
}

// A factory entry carries only its index, a name and a collection.
qova::PatchEntry factoryEntry (int index, const juce::String& collection)
{
    qova::PatchEntry entry;
    entry.name = "Preset " + juce::String (index);
    entry.collection = collection;
    entry.factoryIndex = index;
    return entry;
}
} // namespace

// The checks run in this order. A full path held by the index gives that entry. An AI version's
// Before file gives an "AI Versions" entry named after the patch, or "Before AI edit". Any other
// full path is named after its file, with "Saved / " plus its parent folder as collection. With no
// file, a patch name saved exactly once gives that entry, and otherwise the program's factory
// entry. An out-of-range program gives an empty entry with factoryIndex -1.
TEST (CurrentLibraryEntry, FoundFromTheStateAndTheCurrentProgram)
{
    const juce::File base ("/library/Patches");
    const std::vector<qova::PatchEntry> index {
        factoryEntry (0, "Factory / Duskvale"),
        factoryEntry (1, "Factory / Duskvale"),
        savedEntry (base.getChildFile ("My Patches/Pad.k310k"), "Saved / My Patches"),
        savedEntry (base.getChildFile ("Bass/Pad.k310k"), "Saved / Bass"),
        savedEntry (base.getChildFile ("Bass/Sub.k310k"), "Saved / Bass"),
    };

    struct Case
    {
        const char* what;
        juce::String libraryFile, patchName;
        int program;
        juce::String name, collection;
        int factoryIndex;
        juce::String file;
    };
    const juce::String versionBefore = "/library/Patch Archive/AI Versions/abc/Before.k310k";
    const Case cases[] = {
        { "the index entry of the file", base.getChildFile ("Bass/Sub.k310k").getFullPathName(), "Renamed", 1,
          "Sub", "Saved / Bass", -1, base.getChildFile ("Bass/Sub.k310k").getFullPathName() },
        { "a version's patch before the edit", versionBefore, "Warm pad", 0, "Warm pad", "AI Versions", -1,
          versionBefore },
        { "a version's patch before the edit, unnamed", versionBefore, "", 0, "Before AI edit", "AI Versions", -1,
          versionBefore },
        { "a file the index does not hold", "/elsewhere/Deep/Old Lead.k310k", "x", 0, "Old Lead", "Saved / Deep", -1,
          "/elsewhere/Deep/Old Lead.k310k" },
        { "the one saved patch of that name", "", "Sub", 1, "Sub", "Saved / Bass", -1,
          base.getChildFile ("Bass/Sub.k310k").getFullPathName() },
        { "a name in two folders falls back to the program", "", "Pad", 1, "Preset 1", "Factory / Duskvale", 1, "" },
        { "no name: the program", "", "", 0, "Preset 0", "Factory / Duskvale", 0, "" },
        { "a program outside the index", "", "Rolled", 7, "", "", -1, "" },
        { "a text that is no full path names no file", "relative/Pad.k310k", "", 1, "Preset 1", "Factory / Duskvale", 1,
          "" },
    };

    for (const auto& c : cases)
    {
        const auto entry = findCurrentLibraryEntry (index, c.libraryFile, c.patchName, c.program);
        EXPECT_EQ (entry.name, c.name) << c.what;
        EXPECT_EQ (entry.collection, c.collection) << c.what;
        EXPECT_EQ (entry.factoryIndex, c.factoryIndex) << c.what;
        EXPECT_EQ (entry.file.getFullPathName(), c.file) << c.what;
        // The resolved entry never carries the favourite, AI or candidate flags, even for a Before
        // file.
        EXPECT_FALSE (entry.isFavorite || entry.isAiVersion || entry.isFactoryCandidate) << c.what;
    }
}

// Stepping works only among entries of the given collection, taken in index order: A at 1, B at 3,
// C at 4, skipping X at 2.
TEST (CollectionStepping, WrapsAtBothEndsWithinTheCollection)
{
    const juce::File base ("/library/Patches/My Patches");
    const auto a = base.getChildFile ("A.k310k"), b = base.getChildFile ("B.k310k"), c = base.getChildFile ("C.k310k");
    const std::vector<qova::PatchEntry> index {
        factoryEntry (0, "Factory / Duskvale"),   savedEntry (a, "Saved / My Patches"),
        savedEntry (base.getSiblingFile ("Bass/X.k310k"), "Saved / Bass"), savedEntry (b, "Saved / My Patches"),
        savedEntry (c, "Saved / My Patches"),     factoryEntry (1, "Factory / Duskvale"),
    };
    const juce::String mine = "Saved / My Patches";

    struct Case
    {
        const char* what;
        juce::String reference, collection;
        int direction, expected;
    };
    const Case cases[] = {
        { "next from B is C", b.getFullPathName(), mine, +1, 4 },
        { "next from C wraps to A", c.getFullPathName(), mine, +1, 1 },
        { "previous from A wraps to C", a.getFullPathName(), mine, -1, 4 },
        { "previous from C is B", c.getFullPathName(), mine, -1, 3 },
        { "outside the collection next gives the first", "/elsewhere/Z.k310k", mine, +1, 1 },
        { "outside the collection previous gives the last", "/elsewhere/Z.k310k", mine, -1, 4 },
        { "an empty collection does nothing", a.getFullPathName(), "Saved / Gone", +1, -1 },
        { "a lone entry steps onto itself", base.getSiblingFile ("Bass/X.k310k").getFullPathName(), "Saved / Bass", +1, 2 },
        { "factory references", "factory:1", "Factory / Duskvale", +1, 0 },
        { "references compare with case", b.getFullPathName().toLowerCase(), mine, +1, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (stepInCollection (index, c.reference, c.collection, c.direction), c.expected) << c.what;

    // The same file listed twice: the last place counts.
    auto twice = index;
    // A now appears at 1 and 6. Counting from 6, forward wraps to 1 and backward gives C at 4.
    twice.push_back (savedEntry (a, mine));
    EXPECT_EQ (stepInCollection (twice, a.getFullPathName(), mine, +1), 1);
    EXPECT_EQ (stepInCollection (twice, a.getFullPathName(), mine, -1), 4);
}
