// What the processor writes it can read back: states stay within what the reader takes,
// documents that would not are refused where they come in, and every parameter follows
// a restored state exactly.

#include "engine/PatchState.h"
#include "engine/UndoHistory.h"
#include "generation/HeldKnobs.h"
#include "support/HeldKnobLists.h"
#include "PatchTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace marrowind::test;

namespace
{
juce::String quotes (int count) { return juce::String::repeatedString ("\"", count); }

/** A processor whose state restores can be made to fail, as a damaged snapshot would. */
struct RefusingProcessor : TalvorProcessor
{
    bool refuse = false;

    void setStateInformation (const void* data, int size) override
    {
        if (refuse)
            TalvorProcessor::setStateInformation ("not a state", 11);
        else
            TalvorProcessor::setStateInformation (data, size);
    }
};

bool roundTrips (TalvorProcessor& p)
{
    const auto blob = stateBlob (p);
    TalvorProcessor copy;
    copy.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    return stateBlob (copy) == blob;
}

juce::RangedAudioParameter* firstOnOffParameter (TalvorProcessor& p)
{
    for (auto* parameter : p.getParameters())
        if (auto* onOff = dynamic_cast<juce::AudioParameterBool*> (parameter))
            return onOff;
    return nullptr;
}
} // namespace

//==============================================================================
TEST (StateSize, ADocumentWhoseStateWouldNotFitTheReaderIsRefusedWithASentence)
{
    TalvorProcessor p;
    setParameterValue (p, "osc1.timbre", 4.0f);
    const auto before = stateBlob (p);

    // Seven million quotes are seven megabytes of text, but forty-two once written as
    // "&quot;": beyond what the reader takes.
    auto document = p.createPatchState();
    document->createNewChildElement ("NOTES")->setAttribute ("text", quotes (7 * 1000 * 1000));

    EXPECT_FALSE (p.loadPatchState (*document));
    EXPECT_EQ (p.getLastLoadError(), "This patch is too large to load.");
    EXPECT_TRUE (stateBlob (p) == before);

    // Many modest attributes add up the same way.
    auto many = p.createPatchState();
    for (int i = 0; i < 100; ++i)
        many->createNewChildElement ("NOTE")->setAttribute ("text", juce::String::repeatedString ("x", 60 * 1000));
    EXPECT_FALSE (p.loadPatchState (*many));
    EXPECT_TRUE (stateBlob (p) == before);

    // A good document clears the sentence.
    auto good = p.createPatchState();
    good->createNewChildElement ("NOTES")->setAttribute ("text", quotes (1000));
    EXPECT_TRUE (p.loadPatchState (*good));
    EXPECT_TRUE (p.getLastLoadError().isEmpty());
    EXPECT_TRUE (roundTrips (p));
}

TEST (StateSize, EveryRealNumberIsWrittenWithinTheBytesSizeChecksCountForIt)
{
    // Size checks count a number at PatchLimits::maxNumberTextBytes, unescaped, without
    // writing it: the longest texts lie at the ends of each precision band.
    const double numbers[] = { 0.0, -0.0, 1.0, -1.0 / 3.0, 0.1 + 0.2, -0.000012345678901234567, 0.00001000000000000001,
                               -0.00099999999999999999, -0.0099999999999999999, -0.099999999999999999,
                               -9.9999999999999999, -99.999999999999999, -999.99999999999999, -9999.9999999999999,
                               -99999.999999999999, -999999.99999999999, 1.0e6, -1.2345678901234567e-300,
                               -std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                               -std::numeric_limits<double>::min(), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
                               -2147483648.5, 2147483649.0 };

    for (const double number : numbers)
    {
        const auto text = TalvorProcessor::stateValueText (number);
        EXPECT_LE (static_cast<int> (text.getNumBytesAsUTF8()), PatchLimits::maxNumberTextBytes) << text;
        EXPECT_TRUE (text.containsOnly ("0123456789+-.eEinfaINFA")) << text;
    }
}

TEST (StateSize, OversizedUnknownRootAttributesAreDroppedSoSnapshotsStaySmall)
{
    TalvorProcessor p;
    const auto plainSize = stateBlob (p).getSize();

    auto document = p.createPatchState();
    document->setAttribute ("junk", juce::String::repeatedString ("x", 2 * 1000 * 1000));
    document->setAttribute ("patchIdea", "A slow swell");
    // The held-knob list may be long, and is kept as the parameters it names, once each.
    juce::StringArray held;
    for (int i = 1; i <= 24; ++i)
        for (const auto* word : { ".coarse", ".fine", ".timbre", ".fold", ".sym", ".sub" })
            held.add ("osc" + juce::String (i) + word);
    const auto heldText = juce::String::repeatedString (held.joinIntoString (",") + ",", 60);
    ASSERT_GT (heldText.length(), 64 * 1024);
    document->setAttribute ("knobHeld", heldText);

    ASSERT_TRUE (p.loadPatchState (*document));
    const auto& state = p.getParameterState().state;
    EXPECT_FALSE (state.hasProperty ("junk"));
    EXPECT_EQ (state.getProperty ("patchIdea").toString(), "A slow swell");
    const auto kept = state.getProperty ("knobHeld").toString();
    EXPECT_TRUE (kept == heldKnobsText (heldText)) << kept.substring (0, 200);
    EXPECT_TRUE (kept.startsWith ("osc1.coarse,osc1.fine,osc1.sym,osc1.timbre,osc10.coarse,")) << kept.substring (0, 200);
    EXPECT_EQ (juce::StringArray::fromTokens (kept, ",", "").size(), 24 * 4) << "no id twice, none that names nothing";
    EXPECT_LT (stateBlob (p).getSize(), plainSize + static_cast<size_t> (kept.length()) + 1000);
    EXPECT_TRUE (roundTrips (p));
}

