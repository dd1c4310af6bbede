/*
 * Tests complete rolls, repatches and reknobs through RollRig: small racks whose layout follows
 * from the rules alone, tempo streams and MIDI clock, idea text, key and scale choices, rack
 * sizes, held knobs, and settings that do not parse. Each test applies settings to the state,
 * rolls with a seed and then reads back the layout string, state properties and parameter values.
 * Determinism is checked two ways: two fresh processors must produce identical documents, and
 * SHA-256 digests of the document after each step are compared against stored values.
 */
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
    // The int seed is widened before the XOR, so a negative seed such as -123456789 stays negative
    // in the 64-bit stream seed.
    juce::Random stream ((juce::int64) seed ^ 0x4D5744);
    return stream.nextInt (range);
}
} // namespace

//==============================================================================
// Rolls whose outcome follows from the rules alone.

TEST_F (Generator, AnExploreRollOfFourSpacesRacksAVoiceGateEnvelopeAndOutput)
{
    // Four spaces leave room only for a single voice, so the layout is fixed whatever the seed.
    apply ({ { "soundDirection", soundDirectionExplore } });
    rackSize (4);
    roll (77);

    EXPECT_EQ (modules(), "osc1@0,lpgA@1,envA@2,out@3");
    EXPECT_EQ (state().getProperty ("generationTempo"), juce::var (0.0));
    // Explore writes a tempo of 0 both to the state and to the connection state.
    EXPECT_EQ (processor->getConnectionState().patchTempo.load(), 0.0f);
    EXPECT_EQ (text ("generationNotice"), "");
    EXPECT_EQ (text ("lastSoundDirection"), "0");
}

TEST_F (Generator, MelodyAndRhythmInFourSpacesAsksForTheArticulationModules)
{
    apply ({ { "soundDirection", soundDirectionMelodicRhythmic } });
    rackSize (4);
    roll (5);

    // Four spaces are too few for this direction. The roll racks what it can and leaves a notice
    // asking for more modules.
    EXPECT_EQ (modules(), "osc1@0,out@1,rotA@2");
    EXPECT_EQ (text ("generationNotice"),
               "Add Thruster Array and Divo Vozu for rhythmic articulation (6+ spaces for melody and rhythm).");
}

TEST_F (Generator, AMelodicRollOfTwelveSpacesStartsWithItsCoreAndASequencer)
{
    apply ({ { "soundDirection", soundDirectionMelodic } });
    rackSize (12);

    // A negative seed is included, and all three seeds are expected to begin with the same core
    // layout.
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
        // A fresh processor for each case keeps bags and last picks from the previous roll from
        // affecting the draw.
        processor = std::make_unique<TalvorProcessor>();
        apply ({ { "soundDirection", soundDirectionMelodic }, { "soundPalette", 4 } });
        roll (c.seed);

        EXPECT_EQ ((double) state().getProperty ("generationTempo"), (double) c.tempo) << c.seed;
        // Palette 4 draws from 116 to 130. The seeds give draws of 12 and 2, which produce tempos
        // of 128 and 118.
        EXPECT_EQ (c.tempo, 116 + tempoStreamDraw (c.seed, 15));
        EXPECT_EQ (processor->getConnectionState().patchTempo.load(), (float) c.tempo);
        EXPECT_TRUE (text ("patchIdea").startsWith ("Melodic / House  -  ")) << text ("patchIdea");
    }
}

TEST_F (Generator, ARunningMidiClockSetsTheTempo)
{
    apply ({ { "soundDirection", soundDirectionRhythmic } });
    // With the clock followed, its tempo of 133 is used in place of a drawn tempo.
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
    // The forced bag entries 2 and 4 are stored as they are but shown counted from 1, as phrase 3
    // and groove 5.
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
    // The density and cable count of the last repatch are recorded in the state.
    EXPECT_NEAR ((double) state().getProperty ("rpLastDensity"), 0.6, 1.0e-6);
    EXPECT_EQ ((int) state().getProperty ("rpLastCableCount"), (int) cables().size());

    // A patch without a name gets one.
    state().setProperty ("patchName", "", nullptr);
    // A repatch of an unnamed patch returns a new name. Once the patch has a name, a later repatch
    // returns the stored name.
    EXPECT_TRUE (repatch (13).isNotEmpty());
    EXPECT_EQ (text ("patchName"), repatch (13));
}

