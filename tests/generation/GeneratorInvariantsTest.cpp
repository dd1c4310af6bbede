/*
 * Checks rules that every generated patch must meet, then renders rolled patches to confirm they
 * make finite, audible sound. checkPatch reads the processor after a roll and walks rack size,
 * layout, cables, an audio path into the output, tempo, removed settings, the name, master level
 * and parameter values, returning text for the first rule broken or an empty string. The
 * parameterised test runs it for each of five direction values over spread seeds, once after a
 * dice roll and once after a repatch. The repatch must also keep the layout and name. The
 * rendering test builds a fresh harness per seed, plays four notes and checks every output sample
 * and the peak level.
 */
#include "generation/RollRig.h"

#include "engine/Cabinet.h"
#include "generation/PatchRoll.h"
#include "generation/RandomSettings.h"
#include "support/RenderHarness.h"

#include <cmath>
#include <set>

using namespace marrowind::test;

namespace
{
/** What every roll must leave, whatever the seed and direction. Answers a description
    of the first fault, empty when there is none. */
juce::String checkPatch (TalvorProcessor& processor, bool diceRoll)
{
    auto state = processor.getParameterState().state;
    const int size = processor.getCabinetSize();
    const auto layout = processor.getCabinetLayout();

    // The size is checked only after a dice roll, because a repatch keeps whatever case it finds.
    // A dice roll must give an even size from 4 to 24, so 10 passes while 9 or 26 fail.
    if (diceRoll && (size % 2 != 0 || size < 4 || size > 24))
        return "rack size " + juce::String (size);

    // Layout: inside the case, no overlap, no module across a row, instance limits.
    std::vector<int> taken ((size_t) size, 0);
    // Every layout key is collected here so that the cable checks below can tell whether both ends
    // of a cable are racked.
    std::set<juce::String> keys;
    std::map<juce::String, int> perType;
    for (const auto& [key, space] : layout)
    {
        const int width = moduleWidth (key);
        // A module must fit inside the case. For example, in a 12-space case a two-wide module at
        // space 11 ends at 13, which is past 12, so it is reported.
        if (space < 0 || space + width > size)
            return key + " outside the case at " + juce::String (space);
        // Spaces form rows of six, and a module may not straddle a row. A two-wide module at space
        // 5 gives 5 % 6 + 2 = 7, so it fails; the same module at space 6 gives 0 + 2 and passes.
        if (space % 6 + width > 6)
            return key + " across a row at " + juce::String (space);
        // The post-increment returns the old count, so the module that claims a space second is
        // the one reported.
        for (int k = 0; k < width; ++k)
            if (taken[(size_t) (space + k)]++ != 0)
                return key + " overlaps at " + juce::String (space + k);
        // A repeated key fails insert, and a key the processor cannot resolve gives a negative
        // index; both cases are reported the same way.
        if (! keys.insert (key).second || processor.findModuleIndex (key) < 0)
            return "key " + key;
        const auto type = moduleTypeOfKey (key);
        // Counts are kept per type across the whole layout and compared with that type's limit, so
        // two out modules fail because the limit for out is one.
        if (++perType[type] > maxModulesOfType (type))
            return "too many " + type;
    }

    // Cables: valid, unique, no self-patch, both ends racked, within what the editor shows.
    const auto cables = processor.getGraph().getCables();
    // A roll may leave at most 192 cables. The machinery test shows that tryAddCable refuses a
    // 193rd.
    if (cables.size() > 192)
        return "cables " + juce::String ((int) cables.size());
    for (size_t i = 0; i < cables.size(); ++i)
    {
        const auto& c = cables[i];
        // A cable is rejected if the graph rejects it or if it runs from a module back into the
        // same module.
        if (! processor.getGraph().validateCable (c) || c.sourceModule == c.destModule)
            return "invalid cable";
        // Both ends are resolved to keys and looked up in the set built from the layout, so a
        // cable left on a module that has been taken out of the rack is caught here.
        if (keys.count (processor.getModuleKey (c.sourceModule)) == 0 || keys.count (processor.getModuleKey (c.destModule)) == 0)
            return "cable to an unracked module " + processor.getModuleKey (c.sourceModule) + " -> "
                 + processor.getModuleKey (c.destModule);
        // Each cable is compared with every earlier one, which is at most 192 × 191 / 2
        // comparisons.
        for (size_t j = 0; j < i; ++j)
            if (cables[j].sameEnds (c))
                return "repeated cable";
    }

    // The output hears a sound source over audio cables.
    if (keys.count ("out") != 0)
    {
        // A depth-first walk that goes backwards from bridgeIndex, following only cables that end
        // at the module being visited.
        std::set<int> reached { processor.bridgeIndex };
        std::vector<int> todo { processor.bridgeIndex };
        bool sounding = false;
        // The walk stops as soon as one sounding source is found, or when there is nothing left to
        // visit.
        while (! todo.empty() && ! sounding)
        {
            const int m = todo.back();
            todo.pop_back();
            for (const auto& c : cables)
            {
                const auto* source = processor.getGraph().getModule (c.sourceModule);
                // Cables whose source port is not audio are skipped, so a module that reaches the
                // output only by control cables does not count as sounding.
                if (c.destModule != m || source->outputs[(size_t) c.sourcePort].kind != (int) talvor::PortKind::audio)
                    continue;
                const auto type = moduleTypeOfKey (processor.getModuleKey (c.sourceModule));
                // Only these five types count as sources. Any other type on the path is passed
                // through and searched further.
                sounding = sounding || type == "osc" || type == "tws" || type == "atl" || type == "pdx" || type == "sou";
                // The reached set keeps feedback loops from being queued again, so the walk always
                // ends.
                if (reached.insert (c.sourceModule).second)
                    todo.push_back (c.sourceModule);
            }
        }
        if (! sounding)
            return "nothing sounds into the output";
    }

    // Tempo, leftovers, name.
    const int direction = state.getProperty ("lastSoundDirection");
    const double tempo = state.getProperty ("generationTempo");
    // lastSoundDirection holds the direction that was actually rolled. Explore must leave the
    // tempo at exactly 0; every other direction must give a tempo from 40 to 220.
    if (direction == soundDirectionExplore ? tempo != 0.0 : (tempo < 40.0 || tempo > 220.0))
        return "tempo " + juce::String (tempo);
    // These old switches must be removed by every roll, whether or not they were set beforehand.
    for (const char* key : { "randSmart", "rpSmart", "rkSmart" })
        if (state.hasProperty (key))
            return juce::String ("left ") + key;

    const auto name = state.getProperty ("patchName").toString();
    // The name is split on spaces with no quote characters. It must have exactly two words, each
    // starting with a capital letter, as in "Distant Parade"; an empty name gives no words and
    // fails.
    const auto words = juce::StringArray::fromTokens (name, " ", "");
    if (words.size() != 2 || ! juce::CharacterFunctions::isUpperCase (words[0][0])
        || ! juce::CharacterFunctions::isUpperCase (words[1][0]))
        return "name '" + name + "'";

    // Master level, unless utility bays took their share.
    const float master = processor.getParameterState().getRawParameterValue ("out.master")->load();
    // The range is 2.5 to 7.0, with a tolerance of 1e-4 at each end. It is skipped when any mm
    // module is racked. Reading perType with [] gives 0 for an absent type.
    if (perType["mm"] == 0 && (master < 2.5f - 1.0e-4f || master > 7.0f + 1.0e-4f))
        return "master " + juce::String (master);

    // getValue is the normalised value, so a NaN or infinity anywhere among the processor's
    // parameters fails the check.
    for (auto* p : processor.getParameters())
        if (! std::isfinite (p->getValue()))
            return "non-finite " + p->getName (64);

    return {};
}

// The int parameter is the sound direction each instance runs with.
struct GeneratorInvariants : RollRig, ::testing::WithParamInterface<int>
{
};
} // namespace

