/*
 * Exercises the two ways of reworking a rolled patch. A repatch keeps the rack's modules, case
 * size and name, rewires the cables and may reorder the rack. A reknob keeps modules, cables, name
 * and mix levels while moving other knobs. Each test writes options into the state tree with
 * apply, then rolls a patch or racks one by hand. It takes a snapshot of modules, cables and
 * values, reworks the patch with a new seed and compares. Musical directions must also leave
 * tuning, timing, sequencer lanes and the smart arrangement alone, and held knobs stay put only
 * when that operation's lock option is on.
 */
#include "generation/RollRig.h"

#include "generation/RandomSettings.h"

#include <cmath>
#include <set>

using namespace marrowind::test;

namespace
{
// Extends the shared roll fixture with racking of a hand-written layout and with reading only the
// parameters of racked modules.
struct Repatch : RollRig
{
    /** Racks exactly these modules in a case of this size, without cables. */
    void rack (int size, const juce::String& modules)
    {
        processor->setCabinetSize (size);
        processor->getParameterState().state.getOrCreateChildWithName ("CABINET", nullptr)
            .setProperty ("modules", modules, nullptr);
        // The layout is read back from the tree and handed to setCabinetLayout, so the processor
        // takes up the module string written above.
        processor->setCabinetLayout (processor->getCabinetLayout());
    }

    /** The parameter ids of the racked modules, with their values. */
    std::map<juce::String, float> rackedValues()
    {
        // Layout entries are keyed by module key; a parameter counts as racked when
        // moduleKeyOfParameter maps its id to one of these keys, so values of unracked modules
        // stay out of every comparison.
        std::set<juce::String> keys;
        for (const auto& entry : processor->getCabinetLayout())
            keys.insert (entry.first);

        std::map<juce::String, float> racked;
        for (const auto& [id, v] : values())
            if (keys.count (processor->moduleKeyOfParameter (id)) != 0)
                racked[id] = v;
        return racked;
    }
};

// The same fixture under another name, so the reknob tests are grouped apart from the repatch
// tests.
struct Reknob : Repatch
{
};

bool endsWithAny (const juce::String& id, std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes)
        if (id.endsWith (suffix))
            return true;
    return false;
}

bool isMixLevel (const juce::String& id)
{
    // Matches mix parameters by suffix or by any ".lev" in the id; a reknob must leave every one
    // of these unchanged.
    return endsWithAny (id, { ".level", ".master", ".gain", ".mix" }) || id.contains (".lev");
}

bool sameCables (std::vector<talvor::Cable> a, std::vector<talvor::Cable> b)
{
    // Cables are compared position by position, both ends and colour slot, so the same cables in
    // another order count as different.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (! a[i].sameEnds (b[i]) || a[i].colourSlot != b[i].colourSlot)
            return false;
    return true;
}
} // namespace

//==============================================================================
// Repatch keeps the rack and rewires it.

TEST_F (Repatch, KeepsTheRackAndTheNameAndRewiresEveryDirection)
{
    // Each direction from 0 to soundDirectionAny gets its own roll seed and repatch seed, 1000 + d
    // and 2000 + d.
    for (int direction = 0; direction <= soundDirectionAny; ++direction)
    {
        apply ({ { "soundDirection", direction } });
        roll (1000 + direction);
        const auto layout = modules();
        const auto size = processor->getCabinetSize();
        const auto name = text ("patchName");
        const auto cablesBefore = cables();

        repatch (2000 + direction);
        EXPECT_EQ (modules(), layout) << direction;
        EXPECT_EQ (processor->getCabinetSize(), size);
        EXPECT_EQ (text ("patchName"), name);
        // The cable list must differ after the repatch, and rpLastCableCount must equal the size
        // of the new list.
        EXPECT_FALSE (sameCables (cablesBefore, cables())) << "direction " << direction << ": rewired";
        EXPECT_EQ ((int) state().getProperty ("rpLastCableCount"), (int) cables().size());
    }
}

