/*
 * Tests the AI prompt history store and the saving of AI versions. The PromptHistory fixture gives
 * each test an empty "prompts" folder under the cleared test home. Its tests check the XML form of
 * prompt entries, which ids may be written as files, the listing order and draft fallback, and the
 * one-line history text. The AiVersions fixture builds a fresh processor and archive folder and
 * drives saveAiVersion. Those tests check that an applied result is stored with its Before, After
 * and Revision files and is one undo step, and that each failure leaves the live patch and the
 * archive as they were.
 */
#include "ai/AiPromptHistory.h"
#include "engine/PatchState.h"
#include "engine/TalvorProcessor.h"
#include "library/LibraryFiles.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

using namespace talvor;

namespace
{
class PromptHistory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clearing the home and then deleting the folder means files from earlier tests cannot
        // change counts such as the two-file check below.
        marrowind::test::clearTestHome();
        folder = marrowind::test::testHomeFolder().getChildFile ("prompts");
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
    }

    // Writes the XML directly so the test picks the stored updated text, which the listing test
    // sorts on.
    AiPromptEntry savedEntry (const juce::String& prompt, const juce::String& updated)
    {
        AiPromptEntry entry;
        entry.id = newAiIdentifier();
        entry.prompt = prompt;
        entry.status = "Applied";
        entry.updated = updated;
        EXPECT_TRUE (writeXmlFile (folder.getChildFile (entry.id + ".xml"), *writePromptXml (entry)));
        return entry;
    }

    juce::File folder;
};

TEST_F (PromptHistory, EntriesRoundTripWithTheirDefaultsAndAttributeOrder)
{
    AiPromptEntry entry;
    entry.id = "0123456789abcdef0123456789abcdef";
    // One character over the limit, so the read-back shows the prompt cut to 8000 characters.
    entry.prompt = juce::String::repeatedString ("a", 8001);
    entry.fresh = true;
    entry.applyWhenReady = false;
    entry.keepRack = true;
    entry.model = "m";
    entry.provider = "Other AI app";

    const auto element = writePromptXml (entry);
    EXPECT_EQ (element->getTagName(), "AIPrompt");
    juce::StringArray names;
    for (int i = 0; i < element->getNumAttributes(); ++i)
        names.add (element->getAttributeName (i));
    // Status, summary and updated are written even though this entry leaves them empty, so every
    // element carries the same attributes in the same order.
    EXPECT_EQ (names.joinIntoString (","), "id,prompt,status,summary,updated,fresh,applyWhenReady,keepRack,model,provider");
    // Booleans are stored as "1" and "0".
    EXPECT_EQ (element->getStringAttribute ("fresh"), "1");
    EXPECT_EQ (element->getStringAttribute ("applyWhenReady"), "0");

    const auto back = readPromptXml (*element);
    EXPECT_EQ (back.prompt.length(), 8000) << "stored with its first 8000 characters";
    EXPECT_TRUE (back.fresh && back.keepRack && ! back.applyWhenReady);
    EXPECT_EQ (back.provider, "Other AI app");

    // What an element lacks takes the defaults of a new entry.
    const auto bare = readPromptXml (juce::XmlElement ("Anything"));
    EXPECT_EQ (bare.model, "qdw-7.7-rco");
    EXPECT_EQ (bare.provider, "Codex");
    EXPECT_TRUE (bare.applyWhenReady);
    EXPECT_FALSE (bare.fresh || bare.keepRack);
}

TEST_F (PromptHistory, WritingGivesAnIdAndTimeAndRefusesIdsThatAreNotFileNames)
{
    AiPromptEntry entry;
    entry.prompt = "warm pad";
    // The entry is filled in place: writing gives it an id and an updated time.
    ASSERT_TRUE (writePromptFile (folder, entry));
    EXPECT_EQ (entry.id.length(), 32);
    EXPECT_TRUE (entry.id.containsOnly ("0123456789abcdef"));
    // The 'T' separates date from time, in the same form the history item test parses.
    EXPECT_TRUE (entry.updated.containsChar ('T'));
    EXPECT_TRUE (folder.getChildFile (entry.id + ".xml").existsAsFile());
    EXPECT_EQ (loadDraftPrompt (folder).id, entry.id) << "the draft holds the same entry";

    // Only ids of our own form become file names: the other files of the folder stay whole.
    for (const auto& id : { juce::String ("a.b"), juce::String ("../x"), juce::String ("a\\b"), juce::String::repeatedString ("f", 41),
                            juce::String ("Connection"), juce::String ("Toolbar"), juce::String ("Draft"),
                            juce::String ("0123456789ABCDEF0123456789abcdef"), juce::String::repeatedString ("f", 31),
                            juce::String::repeatedString ("f", 33) })
    {
        // The refused ids cover dots and path separators, the names of the folder's other files,
        // uppercase hex, and lengths 31, 33 and 41 around the accepted 32.
        AiPromptEntry refused;
        refused.id = id;
        EXPECT_FALSE (writePromptFile (folder, refused)) << id;
    }
    // Two is the count left by the accepted write above, so a refused id must add nothing.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "nothing else was written";
    // "../x" would otherwise land as x.xml beside the folder.
    EXPECT_FALSE (folder.getSiblingFile ("x.xml").exists());
}

