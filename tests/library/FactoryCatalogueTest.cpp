/*
 * Checks the factory catalogue of 144 entries in four ways: the list itself (counts, names,
 * categories, field ranges), a few entries spelled out pair for pair, the builder tools that make
 * entries, and every entry applied to a real processor. Tests in the FactoryCatalogueRack suite
 * share one processor, so each applies the entry it inspects instead of relying on state an
 * earlier test left. An entry either racks its own modules, whose positions must stay inside rows
 * of six slots, or carries none and is laid out on a basic rack. The sounding test settles
 * envelopes and prepares again between entries, so no entry hears the one before.
 */
#include "engine/Cabinet.h"
#include "engine/FactoryPrograms.h"
#include "library/FactoryCatalogue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace
{
using Pairs = FactoryPreset::ParamList;

// Indexes the shared list without a bounds check, so callers must keep to 0..143.
const FactoryPreset& entry (int index) { return factoryPresets()[(size_t) index]; }

/** Compares pair lists id for id; the expected values are written to six significant
    digits, so they hold within half a unit of the sixth. */
void expectPairs (const Pairs& actual, const Pairs& expected, const char* what)
{
    // An ASSERT here returns only from this helper. Stopping on a size mismatch keeps the loop
    // from reading past the end of the actual list.
    ASSERT_EQ (actual.size(), expected.size()) << what;
    // Pairs are matched by position, not looked up by id. Order and repeated ids, such as the two
    // revA.decay pairs of Ion Injector, must therefore match exactly.
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (actual[i].first, expected[i].first) << what << " pair " << i;
        // The relative term covers six significant digits, and the 1e-7 floor keeps a zero
        // expected value from needing an exact match. For 4909.45 the tolerance is about 0.0245.
        EXPECT_NEAR (actual[i].second, expected[i].second, std::abs (expected[i].second) * 5.0e-6f + 1.0e-7f)
            << what << " " << expected[i].first;
    }
}

float appliedValue (TalvorProcessor& p, const juce::String& id)
{
    auto* value = p.getParameterState().getRawParameterValue (id);
    // A missing id yields NaN, which fails every EXPECT_NEAR and EXPECT_EQ against it instead of
    // matching some default value.
    return value != nullptr ? value->load() : std::nanf ("");
}

juce::ValueTree cabinet (TalvorProcessor& p) { return p.getParameterState().state.getChildWithName ("CABINET"); }

} // namespace

/** The tests that apply entries share one processor: it is slow to make. */
class FactoryCatalogueRack : public ::testing::Test
{
protected:
    // Runs once, before the first test of this fixture. The processor then carries its state from
    // one test to the next until TearDownTestSuite.
    static void SetUpTestSuite() { processor = std::make_unique<TalvorProcessor>(); }
    static void TearDownTestSuite() { processor.reset(); }

    static TalvorProcessor& sharedProcessor() { return *processor; }

private:
    static inline std::unique_ptr<TalvorProcessor> processor;
};

//==============================================================================
TEST_F (FactoryCatalogueRack, HasItsEntriesProgramsAndCategories)
{
    const auto& list = factoryPresets();
    // Checks both the size and that repeated calls return a reference to the very same list.
    ASSERT_EQ (list.size(), 144u);
    EXPECT_EQ (&list, &factoryPresets()) << "built once, the same list afterwards";

    auto& p = sharedProcessor();
    EXPECT_EQ (p.getNumPrograms(), 144);
    // Program names are "category / name". Indices past either end, 144 and -1, give an empty
    // string.
    EXPECT_EQ (p.getProgramName (0), "MIDI Instruments / Prime Emitter");
    EXPECT_EQ (p.getProgramName (143), "Duskvale / Resonant Grid");
    EXPECT_EQ (p.getProgramName (144), juce::String());
    EXPECT_EQ (p.getProgramName (-1), juce::String());

    std::map<juce::String, int> counts;
    for (const auto& e : list)
        ++counts[e.category];
    // The category counts sum to 144, so every entry falls into exactly one of these nine
    // categories.
    const std::map<juce::String, int> expected {
        { "MIDI Instruments", 30 }, { "Melodic Sequences", 30 }, { "Pads & Drones", 22 },
        { "Rhythms & Percussion", 21 }, { "Sound Effects", 16 }, { "Melody & Beats", 10 },
        { "Marrowvale", 6 },        { "Duskvale", 6 },          { "Evolving Textures", 3 },
    };
    EXPECT_EQ (counts, expected);

    // Entries 105 and 111 sit inside the run 96..111 but need no player. Every other entry of that
    // run is a MIDI instrument that does.
    for (int i : { 105, 111 })
    {
        EXPECT_EQ (entry (i).category, "Evolving Textures") << i;
        EXPECT_FALSE (entry (i).needsPlayer()) << i;
    }
    for (int i = 96; i <= 111; ++i)
        if (i != 105 && i != 111)
            EXPECT_TRUE (entry (i).needsPlayer() && entry (i).category == "MIDI Instruments") << i;
}

