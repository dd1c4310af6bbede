/*
 * Tests the generator's parts one at a time: module keys, type order and limits, placement into a
 * prepared rack, clock divisions, cable acceptance and limits, envelope reclocking, walks along
 * audio paths, small predicates, shuffling, bag draws, arrangement tables, step patterns, ideas
 * and names. The Placement fixture builds a PatchRoll on the rig's processor with a seeded Random,
 * clears the rack to a given size and marks chosen spaces as taken, so each test decides where the
 * free spaces lie. Where a result depends on a draw, seedWhere or a pinned seed fixes what the
 * roll draws first. Expected values are worked out by hand from the rules.
 */
#include "GeneratorRig.h"

#include "generation/Arrangements.h"
#include "generation/PatchNames.h"
#include "generation/PatchRoll.h"

#include <set>

using namespace marrowind::test;

TEST (GeneratorIds, KeysLimitsAndRackOrder)
{
    struct Case
    {
        const char* type;
        int instance;
        const char* key;
    };
    // The cases show the key forms: a seq key gains a number from the second instance on, env and
    // mm take letters starting at A, and osc numbers start at 1. An unknown type or a negative
    // instance gives an empty key.
    const Case cases[] = {
        { "seq", 0, "seq" }, { "seq", 1, "seq2" }, { "kbd", 2, "kbd3" }, { "env", 1, "envB" }, { "osc", 0, "osc1" },
        { "osc", 9, "osc10" }, { "midi", 0, "midi" }, { "out", 0, "out" }, { "loop", 3, "loopD" }, { "mm", 0, "mmA" },
        { "xyz", 0, "" }, { "osc", -1, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (makeModuleId (c.type, c.instance), juce::String (c.key)) << c.type << " " << c.instance;

    EXPECT_EQ (moduleTypeOrder ("seq2"), 2);
    EXPECT_EQ (moduleTypeOrder ("envB"), 14);
    EXPECT_EQ (moduleTypeOrder ("prgA"), 99);
    EXPECT_EQ (moduleTypeOrder ("midi"), 0);
    EXPECT_EQ (moduleTypeOrder ("out"), 22);

    // These limits are the ones checkPatch enforces per type, for example one out module and up to
    // 24 oscillators.
    EXPECT_EQ (maxModulesOfType ("out"), 1);
    EXPECT_EQ (maxModulesOfType ("seq"), 12);
    EXPECT_EQ (maxModulesOfType ("pdx"), 12);
    EXPECT_EQ (maxModulesOfType ("osc"), 24);
}

//==============================================================================
struct Placement : GeneratorRig
{
    // The seed here is replaced each time rollOf runs.
    juce::Random random { 1 };
    // rollOf replaces this roll, so a reference returned by an earlier rollOf call must not be
    // used after the next call.
    std::unique_ptr<PatchRoll> roll;

    // Every spaces entry in taken must be below size, because occupancy is indexed directly by
    // space.
    PatchRoll& rollOf (int size, std::initializer_list<int> taken, juce::int64 seed = 1)
    {
        random.setSeed (seed);
        roll = std::make_unique<PatchRoll> (*processor, random, false);
        // The rack is cleared before the taken spaces are marked, so only the listed spaces start
        // occupied.
        roll->clearRack (size);
        for (const int s : taken)
            roll->occupancy[(size_t) s] = 1;
        return *roll;
    }
};

TEST_F (Placement, TwoSpaceModulesNeverCrossARowOrTheCaseEnd)
{
    // Spaces 5 to 11 are free. A two-wide seq at 5 would cross into the next row, because 5 % 6 +
    // 2 = 7, so it is expected at 6. Listing out in typeMap means no free space is held back for
    // the output.
    auto& r = rollOf (12, { 0, 1, 2, 3, 4 });
    r.typeMap["out"] = { 0 };
    ASSERT_TRUE (r.placeModule ("seq"));
    EXPECT_EQ (r.layout.back(), std::make_pair (juce::String ("seq"), 6));

    // Only space 4 is free, so a two-wide seq cannot fit; the call fails and adds nothing.
    auto& small = rollOf (5, { 0, 1, 2, 3 });
    small.typeMap["out"] = { 0 };
    EXPECT_FALSE (small.placeModule ("seq"));
    EXPECT_TRUE (small.layout.empty());
}

TEST_F (Placement, TheLastFreeSpaceIsKeptForTheOutput)
{
    // With no out in typeMap, the single free space is refused to env and then given to out.
    auto& r = rollOf (4, { 0, 1, 2 });
    EXPECT_FALSE (r.placeModule ("env"));
    EXPECT_TRUE (r.placeModule ("out"));
    EXPECT_EQ (r.layout.back(), std::make_pair (juce::String ("out"), 3));
    EXPECT_FALSE (r.placeModule ("out")); // one output module only
}

TEST_F (Placement, ASecondOscillatorMayComeAsAnotherKind)
{
    struct Case
    {
        float low, high; // the first draw lies in low..high
        int freeSpaces;
        const char* placedKey;
    };
    // With five free spaces, a low first draw is expected to give a pdx, a middle draw an atl and
    // a high draw another osc. With four free spaces, a low draw is expected to give an atl
    // instead.
    const Case cases[] = {
        { 0.0f, 0.2f, 5, "pdxA" },
        { 0.2f, 0.65f, 5, "atlA" },
        { 0.65f, 1.0f, 5, "osc2" },
        { 0.0f, 0.2f, 4, "atlA" },
    };

    for (const auto& c : cases)
    {
        // seedWhere returns the first seed whose first nextFloat lands in the case's range. The
        // roll is seeded with it, so that value is the first float the roll draws.
        const auto seed = seedWhere ([&] (juce::Random& r) {
            const float x = r.nextFloat();
            return x >= c.low && x < c.high;
        });

        // 18 spaces: the output at 0, an oscillator at 1, the rest taken but the last few.
        std::vector<int> taken;
        // The taken spaces run from 0 up to 17 − freeSpaces, which leaves the free spaces at the
        // end of the case.
        for (int s = 0; s < 18 - c.freeSpaces; ++s)
            taken.push_back (s);
        auto& r = rollOf (18, {}, seed);
        for (const int s : taken)
            r.occupancy[(size_t) s] = 1;
        // Entries for out and osc tell the roll that both already exist, so the request is for a
        // second oscillator.
        r.typeMap["out"] = { 0 };
        r.typeMap["osc"] = { 0 };

        ASSERT_TRUE (r.placeModule ("osc")) << c.placedKey;
        EXPECT_EQ (r.layout.back().first, juce::String (c.placedKey));
    }
}

TEST_F (Placement, RepatchPlacesNothingAndDrawsNothing)
{
    random.setSeed (5);
    // true puts the roll in repatch mode.
    PatchRoll r (*processor, random, true);
    r.typeMap["osc"] = { 0 };
    EXPECT_FALSE (r.placeModule ("osc"));
    // The next draw matches the first draw of a fresh Random(5). This shows that neither building
    // the roll nor the refused placement consumed any draws.
    EXPECT_EQ (random.nextInt(), juce::Random (5).nextInt());
}

TEST_F (Placement, IncludeRulesRefuseTypes)
{
    auto& r = rollOf (24, {});
    // With these four flags, every listed type must be refused, while dly still fits in the empty
    // 24-space rack.
    r.allowMidi = false;
    r.allowReverb = false;
    r.noiseAllowed = false;
    r.melodic = true;
    for (const char* refused : { "midi", "kbd", "rev", "sou", "spc", "shf" })
        EXPECT_FALSE (r.placeModule (refused)) << refused;
    EXPECT_TRUE (r.placeModule ("dly"));
}

//==============================================================================
TEST_F (Placement, ClockDivisionsAndCableLimits)
{
    auto& r = rollOf (24, {});
    // The parameter id is currentClock followed by the suffix, so these calls write penA.divA and
    // penA.divB.
    r.currentClock = "penA";
    r.setClockDivision (".divA", 2);
    EXPECT_NEAR (value ("penA.divA"), 0.78125f, 1e-5f);
    r.setClockDivision (".divB", 4);
    EXPECT_NEAR (value ("penA.divB"), 2.03125f, 1e-5f);
    // An index of 9 leaves the value from the earlier call in place.
    r.setClockDivision (".divA", 9);
    EXPECT_NEAR (value ("penA.divA"), 0.78125f, 1e-5f);

    // Repatch: a control input takes three of the roll's cables at stacking 0.8, one at 0.
    struct Case
    {
        float stacking;
        int accepted;
    };
    for (const auto& c : { Case { 0.8f, 3 }, Case { 0.5f, 2 }, Case { 0.0f, 1 } })
    {
        // Each case starts with an empty rack, no cables and the same seed, so the only difference
        // between cases is the stacking amount.
        rack ({});
        random.setSeed (1);
        PatchRoll repatch (*processor, random, true);
        repatch.stackingAmount = c.stacking;
        int accepted = 0;
        // Five different outputs of souA go into the same control input of envA. With stacking
        // 0.5, two are expected to be accepted.
        for (int output = 3; output <= 7; ++output)
            accepted += repatch.tryAddCable (index ("souA"), output, index ("envA"), 4) ? 1 : 0;
        EXPECT_EQ (accepted, c.accepted) << c.stacking;

        // Audio inputs are never limited.
        int audio = 0;
        // Each source is a different oscillator, so none of these cables repeats an earlier one.
        for (const char* source : { "osc1", "osc2", "osc3", "osc4", "osc5" })
            audio += repatch.tryAddCable (index (source), 0, index ("lpgA"), 0) ? 1 : 0;
        EXPECT_EQ (audio, 5);
    }

    // The cables from the loop are removed so that the checks below start from an empty graph.
    rack ({});
    // The engine would take a cable from a module into itself; a roll never makes one.
    EXPECT_FALSE (r.tryAddCable (index ("envA"), 0, index ("envA"), 4));
    EXPECT_FALSE (r.tryAddCable (index ("osc1"), 0, index ("envA"), 4)); // audio into CV
    // envB and envA are different modules and the cable is control into control, so it is
    // accepted.
    EXPECT_TRUE (r.tryAddCable (index ("envB"), 0, index ("envA"), 4));
    EXPECT_FALSE (r.tryAddCable (index ("envB"), 0, index ("envA"), 4)); // the same cable again

    // Fill the graph to 192 cables: the 193rd is refused.
    for (int s = 0; processor->getGraph().getCables().size() < 192; ++s)
        processor->getGraph().addCable ({ processor->sou.indices[(size_t) (s / 40)], 3 + s % 5,
                                          processor->env.indices[(size_t) (s / 5 % 8)], 4 + s % 8, -1 });
    // The graph was filled through addCable directly, with source ports 3 to 7 and destination
    // ports 4 to 11 cycling over sou and env instances. Only the roll enforces the 192 limit, and
    // the count stays at 192.
    EXPECT_FALSE (r.tryAddCable (index ("envC"), 0, index ("envD"), 11));
    EXPECT_EQ (cables().size(), 192u);
}

TEST_F (Placement, AClockTakesOverAVoicesEnvelope)
{
    auto& r = rollOf (24, {});
    r.typeMap["pen"] = { 0 };
    // Each entry pairs a voice number with a key. Voice 0 has two entries, and only the first of
    // them is expected to be reclocked.
    r.voiceEnvelopes = { { 1, "envA3" }, { 0, "envA2" }, { 0, "envB1" } };
    ASSERT_TRUE (cable ("seq", 1, "envA", 1));

    // Before the call, envA's input 1 is driven by seq output 1. After it, that trigger goes into
    // penA instead, and penA output 1 drives envA.
    r.reclockEnvelopeTrigger (0, 0, 1, true);
    EXPECT_FALSE (hasCable ("seq", 1, "envA", 1));
    EXPECT_TRUE (hasCable ("penA", 1, "envA", 1));
    EXPECT_TRUE (hasCable ("seq", 1, "penA", 1)); // the old trigger drives the ratchet input
    EXPECT_FALSE (hasCable ("penA", 1, "envB", 0)); // only the first entry of the voice
    // The reclocked voice is recorded once, under voice 0.
    EXPECT_EQ (r.reclockedVoices, std::vector<int> { 0 });
}

TEST_F (Placement, WalksBackToOscillatorsAndEnvelopes)
{
    // With nothing cabled into casA, the walk returns 330.
    EXPECT_EQ (minimumOscillatorFrequencyInto (*processor, index ("casA"), 0), 330.0f);

    // The path is osc1 into gate channel 1, then gate output 1 into casA input 0. The envelope
    // reaches the gate at input 5.
    ASSERT_TRUE (cable ("osc1", 0, "lpgA", 1));
    ASSERT_TRUE (cable ("lpgA", 1, "casA", 0));
    ASSERT_TRUE (cable ("envA", 2, "lpgA", 5));
    ASSERT_TRUE (cable ("osc2", 0, "lpgA", 0)); // another channel of the gate: not on the path

    struct Case
    {
        float oscillator, expected;
    };
    // The test expects 40 to read as 55 and 2000 as 1500, while 440 passes unchanged. osc2 is set
    // to 30 each time; if it were followed, the minimum could not read 440 or 1500.
    for (const auto& c : { Case { 40.0f, 55.0f }, Case { 2000.0f, 1500.0f }, Case { 440.0f, 440.0f } })
    {
        set ("osc1.coarse", c.oscillator);
        set ("osc2.coarse", 30.0f);
        EXPECT_NEAR (minimumOscillatorFrequencyInto (*processor, index ("casA"), 0), c.expected, 0.5f) << c.oscillator;
    }

    // The envelope is reported as the module index and output port it sends from. casA input 1 has
    // no path, so both values are -1.
    EXPECT_EQ (findEnvelopeOnAudioPath (*processor, index ("casA"), 0), std::make_pair (index ("envA"), 2));
    EXPECT_EQ (findEnvelopeOnAudioPath (*processor, index ("casA"), 1), std::make_pair (-1, -1));
}

TEST (GeneratorPredicates, SmallTestsOverPortsVoicesAndCables)
{
    EXPECT_FALSE (pairsDiffer ({ 1, 2 }, { 1, 2 }));
    EXPECT_TRUE (pairsDiffer ({ 1, 2 }, { 1, 3 }));
    // anyOtherModule is true when any entry names a module other than the one given.
    EXPECT_TRUE (anyOtherModule ({ { 4, 0 }, { 5, 1 } }, 4));
    EXPECT_FALSE (anyOtherModule ({ { 4, 0 }, { 4, 1 } }, 4));
    // Entries match on the voice number alone, so envA1 and lpgA2 match because both are voice 3.
    EXPECT_TRUE (listsVoice ({ { 3, "envA1" } }, { 3, "lpgA2" }));
    EXPECT_FALSE (listsVoice ({ { 3, "envA1" } }, { 2, "lpgA2" }));

    // Module 7 sends from output 0 and receives at input 5. Module 2 sends only from output 1.
    // Module 9 only receives, at input 1.
    const std::vector<talvor::Cable> cables { { 7, 0, 9, 1, -1 }, { 2, 1, 7, 5, -1 } };
    EXPECT_TRUE (outputZeroCabled (cables, { 7, 0, 0, 1 }));
    EXPECT_FALSE (outputZeroCabled (cables, { 2, 0, 0, 1 }));
    EXPECT_TRUE (triggerCabled (cables, { 7, 0, 0, 1 }));
    EXPECT_FALSE (triggerCabled (cables, { 9, 0, 0, 1 }));

    std::vector<int> values { 0, 1, 2, 3, 4, 5, 6, 7 };
    juce::Random a (77), b (77);
    shuffleEntries (values, a);
    std::vector<int> expected { 0, 1, 2, 3, 4, 5, 6, 7 };
    // The expected order is a swap from the top down using nextInt(i + 1) on a generator with the
    // same seed. shuffleEntries must consume the same draws in the same order to match it.
    for (int i = 7; i >= 1; --i)
        std::swap (expected[(size_t) i], expected[(size_t) b.nextInt (i + 1)]);
    EXPECT_EQ (values, expected);
}

//==============================================================================
TEST (GeneratorBags, DrawsWithoutRepeatingAndKeepsOnlyValidPieces)
{
    juce::ValueTree state ("PARAMS");
    juce::Random random (3);

    // A bag of size 1 always gives index 0, even straight after that same pick.
    EXPECT_EQ (drawFromBag (state, random, "b", "l", 1), 0);
    EXPECT_EQ (drawFromBag (state, random, "b", "l", 1), 0);

    // Every piece that does not read as an index below 8, and the repeated 5, are dropped. Only
    // one 5 is left, so the draw takes it and empties the bag.
    state.setProperty ("bag", "4294967297,abc,2x,,5,5,-1,9", nullptr);
    EXPECT_EQ (drawFromBag (state, random, "bag", "last", 8), 5);
    EXPECT_EQ (state.getProperty ("bag").toString(), "");
    EXPECT_EQ ((int) state.getProperty ("last"), 5);

    // A refilled bag of 8, last pick 3, a draw of index 3: the pick moves on to 4.
    ASSERT_EQ (juce::Random (1788458060).nextInt (8), 3);
    juce::Random chosen (1788458060);
    state.setProperty ("bag2", "", nullptr);
    state.setProperty ("last2", 3, nullptr);
    EXPECT_EQ (drawFromBag (state, chosen, "bag2", "last2", 8), 4);
    // The bag keeps 3 and loses 4, the index that was actually taken.
    EXPECT_EQ (state.getProperty ("bag2").toString(), "0,1,2,3,5,6,7");

    // A full cycle yields every index once; the next cycle never starts with the last.
    juce::ValueTree cycle ("PARAMS");
    // Each round of six draws empties and refills the size-6 bag once, so 30 rounds give 30 full
    // cycles.
    for (int round = 0; round < 30; ++round)
    {
        std::set<int> seen;
        // The last pick is read before the round's first draw, and is -1 before any draw has been
        // made.
        int last = (int) cycle.getProperty ("last", -1);
        for (int i = 0; i < 6; ++i)
        {
            const int pick = drawFromBag (cycle, random, "bag", "last", 6);
            if (i == 0)
                EXPECT_NE (pick, last);
            seen.insert (pick);
        }
        EXPECT_EQ (seen.size(), 6u);
    }
}

TEST (GeneratorArrangements, TablesKeepTheirShapeAndCharacter)
{
    const auto& tables = arrangementTables();

    // Each palette's motifs and bass lines must use digits 0 to 7, and its harmonies 0 to 6. Each
    // groove must have a nonzero first word.
    for (int p = 0; p < numSoundPalettes; ++p)
    {
        const auto& t = tables[(size_t) p];
        for (const auto& motif : t.motifs)
            for (const int d : motif)
                ASSERT_TRUE (d >= 0 && d <= 7) << p;
        for (const auto& bass : t.bassLines)
            for (const int d : bass)
                ASSERT_TRUE (d >= 0 && d <= 7) << p;
        for (const auto& harmony : t.harmonies)
            for (const int d : harmony)
                ASSERT_TRUE (d >= 0 && d <= 6) << p;
        for (const auto& groove : t.grooves)
            EXPECT_NE (groove[0], 0) << p;
    }
    for (const auto& phrase : phraseMelodyTable())
        for (const int d : phrase)
            ASSERT_TRUE (d >= 0 && d <= 5);

    // Turns a 16-character digit string into a step array, so "0000222244442222" becomes
    // 0,0,0,0,2,2,2,2 and so on.
    const auto row = [] (const char* digits) {
        std::array<int, 16> r {};
        for (size_t i = 0; i < 16; ++i)
            r[i] = digits[i] - '0';
        return r;
    };
    // These spot checks pin exact table entries, so any edit to these tables fails here.
    EXPECT_EQ (tables[0].motifs[0], row ("0000222244442222"));
    EXPECT_EQ (tables[0].motifs[15], row ("5555222244440000"));
    EXPECT_EQ (tables[0].harmonies[3], (std::array<int, 4> { 0, 4, 1, 3 }));
    EXPECT_EQ (tables[0].grooves[7], (std::array<uint16_t, 4> { 0xF8F8, 0xFFFF, 0x8000, 0x0080 }));
    EXPECT_EQ (tables[1].motifs[0], row ("0242246457544210"));
    EXPECT_EQ (tables[2].motifs[0], row ("0246421023424210"));
    EXPECT_EQ (tables[2].grooves[0], (std::array<uint16_t, 4> { 0xEEEA, 0xAAAA, 0x8888, 0x2222 }));
    EXPECT_EQ (tables[5].harmonies[0], (std::array<int, 4> { 0, 0, 0, 1 }));

    // House keeps to 0, 2 and 4 in its motifs and 0, 4 and 7 in its bass lines.
    for (const auto& motif : tables[4].motifs)
        for (const int d : motif)
            EXPECT_TRUE (d == 0 || d == 2 || d == 4);
    // Bass lines are checked only for palette 4.
    for (const auto& bass : tables[4].bassLines)
        for (const int d : bass)
            EXPECT_TRUE (d == 0 || d == 4 || d == 7);
}

TEST (GeneratorArrangements, PaletteTwoDrawsFromEightyMotifs)
{
    juce::ValueTree state ("PARAMS");
    juce::Random random (11);
    // Palette 2's motif bag is refilled and one entry is drawn, leaving 79. The last pick of each
    // of the four parts is recorded under a key ending in 2.
    const auto first = chooseArrangement (state, random, 2);
    EXPECT_EQ (juce::StringArray::fromTokens (state.getProperty ("motifBag2").toString(), ",", {}).size(), 79);
    EXPECT_TRUE (state.hasProperty ("lastMotif2"));
    EXPECT_TRUE (state.hasProperty ("lastBass2"));
    EXPECT_TRUE (state.hasProperty ("lastHarmony2"));
    EXPECT_TRUE (state.hasProperty ("lastGroove2"));
    EXPECT_EQ (first.motifIndex, (int) state.getProperty ("lastMotif2"));

    // Motif 16 is the first phrase melody, played twice.
    juce::ValueTree forced ("PARAMS");
    // Forcing the bag to hold only 16 makes motif 16 the next draw.
    forced.setProperty ("motifBag2", "16", nullptr);
    const auto phrase = chooseArrangement (forced, random, 2);
    // The expected motif is the eight-step phrase 0,2,1,4,2,0,1,0 followed by the same eight steps
    // again.
    EXPECT_EQ (phrase.motif, (std::array<int, 16> { 0, 2, 1, 4, 2, 0, 1, 0, 0, 2, 1, 4, 2, 0, 1, 0 }));
    EXPECT_EQ (phrase.motifIndex, 16);
}

TEST (GeneratorArrangements, StepsIdeasDirectionAndNames)
{
    std::vector<int> hits;
    // Four hits spread over 16 steps fall every fourth step.
    for (int step = 0; step < 16; ++step)
        if (euclidStep (step, 16, 4, 0))
            hits.push_back (step);
    EXPECT_EQ (hits, (std::vector<int> { 0, 4, 8, 12 }));
    // With zero steps, no step is reported as a hit.
    EXPECT_FALSE (euclidStep (0, 0, 4, 0));

    // Step indices are scaled onto 16 positions, and the mask 0x8000 sets only position 0. With 32
    // steps, steps 0 and 1 both map to 0 and are on; with 3 steps, only step 0 is on.
    for (const int steps : { 3, 8, 16, 32 })
        for (int step = 0; step < steps; ++step)
            EXPECT_EQ (patternStepOn (0x8000, step, steps), step * 16 / steps == 0) << steps << " " << step;

    EXPECT_EQ (patchIdeas().size(), 15u);
    EXPECT_EQ (patchIdeas()[4].name, "Ladder Conversation");
    EXPECT_EQ (patchIdeas()[14].coreKinds.joinIntoString (","), "seq,osc,osc,env,lpg,mix,out");

    // With the setting at 4, the test expects a stored last direction of 7 to resolve to 3. A
    // setting of 2 is returned as it is.
    juce::ValueTree state ("PARAMS");
    state.setProperty ("soundDirection", 4, nullptr);
    state.setProperty ("lastSoundDirection", 7, nullptr);
    EXPECT_EQ (effectiveSoundDirection (state), 3);
    state.setProperty ("soundDirection", 2, nullptr);
    EXPECT_EQ (effectiveSoundDirection (state), 2);

    juce::Random names (12345);
    // A fixed seed pins the two words that are drawn.
    EXPECT_EQ (pickPatchNameWords (names), "Distant Parade");
}
