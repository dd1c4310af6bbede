/*
 * Tests how the processor's current patch is favourited and how that patch is identified by
 * digest. The fixture gives a real processor and an archive folder in scratch space. Tests change
 * the processor's state tree, toggle the favourite, then read the snapshot back through
 * readFavorites. The digest tests check three things: patchDigest is the SHA-256 of a canonical
 * single-line text, digests taken straight from the state tree match those of the written
 * document, and applying a factory preset gives the same canonical text whatever the processor
 * held before.
 */
#include "engine/TalvorProcessor.h"
#include "library/FactoryPreset.h"
#include "library/Favorites.h"
#include "library/LibraryPatches.h"
#include "library/PatchDigest.h"
#include "generation/Generator.h"
#include "generation/RandomSettings.h"
#include "modules/MemoryCore.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>

using namespace marrowind::test;

namespace
{
struct CurrentPatchFixture : ::testing::Test
{
    ScratchFolder scratch;
    juce::File archive = scratch.folder.getChildFile ("Patch Archive");
    TalvorProcessor processor;
    // ValueTree is a shared handle, so setting properties on this copy changes the processor's own
    // patch state directly.
    juce::ValueTree state = processor.getParameterState().state;

    // Expects exactly one favourite and parses its snapshot file; gives null when there are none,
    // so callers must ASSERT_NE before using the result.
    std::unique_ptr<juce::XmlElement> onlyFavorite()
    {
        const auto favorites = readFavorites (archive);
        EXPECT_EQ (favorites.size(), 1u);
        return favorites.empty() ? nullptr : juce::parseXML (favorites[0].file);
    }

    // setValueNotifyingHost takes a normalised 0..1 value, not the parameter's own range.
    void turnKnob (const char* id, float normalised)
    {
        processor.getParameterState().getParameter (id)->setValueNotifyingHost (normalised);
    }
};
} // namespace

// With a name but no libraryFile, the patch has no file to point at, so its digest becomes the
// favourite's source.
TEST_F (CurrentPatchFixture, ADicePatchIsKeptUnderItsNameWithTheDigestAsSource)
{
    state.setProperty ("patchName", "Glass Harbour", nullptr);
    // libraryFile is removed so that no leftover path can become the source.
    state.removeProperty ("libraryFile", nullptr);

    EXPECT_FALSE (isCurrentPatchFavorite (processor, archive));
    ASSERT_EQ (toggleFavoriteForCurrentPatch (processor, archive), FavoriteToggle::added);
    EXPECT_TRUE (isCurrentPatchFavorite (processor, archive));

    const auto favorite = onlyFavorite();
    ASSERT_NE (favorite, nullptr);
    EXPECT_EQ (favorite->getStringAttribute ("patchName"), "Glass Harbour");
    EXPECT_EQ (favorite->getStringAttribute ("favoriteSource"), favorite->getStringAttribute ("favoriteDigest"));
    // The stored digest must be the rounded digest of the patch as it is now; a later mismatch is
    // how a changed sound stops counting as favourited.
    EXPECT_EQ (favorite->getStringAttribute ("favoriteDigest"), patchDigest (*processor.createPatchState(), true));
    EXPECT_EQ (processor.getParameterState().state.getProperty ("patchName").toString(), "Glass Harbour")
        << "favouriting never changes the patch";

    // A turned knob is another sound; turning it back finds the favourite again.
    turnKnob ("osc1.timbre", 0.9f);
    EXPECT_FALSE (isCurrentPatchFavorite (processor, archive));
    // Restoring the parameter's default shows that the fixture's patch had this knob at its
    // default, so the digest matches again.
    turnKnob ("osc1.timbre", processor.getParameterState().getParameter ("osc1.timbre")->getDefaultValue());
    EXPECT_TRUE (isCurrentPatchFavorite (processor, archive));

    ASSERT_EQ (toggleFavoriteForCurrentPatch (processor, archive), FavoriteToggle::removed);
    EXPECT_FALSE (isCurrentPatchFavorite (processor, archive));
    EXPECT_TRUE (readFavorites (archive).empty());
    // Removing the favourite drops it from readFavorites, but its snapshot file stays in the
    // favourites folder.
    EXPECT_EQ (namesIn (favoritesFolder (archive)).size(), 1) << "the snapshot is kept";
}

TEST_F (CurrentPatchFixture, ALibraryFileIsTheSource)
{
    state.setProperty ("patchName", "Pad", nullptr);
    // When libraryFile is set, the source is that path exactly as stored, with no digest involved.
    state.setProperty ("libraryFile", "/home/x/Patches/My Patches/Pad.k310k", nullptr);
    ASSERT_EQ (toggleFavoriteForCurrentPatch (processor, archive), FavoriteToggle::added);
    EXPECT_EQ (onlyFavorite()->getStringAttribute ("favoriteSource"), "/home/x/Patches/My Patches/Pad.k310k");
}