TEST_P (GeneratorInvariants, EveryRollAndRepatchIsAPlayableRack)
{
    const int direction = GetParam();
    // The direction is applied once, before any roll, and holds for every seed in the loop.
    apply ({ { "soundDirection", direction } });

    // The second argument changes with the direction, so each direction draws its own set of 14
    // seeds.
    for (int seed : spreadSeeds (14, 7 + direction))
    {
        roll (seed);
        const auto fault = checkPatch (*processor, true);
        ASSERT_TRUE (fault.isEmpty()) << "dice, direction " << direction << ", seed " << seed << ": " << fault;

        // The layout and name are captured before the repatch so that they can be compared with
        // what the repatch leaves.
        const auto layout = modules();
        const auto name = text ("patchName");
        // The repatch seed is the dice seed XORed with a fixed mask, so the repatch uses different
        // draws from the roll.
        repatch (seed ^ 0x5a5a5a);
        // false is passed because a repatch does not resize the case, so the size rule does not
        // apply.
        const auto repatchFault = checkPatch (*processor, false);
        ASSERT_TRUE (repatchFault.isEmpty()) << "repatch, direction " << direction << ", seed " << seed << ": " << repatchFault;
        EXPECT_EQ (modules(), layout);
        EXPECT_EQ (text ("patchName"), name);
        EXPECT_TRUE (text ("patchIdea").startsWith ("repatched / "));
    }
}

