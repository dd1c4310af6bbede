/*
 * Tests for the knob randomisation passes on a rack built by GeneratorRig. They check amount
 * scaling, per-knob bands, locks, and module-prefix matching. The smart ideas are covered by their
 * names, characteristic values and melodic voicing, along with the module-specific passes for
 * ladder filters, twisted oscillators, utility bays and Atlas models. Several checks pin exact
 * seeds, so they hold only while each pass draws from the random stream in the same order.
 */
#include "GeneratorRig.h"

#include "engine/ChoiceLists.h"
#include "generation/KnobPasses.h"
#include "generation/ModuleKnobPasses.h"

#include <set>

using namespace marrowind::test;

namespace
{
/** The idea applySmartIdea picks for a seed: two dropped draws, then nextInt (5). */
int ideaOfSeed (int seed)
{
    // The seed is XORed with a fixed constant before seeding, mirroring what applySmartIdea is
    // documented above to do.
    juce::Random r ((juce::int64) (seed ^ 0x534D4152));
    r.nextInt();
    r.nextInt();
    // For example, a seed whose third draw from this stream gives 2 picks idea 2, which the later
    // test expects to be "Metallic motion".
    return r.nextInt (5);
}

int seedForIdea (int idea)
{
    // Counts up from 1 until a seed lands on the wanted idea, so tests can ask for an idea by
    // number rather than hard-coding a seed.
    for (int seed = 1;; ++seed)
        if (ideaOfSeed (seed) == idea)
            return seed;
}
} // namespace

using KnobPasses = GeneratorRig;

// Amount zero must be a pure no-op: no parameter moves and the caller's random stream is left
// untouched.
TEST_F (KnobPasses, NoAmountChangesAndDrawsNothing)
{
    rack ({ "osc1", "lpgA" });
    std::vector<float> before;
    for (auto* p : processor->getParameters())
        before.push_back (p->getValue());

    juce::Random stream (9);
    randomiseKnobs (*processor, stream, { "osc1", "lpgA" }, 0.0f, true, {});
    // If the pass drew nothing, the stream's next value equals the first value of a fresh Random
    // seeded with 9.
    EXPECT_EQ (stream.nextInt(), juce::Random (9).nextInt());

    size_t i = 0;
    for (auto* p : processor->getParameters())
        ASSERT_EQ (p->getValue(), before[i++]);
}

TEST_F (KnobPasses, VariationStaysInBandsAndLeavesBoundsAndLocks)
{
    rack ({ "lpgA", "osc1", "envA" });

    // A level at the top proposed higher still moves down, and stays audible.
    const auto seed = seedWhere ([] (juce::Random& r) { return r.nextFloat() > 0.6f; });
    // The chosen seed makes the first float draw above 0.6, so the proposed move pushes a level
    // that is already at its top, 10, higher still.
    set ("lpgA1.level", 10.0f);
    juce::Random stream (seed);
    // The level must come down rather than clip at 10, and must not drop below about 3.5.
    randomiseKnobs (*processor, stream, { "lpgA" }, 0.5f, false, {});
    EXPECT_LT (value ("lpgA1.level"), 10.0f);
    EXPECT_GE (value ("lpgA1.level"), 3.49f);

    // Over many rolls every knob keeps to its band; locked knobs and other modules stay.
    set ("osc1.timbre", 7.0f);
    // Recorded so that randomising the "osc1" prefix can be shown to reach osc10 as well.
    const float otherBefore = parameter ("osc10.coarse").getValue();
    // osc1.timbre is locked to 7 and must survive all fifty rolls.
    const HeldKnobSet locked { "osc1.timbre" };
    // With amount 0.8 over fifty rolls, every knob checked stays inside its own band, for example
    // osc1.coarse within 0.15 to 0.85 of its normalised range.
    for (int roll = 0; roll < 50; ++roll)
    {
        randomiseKnobs (*processor, stream, { "osc1", "envA" }, 0.8f, true, locked);
        EXPECT_GE (parameter ("envA1.decay").getValue(), 0.12f - 1e-6f);
        EXPECT_LE (parameter ("envA2.attack").getValue(), 0.35f + 1e-6f);
        EXPECT_GE (parameter ("osc1.coarse").getValue(), 0.15f - 1e-6f);
        EXPECT_LE (parameter ("osc1.coarse").getValue(), 0.85f + 1e-6f);
        const float transpose = value ("osc1.transpose");
        // Transpose only takes the listed musical intervals, never a value between them.
        EXPECT_TRUE (std::set<float> ({ -12, -7, -5, 0, 3, 4, 5, 7, 12 }).count (transpose) == 1) << transpose;
    }
    EXPECT_FLOAT_EQ (value ("osc1.timbre"), 7.0f);
    // A plain starts-with: osc1 also covers osc10.
    EXPECT_NE (parameter ("osc10.coarse").getValue(), otherBefore);
}