TEST_F (PromptHistory, ListingSkipsTheDraftOtherFilesAndSortsByTime)
{
    // Saved out of time order, so the listing order must come from sorting on updated rather than
    // from file order.
    savedEntry ("older", "2026-12-01T10:00:00.000+00:00");
    const auto newest = savedEntry ("newest", "2026-12-03T10:00:00.000+00:00");
    savedEntry ("middle", "2026-12-02T10:00:00.000+00:00");
    // Well-formed XML that is not a prompt, and a file that does not parse, must both be skipped.
    folder.getChildFile ("Connection.xml").replaceWithText ("<Connection kind=\"1\"/>");
    folder.getChildFile ("broken.xml").replaceWithText ("no markup here");
    AiPromptEntry draft;
    draft.prompt = "draft text";
    ASSERT_TRUE (writeDraftPrompt (folder, draft));

    const auto listed = listSavedPrompts (folder);
    // Only the three saved entries are listed: the draft, Connection.xml and broken.xml are left
    // out.
    ASSERT_EQ (listed.size(), 3u);
    EXPECT_EQ (listed[0].prompt, "newest");
    EXPECT_EQ (listed[1].prompt, "middle");
    EXPECT_EQ (listed[2].prompt, "older");

    EXPECT_EQ (loadDraftPrompt (folder).prompt, "draft text");
    // Overwriting the draft with text that does not parse makes loadDraftPrompt fall back.
    folder.getChildFile ("Draft.xml").replaceWithText ("not xml");
    EXPECT_EQ (loadDraftPrompt (folder).id, newest.id) << "an unreadable draft gives the most recent prompt";
    folder.deleteRecursively();
    EXPECT_EQ (loadDraftPrompt (folder).prompt, "") << "nothing at all gives a new entry";
}

TEST_F (PromptHistory, HistoryItemsAreOneLineWithTimeAndStatus)
{
    AiPromptEntry entry;
    entry.updated = "2026-12-14T13:45:10.123+00:00";
    entry.prompt = "first line\nsecond\rthird";
    entry.status = "Preview ready";
    // Month-day and hour-minute come from the updated text, line breaks in the prompt become
    // spaces, and the status is added in brackets.
    EXPECT_EQ (promptHistoryItemText (entry), "12-14 13:45  first line second third  [Preview ready]");

    entry.prompt = juce::String::repeatedString ("x", 100);
    // A long prompt is cut to its first 68 characters, with no marker added.
    EXPECT_EQ (promptHistoryItemText (entry), "12-14 13:45  " + juce::String::repeatedString ("x", 68) + "  [Preview ready]");
}

class AiVersions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        marrowind::test::clearTestHome();
        // A fresh processor per test, so the undo history starts empty.
        processor = std::make_unique<TalvorProcessor>();
        archive = marrowind::test::testHomeFolder().getChildFile ("archive");
        // Deleted so that the checks on whether "AI Versions" exists start from nothing.
        archive.deleteRecursively();
    }

    // Reads the name from a fresh state each time, so it reflects what is loaded now.
    juce::String liveName() { return processor->createPatchState()->getStringAttribute ("patchName"); }

    /** The live patch under another name: what an AI result looks like here. */
    std::unique_ptr<juce::XmlElement> resultOf (const juce::XmlElement& before, const juce::String& name)
    {
        auto after = std::make_unique<juce::XmlElement> (before);
        after->setAttribute ("patchName", name);
        return after;
    }

    std::unique_ptr<TalvorProcessor> processor;
    juce::File archive;
};