INSTANTIATE_TEST_SUITE_P (Directions, GeneratorInvariants, ::testing::Values (0, 1, 2, 3, 4));

//==============================================================================
// Rolled patches make sound.

TEST (GeneratorRendering, RolledPatchesPlayFiniteAudibleSound)
{
    // The registry is cleared first, so that no knob held by earlier code is kept through these
    // rolls.
    heldKnobRegistry().clear();
    int rendered = 0;

    for (int direction = 0; direction <= soundDirectionAny; ++direction)
    {
        for (int seed : spreadSeeds (5, 1000 + direction))
        {
            // A new harness is made for every seed, so no patch inherits state from the render
            // before it.
            RenderHarness harness;
            auto& processor = harness.processor();
            processor.getParameterState().state.setProperty ("soundDirection", direction, nullptr);
            juce::String name;
            generateRandomPatch (processor, name, seed, false);

            // A few notes for the patches that listen to MIDI.
            for (int n = 0; n < 4; ++n)
            {
                // This gives notes 48, 55, 62 and 69, starting at offsets 0, 12000, 24000 and
                // 36000. Each is released 9000 samples after its start, all within the render
                // below.
                harness.addMidi (juce::MidiMessage::noteOn (1, 48 + 7 * n, 0.8f), n * 12000);
                harness.addMidi (juce::MidiMessage::noteOff (1, 48 + 7 * n), n * 12000 + 9000);
            }

            // 48000 × 3 / 2 = 72000 samples are rendered.
            const auto out = harness.render (48000 * 3 / 2);
            for (const auto* channel : { &out.left, &out.right })
                for (float x : *channel)
                    ASSERT_TRUE (std::isfinite (x)) << "direction " << direction << ", seed " << seed;

            // The louder channel's peak must exceed 1e-3. On failure, the message prints the
            // modules property of the CABINET child so the silent rack can be seen.
            const float level = juce::jmax (peak (out.left), peak (out.right));
            EXPECT_GT (level, 1.0e-3f) << "silent: direction " << direction << ", seed " << seed << ", "
                                       << processor.getParameterState().state.getChildWithName ("CABINET")
                                              .getProperty ("modules")
                                              .toString();
            ++rendered;
        }
    }
    // Five directions with five seeds each give 25, which confirms that every case was rendered.
    EXPECT_EQ (rendered, 25);
}
