/*
 * Tests GenerationPass, which adds audio chains and modulation cables to a racked patch. The tests
 * cover which modules a pass covers, where audio chains may enter, the cable cap, freedom from
 * audio feedback loops, the musical-only limits and how envelopes are reshaped when patched. Each
 * test racks modules with the GeneratorRig helpers and usually lays an osc1-to-out cable by hand.
 * It then builds a pass with passOver and inspects the graph through cables() and value().
 */
#include "GeneratorRig.h"

#include "generation/GenerationPass.h"

using namespace marrowind::test;

namespace
{
struct Cabling : GeneratorRig
{
    // One generator is shared by every pass in a test; passOver reseeds it, so the same seed
    // reproduces the same pass.
    juce::Random random { 1 };
    // Knob IDs a pass must leave alone; each pass receives its address, so it must be assigned
    // before the pass is built.
    HeldKnobSet locked;

    // Reseeds first, so construction and every later draw follow from the seed alone.
    std::unique_ptr<GenerationPass> passOver (float density, float stacking, bool everyModule, bool musicalOnly,
                                              juce::int64 seed = 1)
    {
        random.setSeed (seed);
        return std::make_unique<GenerationPass> (*processor, random, processor->getCabinetLayout(), density, stacking,
                                                 0.7f, everyModule, true, true, true, &locked, musicalOnly);
    }

    /** True when the audio cables of the graph contain a cycle. */
    bool audioLoop()
    {
        const auto all = cables();
        std::vector<talvor::Cable> audio;
        // Only cables leaving an audio output count; the kind comes from the source module's
        // output list.
        for (const auto& c : all)
            if (processor->getGraph().getModule (c.sourceModule)->outputs[(size_t) c.sourcePort].kind == (int) talvor::PortKind::audio)
                audio.push_back (c);

        // Depth-first search with three marks: 0 unvisited (what std::map gives a new key), 1 on
        // the current path, 2 finished. Meeting a 1 again closes a loop: for osc1→lpgA→osc1, osc1
        // is still 1 when lpgA's cable leads back to it.
        std::map<int, int> state; // 1 on the stack, 2 done
        std::function<bool (int)> visit = [&] (int m) {
            state[m] = 1;
            for (const auto& c : audio)
            {
                if (c.sourceModule != m)
                    continue;
                if (state[c.destModule] == 1 || (state[c.destModule] == 0 && visit (c.destModule)))
                    return true;
            }
            state[m] = 2;
            return false;
        };
        // Each unvisited source starts its own search, so loops that no earlier start reached are
        // still found.
        for (const auto& c : audio)
            if (state[c.sourceModule] == 0 && visit (c.sourceModule))
                return true;
        return false;
    }
};
} // namespace

// With the include flags false, only osc1 and out are in scope and a density of 2.0 comes out as
// 1.0; with them true, six of the eight racked modules are in scope.
TEST_F (Cabling, PassScopeFollowsTheIncludeFlags)
{
    rack ({ "midi", "kbd", "osc1", "revA", "dlyA", "prgA", "mmA", "out" });
    random.setSeed (1);
    GenerationPass without (*processor, random, processor->getCabinetLayout(), 2.0f, 0.3f, 0.7f, false, false, false,
                            false, nullptr, false);
    EXPECT_EQ (without.moduleIndices, (std::vector<int> { index ("osc1"), index ("out") }));
    EXPECT_EQ (without.density, 1.0f);

    GenerationPass with (*processor, random, processor->getCabinetLayout(), 0.5f, 0.3f, 0.7f, false, true, true, true,
                         nullptr, false);
    EXPECT_EQ (with.moduleIndices.size(), 6u); // never the preset computer or the utility bays
}

// osc1 already feeds out. out, pdxA, dlyA and revA refuse an incoming chain. spcA takes one on
// input 0 and refuses a second instead of using input 1, and outputChains counts the one chain
// accepted.
TEST_F (Cabling, ChainsGoOnlyWhereTheyCanCarrySound)
{
    rack ({ "osc1", "lpgA", "spcA", "pdxA", "dlyA", "revA", "out" });
    ASSERT_TRUE (cable ("osc1", 0, "out", 0));
    auto pass = passOver (0.5f, 0.3f, false, false);

    for (const char* refused : { "out", "pdxA", "dlyA", "revA" })
        EXPECT_FALSE (pass->routeAudioInto (index (refused))) << refused;

    // A filter bank offers only its first input.
    EXPECT_TRUE (pass->routeAudioInto (index ("spcA")));
    EXPECT_EQ (pass->countCablesTo ({ index ("spcA"), 0 }), 1);
    EXPECT_FALSE (pass->routeAudioInto (index ("spcA")));
    EXPECT_EQ (pass->countCablesTo ({ index ("spcA"), 1 }), 0);
    EXPECT_EQ (pass->outputChains, 1);
}

