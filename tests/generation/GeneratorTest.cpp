#include "generation/RollRig.h"

#include "generation/RandomSettings.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <set>

using namespace marrowind::test;

namespace
{
struct Generator : RollRig
{
};

/** Seeds an XOR tag into a stream seed exactly as the generator does: widened first. */
int tempoStreamDraw (int seed, int range)
{
    juce::Random stream ((juce::int64) seed ^ 0x4D5744);
    return stream.nextInt (range);
}
} // namespace

//==============================================================================
// Rolls whose outcome follows from the rules alone.

TEST_F (Generator, AnExploreRollOfFourSpacesRacksAVoiceGateEnvelopeAndOutput)
{
    apply ({ { "soundDirection", soundDirectionExplore } });
    rackSize (4);
    roll (77);

    EXPECT_EQ (modules(), "osc1@0,lpgA@1,envA@2,out@3");
    EXPECT_EQ (state().getProperty ("generationTempo"), juce::var (0.0));
    EXPECT_EQ (processor->getConnectionState().patchTempo.load(), 0.0f);
    EXPECT_EQ (text ("generationNotice"), "");
    EXPECT_EQ (text ("lastSoundDirection"), "0");
}

TEST_F (Generator, MelodyAndRhythmInFourSpacesAsksForTheArticulationModules)
{
    apply ({ { "soundDirection", soundDirectionMelodicRhythmic } });
    rackSize (4);
    roll (5);

    EXPECT_EQ (modules(), "osc1@0,out@1,rotA@2");
    EXPECT_EQ (text ("generationNotice"),
               "Add Thruster Array and Divo Vozu for rhythmic articulation (6+ spaces for melody and rhythm).");
}

TEST_F (Generator, AMelodicRollOfTwelveSpacesStartsWithItsCoreAndASequencer)
{
    apply ({ { "soundDirection", soundDirectionMelodic } });
    rackSize (12);

    for (int seed : { 1, -40, 123456 })
    {
        roll (seed);
        EXPECT_TRUE (modules().startsWith ("osc1@0,out@1,rotA@2,envA@4,lpgA@5,seq@6")) << modules();
        EXPECT_EQ (processor->getCabinetSize(), 12);
        EXPECT_EQ (text ("generationNotice"), "");
    }
}

TEST_F (Generator, TheTempoComesFromItsOwnStreamWithinThePalettesRange)
{
    struct Case
    {
        int seed;
        int tempo;
    };

    for (const auto& c : { Case { -123456789, 128 }, Case { 987654321, 118 } })
    {
        processor = std::make_unique<TalvorProcessor>();
        apply ({ { "soundDirection", soundDirectionMelodic }, { "soundPalette", 4 } });
        roll (c.seed);

        EXPECT_EQ ((double) state().getProperty ("generationTempo"), (double) c.tempo) << c.seed;
        EXPECT_EQ (c.tempo, 116 + tempoStreamDraw (c.seed, 15));
        EXPECT_EQ (processor->getConnectionState().patchTempo.load(), (float) c.tempo);
        EXPECT_TRUE (text ("patchIdea").startsWith ("Melodic / House  -  ")) << text ("patchIdea");
    }
}

TEST_F (Generator, ARunningMidiClockSetsTheTempo)
{
    apply ({ { "soundDirection", soundDirectionRhythmic } });
    processor->getConnectionState().followClock.store (true);
    processor->getConnectionState().clockTempo.store (133.0f);
    roll (3);
    EXPECT_EQ ((double) state().getProperty ("generationTempo"), 133.0);

    // Not followed, the clock is ignored.
    processor->getConnectionState().followClock.store (false);
    roll (3);
    const double tempo = state().getProperty ("generationTempo");
    EXPECT_GE (tempo, 40.0);
    EXPECT_LE (tempo, 220.0);
}

TEST_F (Generator, TheIdeaOfAMelodicDubRollNamesItsPhraseAndGroove)
{
    apply ({ { "soundDirection", soundDirectionMelodic },
             { "soundPalette", 10 },
             { "motifBag10", "2" },
             { "grooveBag10", "4" } });
    roll (2024);

    EXPECT_EQ (text ("smartIdea"), "Dub / phrase 3 / groove 5");
    EXPECT_EQ ((int) state().getProperty ("musicPhrase"), 2);
    EXPECT_EQ ((int) state().getProperty ("musicGroove"), 4);
    EXPECT_TRUE ((bool) state().getProperty ("smartArrangement"));
}