TEST (FactoryCatalogue, EveryEntryKeepsTheRecordsInvariants)
{
    const auto& list = factoryPresets();
    for (int i = 0; i < (int) list.size(); ++i)
    {
        const auto& e = list[(size_t) i];
        SCOPED_TRACE (e.name.toStdString());
        EXPECT_TRUE (e.name.isNotEmpty() && e.description.isNotEmpty());
        EXPECT_TRUE (e.baseLayout >= 0 && e.baseLayout <= 6);
        EXPECT_TRUE (e.panelFinish >= 0 && e.panelFinish <= 16);
        EXPECT_TRUE (e.cableColourSet >= 0 && e.cableColourSet <= 6);
        // For every entry, needing a player is tied to the MIDI Instruments category and to
        // nothing else.
        EXPECT_EQ (e.needsPlayer(), e.category == "MIDI Instruments");

        // An entry with no modules of its own must carry no cables either. The rack checks below
        // apply only to entries that lay out their own rack.
        if (e.modules.empty())
        {
            EXPECT_TRUE (e.cables.empty());
            continue;
        }

        EXPECT_TRUE (e.rackSize == 12 || e.rackSize == 18);
        juce::StringArray racked;
        for (const auto& m : e.modules)
        {
            // The module's first slot plus its width must end within the rack size, which is 12 or
            // 18.
            EXPECT_TRUE (m.rackPosition >= 0 && m.rackPosition + moduleWidth (m.moduleKey) <= e.rackSize) << m.moduleKey;
            // Rows are six slots long. With position 5 and width 2 the sum is 5 % 6 + 2 = 7, so
            // that module would straddle a row and fail here.
            EXPECT_LE (m.rackPosition % 6 + moduleWidth (m.moduleKey), 6) << m.moduleKey << " across a row";
            racked.add (m.moduleKey);
        }
        // A cable may only join modules that the entry itself racks.
        for (const auto& c : e.cables)
            EXPECT_TRUE (racked.contains (c.sourceKey) && racked.contains (c.destinationKey))
                << c.sourceKey << " -> " << c.destinationKey << " not racked";
    }
}

TEST (FactoryCatalogue, FinishesAndCableSetsFollowTheirSequences)
{
    struct Case
    {
        int index, finish, cableSet;
    };
    // Each case gives an entry index, then its expected panel finish, then its expected cable
    // colour set.
    for (const auto c : { Case { 0, 4, 5 }, Case { 1, 1, 6 }, Case { 16, 13, 5 }, Case { 17, 4, 6 }, Case { 80, 10, 5 },
                          Case { 143, 6, 1 } })
    {
        EXPECT_EQ (entry (c.index).panelFinish, c.finish) << c.index;
        EXPECT_EQ (entry (c.index).cableColourSet, c.cableSet) << c.index;
    }
}

//==============================================================================
// The three entries written out in full, and the space pass they show.

TEST_F (FactoryCatalogueRack, PrimeEmitterIsTheSpacePassAlone)
{
    const auto& e = entry (0);
    // This entry's pairs are nothing but the revA reverb settings, followed by output levels 3 and
    // 4 at 5, panned fully left and right.
    expectPairs (e.params,
                 { { "revA.mix", 1 }, { "revA.decay", 4.38901f }, { "revA.size", 1.05943f }, { "revA.damp", 4909.45f },
                   { "revA.diff", 0.613138f }, { "revA.pre", 0.0152747f }, { "out.lev3", 5 }, { "out.lev4", 5 },
                   { "out.pan3", -1 }, { "out.pan4", 1 } },
                 "Prime Emitter");
    EXPECT_EQ (e.tempo, 0.0f);
    EXPECT_EQ (e.description, "A classic Duvivuzu Dedovuz voice with a rounded attack and spacious reverb.");

    auto& p = sharedProcessor();
    p.applyFactoryPreset (0);
    EXPECT_EQ (cabinet (p)["modules"].toString(), "midi,kbd,osc1,envA,lpgA,revA,out");
    EXPECT_EQ (p.getGraph().getCables().size(), 10u);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // The collection is "Factory / " followed by the entry's category.
    EXPECT_EQ (p.getParameterState().state["libraryCollection"].toString(), "Factory / MIDI Instruments");
}

