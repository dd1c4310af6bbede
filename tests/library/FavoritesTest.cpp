/*
 * Tests the favourites store kept in the archive's favourites folder. addFavorite writes a
 * snapshot file named after the patch's rounded digest. updateFavorite edits the note and the
 * factory-candidate mark of a file in that folder. removeFavorite clears the active flag by source
 * or path, and readFavorites lists only the active snapshots. Each test parses the written files
 * back to check their attributes, and uses namesIn to count what lies in the folder.
 */
#include "library/Favorites.h"
#include "library/LibraryFiles.h"
#include "library/PatchDigest.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace marrowind::test;

namespace
{
// Only the osc1.coarse value varies between calls, so two documents share a digest exactly when
// their values agree after rounding; the theme attribute stays the same on every document.
juce::XmlElement patchWithValue (const juce::String& value, const juce::String& name = "Bass")
{
    juce::XmlElement document ("PARAMS");
    document.setAttribute ("patchName", name);
    document.setAttribute ("theme", 4);
    auto* param = document.createNewChildElement ("PARAM");
    param->setAttribute ("id", "osc1.coarse");
    param->setAttribute ("value", value);
    return document;
}

// archive sits inside a private scratch folder and folder is derived from it by favoritesFolder,
// so each test starts from its own tree; read returns null for a file that does not parse as XML.
struct FavoritesFixture : ::testing::Test
{
    ScratchFolder scratch;
    juce::File archive = scratch.folder.getChildFile ("Patch Archive");
    juce::File folder = favoritesFolder (archive);

    std::unique_ptr<juce::XmlElement> read (const juce::File& file) { return juce::parseXML (file); }
};
} // namespace

TEST_F (FavoritesFixture, AddingWritesTheSnapshotUnderItsRoundedDigest)
{
    const auto document = patchWithValue ("0.333331");
    // The name and source arguments end up in patchName and favoriteSource; the document's own
    // patchName is not what the snapshot keeps.
    const auto file = addFavorite (archive, document, "Warm bass", "/lib/Bass.k310k");

    const auto digest = patchDigest (document, true);
    // The file name is the digest plus the patch extension, which is why adding the same sound
    // again finds the same file.
    ASSERT_EQ (file, folder.getChildFile (digest + ".k310k"));
    const auto written = read (file);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("patchName"), "Warm bass");
    EXPECT_EQ (written->getStringAttribute ("favoriteDigest"), digest);
    EXPECT_EQ (written->getStringAttribute ("favoriteSource"), "/lib/Bass.k310k");
    EXPECT_EQ (written->getStringAttribute ("favoriteActive"), "1");
    // A fresh favourite carries neither a note nor the candidate mark, not even as empty
    // attributes.
    EXPECT_FALSE (written->hasAttribute ("favoriteNote"));
    EXPECT_FALSE (written->hasAttribute ("factoryCandidate"));
    EXPECT_EQ (written->getChildByName ("PARAM")->getStringAttribute ("value"), "0.333331") << "the snapshot keeps exact values";
    EXPECT_TRUE (isActiveFavoriteDigest (archive, digest));

    // The same sound reached another way is the same favourite.
    EXPECT_EQ (addFavorite (archive, patchWithValue ("0.333334", "Other"), "", ""), file);
    const auto again = read (file);
    // An empty name argument falls back to "Untitled patch"; "Other" from the document is ignored.
    EXPECT_EQ (again->getStringAttribute ("patchName"), "Untitled patch");
    EXPECT_EQ (again->getStringAttribute ("favoriteSource"), digest) << "no source: the digest stands in";
    EXPECT_EQ (namesIn (folder).size(), 1);
}

// Re-adding a removed favourite must reuse its file and bring back the note and candidate mark set
// earlier, while taking the new name.
TEST_F (FavoritesFixture, AddRemoveAddKeepsOneActiveFileWithItsNoteAndMark)
{
    const auto document = patchWithValue ("0.5");
    const auto file = addFavorite (archive, document, "Pad", "factory:3");
    // The fifth argument sets the factoryCandidate attribute, as the check after the removal
    // shows.
    ASSERT_TRUE (updateFavorite (archive, file, true, "keep this", true));

    // Removal matches the stored source "factory:3" and only sets favoriteActive to 0; the file
    // and its other attributes stay.
    ASSERT_TRUE (removeFavorite (archive, "factory:3"));
    auto removed = read (file);
    EXPECT_EQ (removed->getStringAttribute ("favoriteActive"), "0");
    EXPECT_EQ (removed->getStringAttribute ("favoriteNote"), "keep this");
    EXPECT_EQ (removed->getStringAttribute ("factoryCandidate"), "1");
    EXPECT_TRUE (readFavorites (archive).empty());
    EXPECT_FALSE (isActiveFavoriteDigest (archive, patchDigest (document, true)));
    // Only active favourites are searched, so a second removal of the same source finds nothing
    // and returns false.
    EXPECT_FALSE (removeFavorite (archive, "factory:3")) << "nothing active is left to remove";

    // The same document gives the same digest, so the old inactive file is reactivated and keeps
    // its note and mark.
    ASSERT_EQ (addFavorite (archive, document, "Pad again", "factory:3"), file);
    const auto favorites = readFavorites (archive);
    ASSERT_EQ (favorites.size(), 1u);
    EXPECT_EQ (favorites[0].file, file);
    EXPECT_EQ (favorites[0].patchName, "Pad again");
    EXPECT_EQ (favorites[0].favoriteNote, "keep this");
    EXPECT_TRUE (favorites[0].factoryCandidate);
    EXPECT_EQ (namesIn (folder), juce::StringArray (file.getFileName()));
}