TEST_F (Generator, ARepatchInExploreKeepsTheNameAndSaysHowItWasPatched)
{
    apply ({ { "soundDirection", soundDirectionExplore } });
    const auto name = roll (11);
    ASSERT_TRUE (name.isNotEmpty());

    EXPECT_EQ (repatch (12), name);
    EXPECT_EQ (text ("patchName"), name);
    EXPECT_EQ (text ("patchIdea"), "repatched / Explore  -  moderately patched");
    EXPECT_NEAR ((double) state().getProperty ("rpLastDensity"), 0.6, 1.0e-6);
    EXPECT_EQ ((int) state().getProperty ("rpLastCableCount"), (int) cables().size());

    // A patch without a name gets one.
    state().setProperty ("patchName", "", nullptr);
    EXPECT_TRUE (repatch (13).isNotEmpty());
    EXPECT_EQ (text ("patchName"), repatch (13));
}

TEST_F (Generator, ARhythmSceneTurnsQuantisersOffAndDrawsLowStageValues)
{
    apply ({ { "soundDirection", soundDirectionRhythmic }, { "rhythmSceneBag", "3" } });
    roll (99);

    EXPECT_TRUE (text ("patchIdea").startsWith ("Rhythmic / Broken transmissions  -  ")) << text ("patchIdea");
    EXPECT_TRUE (text ("smartIdea").startsWith ("Broken transmissions / evolving textures")) << text ("smartIdea");

    const auto lanes = rackedLanes();
    ASSERT_FALSE (lanes.isEmpty()) << modules();
    for (const auto& lane : lanes)
    {
        EXPECT_EQ (value (lane + ".quant"), 0.0f) << lane;
        for (int step = 1; step <= (lane.startsWith ("rot") ? 12 : 16); ++step)
        {
            const float v = value (lane + ".s" + juce::String (step));
            EXPECT_GE (v, 0.1f) << lane << step;
            EXPECT_LE (v, 1.8f) << lane << step;
        }
    }
}

TEST_F (Generator, AFixedMinorPentatonicKeyPutsEveryStageOnADegreeOfThreeOctaves)
{
    apply ({ { "soundDirection", soundDirectionMelodic }, { "soundVaryKeyScale", false }, { "soundScale", 11 } });
    rackSize (24);

    for (int seed : { 8, 80, 800 })
    {
        roll (seed);
        const auto lanes = rackedLanes();
        ASSERT_FALSE (lanes.isEmpty());

        for (const auto& lane : lanes)
        {
            EXPECT_EQ (value (lane + ".scale"), 11.0f) << lane;
            for (int step = 1; step <= (lane.startsWith ("rot") ? 12 : 16); ++step)
            {
                // (d + 0.25) x 10 / 15 for a degree d of 0..14.
                const float d = value (lane + ".s" + juce::String (step)) * 1.5f - 0.25f;
                EXPECT_NEAR (d, std::round (d), 1.0e-3) << lane << " step " << step;
                EXPECT_GE (std::round (d), 0.0f);
                EXPECT_LE (std::round (d), 14.0f);
            }
        }
        EXPECT_EQ ((int) state().getProperty ("soundScale"), 11);
    }
}

TEST_F (Generator, RackSizesAreEvenAndFollowTheSizeRangeEitherWayRound)
{
    struct Case
    {
        int minimum, maximum;
        int lowest, highest;
    };

    const Case cases[] { { 3, 30, 4, 24 }, { 30, 3, 4, 24 }, { 5, 5, 6, 6 }, { 12, 16, 12, 16 }, { 24, 24, 24, 24 } };
    for (const auto& c : cases)
    {
        apply ({ { "randSizeMin", c.minimum }, { "randSizeMax", c.maximum }, { "soundDirection", soundDirectionExplore } });
        std::set<int> sizes;
        for (int seed : spreadSeeds (16))
        {
            roll (seed);
            sizes.insert (processor->getCabinetSize());
        }
        EXPECT_EQ (*sizes.begin() % 2, 0);
        EXPECT_GE (*sizes.begin(), c.lowest) << c.minimum << ".." << c.maximum;
        EXPECT_LE (*sizes.rbegin(), c.highest) << c.minimum << ".." << c.maximum;
        for (int size : sizes)
            EXPECT_EQ (size % 2, 0);
    }

    // Without a new size the case stays.
    apply ({ { "randCaseSize", false } });
    processor->setCabinetSize (9);
    roll (1);
    EXPECT_EQ (processor->getCabinetSize(), 9);
}

TEST_F (Generator, AnyRollsOneOfTheFourDirectionsAndNamesIt)
{
    apply ({ { "soundDirection", soundDirectionAny } });
    std::set<int> seen;
    for (int seed : spreadSeeds (24))
    {
        roll (seed);
        const int direction = state().getProperty ("lastSoundDirection");
        ASSERT_GE (direction, 0);
        ASSERT_LE (direction, 3);
        seen.insert (direction);
        if (direction > 0)
            EXPECT_TRUE (text ("patchIdea").startsWith (soundDirectionNames()[direction] + " / ")) << text ("patchIdea");
        EXPECT_EQ ((bool) state().getProperty ("smartArrangement"), direction > 0);
    }
    EXPECT_EQ (seen.size(), 4u);
}

