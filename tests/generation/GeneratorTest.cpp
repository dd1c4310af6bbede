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
          "f3f24559f500932ca03d54dd4497793494edfdeb390308eadbf205bdd87b37a8",
          "043e648f3a7c2a29b34013f379abad42a3d257bb540462858b0fd8fcde5f60e5",
          "d0c80ab41c02c14cba0618c30d19a6805f9e20a65ab6983b24aa9e2affd34086" },
        { "melodic", { { "soundDirection", 1 } }, -123456789,
          "dcecc4b19858b321619ae9f04115dccc149dde1b7bcdfe10a3483b7fb8a1b34c",
          "f60a12920e84434789c6022ea743e3a0df20e735b15fa31f3d4d37fe7c3ffc71",
          "353e8cd72be3536a718eb7d57a4537b80289efb9ca3dbab8598aa9a040e4ecf5" },
        { "rhythmic", { { "soundDirection", 2 } }, 987654321,
          "2e358b0d0fe6c929d5e38b880aeba74ef8ccc4053aea04aadeafe5220a26b3f3",
          "e75a19c70e8a62c7b9e6ff188701f87f78219bba13adff0ca20432243f2087be",
          "6a612c163f56a53e9db264b5eac447178c7f56d38d8db12927589070082c8c03" },
        { "melody and rhythm", { { "soundDirection", 3 } }, 424242,
          "00b8971deac26105fdc1e7882eb3fb52a859ecfdb7b5ecb53c33beb1b7cb3163",
          "519a49c8f67eac0d0dacb65ce892f0e805721bab9a85b80417039089253fc9fd",
          "0baf45a650a934aa80efead01323325c2c54bf7037ec97c80541f62a14f18a27" },
        { "any", { { "soundDirection", 4 } }, -7,
          "ec0d9f45cd7c09df7398899ea41a94bc35f66dbd43c8fa7512d7e9eeeab0b187",
          "533b9dfdf8ab87c809393bc7796f534e1dde47c66b654328dc279f1d1c3a1740",
          "ca02552bea3387438a3868cf812abc3857988304063ba723c22f7fb1764707b2" },
        { "dub, twelve spaces",
          { { "soundDirection", 1 }, { "soundPalette", 10 }, { "randSizeMin", 12 }, { "randSizeMax", 12 } },
          2024,
          "4ace192671bbea719016a12800bb18152e05859f93cc205fc2d4b7db10c9655f",
          "bd8e9a0e6a6d1733747ed443ed773ac98293ab97579525c2eac8e218fa41f3f7",
          "33d1ecdedfde6de80354615558652d34814f4415196813e9ca33f0727bd53c4e" },
        { "broken transmissions", { { "soundDirection", 2 }, { "rhythmSceneBag", "3" } }, 99,
          "e5fd4e03242016b52d5cf7c099e0f7f62e5500e464404f18c01e342023572e1f",
          "70904224a60e604aa461c244a0de0dc625d3a4dc001bade631bae257c1cbaaff",
          "e285d354b984ae4898b63202330d0c9c695605fe46d41c7e267ed26366b60049" },
        { "dense, varied case, repatch reordered",
          { { "soundDirection", 0 }, { "randPatchMin", 0.9 }, { "randCaseVary", true }, { "rpReorder", true },
            { "rpDensityRandom", true }, { "rpAllModules", true } },
          31337,
          "74be224d845245efe7090b05efe12b3fcb605dd28a12b7ce8bbffda2e74f791b",
          "9f46dee86a784659554264287d36dabfaf28fd8ff0d6521f977b87bb0bb189bc",
          "ee7286229cfc038e200727bac651432fb7341cd0007689e4fb5cebc1fa74de91" },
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
