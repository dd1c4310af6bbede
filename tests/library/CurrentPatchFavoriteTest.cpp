#include "engine/TalvorProcessor.h"
#include "library/FactoryPreset.h"
#include "library/Favorites.h"
#include "library/LibraryPatches.h"
#include "library/PatchDigest.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

using namespace marrowind::test;

namespace
{
struct CurrentPatchFixture : ::testing::Test
{
    ScratchFolder scratch;
    juce::File archive = scratch.folder.getChildFile ("Patch Archive");
    TalvorProcessor processor;
    juce::ValueTree state = processor.getParameterState().state;

    std::unique_ptr<juce::XmlElement> onlyFavorite()
    {
        const auto favorites = readFavorites (archive);
        EXPECT_EQ (favorites.size(), 1u);
        return favorites.empty() ? nullptr : juce::parseXML (favorites[0].file);
    }

    void turnKnob (const char* id, float normalised)
    {
        processor.getParameterState().getParameter (id)->setValueNotifyingHost (normalised);
    }
};
} // namespace

TEST_F (CurrentPatchFixture, ADicePatchIsKeptUnderItsNameWithTheDigestAsSource)
{
    state.setProperty ("patchName", "Glass Harbour", nullptr);
    state.removeProperty ("libraryFile", nullptr);

    EXPECT_FALSE (isCurrentPatchFavorite (processor, archive));
    ASSERT_EQ (toggleFavoriteForCurrentPatch (processor, archive), FavoriteToggle::added);
    EXPECT_TRUE (isCurrentPatchFavorite (processor, archive));

    const auto favorite = onlyFavorite();
    ASSERT_NE (favorite, nullptr);
    EXPECT_EQ (favorite->getStringAttribute ("patchName"), "Glass Harbour");
    EXPECT_EQ (favorite->getStringAttribute ("favoriteSource"), favorite->getStringAttribute ("favoriteDigest"));
    EXPECT_EQ (favorite->getStringAttribute ("favoriteDigest"), patchDigest (*processor.createPatchState(), true));
    EXPECT_EQ (processor.getParameterState().state.getProperty ("patchName").toString(), "Glass Harbour")
        << "favouriting never changes the patch";

    // A turned knob is another sound; turning it back finds the favourite again.
    turnKnob ("osc1.timbre", 0.9f);
    EXPECT_FALSE (isCurrentPatchFavorite (processor, archive));
    turnKnob ("osc1.timbre", processor.getParameterState().getParameter ("osc1.timbre")->getDefaultValue());
    EXPECT_TRUE (isCurrentPatchFavorite (processor, archive));

    ASSERT_EQ (toggleFavoriteForCurrentPatch (processor, archive), FavoriteToggle::removed);
    EXPECT_FALSE (isCurrentPatchFavorite (processor, archive));
    EXPECT_TRUE (readFavorites (archive).empty());
    EXPECT_EQ (namesIn (favoritesFolder (archive)).size(), 1) << "the snapshot is kept";
}

TEST_F (CurrentPatchFixture, ALibraryFileIsTheSource)
{
    state.setProperty ("patchName", "Pad", nullptr);
    state.setProperty ("libraryFile", "/home/x/Patches/My Patches/Pad.k310k", nullptr);
    ASSERT_EQ (toggleFavoriteForCurrentPatch (processor, archive), FavoriteToggle::added);
    EXPECT_EQ (onlyFavorite()->getStringAttribute ("favoriteSource"), "/home/x/Patches/My Patches/Pad.k310k");
}

TEST_F (CurrentPatchFixture, AFactoryProgramIsKeptAsFactoryReferenceAndProgramName)
{
    const int program = static_cast<int> (juce::jmin<size_t> (3, factoryPresets().size() > 0 ? factoryPresets().size() - 1 : 0));
    if (program < static_cast<int> (factoryPresets().size()))
        processor.applyFactoryPreset (program);
    else
        processor.applyFactoryPresetEntry (FactoryPreset ("Bass", "Test Entry", 1, {}, {}), program);

    ASSERT_FALSE (state.hasProperty ("patchName"));
    ASSERT_EQ (processor.getCurrentProgram(), program);
    ASSERT_EQ (toggleFavoriteForCurrentPatch (processor, archive), FavoriteToggle::added);

    const auto favorite = onlyFavorite();
    ASSERT_NE (favorite, nullptr);
    EXPECT_EQ (favorite->getStringAttribute ("favoriteSource"), "factory:" + juce::String (program));
    const auto expectedName = processor.getProgramName (program);
    EXPECT_EQ (favorite->getStringAttribute ("patchName"), expectedName.isNotEmpty() ? expectedName : "Untitled patch");
    if (! factoryPresets().empty())
        EXPECT_TRUE (expectedName.contains (" / "));
}

TEST_F (CurrentPatchFixture, AnUnwritableArchiveFails)
{
    writeText (favoritesFolder (archive), "a file where the folder should be");
    EXPECT_EQ (toggleFavoriteForCurrentPatch (processor, archive), FavoriteToggle::failed);
    EXPECT_FALSE (isCurrentPatchFavorite (processor, archive));
}

TEST_F (CurrentPatchFixture, TheDigestOfAWholePatchDocumentIsTheFrameworkTextsHash)
{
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
        EXPECT_EQ (patchDigest (*document, rounded), juce::SHA256 (text.toRawUTF8(), text.getNumBytesAsUTF8()).toHexString());
    }
}