TEST_F (Generator, AMelodicRollChangesKeyAndScaleToAnotherOne)
{
    apply ({ { "soundDirection", soundDirectionMelodic }, { "soundRoot", 5 }, { "soundScale", 2 } });
    for (int seed : spreadSeeds (12))
    {
        const int oldRoot = state().getProperty ("soundRoot");
        const int oldScale = state().getProperty ("soundScale");
        roll (seed);
        const int root = state().getProperty ("soundRoot");
        const int scale = state().getProperty ("soundScale");
        EXPECT_NE (root, oldRoot);
        EXPECT_NE (scale, oldScale);
        EXPECT_TRUE (scale == 1 || scale == 2 || scale == 3 || scale == 5 || scale == 8 || scale == 10 || scale == 11);
    }
}

TEST_F (Generator, ADiceRollStartsEveryKnobAfreshButRepatchKeepsHeldOnes)
{
    apply ({ { "soundDirection", soundDirectionExplore } });
    roll (4);

    // A knob the dice never writes goes back to its default, held or not.
    set ("prgA.morph", 30.0f);
    heldKnobRegistry().insert ("prgA.morph");
    roll (5);
    EXPECT_NEAR (value ("prgA.morph"), 4.0f, 1.0e-3);

    // Repatch with the hold option keeps every held knob of the rack.
    const auto layout = processor->getCabinetLayout();
    juce::StringArray held;
    for (const auto& [key, space] : layout)
        for (auto* p : processor->getParameters())
            if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (p))
                if (processor->moduleKeyOfParameter (f->getParameterID()) == key)
                    held.add (f->getParameterID());
    state().setProperty ("knobHeld", held.joinIntoString (","), nullptr);
    state().setProperty ("rpUseAnimLocks", true, nullptr);
    state().setProperty ("rpKnobVar", 1.0, nullptr);

    const auto before = values();
    repatch (6);
    const auto after = values();
    for (const auto& id : held)
        EXPECT_EQ (after.at (id), before.at (id)) << id;

    // Without the option they move.
    state().setProperty ("rpUseAnimLocks", false, nullptr);
    repatch (7);
    int moved = 0;
    for (const auto& id : held)
        moved += values().at (id) != after.at (id) ? 1 : 0;
    EXPECT_GT (moved, 0);
}

TEST_F (Generator, NoRollLeavesTheOldSmartSwitchesBehind)
{
    apply ({ { "randSmart", true }, { "rpSmart", true }, { "rkSmart", true } });
    roll (1);
    for (const char* key : { "randSmart", "rpSmart", "rkSmart" })
        EXPECT_FALSE (state().hasProperty (key)) << key;

    apply ({ { "rpSmart", true } });
    repatch (2);
    EXPECT_FALSE (state().hasProperty ("rpSmart"));
}

TEST_F (Generator, SettingsThatAreNotNumbersReadAsTheirDefaults)
{
    apply ({ { "soundDirection", "nan" },
             { "randSizeMin", "inf" },
             { "randSizeMax", "4294967297" },
             { "randPatchMin", "-inf" },
             { "randKnobVar", "nan" },
             { "soundTempoMin", "banana" },
             { "soundPalette", "1e300" },
             { "randStack", "nan" } });

    for (int seed : spreadSeeds (4))
    {
        roll (seed);
        EXPECT_GE (processor->getCabinetSize(), 4);
        EXPECT_LE (processor->getCabinetSize(), 24);
        for (const auto& [id, v] : values())
            ASSERT_TRUE (std::isfinite (v)) << id;
    }
}

//==============================================================================
// The same seed, settings and starting state give the same patch, byte for byte.

TEST_F (Generator, TwoProcessorsRollTheSamePatchFromTheSameSeed)
{
    for (int direction = 0; direction <= soundDirectionAny; ++direction)
    {
        juce::StringArray texts[2];
        for (auto& t : texts)
        {
            processor = std::make_unique<TalvorProcessor>();
            apply ({ { "soundDirection", direction } });
            t.add (roll (-77 + direction));
            t.add (document());
            t.add (repatch (31337));
            t.add (document());
            t.add (reknob (4242));
            t.add (document());
        }

        for (int i = 0; i < texts[0].size(); ++i)
            EXPECT_TRUE (texts[0][i] == texts[1][i]) << "direction " << direction << ", step " << i;
    }
}

//==============================================================================
// Recorded rolls: the digest of the patch document after a dice roll, a Repatch and a
// Reknob from fixed settings and seeds, on a fresh processor. A change of any draw, table
// or write shows here. Re-record only on purpose, saying why in the commit.