TEST_F (FactoryCatalogueRack, IonInjectorAndGhostTransmissionPairForPair)
{
    // Ids repeat within one list (envA1.decay, revA.decay, revA.damp). The later pairs are the
    // ones the applied values below bear out.
    expectPairs (entry (1).params,
                 { { "envA1.mode", 0 },       { "envA1.attack", 0.0006f }, { "envA1.decay", 0.11f },
                   { "osc1.timbre", 8.2f },   { "osc1.order", 1 },         { "osc1.moddest", 2 },
                   { "osc1.modfreq", 7.5f },  { "osc1.modindex", 8.5f },   { "envA1.decay", 0.55f },
                   { "revA.decay", 2.6f },    { "revA.damp", 1.5f },       { "dlyA.fb", 0.45f },
                   { "revA.mix", 1 },         { "revA.decay", 2.6f },      { "revA.size", 0.944143f },
                   { "revA.damp", 2800 },     { "revA.diff", 0.537823f },  { "revA.pre", 0.0290444f },
                   { "out.lev3", 5 },         { "out.lev4", 5 },           { "out.pan3", -1 },
                   { "out.pan4", 1 } },
                 "Ion Injector");
    EXPECT_EQ (entry (1).name, "Ion Injector");

    const auto& ghost = entry (80);
    EXPECT_EQ (ghost.name, "Ghost Transmission");
    EXPECT_EQ (ghost.category, "Sound Effects");
    EXPECT_EQ (ghost.baseLayout, 3);
    expectPairs (ghost.params,
                 { { "envA2.mode", 2 },       { "envA2.attack", 0.8f },     { "envA2.decay", 1.2f },
                   { "dlyA.fb", 0.75f },      { "out.lev1", 7 },            { "out.lev2", 6 },
                   { "out.lev3", 5 },         { "out.lev4", 5 },            { "seqA.run", 1 },
                   { "seqA.rate", 2 },        { "dlyA.fb", 0.8f },          { "dlyA.timeA", 0.7f },
                   { "dlyA.timeB", 0.9f },    { "envA1.decay", 0.3f },      { "souA.rate1", 4 },
                   { "revA.mix", 1 },         { "revA.decay", 3.08113f },   { "revA.size", 0.936997f },
                   { "revA.damp", 4000.62f }, { "revA.diff", 0.587987f },   { "revA.pre", 0.0168502f },
                   { "out.lev3", 5 },         { "out.lev4", 5 },            { "out.pan3", -1 },
                   { "out.pan4", 1 },         { "dlyA.mix", 1 },            { "dlyA.fb", 0.62f },
                   { "dlyA.damp", 5204.62f }, { "dlyA.timeA", 0.7f },       { "dlyA.timeB", 0.9f },
                   { "dlyA.pingpong", 0 },    { "dlyA.divA", 7 },           { "dlyA.divB", 5 } },
                 "Ghost Transmission");

    // Out-of-range values of an entry reach the rack clamped by the space pass.
    auto& p = sharedProcessor();
    p.applyFactoryPreset (1);
    // The entry holds revA.damp at 1.5 and later at 2800. After applying, the rack reads 2800, to
    // within half a unit.
    EXPECT_NEAR (appliedValue (p, "revA.damp"), 2800.0f, 0.5f);
    // Entry 80 sets dlyA.fb three times (0.75, 0.8, 0.62). The applied value is its last, 0.62,
    // and entry 90 must give the same.
    for (int i : { 80, 90 })
    {
        p.applyFactoryPreset (i);
        EXPECT_NEAR (appliedValue (p, "dlyA.fb"), 0.62f, 1.0e-5f) << i;
    }
    EXPECT_EQ (entry (90).paramValue ("dlyA.fb", 0.0f), 0.62f);
}

