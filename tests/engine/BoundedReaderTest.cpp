// The one reader of files from the user's folders: whatever lies at a path, it returns a
// whole plain file within its cap or refuses, and never blocks or reads without end.

#include "engine/AtomicFile.h"
#include "engine/PatchState.h"
#include "library/LibraryTestSupport.h"
#include "support/HostileFiles.h"

#include <gtest/gtest.h>

using namespace talvor;
using namespace marrowind::test;

namespace
{
// Passed to makeHostile as the size to build and to the reader as its cap, in bytes.
constexpr size_t smallCap = 64 * 1024;

juce::String textOf (const BoundedFile& read)
{
    return juce::String::fromUTF8 (static_cast<const char*> (read.bytes.getData()), static_cast<int> (read.bytes.getSize()));
}
} // namespace

// A Watchdog guards each read, so a read that blocks (as on a FIFO with no writer) fails the test
// instead of hanging it.
TEST (BoundedReader, RefusesEveryHostileFileInTime)
{
    ScratchFolder temp;
    struct Expected
    {
        HostileKind kind;
        FileReadError withSmallCap;
    };
    // Expected errors at the small cap. A kind missing from this table is checked only for refusal
    // and empty bytes.
    const Expected expected[] = {
        { HostileKind::procLink, FileReadError::tooLarge },
        { HostileKind::fifo, FileReadError::notRegular },
        { HostileKind::deviceLink, FileReadError::notRegular },
        { HostileKind::folder, FileReadError::notRegular },
        { HostileKind::overCap, FileReadError::tooLarge },
        { HostileKind::unclosedRoot, FileReadError::tooLarge },
    };

    for (const auto& c : hostileCases())
    {
        SCOPED_TRACE (c.what);
        // Every case reuses one path, and the file is removed again at the end of each pass.
        const auto file = temp.folder.getChildFile ("hostile.k310k");
        ASSERT_TRUE (makeHostile (c.kind, file, static_cast<int64_t> (smallCap)));

        const Watchdog watchdog (juce::String ("reading a ") + c.what);
        const auto read = readBoundedFile (file, smallCap);
        EXPECT_FALSE (read.ok());
        EXPECT_EQ (read.bytes.getSize(), 0u);
        // pagemap takes reads only in whole 8-byte records, so the read one byte past
        // the cap may fail instead of finding more: refused either way.
        for (const auto& e : expected)
            if (e.kind == c.kind && ! (c.kind == HostileKind::procLink && read.error == FileReadError::unreadable))
                EXPECT_EQ (read.error, e.withSmallCap);

        // The patch reader, with the 8 MB cap of a document, refuses each as well: the
        // 8 MB root tag is under that cap and refused as XML.
        if (c.kind == HostileKind::overCap)
        {
            // A file made over the 64 KB cap could still fit under the document cap, so it is
            // remade with the document cap as its size.
            removeHostile (file);
            ASSERT_TRUE (makeHostile (c.kind, file, PatchLimits::maxDocumentBytes));
        }
        // Both the whole-document reader and the root-only reader must refuse.
        EXPECT_EQ (readPatchDocument (file), nullptr);
        EXPECT_EQ (readPatchDocumentRoot (file), nullptr);
        removeHostile (file);
    }
}

TEST (BoundedReader, ReadsPlainFilesAndLinksToThemUpToTheCap)
{
    ScratchFolder temp;
    const auto file = temp.folder.getChildFile ("preset.txt");
    // Exactly cap bytes are accepted, and a cap one byte smaller refuses the same file, so the cap
    // is inclusive.
    const std::string exact (smallCap, 'a');
    ASSERT_TRUE (file.replaceWithData (exact.data(), exact.size()));

    const auto read = readBoundedFile (file, smallCap);
    ASSERT_TRUE (read.ok());
    EXPECT_EQ (read.bytes.getSize(), smallCap);
    // The identity that comes back with the read matches one taken separately from the same path.
    EXPECT_EQ (read.identity, identifyFile (file).value());
    EXPECT_EQ (readBoundedFile (file, smallCap - 1).error, FileReadError::tooLarge);

    const auto link = temp.folder.getChildFile ("link.txt");
    ASSERT_TRUE (file.createSymbolicLink (link, true));
    EXPECT_TRUE (readBoundedFile (link, smallCap).ok()) << "a link into a plain file is that file";

    const auto empty = temp.folder.getChildFile ("empty.txt");
    ASSERT_TRUE (empty.create().wasOk());
    // An empty plain file is a successful read with no bytes.
    EXPECT_TRUE (readBoundedFile (empty, smallCap).ok());

    // A missing path and an empty File both report missing.
    EXPECT_EQ (readBoundedFile (temp.folder.getChildFile ("missing.txt"), smallCap).error, FileReadError::missing);
    EXPECT_EQ (readBoundedFile (juce::File(), smallCap).error, FileReadError::missing);
}