namespace
{
struct RecordedRoll
{
    const char* label;
    RollSettings settings;
    int seed;
    const char* dice;
    const char* repatched;
    const char* reknobbed;
};

juce::String digestOf (const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    return juce::SHA256 (utf8.getAddress(), utf8.sizeInBytes() - 1).toHexString();
}
} // namespace

TEST_F (Generator, RecordedRollsGiveTheSameDocumentsByteForByte)
{
    const RecordedRoll recorded[] {
        { "explore", { { "soundDirection", 0 } }, 1,
          "4f5700c46479eb6824d4a60dddfdd0daca63a5e3e865f4ecdae079330cc7f780",
          "5a58c7049048754557317ff2b8d750cf0a5f4bdd13fc25960b2548ad36f5fb27",
          "9864bca937ddc1759009479fe53a92a036a2d56af842be16f8f6896830841183" },
        { "melodic", { { "soundDirection", 1 } }, -123456789,
          "8fc8db12749f108db12cee2607d220b4aa48fde6fa1cf84afe6f09347c2e8dc5",
          "1d64129ef05c57bb3c5085ee81a3ca800cd2d9d0c4d469d2414081c858dac505",
          "40d7f1e568a2cf83c2860306b6724968221d0694390247414d07e011331a6956" },
        { "rhythmic", { { "soundDirection", 2 } }, 987654321,
          "3bd6396a21bc9277595ebb193d7e219c67ded6041ca464f25ac9c94011069c42",
          "03fc121c1384a396bc9cacb6e1a6c9ec9820872da43cc9f75ee8d7f0468754df",
          "f8b7e674c983fe049e5066b73fd6c78c6d0e69edb79e33b257de958078f55a28" },
        { "melody and rhythm", { { "soundDirection", 3 } }, 424242,
          "c4ed07c8f1b21474de6f91edf6f5410cea0209391b1692c7d0cbe4b151450bb6",
          "119307eef8e7c38eb0be563ff7921c9c0c17137ed929d5260835973dc6c27923",
          "aeaa8c47f961784c0bcd9f0713ba06e79068ce303b4cca6a029486e1275311ba" },
        { "any", { { "soundDirection", 4 } }, -7,
          "8116d08f83a9118db9479fdb6659dadc59497e0fc2ceeb4359daa2603b236386",
          "f710bbc5d3ea5fa9d1c42f4eaf0b36c1492fae5001e448c1c6fdbd6af4c18a48",
          "ed49b25d734ae2de759e79ac391e7359ba9ef69cec66c74276a31165c733bb59" },
        { "dub, twelve spaces",
          { { "soundDirection", 1 }, { "soundPalette", 10 }, { "randSizeMin", 12 }, { "randSizeMax", 12 } },
          2024,
          "d7d693fdba7b1400cb03862693571adecf88d20b8a93df24bee77ed5408004da",
          "3b7d4ed47b015249ccd65098ecda035e8166929416802cd17b13ab7e20300c77",
          "233855fc1e50fb1f7f90034d1a0325b00b91ee9bc660f1d82e30b9cc108fe730" },
        { "broken transmissions", { { "soundDirection", 2 }, { "rhythmSceneBag", "3" } }, 99,
          "e2ed01c43dbcfd26c051178d675aec16e36ccda6f4769baa32b2dd850b0d20f4",
          "8d4a18488301375811c5334c4e591d294aa89c012dd360841282ac7675f687db",
          "31d677166ca4f3597c69d4e79bf6d247daf63e3deaae1a7a30149654eeafe4ed" },
        { "dense, varied case, repatch reordered",
          { { "soundDirection", 0 }, { "randPatchMin", 0.9 }, { "randCaseVary", true }, { "rpReorder", true },
            { "rpDensityRandom", true }, { "rpAllModules", true } },
          31337,
          "3beec51f734b01b8eb682ad7dc890c26d0ffaa6543a39a77bceb2605506d2b20",
          "4140f51d940246a1875fbcba1030f5d5bf946149f0594e185042b631b553657e",
          "5d799029099de2afb1f302e0463d6e9ca0ec58579f33f8aaa8966038af4fcc7c" },
    };

    for (const auto& r : recorded)
    {
        processor = std::make_unique<TalvorProcessor>();
        apply (r.settings);

        roll (r.seed);
        EXPECT_EQ (digestOf (document()), r.dice) << r.label << ", dice";
        repatch (r.seed ^ 0x1234);
        EXPECT_EQ (digestOf (document()), r.repatched) << r.label << ", Repatch";
        reknob (r.seed ^ 0x4321);
        EXPECT_EQ (digestOf (document()), r.reknobbed) << r.label << ", Reknob";
    }
}