TEST_F (FactoryCatalogueRack, StarChartIsBuiltByTheVoiceLaneAndOutputTools)
{
    const auto& e = entry (16);
    EXPECT_EQ (e.name, "Star Chart");
    EXPECT_EQ (e.category, "Melodic Sequences");
    EXPECT_EQ (e.tempo, 96.0f);
    EXPECT_EQ (e.rackSize, 12);
    // These checks cover the counts and the two ends of the cable list. The layout is checked slot
    // by slot below.
    EXPECT_EQ (e.params.size(), 148u);
    ASSERT_EQ (e.cables.size(), 23u);
    EXPECT_TRUE (e.cables.front().sourceKey == "atlA" && e.cables.front().sourcePort == 0
                 && e.cables.front().destinationKey == "lpgA" && e.cables.front().destinationPort == 0);
    EXPECT_TRUE (e.cables.back().sourceKey == "revA" && e.cables.back().sourcePort == 1
                 && e.cables.back().destinationKey == "out" && e.cables.back().destinationPort == 3);

    const std::vector<std::pair<juce::String, int>> rack { { "atlA", 0 }, { "pdxA", 1 }, { "casA", 3 },
                                                           { "envA", 4 }, { "lpgA", 5 }, { "seq", 6 },
                                                           { "dlyA", 8 }, { "revA", 9 }, { "out", 10 } };
    ASSERT_EQ (e.modules.size(), rack.size());
    for (size_t i = 0; i < rack.size(); ++i)
        EXPECT_TRUE (e.modules[i].moduleKey == rack[i].first && e.modules[i].rackPosition == rack[i].second) << i;

    EXPECT_EQ (e.paramValue ("atlA.level", 0), 7.0f);
    EXPECT_EQ (e.paramValue ("out.master", 0), 9.0f);
    EXPECT_NEAR (e.paramValue ("seqB.s3", 0), 1.54762f, 1.0e-5f);
    EXPECT_NEAR (e.paramValue ("seqA.rate", 0), 3.2f, 1.0e-6f);
    EXPECT_NEAR (e.paramValue ("seqB.rate", 0), 0.8f, 1.0e-6f);
    EXPECT_EQ (e.paramValue ("pdxA.modfreq", 0), 18.0f) << "kept below the knob's range";

    auto& p = sharedProcessor();
    p.applyFactoryPreset (16);
    EXPECT_EQ (appliedValue (p, "pdxA.modfreq"), 27.0f) << "the rack takes its lowest rate";
    EXPECT_EQ (p.getCabinetSize(), 12);
    // An entry's own rack lists each module as key@position, in the entry's order.
    EXPECT_EQ (cabinet (p)["modules"].toString(), "atlA@0,pdxA@1,casA@3,envA@4,lpgA@5,seq@6,dlyA@8,revA@9,out@10");
    // Applying an entry copies its tempo into the state's generationTempo property.
    EXPECT_FLOAT_EQ ((float) p.getParameterState().state["generationTempo"], 96.0f);
}

TEST (FactoryCatalogue, SonglinesCarryTheirPhraseTempoAndDescription)
{
    const auto& frost = entry (32);
    EXPECT_NEAR (frost.tempo, 84.0f, 1.0e-4f);
    EXPECT_NEAR (frost.paramValue ("seqA.rate", 0), 2.8f, 1.0e-6f);
    EXPECT_EQ (frost.paramValue ("seqA.steps", 0), 8.0f);
    // A fallback of -1 cannot be mistaken for a real scale value, so an absent id fails the check.
    EXPECT_EQ (frost.paramValue ("seqA.scale", -1), 10.0f);
    EXPECT_NEAR (frost.paramValue ("seqA.s2", 0), 1.5f, 1.0e-6f);
    EXPECT_EQ (frost.paramValue ("seqA.play3", 1), 0.0f);
    // For this 8-step phrase, steps 9..16 repeat steps 1..8. The two sides use different fallbacks
    // (-1 and -2), so an id missing on either side fails instead of matching.
    for (int s = 9; s <= 16; ++s)
    {
        const auto step = juce::String (s), earlier = juce::String (s - 8);
        EXPECT_EQ (frost.paramValue ("seqA.s" + step, -1), frost.paramValue ("seqA.s" + earlier, -2)) << s;
        EXPECT_EQ (frost.paramValue ("seqA.play" + step, -1), frost.paramValue ("seqA.play" + earlier, -2)) << s;
    }
    EXPECT_EQ (frost.paramValue ("osc1.modfreq", 0), 390.0f);
    EXPECT_NEAR (frost.paramValue ("dlyA.tempo", 0), 84.0f, 1.0e-4f);
    EXPECT_EQ (frost.paramValue ("out.master", 0), 4.8f);
    EXPECT_EQ (frost.description, "Gentle 8-step C major pentatonic phrase on Flight Path, with stereo delay and reverb. "
                                  "Authored call-and-response contour with rests and tempo-locked echoes.");

    EXPECT_TRUE (entry (34).description.contains (" on Orbit,"));
    EXPECT_NEAR (entry (35).tempo, 126.0f, 1.0e-4f);
    EXPECT_EQ (entry (35).paramValue ("dlyA.divA", 0), 7.0f);
    EXPECT_EQ (entry (35).paramValue ("dlyA.divB", 0), 5.0f);
    EXPECT_EQ (entry (35).paramValue ("dlyA.sync", 0), 1.0f);
    EXPECT_EQ (entry (143).tempo, 131.0f);

    // Entries 32..47 share the description frame. "Orbit" appears in a description exactly when
    // its base layout is 4.
    for (int i = 32; i <= 47; ++i)
    {
        const auto& e = entry (i);
        EXPECT_TRUE (e.description.startsWith ("Gentle ")) << i;
        EXPECT_TRUE (e.description.endsWith (" Authored call-and-response contour with rests and tempo-locked echoes.")) << i;
        EXPECT_EQ (e.description.contains ("Orbit"), e.baseLayout == 4) << i;
    }
    EXPECT_TRUE (entry (46).description.startsWith ("Gentle 11-step F Phrygian dominant phrase on Orbit,"));
    EXPECT_TRUE (entry (42).description.startsWith ("Gentle 12-step Eb minor pentatonic phrase on Orbit,"));
}