TEST_F (Generator, ARhythmSceneTurnsQuantisersOffAndDrawsLowStageValues)
{
    // The bag is forced to scene 3, which the idea text names.
    apply ({ { "soundDirection", soundDirectionRhythmic }, { "rhythmSceneBag", "3" } });
    roll (99);

    EXPECT_TRUE (text ("patchIdea").startsWith ("Rhythmic / Broken transmissions  -  ")) << text ("patchIdea");
    EXPECT_TRUE (text ("smartIdea").startsWith ("Broken transmissions / evolving textures")) << text ("smartIdea");

    const auto lanes = rackedLanes();
    ASSERT_FALSE (lanes.isEmpty()) << modules();
    for (const auto& lane : lanes)
    {
        EXPECT_EQ (value (lane + ".quant"), 0.0f) << lane;
        // rot lanes have 12 steps and other lanes 16. Each step must lie between 0.1 and 1.8, with
        // quantising off.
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
    // Turning off key and scale variation fixes scale 11 for every lane and keeps it in the state.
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
                // For example, degree 14 is stored as 9.5, and 9.5 × 1.5 − 0.25 gives exactly 14.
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

    // A reversed minimum and maximum gives the same bounds, 3 to 30 is held to 4 to 24, and 5 to 5
    // yields 6, the even size.
    const Case cases[] { { 3, 30, 4, 24 }, { 30, 3, 4, 24 }, { 5, 5, 6, 6 }, { 12, 16, 12, 16 }, { 24, 24, 24, 24 } };
    for (const auto& c : cases)
    {
        apply ({ { "randSizeMin", c.minimum }, { "randSizeMax", c.maximum }, { "soundDirection", soundDirectionExplore } });
        std::set<int> sizes;
        // 16 seeds are used; only the smallest and largest sizes seen are compared with the
        // bounds, and every size must be even.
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
    // Any resolves on each roll to one of 0 to 3. Over 24 seeds all four must appear, and only
    // directions above 0 set smartArrangement.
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
        // The previous root and scale are read before each roll, because every melodic roll must
        // change both to different values.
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

    // The values are snapshots of parameter id to value taken before and after the repatch.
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
    // None of these values reads as a usable number. The rack must still be 4 to 24 spaces and
    // every parameter finite.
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
        // Each processor records six texts: the name or result from roll, repatch and reknob, each
        // followed by the full document.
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

        // The texts are compared step by step, so a failure shows the first step where the two
        // processors differ.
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
// Holds the settings and seed for one recorded roll, and the expected digest after the dice roll,
// the repatch and the reknob.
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
    // sizeInBytes counts the terminating null, so one byte is subtracted to hash only the text.
    return juce::SHA256 (utf8.getAddress(), utf8.sizeInBytes() - 1).toHexString();
}
} // namespace

TEST_F (Generator, RecordedRollsGiveTheSameDocumentsByteForByte)
{
    const RecordedRoll recorded[] {
        { "explore", { { "soundDirection", 0 } }, 1,
          "b3c5a15f2d7ee0b0255b72916877fef2eff9d42fcacc5cfe1ae886c0dcfa52f2",
          "b7d510a2169899a27f581dbf4925949eb09d9569959322f672f428188c51353a",
          "e01aa1f723da5219aad3f12f7ea3a33c8cec864cffc871155e961a73304d61ed" },
        { "melodic", { { "soundDirection", 1 } }, -123456789,
          "04bac2272b3a62b30c6017b6b1420fb1685887e7fdb596f0982cdbced4ab69cf",
          "f6694f2f0459e45624bde344bc1dbba1285368e2802fb16c07b4651f41b207de",
          "d6783ac0ade12b30235ec050c59277211a24ef48ab6be20cd949534b52b73a66" },
        { "rhythmic", { { "soundDirection", 2 } }, 987654321,
          "c2ed37a8622ee993565b9d05c56229cfaf357da229b673a3196e1d1635702a37",
          "9a328690cf1bc32753b80d7aac64cf5429544740903f88c8b97c6fecb74a7730",
          "6e8de894117839c6a895d7f00e66b667d00094072fedf1093cc5ac88ba08c473" },
        { "melody and rhythm", { { "soundDirection", 3 } }, 424242,
          "b4e3f5b8b47e6a67fe61fcf353989d993b0d0cee42d8d465339b67b1fab7a910",
          "d2d7d7965df9667a9632e2cdfc6a0563913c15dd9a98b556d8cdb72b641fd389",
          "e318cabfbbb2f97533e56d9503f3db926dda3fb84eea05282fd23864ac8c4850" },
        { "any", { { "soundDirection", 4 } }, -7,
          "8c2d4991715a3cca115fd1b0c7dc0c92f40cc33a6a5b9b5c101538ab4197d2da",
          "9211d5559232026db2cd7dab1931cb6220bdd5cf2372dc94aac3ff0768d13335",
          "6e43c9089d8dfab487b614a345662ea06466a977c88b15736f8a8039dda97c18" },
        { "dub, twelve spaces",
          { { "soundDirection", 1 }, { "soundPalette", 10 }, { "randSizeMin", 12 }, { "randSizeMax", 12 } },
          2024,
          "2b515ff408d37de7ddcf7c0de40fe954c7da0bab12abee5290e8814b22a590a8",
          "008a25c436418b80c38b5c3f7e181459981cff0de5918fb6fff214d84fc34bde",
          "24d36f88a4e4bd44d003bbad4e7281ca68627a0a3adda2ca50c1caa89338d9b4" },
        { "broken transmissions", { { "soundDirection", 2 }, { "rhythmSceneBag", "3" } }, 99,
          "9b6f3871373b14e6b5f694e27a1f4cb0bc3b252bfcde4fb79ae59cfac49bd119",
          "9a43730d5e9483d000b780541aca6d0a729fecb458efbc11d08be26dc8492a33",
          "79766e8a7f0427f882c6c737b240035ccceeb89d65e9f3a1b9d0afcf8a3ce9a9" },
        { "dense, varied case, repatch reordered",
          { { "soundDirection", 0 }, { "randPatchMin", 0.9 }, { "randCaseVary", true }, { "rpReorder", true },
            { "rpDensityRandom", true }, { "rpAllModules", true } },
          31337,
          "7ebc2c392c43f711c359c61e591ff6a4d430f09dc2c4aaa0d92cfad15ea2c47a",
          "42af2c703f1d3a27b24cc7a83836c2ea7b7ca2b659c82f9ae0a4839c86331ed1",
          "35c4f65cef154b3ad4f9236f233b90170c2dc51284e0981ef66ff4f8cf1db72c" },
    };

    for (const auto& r : recorded)
    {
        // Each record starts from a fresh processor, so digests do not depend on earlier records.
        processor = std::make_unique<TalvorProcessor>();
        apply (r.settings);

        roll (r.seed);
        EXPECT_EQ (digestOf (document()), r.dice) << r.label << ", dice";
        // The repatch and reknob seeds are derived from the roll seed with fixed XOR masks, so
        // each record needs only one seed.
        repatch (r.seed ^ 0x1234);
        EXPECT_EQ (digestOf (document()), r.repatched) << r.label << ", Repatch";
        reknob (r.seed ^ 0x4321);
        EXPECT_EQ (digestOf (document()), r.reknobbed) << r.label << ", Reknob";
    }
}
