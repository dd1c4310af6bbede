// Listing the favourites: every snapshot in "Favorites" is read whole through the bounded
// reader, once per version of its file, and only those that parse are listed.

#include "engine/TalvorProcessor.h"
#include "library/Favorites.h"
#include "library/LibraryFiles.h"
#include "LibraryTestSupport.h"
#include "support/HostileFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace marrowind::test;

namespace
{
// Each test gets a fresh scratch folder. listedNames reads the favourites again on every call and
// returns their patch names in listing order.
struct FavoriteListing : ::testing::Test
{
    ScratchFolder scratch;
    juce::File archive = scratch.folder.getChildFile ("Patch Archive");
    juce::File folder = favoritesFolder (archive);

    juce::StringArray listedNames()
    {
        juce::StringArray names;
        for (const auto& favorite : readFavorites (archive))
            names.add (favorite.patchName);
        return names;
    }
};
} // namespace

TEST_F (FavoriteListing, GivesTheAttributesAsTheWholeReaderReadsThem)
{
    TalvorProcessor processor;
    auto document = processor.createPatchState();
    // Quotes, angle brackets, an ampersand, an apostrophe and a non-ASCII letter must survive
    // escaping. The note repeats twelve characters 160 times, giving 1920.
    document->setAttribute ("patchName", juce::String::fromUTF8 ("Quote \" and <angle> & 'apostrophe' \xc3\xa9"));
    document->setAttribute ("favoriteNote", juce::String::repeatedString ("note > text ", 160));
    document->setAttribute ("favoriteSource", "factory:7");
    document->setAttribute ("factoryCandidate", 1);
    document->setAttribute ("favoriteActive", 1);
    const auto file = folder.getChildFile ("Whole.k310k");
    ASSERT_TRUE (writeXmlFile (file, *document));

    // Expected values come from the whole-file reader, so the listing must agree with it rather
    // than with literal strings.
    const auto whole = readXmlFile (file);
    ASSERT_NE (whole, nullptr);
    const auto favorites = readFavorites (archive);
    ASSERT_EQ (favorites.size(), 1u);
    EXPECT_EQ (favorites[0].file, file);
    EXPECT_EQ (favorites[0].patchName, whole->getStringAttribute ("patchName"));
    EXPECT_EQ (favorites[0].favoriteNote, whole->getStringAttribute ("favoriteNote"));
    EXPECT_EQ (favorites[0].favoriteSource, "factory:7");
    EXPECT_TRUE (favorites[0].factoryCandidate);
}

TEST_F (FavoriteListing, ListsWhatParsesWholeAndSkipsTheRest)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* patchName; // null: skipped
    };
    // Only a root that parses whole is listed. Truncated, unclosed and DOCTYPE files, a stray
    // bracket and invalid UTF-8 each list nothing.
    const Case cases[] = {
        { "self-closing root", "<PARAMS favoriteActive=\"1\" patchName=\"A\"/>", "A" },
        { "header, comment and blank lines", "<?xml version=\"1.0\"?>\n<!-- made by hand -->\n\n<PARAMS favoriteActive=\"1\" "
                                             "patchName=\"B\"><PARAM id=\"x\" value=\"1\"/></PARAMS>", "B" },
        { "byte-order mark", "\xef\xbb\xbf<PARAMS favoriteActive='1' patchName='C'><PARAM/></PARAMS>", "C" },
        { "a closing angle inside a value", "<PARAMS favoriteActive=\"1\" patchName=\"D > E\" x='/'><PARAM/></PARAMS>", "D > E" },
        { "a whole root tag and a body cut short", "<PARAMS favoriteActive=\"1\"\n  patchName=\"F\"\n>\n<PARAM id=\"x\"", nullptr },
        { "a root that is never closed", "<PARAMS favoriteActive=\"1\" patchName=\"G\"><PARAM/>", nullptr },
        { "cut inside the root's tag", "<PARAMS favoriteActive=\"1\" patchName=\"H", nullptr },
        { "cut inside the header", "<?xml version=", nullptr },
        { "no XML", "just some text", nullptr },
        { "empty file", "", nullptr },
        { "a DOCTYPE first", "<!DOCTYPE x [<!ENTITY e \"boom\">]><PARAMS favoriteActive=\"1\" patchName=\"&e;\"/>", nullptr },
        { "an angle bracket outside quotes", "<PARAMS favoriteActive=\"1\" patchName=\"I\" <PARAM/>", nullptr },
        { "invalid UTF-8 in a value", "<PARAMS favoriteActive=\"1\" patchName=\"\xff\xfe\"/>", nullptr },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        // One file per case, so no case meets what another left behind.
        const auto file = folder.getChildFile ("case" + juce::String (n++) + ".k310k");
        file.getParentDirectory().createDirectory();
        // replaceWithData writes the bytes exactly as given, so the byte-order mark and the
        // invalid bytes reach the reader unchanged.
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto names = listedNames();
        if (c.patchName == nullptr)
            EXPECT_TRUE (names.isEmpty()) << c.what << ": " << names.joinIntoString (", ");
        else
            EXPECT_EQ (names, juce::StringArray (juce::String::fromUTF8 (c.patchName))) << c.what;
        ASSERT_TRUE (file.deleteFile());
    }
}