//==============================================================================
// Builder tools.

TEST (FactoryCatalogueBuilders, GeneratorAndSeededPhrase)
{
    // From a zero state the new state is just the generator's increment. The result 28403/65535
    // matches bits 8..23 of that state: 1013904223 >> 8 = 3960563, whose low sixteen bits are
    // 28403.
    uint32_t state = 0;
    EXPECT_FLOAT_EQ (lcgNextUnit (state), 28403.0f / 65535.0f);
    EXPECT_EQ (state, 1013904223u);

    FactoryPreset e;
    makeSeededPhrase (e, 1, 1, "seqA.s", 4);
    // Each value is the centre of one of 21 equal bands over 0..10. For example, 4.52381 = 9.5 ×
    // 10 / 21, and 0.714286 = 1.5 × 10 / 21.
    expectPairs (e.params, { { "seqA.s1", 4.52381f }, { "seqA.s2", 0.714286f }, { "seqA.s3", 2.14286f }, { "seqA.s4", 1.19048f } },
                 "seed 1, major");

    // Blues (six notes): only the centres of the lower twelve of eighteen bands.
    FactoryPreset blues;
    makeSeededPhrase (blues, 77, 12, "rotA.s", 12);
    ASSERT_EQ (blues.params.size(), 12u);
    for (const auto& [id, value] : blues.params)
    {
        // Maps a value back to its band index among 18 bands over 0..10. A band centre gives a
        // whole k, and k must fall in 0..11.
        const float k = value * 18.0f / 10.0f - 0.5f;
        EXPECT_NEAR (k, std::round (k), 1.0e-4f) << id;
        EXPECT_TRUE (k > -0.5f && k < 11.5f) << id;
    }

    FactoryPreset again;
    makeSeededPhrase (again, 77, 12, "rotA.s", 12);
    EXPECT_EQ (again.params, blues.params) << "the same seed gives the same phrase";
}

TEST (FactoryCatalogueBuilders, RowPlacementNeverStraddlesARow)
{
    FactoryPreset e;
    // Traced with widths 1,2,1,1,1,2,1,1,1, the slots are 0, 1 (filling up to 3), 3, 4, 5, 6
    // (filling up to 8), 8, 9, 10. The last module ends at slot 11, which fits a rack of 12.
    placeModulesInRows (e, { { "atlA", 1 }, { "pdxA", 2 }, { "casA", 1 }, { "envA", 1 }, { "lpgA", 1 }, { "seq", 2 },
                             { "dlyA", 1 }, { "revA", 1 }, { "out", 1 } });
    std::vector<int> positions;
    for (const auto& m : e.modules)
        positions.push_back (m.rackPosition);
    EXPECT_EQ (positions, (std::vector<int> { 0, 1, 3, 4, 5, 6, 8, 9, 10 }));
    EXPECT_EQ (e.rackSize, 12);

    FactoryPreset drums;
    placeModulesInRows (drums, { { "atlA", 1 }, { "pdxA", 2 }, { "casA", 1 }, { "envA", 1 }, { "lpgA", 1 }, { "seq", 2 },
                                 { "atlB", 1 }, { "penA", 1 }, { "dlyA", 1 }, { "revA", 1 }, { "out", 1 } });
    // Two more one-wide modules push out to slot 12. Its end, 13, passes 12, so the rack grows to
    // 18.
    EXPECT_EQ (drums.modules.back().rackPosition, 12);
    EXPECT_EQ (drums.rackSize, 18);

    struct Case
    {
        int running, placedAt, after;
    };
    // Each case lists the running slot, where the two-wide module lands, and the slot after it.
    // From 5 it would straddle the row boundary at 6, so it moves to 6. From 4 it fits in slots
    // 4–5, and from 11 it starts the row at 12.
    for (const auto c : { Case { 5, 6, 8 }, Case { 4, 4, 6 }, Case { 0, 0, 2 }, Case { 11, 12, 14 } })
    {
        FactoryPreset one;
        one.rackSize = 7;
        int position = c.running;
        placeModule (one, position, "seq", 2);
        EXPECT_EQ (one.modules.at (0).rackPosition, c.placedAt) << c.running;
        EXPECT_EQ (position, c.after) << c.running;
        EXPECT_EQ (one.rackSize, 7) << "left to the caller";
    }
}