TEST_F (KnobPasses, SmartIdeaVoicesSequencerLanesInTheirScale)
{
    rack ({ "seq", "rotA" });
    // soundDirection 1 is the melodic case here; the end of this test switches to 2, under which
    // the sequencer stages are left alone.
    state().setProperty ("soundDirection", 1, nullptr);
    set ("seqA.scale", 11.0f); // MIN PENT, five notes
    set ("seqB.scale", 0.0f);  // CHROMATIC, twelve
    set ("rotA.scale", 14.0f); // HIRAJOSHI

    // With amount 1 and no locks, every sequencer stage is revoiced.
    applySmartIdea (*processor, 4242, 1.0f, false, {});

    // Each expected stage value is (5 + d + 0.25) × 10 / 15 for d from 0 to 5: for d = 0 that is
    // 5.25 × 10 / 15 = 3.5. seqA's stages must land on one of these six.
    std::set<float> middleOctave;
    for (int d = 0; d <= 5; ++d)
        middleOctave.insert ((5.0f + (float) d + 0.25f) * 10.0f / 15.0f);

    for (int i = 1; i <= 16; ++i)
    {
        const float a = value ("seqA.s" + juce::String (i));
        bool found = false;
        for (const float v : middleOctave)
            found = found || std::abs (v - a) < 1e-4f;
        EXPECT_TRUE (found) << i << " " << a;

        const float b = value ("seqB.s" + juce::String (i));
        // seqB is chromatic, so any finite value from 10/3 up to 10 counts, rather than a fixed
        // set.
        EXPECT_TRUE (std::isfinite (b) && b >= 10.0f / 3.0f && b <= 10.0f) << b;
    }
    // The pass records which idea it used, by a name taken from smartIdeaNames.
    EXPECT_TRUE (smartIdeaNames().contains (state().getProperty ("smartIdea").toString()));

    // Not melodic: the stages stay.
    set ("seqA.s1", 1.0f);
    // With soundDirection 2 the pass leaves the stages as they are, so the value set just before
    // survives.
    state().setProperty ("soundDirection", 2, nullptr);
    applySmartIdea (*processor, 4242, 1.0f, false, {});
    EXPECT_FLOAT_EQ (value ("seqA.s1"), 1.0f);
}

TEST_F (KnobPasses, SmartIdeasSetTheirCharacteristicKnobs)
{
    rack ({ "osc1", "revA", "dlyA", "atlA" });

    // seedForIdea(2) gives the seed whose draw selects idea 2; its characteristic knob values
    // follow.
    applySmartIdea (*processor, seedForIdea (2), 1.0f, false, {});
    EXPECT_EQ (state().getProperty ("smartIdea").toString(), "Metallic motion");
    EXPECT_NEAR (value ("osc1.timbre"), 6.0f, 1e-3f);
    EXPECT_NEAR (value ("revA.damp"), 5500.0f, 1.0f);
    EXPECT_NEAR (value ("atlA.timbre"), 5.2f, 1e-3f);
    EXPECT_NEAR (value ("osc1.modindex"), 3.0f, 1e-3f);

    applySmartIdea (*processor, seedForIdea (3), 1.0f, false, {});
    EXPECT_EQ (state().getProperty ("smartIdea").toString(), "Breathing texture");
    EXPECT_NEAR (value ("dlyA.fb"), 0.42f, 1e-3f);
    EXPECT_NEAR (value ("revA.decay"), 4.0f, 1e-2f);

    // Half the amount goes half way.
    set ("dlyA.mix", 1.0f);
    // At amount 0.5 the knob lands midway between its old normalised value and the idea's target:
    // (1.0 + 0.04) × 0.5 = 0.52.
    applySmartIdea (*processor, seedForIdea (4), 0.5f, false, {});
    EXPECT_NEAR (parameter ("dlyA.mix").getValue(), (1.0f + 0.04f) * 0.5f, 1e-3f);

    // Locked knobs keep their values; amount 0 only forgets the idea.
    set ("osc1.timbre", 1.0f);
    // A locked knob keeps 1.0 even though idea 2 would set it to 6.
    applySmartIdea (*processor, seedForIdea (2), 1.0f, false, { "osc1.timbre" });
    EXPECT_FLOAT_EQ (value ("osc1.timbre"), 1.0f);
    // Amount 0 changes no knob but removes the smartIdea property.
    applySmartIdea (*processor, 5, 0.0f, false, {});
    EXPECT_FALSE (state().hasProperty ("smartIdea"));
}