// lpgA inputs 0, 2 and 3 are already fed by osc2, so the new chain must use input 1, send output 1
// to out, and raise that channel's level to 5.5; port 1 maps to lpgA2 because channel numbers are
// port plus one. When all four levels are locked, the chain still goes in, but lpgA1.level keeps
// its 2.0.
TEST_F (Cabling, AGateChainUsesItsOwnChannelAndOpensIt)
{
    rack ({ "osc1", "osc2", "lpgA", "out" });
    locked = {};
    ASSERT_TRUE (cable ("osc1", 0, "out", 0));
    for (const int taken : { 0, 2, 3 })
        ASSERT_TRUE (cable ("osc2", 0, "lpgA", taken));

    auto pass = passOver (0.5f, 0.3f, false, false);
    ASSERT_TRUE (pass->routeAudioInto (index ("lpgA")));
    EXPECT_EQ (pass->countCablesTo ({ index ("lpgA"), 1 }), 1);
    bool out2 = false;
    for (const auto& c : cables())
        out2 = out2 || (c.sourceModule == index ("lpgA") && c.sourcePort == 1 && c.destModule == index ("out"));
    EXPECT_TRUE (out2);
    EXPECT_FLOAT_EQ (value ("lpgA2.level"), 5.5f);

    // A locked level stays.
    rack ({ "osc1", "lpgA", "out" });
    ASSERT_TRUE (cable ("osc1", 0, "out", 0));
    set ("lpgA1.level", 2.0f);
    locked = { "lpgA1.level", "lpgA2.level", "lpgA3.level", "lpgA4.level" };
    auto lockedPass = passOver (0.5f, 0.3f, false, false);
    ASSERT_TRUE (lockedPass->routeAudioInto (index ("lpgA")));
    EXPECT_FLOAT_EQ (value ("lpgA1.level"), 2.0f);
}

// The graph is padded to 189 cables: the osc1-to-out cable plus 188 fillers. The pass can then add
// only three, reaching 192. It still makes at least one chain, and any further addCable is
// refused.
TEST_F (Cabling, TheCableLimitKeepsTheChainsAlreadyMade)
{
    rack ({ "osc1", "lpgA", "fltA", "out" });
    ASSERT_TRUE (cable ("osc1", 0, "out", 0)); // what the voices of a roll leave for the pass
    // s / 40 picks the source module, 3 + s % 5 its output, s / 5 % 8 the target and 4 + s % 8 its
    // input; for s = 47 that is source 1, output 5, target 1, input 11.
    for (int s = 0; processor->getGraph().getCables().size() < 189; ++s)
        processor->getGraph().addCable ({ processor->sou.indices[(size_t) (s / 40)], 3 + s % 5,
                                          processor->env.indices[(size_t) (s / 5 % 8)], 4 + s % 8, -1 });

    auto pass = passOver (1.0f, 0.8f, true, false);
    const int chains = pass->cablePatch();
    EXPECT_GE (chains, 1);
    EXPECT_EQ (pass->cables.size(), 192u);
    EXPECT_EQ (cables().size(), 192u);
    EXPECT_FALSE (pass->addCable (index ("osc1"), 0, index ("fltA"), 2));
}

// Over 25 seeds, a dense pass on a thirteen-module rack makes at least one chain and more than
// fifteen cables, keeps its own cable list the same size as the graph's, and never closes an audio
// loop. At density 0, cablePatch reports no chains and only the hand-laid cable remains.
TEST_F (Cabling, PassesCloseNoAudioLoopAndDensityZeroAddsNothing)
{
    for (juce::int64 seed = 1; seed <= 25; ++seed)
    {
        rack ({ "osc1", "osc2", "twsA", "lpgA", "fltA", "casA", "shfA", "spcA", "mixA", "envA", "souA", "penA", "out" });
        ASSERT_TRUE (cable ("osc1", 0, "out", 0));
        auto pass = passOver (1.0f, 0.9f, true, false, seed);
        const int chains = pass->cablePatch();
        EXPECT_GE (chains, 1) << seed;
        EXPECT_FALSE (audioLoop()) << seed;
        EXPECT_EQ (pass->cables.size(), cables().size());
        EXPECT_GT (cables().size(), 15u) << seed;
    }

    rack ({ "osc1", "lpgA", "envA", "seq", "out" });
    ASSERT_TRUE (cable ("osc1", 0, "out", 0));
    auto quiet = passOver (0.0f, 1.0f, false, false);
    EXPECT_EQ (quiet->cablePatch(), 0);
    EXPECT_EQ (cables().size(), 1u);
}