TEST (FactoryCatalogueBuilders, SequencerLaneRepeatsItsStepsAndRests)
{
    FactoryPreset e;
    // Only the first five values matter for a five-step lane. The rest are filled with 9 so that
    // reading past step 5 would show in the pitches.
    StepPattern values {};
    values.fill (9);
    const int five[] = { 0, 2, -1, 4, 7 };
    std::copy (std::begin (five), std::end (five), values.begin());
    // Lane index 1 writes ids with the "seqB." prefix. The header holds 8 pairs, followed by an s
    // and a play pair for each of the 16 steps, interleaved from s1 and play1.
    presetSequencerSettings (e, 1, "pdxA", 1, 3, 1, 1.5f, 5, values, 70.0f, 0.03f);

    ASSERT_EQ (e.params.size(), 8u + 32u);
    expectPairs (Pairs (e.params.begin(), e.params.begin() + 8),
                 { { "seqB.run", 1 }, { "seqB.rate", 1.5f }, { "seqB.steps", 5 }, { "seqB.quant", 1 },
                   { "seqB.root", 3 }, { "seqB.scale", 1 }, { "seqB.gate", 70 }, { "seqB.glide", 0.03f } },
                 "lane header");
    EXPECT_EQ (e.params[8].first, "seqB.s1");
    EXPECT_EQ (e.params[9].first, "seqB.play1");

    for (int step = 1; step <= 16; ++step)
    {
        // The five steps cycle across all sixteen. The rest (-1) lands on steps 3, 8 and 13: play
        // is 0 there, and its pitch takes v = 0.
        const int v = five[(step - 1) % 5];
        // Pitches sit a quarter band into 21 bands over 0..10. For example, v = 4 gives 4.25 × 10
        // / 21 ≈ 2.0238.
        EXPECT_NEAR (e.paramValue ("seqB.s" + juce::String (step), -1), (std::max (v, 0) + 0.25f) * 10.0f / 21.0f, 1.0e-6f);
        EXPECT_EQ (e.paramValue ("seqB.play" + juce::String (step), -1), (step == 3 || step == 8 || step == 13) ? 0.0f : 1.0f)
            << step;
    }

    ASSERT_EQ (e.cables.size(), 2u) << "no trigger cable to a table oscillator";
    EXPECT_TRUE (e.cables[0].sourceKey == "seq" && e.cables[0].sourcePort == 2 && e.cables[0].destinationKey == "pdxA"
                 && e.cables[0].destinationPort == 0);
    EXPECT_TRUE (e.cables[1].sourcePort == 3 && e.cables[1].destinationKey == "envA" && e.cables[1].destinationPort == 1);

    FactoryPreset macro;
    // This lane drives atlB, which gains a third cable: sequencer port 1 into atlB port 5.
    presetSequencerSettings (macro, 0, "atlB", 2, 0, 2, 2.0f, 16, factoryPhrasePattern (0), 60.0f, 0.0f);
    ASSERT_EQ (macro.cables.size(), 3u);
    EXPECT_TRUE (macro.cables[2].sourcePort == 1 && macro.cables[2].destinationKey == "atlB"
                 && macro.cables[2].destinationPort == 5);
}