TEST_F (FavoriteListing, HostileFilesAreSkippedInTime)
{
    // A good file sits beside each hostile one and must still be listed, so a hostile file cannot
    // blank the whole listing.
    writeText (folder.getChildFile ("good.k310k"), "<PARAMS favoriteActive=\"1\" patchName=\"Good\"/>");

    for (const auto& c : hostileCases())
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile ("0123abcd.k310k");
        ASSERT_TRUE (makeHostile (c.kind, file, 8 * 1024 * 1024));

        const Watchdog watchdog (juce::String ("listing favourites beside a ") + c.what);
        EXPECT_EQ (listedNames(), juce::StringArray ("Good"));
        // The second listing draws on what the first kept and must give the same result.
        EXPECT_EQ (listedNames(), juce::StringArray ("Good")) << "and again, from what was kept";
        // The hostile file's name stem is given as a digest, and it must not count as an active
        // favourite.
        EXPECT_FALSE (isActiveFavoriteDigest (archive, "0123abcd")) << "the star does not light for it";
        removeHostile (file);
    }
}

TEST_F (FavoriteListing, AFavouriteSwappedForAFifoWhileListedIsListedOrSkipped)
{
    const auto file = folder.getChildFile ("swapped.k310k");
    const FifoSwapper swapper (file, "<PARAMS favoriteActive=\"1\" patchName=\"Swapped\"/>");

    const Watchdog watchdog ("listing a favourite swapped for a FIFO");
    // At any moment the file may be the snapshot or a FIFO. Each listing must give nothing or just
    // "Swapped", all within the watchdog's time.
    for (int i = 0; i < 500; ++i)
    {
        const auto names = listedNames();
        EXPECT_TRUE (names.isEmpty() || names == juce::StringArray ("Swapped")) << names.joinIntoString (", ");
        isActiveFavoriteDigest (archive, "swapped");
    }
}

TEST_F (FavoriteListing, EachVersionOfAFileIsReadOnce)
{
    const auto file = folder.getChildFile ("pad.k310k");
    writeText (file, "<PARAMS favoriteActive=\"1\" patchName=\"Pad\" favoriteNote=\"first\"/>");
    ASSERT_EQ (readFavorites (archive).at (0).favoriteNote, "first");

    // Rewritten in place to the same size, its time put back: the same version to every
    // look, so what was read stands. Nothing the program writes does this.
    ASSERT_TRUE (rewriteKeepingIdentity (file, "<PARAMS favoriteActive=\"1\" patchName=\"Pad\" favoriteNote=\"other\"/>"));
    // Same size and the same modification time count as the same version, so the note read first
    // is returned again.
    EXPECT_EQ (readFavorites (archive).at (0).favoriteNote, "first");

    // A moved time is a new version.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5)));
    // The modification time is moved five seconds ahead, which counts as a new version, so the
    // file is read afresh.
    EXPECT_EQ (readFavorites (archive).at (0).favoriteNote, "other");

    // So is every write of the program's own.
    ASSERT_TRUE (updateFavorite (archive, file, true, "third", false));
    EXPECT_EQ (readFavorites (archive).at (0).favoriteNote, "third");
    // Only the second argument changes, from true to false, and the file drops out of the listing.
    ASSERT_TRUE (updateFavorite (archive, file, false, "third", false));
    EXPECT_TRUE (readFavorites (archive).empty());
}