TEST_F (KnobPasses, ReknobKeepsEnvelopeTimes)
{
    rack ({ "seq", "envA" });
    // The cable from seq to envA gives the rack an envelope driven by the sequencer, whose times
    // Reknob should keep.
    ASSERT_TRUE (cable ("seq", 1, "envA", 0));
    set ("envA1.attack", 2.0f);

    // The fourth argument, true, selects Reknob, which keeps envelope times, so the attack stays
    // at 2.
    applySmartIdea (*processor, 17, 1.0f, true, {});
    EXPECT_FLOAT_EQ (value ("envA1.attack"), 2.0f);

    // Without Reknob the same seed reshapes the attack to 0.5 or below.
    applySmartIdea (*processor, 17, 1.0f, false, {});
    EXPECT_LE (value ("envA1.attack"), 0.5f);

    // Under Reknob with a smart arrangement the stages and the idea's name stay too.
    state().setProperty ("soundDirection", 1, nullptr);
    state().setProperty ("smartArrangement", true, nullptr);
    state().setProperty ("smartIdea", "kept", nullptr);
    set ("seqA.s3", 9.0f);
    // Under Reknob, with soundDirection 1 and a smart arrangement, neither the stage just set nor
    // the stored idea name may change.
    applySmartIdea (*processor, 17, 1.0f, true, {});
    EXPECT_FLOAT_EQ (value ("seqA.s3"), 9.0f);
    EXPECT_EQ (state().getProperty ("smartIdea").toString(), "kept");
}

//==============================================================================
TEST_F (KnobPasses, LadderFiltersAlwaysChangeType)
{
    // Two ladder modules are racked so that the checks cover both casA filters and casB1.
    rack ({ "osc1", "casA", "casB" });
    juce::Random stream (31);
    for (int roll = 0; roll < 40; ++roll)
    {
        const float before[] = { value ("casA1.mode"), value ("casA2.mode"), value ("casB1.mode") };
        // Even rolls pass true and odd rolls false for the third argument, so both settings are
        // exercised.
        randomiseCascadeKnobs (*processor, stream, roll % 2 == 0, {});
        EXPECT_NE (value ("casA1.mode"), before[0]);
        EXPECT_NE (value ("casA2.mode"), before[1]);
        EXPECT_NE (value ("casB1.mode"), before[2]);

        for (const char* prefix : { "casA1", "casA2", "casB1", "casB2" })
        {
            const juce::String p (prefix);
            // Mode 3 must come with zero resonance; cutoff stays above about 25 and the cv amount
            // within ±0.18.
            if ((int) value (p + ".mode") == 3)
                EXPECT_EQ (value (p + ".resonance"), 0.0f);
            EXPECT_GE (value (p + ".cutoff"), 25.0f - 0.5f);
            EXPECT_LE (std::abs (value (p + ".cv")), 0.18f + 1e-4f);
        }
    }
}

TEST_F (KnobPasses, TwistedOscillatorsNeverKeepTheirConfiguration)
{
    // The configuration is the six switch values of pdxA, read as integers, and every roll must
    // change at least one of them.
    rack ({ "pdxA" });
    const char* switches[] = { ".range", ".track", ".sync", ".pitchMod", ".warpMod", ".morphMod" };
    const auto configuration = [&] {
        std::vector<int> c;
        for (const char* s : switches)
            c.push_back ((int) value (juce::String ("pdxA") + s));
        return c;
    };

    // Rolls alternate between non-melodic and melodic.
    juce::Random stream (8);
    for (int roll = 0; roll < 60; ++roll)
    {
        // The melodic rolls add constraints: one switch row is excluded, both tables stay below 5,
        // and both fm amounts are zero.
        const bool melodic = roll % 2 == 1;
        const auto before = configuration();
        const int tableA = (int) value ("pdxA.tableA");
        randomiseParadoxKnobs (*processor, stream, melodic, {});
        EXPECT_NE (configuration(), before);
        EXPECT_NE ((int) value ("pdxA.tableA"), tableA);
        EXPECT_NE (value ("pdxA.tableA"), value ("pdxA.tableB"));

        if (melodic)
        {
            // The listed switch combination is never produced on a melodic roll.
            EXPECT_NE (configuration(), (std::vector<int> { 0, 0, 0, 1, 1, 0 })); // row 5
            EXPECT_LT (value ("pdxA.tableA"), 5.0f);
            EXPECT_LT (value ("pdxA.tableB"), 5.0f);
            EXPECT_EQ (value ("pdxA.fm"), 0.0f);
            EXPECT_EQ (value ("pdxA.modfm"), 0.0f);
        }
    }
}