// With musicalOnly set, no non-audio cable on any of 20 seeds may reach a gate input, an input
// named with pitch or fm, rot port 1, env ports 4 and up, or atl port 4; audio inputs are exempt.
TEST_F (Cabling, MusicalInputsTakeNoModulation)
{
    for (juce::int64 seed = 1; seed <= 20; ++seed)
    {
        rack ({ "seq", "rotA", "osc1", "atlA", "envA", "lpgA", "fltA", "pdxA", "out" });
        ASSERT_TRUE (cable ("osc1", 0, "out", 0));
        auto pass = passOver (1.0f, 0.9f, true, true, seed);
        pass->cablePatch();
        EXPECT_GT (cables().size(), 6u) << seed;

        for (const auto& c : cables())
        {
            const auto* dest = processor->getGraph().getModule (c.destModule);
            const auto& input = dest->inputs[(size_t) c.destPort];
            if (input.kind == (int) talvor::PortKind::audio)
                continue;

            const auto key = processor->getModuleKey (c.destModule);
            EXPECT_NE (input.kind, (int) talvor::PortKind::gate) << key << " " << input.name;
            EXPECT_FALSE (input.name.contains ("pitch")) << key << " " << input.name;
            EXPECT_FALSE (input.name.contains ("fm")) << key << " " << input.name;
            EXPECT_FALSE (key.startsWith ("rot") && c.destPort == 1);
            EXPECT_FALSE (key.startsWith ("env") && c.destPort >= 4) << input.name;
            EXPECT_FALSE (key.startsWith ("atl") && c.destPort == 4);
        }
    }
}

// With envA output 1 as the only source, patching it into osc1 input 1 sets envA2 to mode 2, pulls
// attack from 5 down to 1.5 and raises decay from 0.01 to 0.08. A second setUp on that output
// changes nothing, and without stacking the same input refuses a second cable. A seq trigger into
// envA input 2 turns envA3 from mode 1 to mode 0 and cuts its attack from 3 to 0.2.
TEST_F (Cabling, ModulationPrefersFreshSourcesAndShapesEnvelopes)
{
    rack ({ "envA", "osc1", "out" });
    ASSERT_TRUE (cable ("osc1", 0, "out", 0));
    auto pass = passOver (1.0f, 0.3f, false, false);
    // Replacing the source list pins the choice, so every change below comes from envA output 1,
    // whose parameters are the envA2 ones.
    pass->modulationSources = { { index ("envA"), 1 } };

    // An envelope that nothing triggers cycles on its own, with times kept in reach.
    set ("envA2.attack", 5.0f);
    set ("envA2.decay", 0.01f);
    ASSERT_TRUE (pass->addModulationCable ({ index ("osc1"), 1 }, false));
    EXPECT_EQ ((int) value ("envA2.mode"), 2);
    EXPECT_NEAR (value ("envA2.attack"), 1.5f, 1e-3f);
    EXPECT_NEAR (value ("envA2.decay"), 0.08f, 1e-3f);

    // Prepared once: a second use changes nothing.
    set ("envA2.attack", 7.0f);
    pass->setUpUntriggeredEnvelope ({ index ("envA"), 1 });
    EXPECT_NEAR (value ("envA2.attack"), 7.0f, 1e-3f);

    // One cable per input when not stacked.
    EXPECT_FALSE (pass->addModulationCable ({ index ("osc1"), 1 }, false));

    // A trigger into a sustained channel makes it a short transient.
    rack ({ "envA", "seq" });
    auto triggers = passOver (1.0f, 0.3f, false, false);
    triggers->modulationSources = { { index ("seq"), 1 } };
    set ("envA3.mode", 1.0f);
    set ("envA3.attack", 3.0f);
    ASSERT_TRUE (triggers->addModulationCable ({ index ("envA"), 2 }, false));
    EXPECT_EQ ((int) value ("envA3.mode"), 0);
    EXPECT_NEAR (value ("envA3.attack"), 0.2f, 1e-3f);
}