TEST_F (AiVersions, ApplyingSavesTheVersionAndIsOneUndoStep)
{
    const auto before = processor->createPatchState();
    const auto after = resultOf (*before, "Glass Bells");

    // An empty string means success; any other return value is a message for the user.
    ASSERT_EQ (saveAiVersion (*processor, *before, *after, "make bells", "Bright bells.", archive, "Codex", "qdw-7.7-rco"), "");
    EXPECT_EQ (liveName(), "Glass Bells");

    const auto live = processor->createPatchState();
    // The aiRevision attribute names the version's folder inside "AI Versions".
    const auto versionName = live->getStringAttribute ("aiRevision");
    const auto version = archive.getChildFile ("AI Versions").getChildFile (versionName);
    EXPECT_EQ (versionName.length(), 32);
    EXPECT_EQ (live->getStringAttribute ("libraryCollection"), "AI Versions");
    // The live patch points at the saved After file, tying it to this version.
    EXPECT_EQ (live->getStringAttribute ("libraryFile"), version.getChildFile ("After.k310k").getFullPathName());
    EXPECT_TRUE (version.getChildFile ("Before.k310k").existsAsFile());

    const auto revision = juce::parseXML (version.getChildFile ("Revision.xml"));
    ASSERT_NE (revision, nullptr);
    EXPECT_EQ (revision->getTagName(), "AIRevision");
    EXPECT_EQ (revision->getStringAttribute ("name"), "Glass Bells");
    EXPECT_EQ (revision->getStringAttribute ("prompt"), "make bells");
    // Empty because the patch the result was applied to carried no aiRevision.
    EXPECT_EQ (revision->getStringAttribute ("parent"), "");
    // The schema attribute is written first.
    EXPECT_EQ (revision->getAttributeName (0), "schema");

    // One undo step back to the patch from before the request.
    ASSERT_TRUE (processor->undoRedo (-1));
    EXPECT_EQ (liveName(), before->getStringAttribute ("patchName"));

    // A result applied on top of an AI version names it as its parent.
    ASSERT_TRUE (processor->undoRedo (1));
    // After the redo the live patch is the first AI version again and carries its aiRevision.
    const auto second = processor->createPatchState();
    ASSERT_EQ (saveAiVersion (*processor, *second, *resultOf (*second, "Darker Bells"), "darker", "", archive, "Codex", "m"), "");
    const auto secondVersion = processor->createPatchState()->getStringAttribute ("aiRevision");
    const auto secondRevision = juce::parseXML (archive.getChildFile ("AI Versions").getChildFile (secondVersion).getChildFile ("Revision.xml"));
    ASSERT_NE (secondRevision, nullptr);
    // The parent is taken from the aiRevision of the patch the result was applied to.
    EXPECT_EQ (secondRevision->getStringAttribute ("parent"), versionName);
}

TEST_F (AiVersions, APatchChangedDuringTheRequestIsLeftAlone)
{
    const auto before = processor->createPatchState();
    auto renamed = std::make_unique<juce::XmlElement> (*before);
    renamed->setAttribute ("patchName", "Mine Now");
    // The live patch changes after `before` was taken, standing in for an edit made during the
    // request.
    ASSERT_TRUE (processor->loadPatchState (*renamed));

    // The live patch no longer matches `before`, so the result is refused.
    const auto result = saveAiVersion (*processor, *before, *resultOf (*before, "AI Result"), "p", "s", archive, "Codex", "m");
    EXPECT_EQ (result, "Your patch changed while AI was working. Generate again from the current patch; your edits have been kept.");
    EXPECT_EQ (liveName(), "Mine Now");
    // A refusal writes nothing, not even the collection folder.
    EXPECT_FALSE (archive.getChildFile ("AI Versions").exists());
}

TEST_F (AiVersions, AFailedRevisionWriteOrLoadLeavesNoVersionFolder)
{
    const auto versions = archive.getChildFile ("AI Versions");
    const auto before = processor->createPatchState();
    const auto liveBefore = liveName();

    // A prompt too large for any document we write: "Revision.xml" fails after both patches.
    const auto hugePrompt = juce::String::repeatedString ("x", (int) PatchLimits::maxDocumentBytes + 16);
    // The message says the current patch is unchanged, and no version folder is left behind.
    EXPECT_EQ (saveAiVersion (*processor, *before, *resultOf (*before, "Big"), hugePrompt, "s", archive, "Codex", "m"),
               "Could not save the AI version. Your current patch is unchanged.");
    EXPECT_EQ (versions.getNumberOfChildFiles (juce::File::findDirectories), 0);

    // A result the processor refuses to load is not kept as a version either.
    juce::XmlElement notAPatch ("NOTAPATCH");
    EXPECT_EQ (saveAiVersion (*processor, *before, notAPatch, "p", "s", archive, "Codex", "m"),
               "Could not reopen the saved AI version.");
    // The folder written before the load failed is removed.
    EXPECT_EQ (versions.getNumberOfChildFiles (juce::File::findDirectories), 0);
    EXPECT_EQ (liveName(), liveBefore);
}

TEST_F (AiVersions, AVersionThatCannotBeWrittenLeavesNothing)
{
    // "AI Versions" taken by a plain file: no version folder can be made in it.
    const auto versions = archive.getChildFile ("AI Versions");
    ASSERT_TRUE (archive.createDirectory());
    // A plain file in the place of the collection folder makes creating any version folder fail.
    ASSERT_TRUE (versions.replaceWithText ("in the way"));

    const auto before = processor->createPatchState();
    const auto result = saveAiVersion (*processor, *before, *resultOf (*before, "Nope"), "p", "s", archive, "Codex", "m");

    EXPECT_EQ (result, "Could not save the AI version. Your current patch is unchanged.");
    // The blocking file is neither replaced nor removed.
    EXPECT_TRUE (versions.existsAsFile());
    EXPECT_NE (liveName(), "Nope");
}
} // namespace