TEST_F (CurrentPatchFixture, AFactoryProgramIsKeptAsFactoryReferenceAndProgramName)
{
    // Picks program min(3, size - 1), or 0 with no presets: 10 presets give 3, 2 give 1, and 0
    // give 0, which sends the else branch to apply a test entry at index 0.
    const int program = static_cast<int> (juce::jmin<size_t> (3, factoryPresets().size() > 0 ? factoryPresets().size() - 1 : 0));
    if (program < static_cast<int> (factoryPresets().size()))
        processor.applyFactoryPreset (program);
    else
        processor.applyFactoryPresetEntry (FactoryPreset ("Bass", "Test Entry", 1, {}, {}), program);

    // Applying a program leaves patchName unset, so the favourite's name must come from the
    // program name.
    ASSERT_FALSE (state.hasProperty ("patchName"));
    ASSERT_EQ (processor.getCurrentProgram(), program);
    ASSERT_EQ (toggleFavoriteForCurrentPatch (processor, archive), FavoriteToggle::added);

    const auto favorite = onlyFavorite();
    ASSERT_NE (favorite, nullptr);
    // A factory program's source is "factory:" plus its index, for example "factory:3".
    EXPECT_EQ (favorite->getStringAttribute ("favoriteSource"), "factory:" + juce::String (program));
    const auto expectedName = processor.getProgramName (program);
    // An empty program name is stored as "Untitled patch".
    EXPECT_EQ (favorite->getStringAttribute ("patchName"), expectedName.isNotEmpty() ? expectedName : "Untitled patch");
    if (! factoryPresets().empty())
        EXPECT_TRUE (expectedName.contains (" / "));
}

TEST_F (CurrentPatchFixture, AnUnwritableArchiveFails)
{
    // A plain file sits where the favourites folder belongs, so the folder cannot be made and the
    // toggle must report failed.
    writeText (favoritesFolder (archive), "a file where the folder should be");
    EXPECT_EQ (toggleFavoriteForCurrentPatch (processor, archive), FavoriteToggle::failed);
    EXPECT_FALSE (isCurrentPatchFavorite (processor, archive));
}

TEST_F (CurrentPatchFixture, TheDigestOfAWholePatchDocumentIsTheFrameworkTextsHash)
{
    // Markup characters, quotes and a two-byte UTF-8 sequence make the framework writer escape and
    // encode text, so the canonical form is tested on more than plain ASCII.
    state.setProperty ("patchName", "Glass & \"Harbour\" \xc3\xa9", nullptr);
    state.setProperty ("smartIdea", "line one\nline two", nullptr);
    const auto document = processor.createPatchState();
    for (const bool rounded : { true, false })
    {
        // The bookkeeping attributes removed from a copy, the values rounded, the framework's writer.
        juce::XmlElement copy (*document);
        for (const auto& name : digestIgnoredAttributes())
            copy.removeAttribute (name);
        if (rounded)
            for (auto* param : copy.getChildWithTagNameIterator ("PARAM"))
                param->setAttribute ("value", fiveSignificantDigits (param->getDoubleAttribute ("value")));
        const auto text = copy.toString (juce::XmlElement::TextFormat().singleLine());

        EXPECT_EQ (canonicalPatchText (*document, rounded), text);
        // The hash runs over the text's UTF-8 bytes, and the byte count comes from
        // getNumBytesAsUTF8, not from the character count.
        EXPECT_EQ (patchDigest (*document, rounded), juce::SHA256 (text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString());
    }
}

TEST_F (CurrentPatchFixture, DigestsWrittenFromTheStateTreeAreTheDocumentsDigests)
{
    // The star digests the state tree straight; favourites are named by the digest of the
    // document. Each state below must give the same bytes both ways.
    struct Case
    {
        const char* what;
        std::function<void()> change;
    };
    // The changes build on one another: each case runs on the same processor after the ones before
    // it, so later states keep the earlier changes.
    const Case cases[] = {
        { "the default patch", [] {} },
        { "a factory preset", [this] { if (! factoryPresets().empty()) processor.applyFactoryPreset (static_cast<int> (factoryPresets().size() / 2)); } },
        { "a rolled patch", [this] { juce::String name; generateRandomPatch (processor, name, 20261215, false); } },
        { "a repatched one", [this] { juce::String name; generateRandomPatch (processor, name, 7, true); } },
        { "bookkeeping and settings with markup, line breaks and non-ASCII text",
          [this]
          {
              state.setProperty ("patchName", "Glass & \"Harbour\" \xc3\xa9", nullptr);
              state.setProperty ("smartIdea", "line one\nline two\ttab", nullptr);
              state.setProperty ("randSizeMin", 12, nullptr);
              state.setProperty ("rpDensity", 0.4, nullptr);
              state.setProperty ("note", "<a> 'b'", nullptr);
          } },
        { "a knob turned to float noise", [this] { turnKnob ("osc1.timbre", 0.123456789f); } },
        { "children the writer does not know, a lower-case param among them",
          [this]
          {
              // Nested PARAMs, a lower-case tag and a PARAM with no value attribute check that the
              // tree walk copies exactly what the document writer would emit.
              juce::ValueTree extra ("EXTRA");
              extra.setProperty ("value", 0.333333333, nullptr);
              extra.appendChild (juce::ValueTree ("PARAM").setProperty ("value", 1.0e-7, nullptr), nullptr);
              state.appendChild (extra, nullptr);
              state.appendChild (juce::ValueTree ("param").setProperty ("id", "loose", nullptr).setProperty ("value", 2.123456789, nullptr), nullptr);
              state.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "no value", nullptr), nullptr);
          } },
        { "a binary value (written from the document)",
          [this] { state.setProperty ("blob", juce::var (juce::MemoryBlock ("abc", 3)), nullptr); } },
    };

    for (const auto& c : cases)
    {
        c.change();
        const auto document = processor.createPatchState();
        ASSERT_NE (document, nullptr) << c.what;

        for (const bool rounded : { true, false })
        {
            const auto fromDocument = patchDigests (*document, rounded);
            const auto fromTree = currentPatchDigests (processor, rounded);
            ASSERT_TRUE (fromTree.has_value()) << c.what;
            EXPECT_EQ (fromTree->digest, fromDocument.digest) << c.what << (rounded ? ", rounded" : "");
            EXPECT_EQ (fromTree->withSettings, fromDocument.withSettings) << c.what << (rounded ? ", rounded" : "");
        }
    }

    // The state still carries the blob from the last case, so the direct tree digest declines.
    EXPECT_FALSE (patchDigestsOfState (state, {}, true).has_value()) << "a binary value is left to the document";
}