TEST_F (KnobPasses, UtilityBaysNeverKeepTheirType)
{
    rack ({ "osc1", "mmA", "out" });
    ASSERT_TRUE (cable ("osc1", 0, "out", 2));

    // An audio bay that was ATTEN, on a feed no envelope shapes, becomes SLEW and joins it.
    UtilityBayTypes previous { { "mmA3.type", bayAtten }, { "mmA1.type", bayLfo } };
    // The previous types make mmA3 an ATTEN and mmA1 an LFO, so each must change.
    juce::Random stream (4);
    // The returned count is the number of cables the pass added.
    const int wired = setUpUtilityBays (*processor, stream, { "osc1", "mmA", "out" }, previous, {});

    // mmA3 was ATTEN on osc1's feed to the output, which no envelope shapes, so it becomes SLEW.
    EXPECT_EQ ((int) value ("mmA3.type"), (int) baySlew);
    EXPECT_NE ((int) value ("mmA1.type"), (int) bayLfo);
    // Two cables splice the slew into the feed: osc1 output 0 into mmA input 4, and mmA output 2
    // into out input 2. The direct feed is kept as well.
    EXPECT_EQ (wired, 2);
    EXPECT_TRUE (hasCable ("osc1", 0, "mmA", 4));
    EXPECT_TRUE (hasCable ("mmA", 2, "out", 2));
    EXPECT_TRUE (hasCable ("osc1", 0, "out", 2)); // the feed itself stays

    // A control bay drives an undriven timbre input.
    const auto before = collectUtilityBayTypes (*processor);
    // Four bay types are read back from the rack after the pass.
    EXPECT_EQ (before.size(), 4u);
    bool drivesTimbre = false;
    // Some cable must run from mmA into osc1's input 1, the timbre input that nothing drove
    // before.
    for (const auto& c : cables())
        drivesTimbre = drivesTimbre || (c.sourceModule == index ("mmA") && c.destModule == index ("osc1") && c.destPort == 1);
    EXPECT_TRUE (drivesTimbre);
}

TEST (AtlasModels, ChoicesAndVoicing)
{
    juce::Random stream (2);
    std::set<int> seen;
    for (int i = 0; i < 200; ++i)
    {
        // With 12 as the second argument the pick never repeats it, and over 200 draws it yields
        // exactly 6, 15 and 24.
        const int model = pickAtlasModel (stream, 12, 4, false);
        EXPECT_NE (model, 12);
        seen.insert (model);
    }
    EXPECT_EQ (seen, (std::set<int> { 6, 15, 24 }));

    seen.clear();
    for (int i = 0; i < 200; ++i)
        seen.insert (pickAtlasModel (stream, -1, 4, false));
    // With -1 nothing is excluded, so 12 joins the three other choices.
    EXPECT_EQ (seen, (std::set<int> { 6, 12, 15, 24 }));

    // With 0 and 0 as the second and third arguments, no struck model is ever picked in 400 draws.
    for (int i = 0; i < 400; ++i)
        EXPECT_FALSE (isStruckAtlasModel (pickAtlasModel (stream, 0, 0, false)));

    // Every model index from 0 to 46 gets ranges inside the bounds: timbre from 0.8 to 10, colour
    // from 1 to 10, and positive attack and decay.
    for (int model = 0; model < 47; ++model)
    {
        const auto v = atlasModelEnvelopeRanges (stream, model, true);
        EXPECT_TRUE (v.timbre >= 0.8f && v.timbre <= 10.0f) << model;
        EXPECT_TRUE (v.colour >= 1.0f && v.colour <= 10.0f) << model;
        EXPECT_GT (v.attack, 0.0f);
        EXPECT_GT (v.decay, 0.0f);
    }
    // Two models have fixed values that the test pins exactly: a decay of 1.4 for model 32 with
    // false, and no colour cv for model 26.
    EXPECT_EQ (atlasModelEnvelopeRanges (stream, 32, false).decay, 1.4f);
    EXPECT_EQ (atlasModelEnvelopeRanges (stream, 26, true).colourCv, 0.0f);
}
