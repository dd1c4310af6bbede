/*
 * Tests savePatchAs, which writes the processor's patch as a .k310k file into a named category
 * folder under a root folder. It cleans the wanted name into a legal file name and numbers the
 * name when that file is already taken. On success it points the state properties patchName,
 * libraryFile and libraryCollection at the new file. SaveFixture gives each test a scratch root
 * and a processor, and reads those three properties from the processor's parameter state. A failed
 * save must return an empty File and leave the three properties as they were.
 */
#include "engine/PatchState.h"
#include "engine/TalvorProcessor.h"
#include "library/LibraryPatches.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

using namespace marrowind::test;

namespace
{
struct SaveFixture : ::testing::Test
{
    ScratchFolder scratch;
    juce::File root = scratch.folder.getChildFile ("Patches");
    TalvorProcessor processor;
    // A juce::ValueTree is a shared handle, so changes that savePatchAs makes to the processor's
    // state show up through this member.
    juce::ValueTree state = processor.getParameterState().state;

    // toString on a missing property gives an empty string, so an absent property and an empty one
    // compare alike.
    juce::String property (const char* key) { return state.getProperty (key).toString(); }

    /** The state's library properties, to see that a failure leaves them alone. */
    juce::StringArray libraryProperties()
    {
        return { property ("patchName"), property ("libraryFile"), property ("libraryCollection") };
    }
};
} // namespace

TEST_F (SaveFixture, SavingTwiceNumbersTheSecondFileAndTheStateFollows)
{
    const auto first = savePatchAs (processor, "My Patches", "Bass", root);
    // The spaces are trimmed, so this asks for Bass again; since Bass.k310k exists, the next
    // number, 2, is appended directly to the name.
    const auto second = savePatchAs (processor, "My Patches", "  Bass ", root);

    EXPECT_EQ (first, root.getChildFile ("My Patches/Bass.k310k"));
    EXPECT_EQ (second, root.getChildFile ("My Patches/Bass2.k310k"));
    EXPECT_EQ (property ("patchName"), "Bass2");
    EXPECT_EQ (property ("libraryFile"), second.getFullPathName());
    EXPECT_EQ (property ("libraryCollection"), "Saved / My Patches");

    const auto written = readPatchDocument (second);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("patchName"), "Bass2");
    EXPECT_EQ (readPatchDocument (first)->getStringAttribute ("patchName"), "Bass");
    EXPECT_EQ (namesIn (root.getChildFile ("My Patches")), juce::StringArray ({ "Bass.k310k", "Bass2.k310k" }))
        << "no temporary file is left behind";
}

TEST_F (SaveFixture, NamesBecomeLegalFileNames)
{
    struct Case
    {
        const char* wanted;
        const char* taken; // a file already there, or nullptr
        const char* saved;
    };
    // A name ending in a digit gets an underscore before its number (Lead 7 becomes Lead 7_2). A
    // name ending in a bracketed number has that number counted up (Pad (2) becomes Pad (3)).
    // Illegal characters, control characters, and leading dots and spaces are dropped.
    const Case cases[] = {
        { "Lead 7", "Lead 7.k310k", "Lead 7_2.k310k" },
        { "A/B:C?", nullptr, "ABC.k310k" },
        { "Pad (2)", "Pad (2).k310k", "Pad (3).k310k" },
        { "...hidden", nullptr, "hidden.k310k" },
        { " . Dots", nullptr, "Dots.k310k" },
        { "Tab\tand\nbreak\x7f", nullptr, "Tabandbreak.k310k" },
    };

    for (const auto& c : cases)
    {
        ScratchFolder folder;
        const auto caseRoot = folder.folder.getChildFile ("Patches");
        // The taken file goes into the Bass folder because every case saves into the category
        // named Bass.
        if (c.taken != nullptr)
            writeText (caseRoot.getChildFile ("Bass").getChildFile (c.taken), "<PARAMS/>");

        const auto file = savePatchAs (processor, "Bass", c.wanted, caseRoot);
        EXPECT_EQ (file.getFileName(), c.saved) << c.wanted;
        // patchName follows the cleaned and numbered file name, not the text that was asked for.
        EXPECT_EQ (property ("patchName"), file.getFileNameWithoutExtension()) << c.wanted;
        EXPECT_EQ (property ("libraryCollection"), "Saved / Bass") << c.wanted;
    }
}

