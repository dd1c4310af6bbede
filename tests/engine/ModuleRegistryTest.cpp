/*
 * Tests the module registry: how each key form spells a module's key, the two-way map between
 * module keys and indices, which module owns a parameter id, and the per-module value lists that
 * are read, applied and reset. The `pools` table gives every type's prefix, key form, instance
 * count, first index and parameter count, and each test derives its expected keys, indices and
 * totals from it. One processor, built once for the `ModuleRegistryTest` fixture, serves the
 * read-only lookups, while the tests that change values build their own. The last test checks that
 * a processor gets a morpher only when it is built on the message thread.
 */
#include "engine/ModuleRegistry.h"
#include "engine/ParameterLayout.h"
#include "engine/TalvorProcessor.h"
#include "generation/Morpher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

using talvor::KeyForm;

namespace
{

/** Every module type in construction order, with how many parameters one instance owns. */
struct PoolSpec
{
    // Start of every key of this type, to which the key form appends the instance's number or
    // letter.
    const char* prefix;
    // Spelling of the instance index: numbered adds one (index 0 is "osc1"), lettered uses a
    // letter (index 23 is "atlX"), and bareThenNumbered leaves index 0 bare and adds one after
    // that ("seq", then "seq2").
    KeyForm form;
    int instances;
    // Module index of instance 0. Rows are contiguous, so each row's first index is the previous
    // row's plus its instance count, as in osc 1 + 24 = env 25.
    int firstIndex;
    // Summed over every instance of every row, this must equal `talvor::numLayoutParameters`,
    // which the test over value lists checks.
    int parametersPerInstance;
};

// The last row ends at cas 422 + 24 = 446, which is one past the last valid index and is why
// `getModuleKey (446)` returns an empty key.
const PoolSpec pools[] {
    { "midi", KeyForm::single, 1, 0, 0 },        { "osc", KeyForm::numbered, 24, 1, 10 },
    { "env", KeyForm::lettered, 24, 25, 12 },    { "lpg", KeyForm::lettered, 24, 49, 8 },
    { "dly", KeyForm::lettered, 24, 73, 13 },    { "rev", KeyForm::lettered, 24, 97, 7 },
    { "sou", KeyForm::lettered, 24, 121, 4 },    { "seq", KeyForm::bareThenNumbered, 12, 145, 80 },
    { "kbd", KeyForm::bareThenNumbered, 12, 157, 2 }, { "mix", KeyForm::lettered, 24, 169, 14 },
    { "rtr", KeyForm::lettered, 12, 193, 20 },   { "loop", KeyForm::lettered, 12, 205, 6 },
    { "tws", KeyForm::lettered, 24, 217, 8 },    { "shf", KeyForm::lettered, 24, 241, 2 },
    { "flt", KeyForm::lettered, 24, 265, 12 },   { "pen", KeyForm::lettered, 24, 289, 9 },
    { "mm", KeyForm::lettered, 24, 313, 12 },    { "prg", KeyForm::lettered, 24, 337, 5 },
    { "rot", KeyForm::lettered, 12, 361, 32 },   { "spc", KeyForm::lettered, 12, 373, 20 },
    { "out", KeyForm::single, 1, 385, 9 },       { "atl", KeyForm::lettered, 24, 386, 10 },
    { "pdx", KeyForm::lettered, 12, 410, 19 },   { "cas", KeyForm::lettered, 24, 422, 12 },
};

/** The owner as a plain scan of every key: the longest registered proper prefix. */
juce::String ownerByFullScan (const std::map<juce::String, int>& keys, const juce::String& id)
{
    // Plain linear reference for `moduleKeyOfParameter`. A key counts only when it is strictly
    // shorter than the id, so a bare key such as "osc1" has no owner, and the longest match wins,
    // so "osc12.coarse" matches both "osc1" and "osc12" and picks "osc12".
    juce::String result;
    for (const auto& entry : keys)
        if (id.startsWith (entry.first) && entry.first.length() < id.length() && entry.first.length() > result.length())
            result = entry.first;
    return result;
}

float realValue (TalvorProcessor& p, const juce::String& id)
{
    // An unknown id gives NaN, so an expectation against any number fails instead of matching by
    // accident; a known one is turned from its normalised 0..1 value back into its real range.
    auto* parameter = p.getParameterState().getParameter (id);
    return parameter == nullptr ? std::numeric_limits<float>::quiet_NaN()
                                : parameter->convertFrom0to1 (parameter->getValue());
}

void setRealValue (TalvorProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.getParameterState().getParameter (id);
    // An ASSERT inside a void helper returns from the helper only, so the calling test goes on and
    // reports the failure.
    ASSERT_NE (parameter, nullptr) << id;
    // The real value is normalised through the parameter's own range before it is set, so skewed
    // ranges map the same way in both directions.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Keeps the list order, so tests can compare it against the layout order.
juce::StringArray suffixesOf (const ParameterValueList& values)
{
    juce::StringArray suffixes;
    for (const auto& pair : values)
        suffixes.add (pair.first);
    return suffixes;
}

//==============================================================================

TEST (ModuleKeys, BuildersFollowTheirTypesForm)
{
    struct Case
    {
        juce::String (*builder) (int);
        int index;
        const char* key;
    };
    // Lettered index 23 is "X". BareThenNumbered index 11 becomes "seq12", because every index
    // after 0 is shown as index + 1.
    const Case cases[] {
        { talvor::casKey, 0, "casA" },  { talvor::dlyKey, 1, "dlyB" },   { talvor::envKey, 23, "envX" },
        { talvor::fltKey, 2, "fltC" },  { talvor::loopKey, 11, "loopL" }, { talvor::lpgKey, 3, "lpgD" },
        { talvor::mixKey, 4, "mixE" },  { talvor::mmKey, 5, "mmF" },     { talvor::penKey, 6, "penG" },
        { talvor::prgKey, 0, "prgA" },  { talvor::revKey, 7, "revH" },   { talvor::rotKey, 8, "rotI" },
        { talvor::rtrKey, 9, "rtrJ" },  { talvor::shfKey, 10, "shfK" },  { talvor::souKey, 12, "souM" },
        { talvor::spcKey, 11, "spcL" }, { talvor::twsKey, 13, "twsN" },  { talvor::kbdKey, 0, "kbd" },
        { talvor::kbdKey, 1, "kbd2" },  { talvor::kbdKey, 11, "kbd12" }, { talvor::seqKey, 0, "seq" },
        { talvor::seqKey, 1, "seq2" },  { talvor::seqKey, 11, "seq12" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.builder (c.index), juce::String (c.key));

    EXPECT_EQ (talvor::moduleLetterString (0), "A");
    EXPECT_EQ (talvor::moduleLetterString (23), "X");
    // Numbered keys are one-based: 0 gives "osc1" and 23 gives "osc24". The single form ignores
    // the index.
    EXPECT_EQ (talvor::makeModuleKey ("osc", KeyForm::numbered, 0), "osc1");
    EXPECT_EQ (talvor::makeModuleKey ("osc", KeyForm::numbered, 23), "osc24");
    EXPECT_EQ (talvor::makeModuleKey ("atl", KeyForm::lettered, 23), "atlX");
    EXPECT_EQ (talvor::makeModuleKey ("out", KeyForm::single, 0), "out");
}

//==============================================================================

class ModuleRegistryTest : public ::testing::Test
{
protected:
    // Runs once for the whole fixture, so every `TEST_F` below reads the same processor.
    // `TearDownTestSuite` deletes it and nulls the pointer.
    static void SetUpTestSuite() { shared = new TalvorProcessor(); }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    static TalvorProcessor* shared; // read only; tests that change values build their own
};

// The static member needs this one definition outside the class.
TalvorProcessor* ModuleRegistryTest::shared = nullptr;

TEST_F (ModuleRegistryTest, EveryModuleKeyAndIndexRoundTrip)
{
    auto& p = *shared;
    // Both containers having exactly `numModules` entries rules out duplicate or missing
    // registrations before any single lookup is checked.
    ASSERT_EQ ((int) p.moduleKeys.size(), TalvorProcessor::numModules);
    ASSERT_EQ ((int) p.moduleIndexByKey.size(), TalvorProcessor::numModules);

    int modules = 0;
    for (const auto& pool : pools)
    {
        for (int i = 0; i < pool.instances; ++i)
        {
            // Key and index come from the table alone, so a registry that builds its modules in
            // another order fails here.
            const auto key = talvor::makeModuleKey (pool.prefix, pool.form, i);
            const int index = pool.firstIndex + i;
            EXPECT_EQ (p.findModuleIndex (key), index) << key;
            EXPECT_EQ (p.getModuleKey (index), key) << index;
            ++modules;
        }
    }
    // The table's instance counts must add up to the processor's module count, or some module
    // would go unchecked.
    EXPECT_EQ (modules, TalvorProcessor::numModules);

    // A full round trip over every index catches two indices that share a key.
    for (int index = 0; index < TalvorProcessor::numModules; ++index)
        EXPECT_EQ (p.findModuleIndex (p.getModuleKey (index)), index);
}

TEST_F (ModuleRegistryTest, LookupsOfUnknownKeysAndIndices)
{
    auto& p = *shared;
    // seq's bare first instance is at 145. "seq1" is no key, because its second instance is "seq2"
    // at 157 + 1 = 158.
    EXPECT_EQ (p.findModuleIndex ("seq"), 145);
    EXPECT_EQ (p.findModuleIndex ("seq1"), -1);
    EXPECT_EQ (p.findModuleIndex ("kbd2"), 158);
    EXPECT_EQ (p.findModuleIndex ("midi"), 0);
    EXPECT_EQ (p.findModuleIndex ("out"), 385);
    // Lookups are case-sensitive, and an empty key finds nothing.
    EXPECT_EQ (p.findModuleIndex ("OSC1"), -1);
    EXPECT_EQ (p.findModuleIndex (""), -1);

    // Indices outside 0..445 give an empty key. 409 is atl's 386 + 23, its letter X, and 421 is
    // pdx's 410 + 11, letter L.
    EXPECT_EQ (p.getModuleKey (-1), "");
    EXPECT_EQ (p.getModuleKey (446), "");
    EXPECT_EQ (p.getModuleKey (409), "atlX");
    EXPECT_EQ (p.getModuleKey (421), "pdxL");
}

TEST_F (ModuleRegistryTest, PresetComputersArePinned)
{
    auto& p = *shared;
    // Checks that every one of the 24 prg instances is pinned in the graph.
    for (int i = 0; i < 24; ++i)
        EXPECT_TRUE (p.getGraph().isPinned (p.findModuleIndex (talvor::prgKey (i)))) << i;
}

TEST_F (ModuleRegistryTest, OwnerOfAParameterIsTheLongestKeyPrefix)
{
    auto& p = *shared;
    struct Case
    {
        const char* id;
        const char* owner;
    };
    // The prefix test needs no separator: "seqB.play3" falls to "seq" because "seqB" is no key,
    // and "mmAB" falls to "mmA". An id equal to a key ("osc1", "out") has no owner, and "seq12"
    // alone is owned by "seq".
    const Case cases[] {
        { "osc1.coarse", "osc1" }, { "osc12.coarse", "osc12" }, { "seq2A.rate", "seq2" }, { "seqB.play3", "seq" },
        { "envA1.attack", "envA" }, { "out.master", "out" },    { "kbd12.glide", "kbd12" }, { "loopL.bars", "loopL" },
        { "osc1", "" },           { "out", "" },               { "xyz.level", "" },        { "OSC1.coarse", "" },
        { "", "" },               { "osc", "" },               { "seq12", "seq" },         { "mmAB", "mmA" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (p.moduleKeyOfParameter (c.id), juce::String (c.owner)) << c.id;

    // An id of 10004 characters, far longer than any key, still resolves to its owner.
    const auto longId = juce::String ("osc1") + juce::String::repeatedString ("x", 10000);
    EXPECT_EQ (p.moduleKeyOfParameter (longId), "osc1");
}

TEST_F (ModuleRegistryTest, OwnerLookupAgreesWithAFullScanForEveryParameter)
{
    auto& p = *shared;
    int checked = 0;
    for (auto* parameter : p.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        const auto owner = p.moduleKeyOfParameter (id);
        // The registry's lookup must agree with the linear reference for every real parameter id,
        // and none may be left without an owner.
        EXPECT_EQ (owner, ownerByFullScan (p.moduleIndexByKey, id)) << id;
        EXPECT_TRUE (owner.isNotEmpty()) << id;
        ++checked;
    }
    EXPECT_EQ (checked, talvor::numLayoutParameters);
}

TEST_F (ModuleRegistryTest, EveryParameterBelongsToExactlyOneModuleList)
{
    auto& p = *shared;
    int total = 0;
    for (const auto& pool : pools)
    {
        for (int i = 0; i < pool.instances; ++i)
        {
            const auto key = talvor::makeModuleKey (pool.prefix, pool.form, i);
            const auto values = p.getModuleParameterValues (key);
            // Each instance's list has exactly its type's parameter count from the table.
            EXPECT_EQ ((int) values.size(), pool.parametersPerInstance) << key;

            for (const auto& [suffix, value] : values)
            {
                // Appending each suffix to the key must give back an id owned by that key, so no
                // list borrows another module's parameter.
                EXPECT_EQ (p.moduleKeyOfParameter (key + suffix), key);
                // List values are in real units, the same ones `realValue` reports.
                EXPECT_FLOAT_EQ (value, realValue (p, key + suffix)) << key << suffix;
            }
            total += (int) values.size();
        }
    }
    // Summing all lists gives the layout's parameter count, so each parameter lies in exactly one
    // list. Unknown and empty keys give empty lists.
    EXPECT_EQ (total, talvor::numLayoutParameters);
    EXPECT_TRUE (p.getModuleParameterValues ("nosuch").empty());
    EXPECT_TRUE (p.getModuleParameterValues ("").empty());
}

TEST_F (ModuleRegistryTest, ValueListsFollowTheLayoutOrder)
{
    auto& p = *shared;

    const auto env = p.getModuleParameterValues ("envA");
    // env lists stage by stage, each stage with attack, decay and mode.
    EXPECT_EQ (suffixesOf (env).joinIntoString (" "),
               "1.attack 1.decay 1.mode 2.attack 2.decay 2.mode 3.attack 3.decay 3.mode 4.attack 4.decay 4.mode");
    EXPECT_NEAR (env[0].second, 0.003f, 1.0e-6f); // a skewed range round trip
    EXPECT_FLOAT_EQ (env[2].second, 1.0f); // "Sustained" as its item index

    EXPECT_EQ (suffixesOf (p.getModuleParameterValues ("osc1")).joinIntoString (" "),
               ".coarse .fine .transpose .timbre .sym .order .modfreq .modwave .moddest .modindex");

    // seq lists each track's 7 rows and 16 steps, then both gates, then 32 play flags: 2 × (7 +
    // 16) + 2 + 32 = 80, the seq row's count in the table.
    juce::StringArray expectedSeq;
    const char* trackRows[] { ".rate", ".steps", ".glide", ".run", ".root", ".scale", ".quant" };
    for (auto* track : { "A", "B" })
    {
        for (auto* row : trackRows)
            expectedSeq.add (juce::String (track) + row);
        for (int s = 1; s <= 16; ++s)
            expectedSeq.add (juce::String (track) + ".s" + juce::String (s));
    }
    expectedSeq.add ("A.gate");
    expectedSeq.add ("B.gate");
    for (auto* track : { "A", "B" })
        for (int s = 1; s <= 16; ++s)
            expectedSeq.add (juce::String (track) + ".play" + juce::String (s));

    EXPECT_EQ (suffixesOf (p.getModuleParameterValues ("seq")), expectedSeq);
}

//==============================================================================

TEST (ModuleRegistryEdits, ApplyIsScopedToTheModule)
{
    TalvorProcessor p;

    // Clamped to the range; an unknown suffix is skipped and the rest still apply.
    p.applyParameterValues ("lpgB", { { "1.level", 20.0f }, { ".nosuch", 3.0f }, { "2.mode", 2.0f }, { "3.level", 4.0f } });
    // 20 is cut to 10, the top of the range, while the valid entries after the unknown suffix
    // still apply.
    EXPECT_FLOAT_EQ (realValue (p, "lpgB1.level"), 10.0f);
    EXPECT_FLOAT_EQ (realValue (p, "lpgB2.mode"), 2.0f);
    EXPECT_FLOAT_EQ (realValue (p, "lpgB3.level"), 4.0f);
    // The neighbouring instances lpgA and lpgC keep 0.
    EXPECT_FLOAT_EQ (realValue (p, "lpgA1.level"), 0.0f);
    EXPECT_FLOAT_EQ (realValue (p, "lpgC3.level"), 0.0f);

    // "osc1" + "2.coarse" spells another module's parameter: not applied.
    p.applyParameterValues ("osc1", { { "2.coarse", 1000.0f }, { ".coarse", 440.0f } });
    // osc12 keeps its starting value, while the valid suffix in the same call still applies to
    // osc1.
    EXPECT_NEAR (realValue (p, "osc12.coarse"), 261.63f, 0.01f);
    EXPECT_NEAR (realValue (p, "osc1.coarse"), 440.0f, 0.01f);

    // "seq" + "2A.rate" likewise.
    p.applyParameterValues ("seq", { { "2A.rate", 9.0f }, { "A.rate", 5.0f } });
    // seq2A.rate keeps 2.0, its value before the call.
    EXPECT_NEAR (realValue (p, "seq2A.rate"), 2.0f, 1.0e-4f);
    EXPECT_NEAR (realValue (p, "seqA.rate"), 5.0f, 1.0e-3f);

    // Non-finite values never reach a parameter.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    p.applyParameterValues ("dlyA", { { ".fb", nan }, { ".mix", inf }, { ".xfeed", -inf }, { ".tempo", 90.0f } });
    // The three non-finite entries leave their parameters at their starting values, while the
    // finite tempo in the same call is applied.
    EXPECT_FLOAT_EQ (realValue (p, "dlyA.fb"), 0.45f);
    EXPECT_FLOAT_EQ (realValue (p, "dlyA.mix"), 1.0f);
    EXPECT_FLOAT_EQ (realValue (p, "dlyA.xfeed"), 0.3f);
    EXPECT_NEAR (realValue (p, "dlyA.tempo"), 90.0f, 1.0e-3f);

    // An unregistered key applies nothing, even when key + suffix names a parameter.
    p.applyParameterValues ("os", { { "c3.coarse", 1000.0f } });
    p.applyParameterValues ("", { { "osc3.coarse", 1000.0f } });
    EXPECT_NEAR (realValue (p, "osc3.coarse"), 261.63f, 0.01f);
}

TEST (ModuleRegistryEdits, CopiedSettingsPasteOntoAnotherInstance)
{
    TalvorProcessor p;
    setRealValue (p, "atlC.model", 33.0f);
    setRealValue (p, "atlC.timbre", 7.25f);
    setRealValue (p, "atlC.coarse", 110.0f);
    setRealValue (p, "atlC.transpose", -12.0f);

    // The whole list is copied from atlC and pasted onto atlF, keyed by suffix.
    const auto copied = p.getModuleParameterValues ("atlC");
    p.applyParameterValues ("atlF", copied);

    const auto pasted = p.getModuleParameterValues ("atlF");
    // The pasted list has the same suffixes in the same order as the copied one.
    ASSERT_EQ (pasted.size(), copied.size());
    for (size_t i = 0; i < copied.size(); ++i)
    {
        EXPECT_EQ (pasted[i].first, copied[i].first);
        // The tolerance is relative: for 110 it is 1e-3 × 111 = 0.111. Values go through the
        // normalised conversion twice, once on read and once on apply.
        EXPECT_NEAR (pasted[i].second, copied[i].second, 1.0e-3f * (1.0f + std::abs (copied[i].second))) << copied[i].first;
    }
    EXPECT_FLOAT_EQ (realValue (p, "atlF.model"), 33.0f);
}

TEST (ModuleRegistryEdits, ResetTouchesOnlyTheModule)
{
    TalvorProcessor p;
    // All three envelopes get the same non-default values, so a reset that reaches too far would
    // show on envA or envB.
    for (auto* key : { "envA", "envB", "envC" })
        p.applyParameterValues (key, { { "1.attack", 2.0f }, { "2.decay", 4.0f }, { "3.mode", 2.0f }, { "4.decay", 0.01f } });

    p.resetModuleParameters ("envC");

    for (const auto& [suffix, value] : p.getModuleParameterValues ("envC"))
    {
        auto* parameter = p.getParameterState().getParameter ("envC" + suffix);
        // Compared in normalised form against each parameter's own default.
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << suffix;
    }
    for (auto* key : { "envA", "envB" })
    {
        // The other two keep their edited values.
        EXPECT_NEAR (realValue (p, juce::String (key) + "1.attack"), 2.0f, 1.0e-3f) << key;
        EXPECT_FLOAT_EQ (realValue (p, juce::String (key) + "3.mode"), 2.0f) << key;
    }

    p.resetModuleParameters ("nosuch"); // nothing to do, nothing breaks
    // An empty key, like an unknown one, resets nothing.
    p.resetModuleParameters ("");
}

//==============================================================================

TEST (Morpher, OnlyAProcessorBuiltOnTheMessageThreadGetsOne)
{
    {
        // No message manager at all: a reader or a test rig.
        TalvorProcessor withoutMessageManager;
        EXPECT_EQ (withoutMessageManager.getMorpher(), nullptr);
        // `cancelMorph` must be callable even when there is no morpher.
        withoutMessageManager.cancelMorph();
    }

    juce::MessageManager::getInstance(); // this thread becomes the message thread

    {
        TalvorProcessor live;
        auto* morpher = live.getMorpher();
        ASSERT_NE (morpher, nullptr);
        EXPECT_TRUE (morpher->isTimerRunning());
        // 1000 / 30 is integer division, so the timer interval is 33 ms.
        EXPECT_EQ (morpher->getTimerInterval(), 1000 / 30);
        // A new morpher starts idle: nothing is morphing, no starts or targets are held, both
        // counters are zero, and it points back at its processor.
        EXPECT_FALSE (morpher->morphing);
        EXPECT_TRUE (morpher->starts.empty());
        EXPECT_TRUE (morpher->targets.empty());
        EXPECT_EQ (morpher->seenSerial, 0);
        EXPECT_EQ (morpher->loadCount, 0);
        EXPECT_EQ (morpher->processor, &live);
        EXPECT_EQ (live.getAnimator(), nullptr);

        live.cancelMorph();
        EXPECT_FALSE (morpher->morphing);

        // A private processor built on a worker thread, as an audition candidate is.
        bool candidateHasMorpher = true;
        // Runs on a thread that is not the message thread, so the processor built there gets no
        // morpher.
        std::thread worker ([&candidateHasMorpher]
                            {
                                TalvorProcessor candidate;
                                candidateHasMorpher = candidate.getMorpher() != nullptr;
                            });
        worker.join();
        EXPECT_FALSE (candidateHasMorpher);
    }

    // Deletes the singletons, `DeletedAtShutdown` objects first and then the message manager
    // itself, so that no message manager is left behind.
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
}

} // namespace