TEST (FactoryCatalogueBuilders, VoicesAndOutputSection)
{
    FactoryPreset e;
    // The index 2 selects envA3, one above it. The same offset shows below, where 1 selects envA2
    // and casA2.
    presetVoiceSettings (e, "atlB", 2, 34, 58.0f, 2.8f, 3.3f, 0.001f, 0.22f, false, 3000.0f);
    EXPECT_EQ (e.paramValue ("atlB.model", -1), 34.0f);
    EXPECT_EQ (e.paramValue ("envA3.mode", -1), 0.0f);
    // -1 is the fallback, so it shows that no casA3.cutoff pair was written.
    EXPECT_EQ (e.paramValue ("casA3.cutoff", -1), -1.0f) << "channels 2 and 3 have no ladder section";
    ASSERT_EQ (e.cables.size(), 4u);
    EXPECT_TRUE (e.cables[2].destinationKey == "out" && e.cables[2].destinationPort == 0);
    EXPECT_TRUE (e.cables[3].destinationKey == "revA" && e.cables[3].destinationPort == 0);

    FactoryPreset table;
    presetVoiceSettings (table, "pdxA", 1, 2, 65.4064f, 1.8f, 0.0f, 0.008f, 1.6f, true, 1100.0f);
    EXPECT_EQ (table.paramValue ("pdxA.tableB", -1), 4.0f);
    EXPECT_EQ (table.paramValue ("pdxA.morph", -1), 1.8f);
    EXPECT_EQ (table.paramValue ("envA2.mode", -1), 2.0f);
    EXPECT_EQ (table.paramValue ("casA2.cutoff", -1), 1100.0f);
    EXPECT_EQ (table.cables.size(), 7u);
    FactoryPreset sine;
    presetVoiceSettings (sine, "pdxA", 0, 0, 65.4064f, 1.8f, 0.0f, 0.008f, 1.6f, false, 850.0f);
    EXPECT_EQ (sine.paramValue ("pdxA.tableB", -1), 3.0f);

    struct Case
    {
        int first;
        float second;
    };
    // Each case pairs the division passed in with the dlyA.divB expected back: 7 gives 5, 5 gives
    // 7, 9 gives 7. Tempo 110 must reach dlyA.tempo every time.
    for (const auto c : { Case { 7, 5 }, Case { 5, 7 }, Case { 9, 7 } })
    {
        FactoryPreset out;
        out.tempo = 110.0f;
        presetOutputSettings (out, 3.0f, 0.4f, c.first, 5.5f);
        EXPECT_EQ (out.params.size(), 24u);
        EXPECT_EQ (out.paramValue ("dlyA.divB", -1), c.second) << c.first;
        EXPECT_EQ (out.paramValue ("dlyA.tempo", -1), 110.0f);
        EXPECT_EQ (out.cables.size(), 4u);
    }
}

TEST (FactoryCatalogueBuilders, CopyReadsTheListItIsGiven)
{
    std::vector<FactoryPreset> built;
    built.emplace_back ("Duskvale", "Lantern", 3, Pairs { { "out.master", 2 } }, Pairs {});
    built.back().tempo = 90.0f;

    // The copy carries only the name and category. The rack size, layout, pairs and tempo come
    // back at their defaults even though the source set a tempo of 90 and a pair.
    const auto copy = copyFactoryPreset (built, 0);
    EXPECT_EQ (copy.name, "Lantern");
    EXPECT_EQ (copy.category, "Duskvale");
    EXPECT_EQ (copy.rackSize, 18);
    EXPECT_EQ (copy.baseLayout, 0);
    EXPECT_TRUE (copy.params.empty());
    EXPECT_EQ (copy.tempo, 0.0f);

    // An index past the end gives a default entry, with an empty name and a rack of 18.
    const auto missing = copyFactoryPreset (built, 5);
    EXPECT_TRUE (missing.name.isEmpty());
    EXPECT_EQ (missing.rackSize, 18);

    FactoryPreset twice ("Pads & Drones", "Twice", 2, Pairs { { "revA.decay", 2.6f } }, Pairs { { "revA.decay", 4.1f } });
    // When both lists hold an id, the second list's value (4.1) is returned over the first's
    // (2.6). When neither holds it, the fallback comes back.
    EXPECT_EQ (presetParamOr (twice, "revA.decay", 0), 4.1f);
    EXPECT_EQ (presetParamOr (twice, "dlyA.fb", 0.33f), 0.33f);
}

//==============================================================================
// Every entry against the real processor.

TEST_F (FactoryCatalogueRack, EveryIdNamesAParameterAndEveryCableIsAccepted)
{
    auto& p = sharedProcessor();
    const auto& graph = p.getGraph();

    for (int i = 0; i < numFactoryPresets; ++i)
    {
        const auto& e = entry (i);
        SCOPED_TRACE (juce::String (i) + " " + e.name);

        for (const auto& [id, value] : e.params)
        {
            // Every id must resolve to a real parameter and hold a finite value, so a mistyped id
            // fails here.
            EXPECT_NE (p.getParameterState().getParameter (id), nullptr) << id;
            EXPECT_TRUE (std::isfinite (value)) << id;
        }

        // Module indices are looked up by key, and the graph itself judges each cable. This runs
        // before any entry is applied, against whatever rack the processor holds.
        for (const auto& c : e.cables)
            EXPECT_TRUE (graph.validateCable ({ p.findModuleIndex (c.sourceKey), c.sourcePort,
                                                p.findModuleIndex (c.destinationKey), c.destinationPort, -1 }))
                << c.sourceKey << " " << c.sourcePort << " -> " << c.destinationKey << " " << c.destinationPort;

        if (e.modules.empty())
            continue;

        // An own rack publishes exactly its cables: none refused, none repeated.
        p.applyFactoryPreset (i);
        const auto published = graph.getCables();
        ASSERT_EQ (published.size(), e.cables.size());
        for (size_t k = 0; k < published.size(); ++k)
        {
            EXPECT_EQ (published[k].sourceModule, p.findModuleIndex (e.cables[k].sourceKey));
            EXPECT_EQ (published[k].destPort, e.cables[k].destinationPort);
        }
        EXPECT_EQ (p.getCabinetSize(), e.rackSize);
        EXPECT_EQ (p.getCabinetModuleKeys().size(), (int) e.modules.size());
    }
}