TEST (FactoryProgramDocument, EveryProgramIsOnePatchWhateverTheRackHeldBefore)
{
    // The browser favourites a preset from a processor of its own: a new one, its rack
    // of 24 spaces.
    TalvorProcessor fromNew;

    // A fresh start: the first roll, an 18-space case, a looper that has recorded.
    TalvorProcessor afterRoll;
    juce::String name;
    // Run before rolling, as the existing comment says, so afterRoll starts as a fresh editor
    // would leave it.
    migrateRandomDefaults (afterRoll.getParameterState().state); // as a new editor does
    afterRoll.getParameterState().state.setProperty ("soundDirection", 3, nullptr);
    generateRandomPatch (afterRoll, name, 20240611, false);
    afterRoll.setCabinetSize (18);
    auto* looper = dynamic_cast<talvor::MemoryCore*> (afterRoll.getGraph().getModule (afterRoll.findModuleIndex ("loopA")));
    ASSERT_NE (looper, nullptr);
    // Gives the looper recorded events, so leftover performance data would show if applying a
    // preset failed to clear it.
    looper->replaceEvents ({ { 500, 1.0f, true }, { 2000, 1.0f, false } });
    ASSERT_TRUE (afterRoll.getParameterState().state.hasProperty ("paletteBag")) << "the roll remembers its draws";

    // Both processors apply the same program; their rounded canonical texts must match character
    // for character.
    for (int program = 0; program < static_cast<int> (factoryPresets().size()); ++program)
    {
        SCOPED_TRACE (program);
        fromNew.applyFactoryPreset (program);
        afterRoll.applyFactoryPreset (program);

        const auto expected = fromNew.createPatchState();
        const auto played = afterRoll.createPatchState();
        ASSERT_TRUE (expected != nullptr && played != nullptr);
        const auto playedText = canonicalPatchText (*played, true).toStdString();
        const auto expectedText = canonicalPatchText (*expected, true).toStdString();
        // std::mismatch finds the first differing character, and the failure message prints up to
        // 200 characters from there.
        const auto differsAt = std::mismatch (playedText.begin(), playedText.end(), expectedText.begin(), expectedText.end());
        EXPECT_TRUE (playedText == expectedText) << "from " << playedText.substr ((size_t) (differsAt.first - playedText.begin()), 200);
        EXPECT_EQ (patchDigest (*played, true), patchDigest (*expected, true));

        const auto& preset = factoryPresets()[static_cast<size_t> (program)];
        // The rack takes the preset's rackSize, or 24 when the preset has no modules.
        EXPECT_EQ (afterRoll.getCabinetSize(), preset.modules.empty() ? 24 : preset.rackSize);

        // The next roll afterwards rolls as well as ever.
        if (program == 0)
        {
            generateRandomPatch (fromNew, name, 7, false);
            fromNew.applyFactoryPreset (program);
        }
    }
}