TEST_F (SaveFixture, LongNamesAreCutOnACharacterBoundary)
{
    // 150 two-byte letters: 300 bytes, cut to 200 bytes, 100 letters.
    const auto wanted = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 150);
    const auto file = savePatchAs (processor, "My Patches", wanted, root);
    ASSERT_NE (file, juce::File());
    EXPECT_EQ (file.getFileNameWithoutExtension(), juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 100));

    // An odd number of bytes before the cut: the letter that does not fit is dropped whole.
    const auto odd = "x" + wanted;
    // "x" plus 150 two-byte letters is 301 bytes. The hundredth letter occupies bytes 200 and 201,
    // so a cut at 200 would split it; the letter is dropped whole, leaving 1 + 99 × 2 = 199 bytes.
    EXPECT_EQ (legalPatchFileName (odd).getNumBytesAsUTF8(), 199u);
    // The limit of 1000 is well above the 199 bytes, so the validity check covers the whole name.
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (legalPatchFileName (odd).toRawUTF8(), 1000));
}

TEST_F (SaveFixture, NamesWithNothingLeftWriteNothing)
{
    // Known values are set first, so the check below cannot pass merely because the state started
    // empty.
    state.setProperty ("patchName", "Before", nullptr);
    state.setProperty ("libraryFile", "/somewhere/Before.k310k", nullptr);
    state.setProperty ("libraryCollection", "Saved / Elsewhere", nullptr);
    const auto before = libraryProperties();

    // Each of these names cleans down to nothing: it is empty, blank, only illegal characters,
    // only dots or only control characters.
    for (const char* name : { "", "   ", "???", "..", ".", "/:*", "\x01\x02" })
    {
        EXPECT_EQ (savePatchAs (processor, "My Patches", name, root), juce::File()) << name;
        EXPECT_EQ (libraryProperties(), before) << name;
    }
    // The category folder may or may not have been created, but it must hold no file.
    EXPECT_TRUE (! root.getChildFile ("My Patches").exists() || namesIn (root.getChildFile ("My Patches")).isEmpty());
}

TEST_F (SaveFixture, FolderNamesMustBeOneFolderInTheRoot)
{
    const auto before = libraryProperties();
    // Each case is refused: parent steps, absolute paths, nested paths, empty or dot names, hidden
    // names and backslashes. None of them names a single child folder of the root.
    for (const char* folder : { "../x", "/etc", "a/b", "", ".", "..", ".hidden", "a\\b" })
    {
        EXPECT_EQ (savePatchAs (processor, folder, "Bass", root), juce::File()) << folder;
        EXPECT_EQ (libraryProperties(), before) << folder;
    }
    // These checks show that "../x" made no folder beside the root and "a/b" made no folder a.
    EXPECT_FALSE (scratch.folder.getChildFile ("x").exists());
    EXPECT_FALSE (root.getChildFile ("a").exists());
}

TEST_F (SaveFixture, ADeletedCategoryIsMadeAgain)
{
    ASSERT_NE (savePatchAs (processor, "Drones", "One", root), juce::File());
    // Deleting the category after the first save shows that savePatchAs does not depend on the
    // folder existing from an earlier save.
    ASSERT_TRUE (root.getChildFile ("Drones").deleteRecursively());

    const auto file = savePatchAs (processor, "Drones", "Two", root);
    EXPECT_EQ (file, root.getChildFile ("Drones/Two.k310k"));
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (SaveFixture, AnUnwritableRootFailsAndKeepsTheState)
{
    // A plain file sits where a folder is needed, so the root path below it can never be created
    // and the save must fail.
    const auto blocker = scratch.folder.getChildFile ("plain file");
    writeText (blocker, "not a folder");
    const auto before = libraryProperties();
    EXPECT_EQ (savePatchAs (processor, "My Patches", "Bass", blocker.getChildFile ("Patches")), juce::File());
    EXPECT_EQ (libraryProperties(), before);
}