TEST_F (Repatch, ReordersTheRackOnlyWhenEveryModuleFitsAgain)
{
    // rpReorder lets the repatch move modules, and rpFlowOrder asks for signal-flow order.
    apply ({ { "soundDirection", soundDirectionExplore }, { "rpReorder", true }, { "rpFlowOrder", true } });

    // By signal flow: the clock before the oscillator, the output last.
    rack (12, "out@0,osc1@1,penA@2,envA@3,lpgA@4");
    // Traced: penA moves to the front, osc1 and envA keep their relative order, lpgA follows them
    // and out drops from slot 0 to slot 4.
    repatch (5);
    EXPECT_EQ (modules(), "penA@0,osc1@1,envA@2,lpgA@3,out@4");

    // A case shrunk below its modules cannot take them all again: the layout stays.
    rack (4, "out@0,osc1@1,envA@2,lpgA@3,osc2@4,osc3@5");
    // Six modules cannot all fit again in a case of 4, so the layout string must come back
    // unchanged.
    repatch (6);
    EXPECT_EQ (modules(), "out@0,osc1@1,envA@2,lpgA@3,osc2@4,osc3@5");

    // At random, over a few seeds, the same modules in other places.
    apply ({ { "rpFlowOrder", false } });
    rack (12, "out@0,osc1@1,penA@2,envA@3,lpgA@4,seq@6,rotA@8");
    std::set<juce::String> layouts;
    // Module keys are compared sorted, so only their places may vary; over six spread seeds at
    // least two different layouts must appear.
    for (int seed : spreadSeeds (6))
    {
        repatch (seed);
        auto keys = processor->getCabinetModuleKeys();
        keys.sort (false);
        EXPECT_EQ (keys.joinIntoString (","), "envA,lpgA,osc1,out,penA,rotA,seq");
        layouts.insert (modules());
    }
    EXPECT_GT (layouts.size(), 1u);
}

TEST_F (Repatch, RacksWithoutVoicesOrWithOnlyAClockDoNotBreak)
{
    struct Case
    {
        const char* modules;
        int direction;
    };

    // Racks with no voice, only a clock, only an output or a few other modules, each paired with a
    // direction to repatch under.
    const Case cases[] { { "midi,out", soundDirectionExplore },   { "midi,out", soundDirectionMelodic },
                         { "midi,out", soundDirectionRhythmic },  { "penA,out", soundDirectionRhythmic },
                         { "penA,out", soundDirectionMelodicRhythmic }, { "out", soundDirectionAny },
                         { "souA,out", soundDirectionRhythmic },  { "atlA,penA,out", soundDirectionRhythmic } };

    for (const auto& c : cases)
    {
        // A new processor for each case keeps options and layouts from earlier cases out.
        processor = std::make_unique<TalvorProcessor>();
        apply ({ { "soundDirection", c.direction }, { "rpAllModules", true } });
        rack (6, c.modules);
        const auto layout = modules();

        // The seeds are spread from the direction number, so each direction draws its own three.
        for (int seed : spreadSeeds (3, c.direction))
        {
            repatch (seed);
            EXPECT_EQ (modules(), layout) << c.modules;
            // Every new cable must pass the graph's own validation, every value must be finite and
            // the idea text must carry the repatch prefix.
            for (const auto& cable : cables())
                EXPECT_TRUE (processor->getGraph().validateCable (cable)) << c.modules;
            for (const auto& [id, v] : values())
                ASSERT_TRUE (std::isfinite (v)) << id;
            EXPECT_TRUE (text ("patchIdea").startsWith ("repatched / ")) << c.modules;
        }
    }
}

TEST_F (Repatch, HeldKnobsKeepTheirValuesOnlyWithTheLockOption)
{
    apply ({ { "soundDirection", soundDirectionMelodic }, { "rpKnobVar", 1.0 }, { "rpMelodicRandom", true } });
    rackSize (12);
    roll (314);

    // Hold every float knob of the oscillators and gates.
    juce::StringArray held;
    // Only float parameters of oscillators, gates and envelopes are held; their ids go into
    // knobHeld as one comma-separated string.
    for (const auto& [id, v] : rackedValues())
        if (id.startsWith ("osc") || id.startsWith ("lpg") || id.startsWith ("env"))
            if (dynamic_cast<juce::AudioParameterFloat*> (processor->getParameterState().getParameter (id)) != nullptr)
                held.add (id);
    ASSERT_FALSE (held.isEmpty());
    // Held values must come back exactly after the repatch, which this test checks only with
    // rpUseAnimLocks on.
    apply ({ { "knobHeld", held.joinIntoString (",") }, { "rpUseAnimLocks", true } });

    const auto before = values();
    repatch (2718);
    for (const auto& id : held)
        EXPECT_EQ (values().at (id), before.at (id)) << id;
}

//==============================================================================
// Reknob moves knobs and keeps the rest.