TEST (BoundedReader, TextDropsAByteOrderMarkAndRefusesWhatIsNotUtf8)
{
    ScratchFolder temp;
    const auto file = temp.folder.getChildFile ("text.txt");
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* text; // null: refused
    };
    // A leading byte-order mark is stripped and valid multibyte letters are kept. Invalid lead
    // bytes and a two-byte character cut after its first byte are refused.
    const Case cases[] = {
        { "plain", ".timbre=1.000000", ".timbre=1.000000" },
        { "byte-order mark", "\xef\xbb\xbf.timbre=2", ".timbre=2" },
        { "UTF-8 letters", "K\xc3\xa4se=1", "K\xc3\xa4se=1" },
        { "invalid UTF-8", "\xff\xfe.timbre=3", nullptr },
        { "a cut character", ".timbre=4\xc3", nullptr },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithData (c.bytes.data(), c.bytes.size()));
        const auto text = readBoundedTextFile (file, smallCap);
        // A null expected text means the case must be refused; value_or gives the failure message
        // something readable to print.
        if (c.text == nullptr)
            EXPECT_FALSE (text.has_value()) << c.what;
        else
            EXPECT_EQ (text.value_or ("(refused)"), juce::String::fromUTF8 (c.text)) << c.what;
    }
}

TEST (BoundedReader, AFileSwappedForAFifoWhileReadIsReadOrRefusedNeverWaitedOn)
{
    ScratchFolder temp;
    const auto file = temp.folder.getChildFile ("Swapped.k310k");
    // Each of the 2000 reads must return the document intact or nothing, never other content and
    // never a wait on the FIFO.
    const FifoSwapper swapper (file, "<PARAMS patchName=\"Swapped\"/>");

    int read = 0, refused = 0;
    {
        const Watchdog watchdog ("reading a file swapped for a FIFO");
        for (int i = 0; i < 2000; ++i)
        {
            const auto document = readPatchDocument (file);
            if (document == nullptr)
                ++refused;
            else if (document->getStringAttribute ("patchName") == "Swapped")
                ++read;
            else
                ADD_FAILURE() << "a read gave something else";
        }
    }
    EXPECT_EQ (read + refused, 2000);
    // At least one swap happened during the loop, so the race was actually exercised.
    EXPECT_GT (swapper.swapCount(), 0);
}

TEST (BoundedReader, TheIdentityMovesWithEveryReplacementAndEveryEditInPlace)
{
    ScratchFolder temp;
    const auto file = temp.folder.getChildFile ("favourite.k310k");
    // A missing file has no identity.
    EXPECT_FALSE (identifyFile (file).has_value());

    ASSERT_TRUE (replaceFileAtomically (file, juce::String ("<PARAMS a=\"1\"/>")).wasOk());
    const auto first = identifyFile (file).value();
    EXPECT_TRUE (first.regular);
    EXPECT_EQ (identifyFile (file).value(), first) << "looking changes nothing";

    ASSERT_TRUE (replaceFileAtomically (file, juce::String ("<PARAMS a=\"2\"/>")).wasOk());
    const auto second = identifyFile (file).value();
    // The two texts have the same length, yet the atomic replacement still changes the identity.
    EXPECT_NE (second, first) << "a replacement is a new file";

    // The same size written in place with the time set back: nothing tells the versions
    // apart, so readers keep what they read; a moved time is a new version.
    ASSERT_TRUE (rewriteKeepingIdentity (file, "<PARAMS a=\"3\"/>"));
    EXPECT_EQ (identifyFile (file).value(), second);
    // Moving the modification time 5 seconds ahead is enough to count as a new version.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (5)));
    EXPECT_NE (identifyFile (file).value(), second);

    const auto fifo = temp.folder.getChildFile ("pipe");
    // A FIFO has an identity, but it is marked not regular, so callers can tell it apart without
    // opening it.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (identifyFile (fifo).has_value());
    EXPECT_FALSE (identifyFile (fifo)->regular);
}