TEST (StateSize, ASavedStateWithAMegabyteOfHeldKnobsComesBackAsTheKnobsItNames)
{
    // What a start meets when the last run saved a patch file's padded list: every float
    // knob named over and over, about 1 MB.
    TalvorProcessor p;
    const auto once = marrowind::test::noKnobsList();
    p.getParameterState().state.setProperty ("knobHeld", marrowind::test::paddedToAMegabyte (once), nullptr);
    const auto saved = stateBlob (p);
    ASSERT_GT (saved.getSize(), static_cast<size_t> (1000 * 1000));

    TalvorProcessor restored;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    // Far beyond a plain read, well below one that grows with the square of the list:
    // an instrumented build on a busy machine takes several seconds.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 20000.0);

    const auto kept = restored.getParameterState().state.getProperty ("knobHeld").toString();
    EXPECT_TRUE (kept == once) << kept.length() << " bytes";

    // Every later save and undo step carries the short list.
    EXPECT_LT (stateBlob (restored).getSize(), saved.getSize() - static_cast<size_t> (900 * 1000));
}

TEST (StateSize, AStateGrownInMemoryIsStillWrittenReadably)
{
    TalvorProcessor p;
    setParameterValue (p, "osc1.timbre", 6.5f);
    auto& state = p.getParameterState().state;
    state.setProperty ("stray", juce::String::repeatedString ("<", 3 * 1000 * 1000), nullptr);
    state.getOrCreateChildWithName ("STRAY", nullptr).setProperty ("text", quotes (6 * 1000 * 1000), nullptr);

    // What cannot be read back is left out of what is written; the patch itself is kept.
    const auto blob = stateBlob (p);
    EXPECT_LE (static_cast<int64_t> (blob.getSize()), PatchLimits::maxStateBytes);
    TalvorProcessor copy;
    copy.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_FLOAT_EQ (parameterValue (copy, "osc1.timbre"), 6.5f);
    EXPECT_EQ (copy.getGraph().getCables().size(), p.getGraph().getCables().size());

    const auto document = p.createPatchState();
    EXPECT_FALSE (document->hasAttribute ("stray"));
    EXPECT_EQ (document->getChildByName ("STRAY"), nullptr);
}

//==============================================================================
TEST (UndoSteps, AStepWhoseRestoreFailsLeavesThePositionWhereItWas)
{
    RefusingProcessor p;
    p.performEdit ([&] { setParameterValue (p, "osc1.timbre", 3.0f); });
    p.performEdit ([&] { setParameterValue (p, "osc1.timbre", 4.0f); });
    ASSERT_EQ (p.getUndoHistory().position, 2);
    const auto changes = p.getUndoHistory().changeCounter;

    p.refuse = true;
    EXPECT_FALSE (p.undoRedo (-1));
    EXPECT_EQ (p.getUndoHistory().position, 2);
    EXPECT_EQ (p.getUndoHistory().changeCounter, changes);
    EXPECT_FLOAT_EQ (parameterValue (p, "osc1.timbre"), 4.0f);

    // Once restores work again the same step is taken normally.
    p.refuse = false;
    EXPECT_TRUE (p.undoRedo (-1));
    EXPECT_EQ (p.getUndoHistory().position, 1);
    EXPECT_FLOAT_EQ (parameterValue (p, "osc1.timbre"), 3.0f);
}

//==============================================================================
TEST (StateRestore, OnOffParametersTakeTheSavedValueWhateverAHostSetInBetween)
{
    TalvorProcessor p;
    auto* onOff = firstOnOffParameter (p);
    ASSERT_NE (onOff, nullptr);

    for (const float saved : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (saved);
        onOff->setValueNotifyingHost (saved);
        const auto blob = stateBlob (p);

        // A host writes a raw value between the two states; it rounds to the saved one.
        onOff->setValueNotifyingHost (saved > 0.5f ? 0.56f : 0.44f);
        p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        EXPECT_EQ (onOff->getValue(), saved);
    }
}

TEST (StateRestore, OnlyParamEntriesCarryParameterValues)
{
    TalvorProcessor p;
    auto document = p.createPatchState();
    auto* impostor = document->createNewChildElement ("NOTE");
    impostor->setAttribute ("id", "osc1.timbre");
    impostor->setAttribute ("value", "nan");
    auto* another = document->createNewChildElement ("NOTE");
    another->setAttribute ("id", "osc2.timbre");
    another->setAttribute ("value", "9");

    ASSERT_TRUE (p.loadPatchState (*document));
    EXPECT_FLOAT_EQ (parameterValue (p, "osc1.timbre"), 2.5f);
    EXPECT_FLOAT_EQ (parameterValue (p, "osc2.timbre"), 2.5f);
    EXPECT_TRUE (std::isfinite (p.getParameterState().getParameter ("osc1.timbre")->getValue()));
}

TEST (StateRestore, ThousandsOfDuplicateEntriesLoadKeepingTheLast)
{
    TalvorProcessor p;
    auto document = p.createPatchState();
    for (int i = 0; i < 20000; ++i)
    {
        auto* param = document->createNewChildElement ("PARAM");
        param->setAttribute ("id", "osc3.timbre");
        param->setAttribute ("value", i == 19999 ? 8.0 : 1.0);
    }

    ASSERT_TRUE (p.loadPatchState (*document));
    EXPECT_FLOAT_EQ (parameterValue (p, "osc3.timbre"), 8.0f);
    EXPECT_EQ (p.getParameterState().state.getNumChildren(), p.createPatchState()->getNumChildElements());
    EXPECT_TRUE (roundTrips (p));
}