TEST_F (Reknob, KeepsRackCablesNameAndMixAndSaysItReknobbed)
{
    apply ({ { "soundDirection", soundDirectionExplore } });
    roll (8080);
    const auto layout = modules();
    const auto name = text ("patchName");
    const auto cablesBefore = cables();
    const auto before = rackedValues();

    // The reknob returns the name it leaves, which must be the name the roll gave.
    EXPECT_EQ (reknob (17), name);
    EXPECT_EQ (modules(), layout);
    EXPECT_EQ (text ("patchName"), name);
    EXPECT_EQ (text ("patchIdea"), "reknobbed");
    EXPECT_TRUE (sameCables (cablesBefore, cables()));

    // Mix levels must match exactly while more than 10 racked values change, so a reknob that
    // moves only a few knobs fails here.
    int moved = 0;
    for (const auto& [id, v] : rackedValues())
    {
        if (isMixLevel (id))
            EXPECT_EQ (v, before.at (id)) << id;
        moved += v != before.at (id) ? 1 : 0;
    }
    EXPECT_GT (moved, 10);
}

TEST_F (Reknob, TheSmallestAmountStillMovesKnobs)
{
    // An amount of 0.0, the lowest there is, must still change at least one racked value.
    apply ({ { "soundDirection", soundDirectionExplore }, { "rkAmount", 0.0 } });
    roll (99);
    const auto before = rackedValues();
    reknob (100);

    int moved = 0;
    for (const auto& [id, v] : rackedValues())
        moved += v != before.at (id) ? 1 : 0;
    EXPECT_GT (moved, 0) << "an amount of 0 reads as 0.05";
}

TEST_F (Reknob, MusicalDirectionsKeepTuningTimingAndTheArrangement)
{
    // Each direction runs on a new processor with a 24-space rack, and the roll must have built a
    // smart arrangement, or the check on smartIdea would prove nothing.
    for (int direction : { soundDirectionMelodic, soundDirectionRhythmic, soundDirectionMelodicRhythmic })
    {
        processor = std::make_unique<TalvorProcessor>();
        apply ({ { "soundDirection", direction }, { "rkAmount", 1.0 } });
        rackSize (24);
        roll (5150 + direction);
        ASSERT_TRUE ((bool) state().getProperty ("smartArrangement"));
        const auto idea = text ("smartIdea");
        const auto before = rackedValues();

        reknob (61 + direction);
        int moved = 0;
        for (const auto& [id, v] : rackedValues())
        {
            // Tuning, timing, scale, quantiser and glide suffixes, every sequencer, circular
            // sequencer and pen parameter, and mix levels count as kept; anything else may move,
            // and at least one value must.
            const bool kept = endsWithAny (id, { ".coarse", ".fine", ".transpose", ".moddest", ".root", ".scale", ".quant",
                                                 ".rate", ".attack", ".decay", ".glide" })
                           || id.startsWith ("seq") || id.startsWith ("rot") || id.startsWith ("pen") || isMixLevel (id);
            if (kept)
                EXPECT_EQ (v, before.at (id)) << "direction " << direction << ": " << id;
            moved += v != before.at (id) ? 1 : 0;
        }
        EXPECT_GT (moved, 0) << direction;
        EXPECT_EQ (text ("smartIdea"), idea) << direction;
    }
}

TEST_F (Reknob, ExploreMayRetuneAndHeldKnobsFollowTheLockOption)
{
    apply ({ { "soundDirection", soundDirectionExplore }, { "rkAmount", 1.0 } });
    rackSize (24);
    roll (4321);

    // Every float knob except the mix levels is held, since a reknob keeps those anyway.
    juce::StringArray held;
    for (const auto& [id, v] : rackedValues())
        if (dynamic_cast<juce::AudioParameterFloat*> (processor->getParameterState().getParameter (id)) != nullptr
            && ! isMixLevel (id))
            held.add (id);
    apply ({ { "knobHeld", held.joinIntoString (",") }, { "rkUseAnimLocks", true } });

    // One snapshot serves both reknobs: with locks on the held values must equal it, and since
    // they then did not move it also holds their values before the second reknob.
    const auto before = rackedValues();
    reknob (1);
    for (const auto& id : held)
        EXPECT_EQ (values().at (id), before.at (id)) << id;

    // Without the lock option the same knobs move, tuning and timing among them.
    apply ({ { "rkUseAnimLocks", false } });
    reknob (2);
    int moved = 0, timing = 0;
    for (const auto& id : held)
    {
        const bool changed = values().at (id) != before.at (id);
        moved += changed ? 1 : 0;
        // Counts changed held knobs with a coarse, attack, decay or rate suffix; Explore must move
        // at least one of these.
        timing += changed && endsWithAny (id, { ".coarse", ".attack", ".decay", ".rate" }) ? 1 : 0;
    }
    EXPECT_GT (moved, 0);
    EXPECT_GT (timing, 0) << "Explore protects no tuning or timing";
}