// a and b share one source, so a single removal by that source deactivates both.
TEST_F (FavoritesFixture, RemovingMatchesTheSourceOrTheFilePathExactly)
{
    const auto a = addFavorite (archive, patchWithValue ("0.1"), "A", "/lib/Pad.k310k");
    const auto b = addFavorite (archive, patchWithValue ("0.2"), "B", "/lib/Pad.k310k");
    const auto c = addFavorite (archive, patchWithValue ("0.3"), "C", "/lib/Lead.k310k");

    // The source compares byte for byte, so a lower-case path does not match, and an empty text
    // matches nothing.
    EXPECT_FALSE (removeFavorite (archive, "/lib/pad.k310k")) << "case matters";
    EXPECT_FALSE (removeFavorite (archive, ""));
    EXPECT_TRUE (removeFavorite (archive, "/lib/Pad.k310k"));
    EXPECT_EQ (readFavorites (archive).size(), 1u);

    // The favourite's own full path is the other key removal accepts, which covers c, whose source
    // differs.
    EXPECT_TRUE (removeFavorite (archive, c.getFullPathName()));
    EXPECT_TRUE (readFavorites (archive).empty());
    EXPECT_TRUE (a.existsAsFile() && b.existsAsFile() && c.existsAsFile()) << "favourites are never deleted";
}

// Notes longer than 2000 characters are cut to their first 2000, so the 2500-character note keeps
// 2000. Updates act only on parseable files lying directly in the favourites folder.
TEST_F (FavoritesFixture, NotesAreCutAndUpdatesStayInsideFavorites)
{
    const auto file = addFavorite (archive, patchWithValue ("0.5"), "Pad", "");
    const auto longNote = juce::String::repeatedString ("n", 2500);
    ASSERT_TRUE (updateFavorite (archive, file, true, longNote, false));
    EXPECT_EQ (read (file)->getStringAttribute ("favoriteNote"), longNote.substring (0, 2000));

    // A saved patch elsewhere is not a favourite, whatever it holds.
    const auto saved = scratch.folder.getChildFile ("Patches/My Patches/Pad.k310k");
    // A copy of a favourite's content outside the folder is still refused, so the check is by
    // location and not by the attributes inside.
    writeText (saved, read (file)->toString());
    const auto before = saved.loadFileAsString();
    EXPECT_FALSE (updateFavorite (archive, saved, false, "x", true));
    // A file one folder deeper inside the favourites folder is refused as well.
    EXPECT_FALSE (updateFavorite (archive, folder.getChildFile ("Sub/x.k310k"), false, "x", true));
    EXPECT_EQ (saved.loadFileAsString(), before);

    // Nor is a broken file in the folder.
    const auto broken = folder.getChildFile ("broken.k310k");
    writeText (broken, "not xml at all");
    // An unparseable file in the folder is refused and left byte for byte as it was.
    EXPECT_FALSE (updateFavorite (archive, broken, true, "x", false));
    EXPECT_EQ (broken.loadFileAsString(), "not xml at all");
}

// Only regular, visible, parseable files directly in the folder with favoriteActive exactly "1"
// are listed. They come sorted ignoring case with numbers by value: bass, Pad 9, pad 10.
TEST_F (FavoritesFixture, ReadingSkipsBrokenInactiveHiddenAndOddFiles)
{
    addFavorite (archive, patchWithValue ("0.1"), "pad 10", "");
    addFavorite (archive, patchWithValue ("0.2"), "Pad 9", "");
    addFavorite (archive, patchWithValue ("0.3"), "bass", "");
    writeText (folder.getChildFile ("broken.k310k"), "not xml");
    writeText (folder.getChildFile (".hidden.k310k"), "<PARAMS favoriteActive=\"1\" patchName=\"Hidden\"/>");
    // A value with a leading space is not "1", so this file counts as inactive.
    writeText (folder.getChildFile ("yes.k310k"), "<PARAMS favoriteActive=\" yes\"/>");
    writeText (folder.getChildFile ("off.k310k"), "<PARAMS favoriteActive=\"0\" patchName=\"Off\"/>");
    writeText (folder.getChildFile ("Nested/deep.k310k"), "<PARAMS favoriteActive=\"1\" patchName=\"Deep\"/>");
    // The DOCTYPE file is still listed, but its entity-based name does not come through, so it
    // sorts last as "Untitled patch".
    writeText (folder.getChildFile ("doctype.k310k"), "<!DOCTYPE x [<!ENTITY a \"b\">]><PARAMS favoriteActive=\"1\" patchName=\"&a;\"/>");
    // Opening a FIFO for reading blocks until a writer appears, so the listing has to skip files
    // that are not regular.
    ASSERT_EQ (::mkfifo (folder.getChildFile ("pipe.k310k").getFullPathName().toRawUTF8(), 0644), 0);

    juce::StringArray names;
    for (const auto& f : readFavorites (archive))
        names.add (f.patchName);
    const juce::StringArray expected { "bass", "Pad 9", "pad 10", "Untitled patch" };
    EXPECT_EQ (names, expected);
}

// A plain file where the favourites folder should be makes every call fail quietly: add returns a
// default File, the list is empty and removal finds nothing.
TEST_F (FavoritesFixture, AnUnwritableArchiveFailsWithoutAFile)
{
    writeText (folder, "a file where the folder should be");
    EXPECT_EQ (addFavorite (archive, patchWithValue ("0.5"), "Pad", ""), juce::File());
    EXPECT_TRUE (readFavorites (archive).empty());
    EXPECT_FALSE (removeFavorite (archive, "x"));
}