/** Brings the catalogue's envelopes to rest. They keep their state through a prepare
    (an envelope mid-cycle carries on), so without this an entry would start from the
    state the entry before left behind rather than from a fresh rack. */
void settleEnvelopes (TalvorProcessor& p, juce::AudioBuffer<float>& buffer)
{
    // With no cables, nothing retriggers the envelopes while they decay.
    p.getGraph().clearCables();
    for (int channel = 1; channel <= 4; ++channel)
    {
        const auto stem = "envA" + juce::String (channel);
        // Mode 0 with a 0.5 ms attack and a 2 ms decay lets each envelope finish well inside four
        // blocks. At 512 samples and 48 kHz, four blocks last about 43 ms.
        for (const auto& [suffix, value] : { std::pair<const char*, float> { ".mode", 0.0f }, { ".attack", 0.0005f },
                                             { ".decay", 0.002f } })
        {
            auto* parameter = p.getParameterState().getParameter (stem + suffix);
            // setValueNotifyingHost takes a normalised value, so the plain value goes through the
            // parameter's own conversion.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    }

    juce::MidiBuffer none;
    for (int b = 0; b < 4; ++b)
        p.processBlock (buffer, none);
}

TEST_F (FactoryCatalogueRack, EveryEntrySoundsForFourSeconds)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    // 192000 samples is exactly 375 blocks of 512.
    constexpr int length = 4 * 48000;

    auto& p = sharedProcessor();
    p.setPlayConfigDetails (0, 2, rate, block);
    p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;

    for (int i = 0; i < numFactoryPresets; ++i)
    {
        const auto& e = entry (i);
        settleEnvelopes (p, buffer);
        p.applyFactoryPreset (i);
        p.prepareToPlay (rate, block); // every other module starts silent: no tail of the entry before

        float peak = 0.0f;
        bool finite = true;
        for (int done = 0; done < length; done += block)
        {
            midi.clear();
            // Only entries that need a player get a note. It starts at the first sample, and its
            // note-off falls on the last sample of the final block, where done is 191488.
            if (done == 0 && e.needsPlayer())
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
            if (done + block >= length && e.needsPlayer())
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), block - 1);

            buffer.clear();
            p.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto* x = buffer.getReadPointer (ch);
                for (int s = 0; s < block; ++s)
                {
                    finite = finite && std::isfinite (x[s]);
                    peak = std::max (peak, std::abs (x[s]));
                }
            }
        }

        EXPECT_TRUE (finite) << i << " " << e.name;
        // The peak is taken over both channels and the whole four seconds, and must pass 0.001.
        EXPECT_GT (peak, 0.001f) << i << " " << e.name;
    }
    p.releaseResources();
}

TEST_F (FactoryCatalogueRack, AnEntryOnABasicRackAfterASmallCaseComesInItsOwnCaseAndSounds)
{
    auto& p = sharedProcessor();
    // The case is shrunk first, so applying entry 0 must replace it with the size a new processor
    // starts with.
    p.setCabinetSize (4);
    p.applyFactoryPreset (0);
    EXPECT_EQ (p.getCabinetSize(), 24) << "a basic rack brings the case a new processor has";
    // Every module key of entry 0's basic layout must end up in the cabinet.
    for (const auto& key : juce::StringArray::fromTokens (basicRackModules (factoryPresets()[0].baseLayout), ",", ""))
        EXPECT_TRUE (p.getGraph().isInCabinet (p.findModuleIndex (key))) << key;
    p.setPlayConfigDetails (0, 2, 48000.0, 512);
    p.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
    float peak = 0.0f;
    // 94 blocks of 512 last just over one second. The note-on reaches only the first block,
    // because the buffer is cleared after it.
    for (int b = 0; b < 94; ++b)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
        midi.clear();
        peak = std::max (peak, buffer.getMagnitude (0, 0, 512));
    }
    EXPECT_GT (peak, 0.001f);
    p.releaseResources();
}
