/*
 * Tests the processor's cabinet, a list of modules kept as comma-separated "key@space" text in a
 * tree with a "size" property, which the processor parses into a layout of places. The helpers
 * write size and module text straight into the tree and then call syncModulesWithCabinet, so each
 * case starts from stored text the way a loaded patch would. Cases cover module widths, how the
 * list is parsed and repaired, clamping of the size, keeping places through a shrink, nearest-free
 * placement, graph flags, removal with cables, and clearing the rack. A counter attached to the
 * change callbacks checks that each real change notifies once and that no-ops notify nobody.
 */
#include "engine/Cabinet.h"
#include "engine/PatchState.h"
#include "modules/MemoryCore.h"
#include "PatchTestHelpers.h"

#include <gtest/gtest.h>

using namespace marrowind::test;
using namespace talvor;

namespace
{
// ensureCabinet has to run first so cabinetOf has a tree to write into. Size is written before the
// module text so the parse sees the intended case width. syncModulesWithCabinet then makes the
// processor read the text back. The default of 24 is the processor's own starting size, as
// SizeStaysWithinTheCase checks.
void setModules (TalvorProcessor& p, const juce::String& modules, int size = 24)
{
    p.ensureCabinet();
    cabinetOf (p).setProperty ("size", size, nullptr);
    cabinetOf (p).setProperty ("modules", modules, nullptr);
    p.syncModulesWithCabinet();
}

// Returns the stored text itself, so tests can see how the processor rewrote the list and not only
// the parsed layout.
juce::String modulesText (TalvorProcessor& p) { return cabinetOf (p).getProperty ("modules").toString(); }

// Joins a layout as "key@space" pairs with commas, so a whole layout compares as one string; an
// empty layout gives an empty string.
juce::String describe (const CabinetLayout& layout)
{
    juce::StringArray parts;
    for (const auto& [key, space] : layout)
        parts.add (key + "@" + juce::String (space));
    return parts.joinIntoString (",");
}

// The lambdas capture this, so the counter must outlive every call that can fire the callbacks.
// Construct it after setup so that setup's own notifications are not counted.
struct NotificationCounter
{
    int cabinet = 0;
    int cables = 0;

    explicit NotificationCounter (TalvorProcessor& p)
    {
        p.onCabinetChanged = [this] { ++cabinet; };
        p.onCablesChanged = [this] { ++cables; };
    }
};
} // namespace

TEST (Cabinet, ModuleWidths)
{
    // Streaming the key into the failure message names the module whose width was wrong.
    for (const auto* wide : { "seq", "seq12", "kbd", "kbd3", "rotA", "spcL", "rtrB", "loopA", "pdxC" })
        EXPECT_EQ (moduleWidth (wide), 2) << wide;
    for (const auto* narrow : { "midi", "out", "osc1", "envA", "lpgX", "atlA", "casB", "mixA", "prgA", "penA", "mmA" })
        EXPECT_EQ (moduleWidth (narrow), 1) << narrow;
}

TEST (Cabinet, ModuleListIsParsedIntoPlaces)
{
    struct Case
    {
        const char* modules;
        int size;
        const char* expected;
    };
    // Traced: in "osc1@3,osc2@3" the second claim on space 3 is taken, so osc2 falls to the first
    // free space, 0. Places past the size, like 30, are kept. Spaces around keys and numbers are
    // trimmed and empty entries skipped. A non-numeric or negative place counts as none, so the
    // module takes the first free space. An overlong number is clamped to 9999. A repeated key
    // keeps only its first entry. An unknown key keeps its place. In the five-oscillator case,
    // space 5 cannot start a two-space module (see the first case), so seq goes to 6.
    const Case cases[] = {
        // A two-space module never crosses a row: column 5 is refused, the first fit is 0.
        { "seq@5", 24, "seq@0" },
        { "osc1@30", 24, "osc1@30" },
        { "osc1@3,osc2@3", 24, "osc1@3,osc2@0" },
        { "seq,kbd,rotA", 4, "seq@0,kbd@2,rotA@4" },
        { "osc1,osc2,osc3,osc4,osc5,seq", 24, "osc1@0,osc2@1,osc3@2,osc4@3,osc5@4,seq@6" },
        { " osc1 @ 2 , ,envA,", 24, "osc1@2,envA@0" },
        { "osc1@abc,osc2@-4", 24, "osc1@0,osc2@1" },
        { "osc1@99999999999999999999999", 24, "osc1@9999" },
        { "osc1@2,osc1@4", 24, "osc1@2" }, // one module, one place
        { "nosuch@1,osc1", 24, "nosuch@1,osc1@0" },
        { "", 24, "" },
    };

    for (const auto& c : cases)
    {
        // A fresh processor for each case, so no layout from an earlier case carries over.
        TalvorProcessor p;
        setModules (p, c.modules, c.size);
        EXPECT_EQ (describe (p.getCabinetLayout()), c.expected) << c.modules;
    }
}

// Twelve one-space oscillators fill a size-12 case at spaces 0 to 11. The thirteenth entry, envA,
// is given space 12, one past the end. The test reads that as having no place in the case.
TEST (Cabinet, AFullCaseLeavesTheRestWithoutAPlace)
{
    TalvorProcessor p;
    juce::StringArray keys;
    for (int i = 1; i <= 12; ++i)
        keys.add ("osc" + juce::String (i));
    keys.add ("envA");
    setModules (p, keys.joinIntoString (","), 12);

    const auto layout = p.getCabinetLayout();
    // The layout holds every listed module, including the one that did not fit, hence 13.
    ASSERT_EQ (layout.size(), 13u);
    EXPECT_EQ (layout[11].second, 11);
    EXPECT_EQ (layout[12], std::make_pair (juce::String ("envA"), 12));
}

TEST (Cabinet, SizeStaysWithinTheCase)
{
    TalvorProcessor p;
    EXPECT_EQ (p.getCabinetSize(), 24);

    // Setting clamps to the range 4 to 24 and writes the kept value back to the tree: 100 becomes
    // 24, and both -5 and 0 become 4.
    for (const auto& [asked, kept] : { std::pair { 12, 12 }, { 4, 4 }, { 100, 24 }, { -5, 4 }, { 0, 4 } })
    {
        p.setCabinetSize (asked);
        EXPECT_EQ (p.getCabinetSize(), kept) << asked;
        EXPECT_EQ (static_cast<int> (cabinetOf (p).getProperty ("size")), kept) << asked;
    }

    // Values written straight into the tree bypass setCabinetSize. The getter must still report a
    // size inside 4 to 24 for overflowing or non-numeric text. Only the range is checked, not
    // which end is chosen.
    for (const auto* stored : { "99999999999999999999", "-99999999999999999999", "eleven" })
    {
        cabinetOf (p).setProperty ("size", stored, nullptr);
        const int size = p.getCabinetSize();
        EXPECT_GE (size, 4) << stored;
        EXPECT_LE (size, 24) << stored;
    }
}

// Shrinking from 24 to 12 leaves osc2@18 and seq@22 beyond the case, yet both the layout and the
// stored text keep those places. Growing back to 24 therefore restores the same arrangement with
// no re-placement.
TEST (Cabinet, AShrunkCaseKeepsPlacesForWhenItGrowsAgain)
{
    TalvorProcessor p;
    setModules (p, "osc1@0,osc2@18,seq@22", 24);
    p.setCabinetSize (12);
    EXPECT_EQ (describe (p.getCabinetLayout()), "osc1@0,osc2@18,seq@22");
    EXPECT_EQ (modulesText (p), "osc1@0,osc2@18,seq@22");

    p.setCabinetSize (24);
    EXPECT_EQ (describe (p.getCabinetLayout()), "osc1@0,osc2@18,seq@22");
}

TEST (Cabinet, PlacingFindsTheNearestFreeSpaceInTheRow)
{
    struct Case
    {
        const char* name;
        const char* modules;
        int size;
        const char* key;
        int wanted;
        const char* expected;
    };
    // Placement picks the free space nearest the wish. At equal distance it prefers the right, and
    // it goes left only when the right is taken. A wish past the case is clamped to the last space
    // (100 becomes 11 at size 12). A wish of -1 searches from space 0. kbd at 5 is pulled to 4
    // because space 5 cannot start a two-space module. Moving a module drops its old entry and
    // appends the new one at the end of the text.
    const Case cases[] = {
        { "two-space module pulled left to fit its row", "", 24, "kbd", 5, "kbd@4" },
        { "wanted beyond a small case", "", 12, "osc1", 100, "osc1@11" },
        { "negative wish starts at the front", "osc2@0", 24, "osc1", -1, "osc2@0,osc1@1" },
        { "right-hand neighbour wins at equal distance", "osc2@3", 24, "osc1", 3, "osc2@3,osc1@4" },
        { "left when the right is taken", "osc2@3,osc3@4", 24, "osc1", 3, "osc2@3,osc3@4,osc1@2" },
        { "a module moves to its new place", "osc1@0,osc2@1", 24, "osc1", 7, "osc2@1,osc1@7" },
        { "two spaces skip a single free gap", "osc2@0,osc3@2,osc4@3", 6, "seq", 0, "osc2@0,osc3@2,osc4@3,seq@4" },
    };

    for (const auto& c : cases)
    {
        TalvorProcessor p;
        setModules (p, c.modules, c.size);
        p.placeModuleInCabinet (c.key, c.wanted);
        EXPECT_EQ (modulesText (p), c.expected) << c.name;
        // Placing a module must also flag it on the graph as both in the cabinet and active.
        EXPECT_TRUE (p.getGraph().isInCabinet (p.findModuleIndex (c.key))) << c.name;
        EXPECT_TRUE (p.getGraph().isActive (p.findModuleIndex (c.key))) << c.name;
    }
}

TEST (Cabinet, PlacingIntoAFullCaseChangesNothing)
{
    MessageThreadScope messageThread;
    TalvorProcessor p;
    juce::StringArray keys;
    // Six one-space oscillators claim spaces 0 to 5 in a size-4 case, so no space inside the case
    // is free.
    for (int i = 1; i <= 6; ++i)
        keys.add ("osc" + juce::String (i) + "@" + juce::String (i - 1));
    setModules (p, keys.joinIntoString (","), 4);
    const auto before = modulesText (p);

    NotificationCounter counter (p);
    p.placeModuleInCabinet ("envA", 0);
    // A key containing a comma is refused, since writing it would split the stored list into two
    // entries.
    p.placeModuleInCabinet ("bad,key", 0);
    EXPECT_EQ (modulesText (p), before);
    EXPECT_FALSE (p.getGraph().isInCabinet (p.findModuleIndex ("envA")));
    // A refused placement must not notify the cabinet listener.
    EXPECT_EQ (counter.cabinet, 0);
}

TEST (Cabinet, InCabinetFlagsFollowTheModuleList)
{
    TalvorProcessor p;
    const int osc5 = p.findModuleIndex ("osc5");
    // osc5 starts out inactive, so the flags checked below come from setCabinetLayout.
    EXPECT_FALSE (p.getGraph().isActive (osc5));

    // The layout is written in the given order, unknown key included. The text, the graph flags
    // and getCabinetModuleKeys all follow that list.
    p.setCabinetLayout ({ { "midi", 0 }, { "osc5", 3 }, { "nosuch", 4 }, { "out", 5 } });
    EXPECT_EQ (modulesText (p), "midi@0,osc5@3,nosuch@4,out@5");
    EXPECT_TRUE (p.getGraph().isInCabinet (osc5));
    EXPECT_TRUE (p.getGraph().isActive (osc5));
    EXPECT_FALSE (p.getGraph().isInCabinet (p.findModuleIndex ("osc1")));
    EXPECT_EQ (p.getCabinetModuleKeys().joinIntoString (","), "midi,osc5,nosuch,out");
}

TEST (Cabinet, RemovingAModuleTakesItsCablesAlong)
{
    MessageThreadScope messageThread;
    TalvorProcessor p;
    ASSERT_TRUE (p.addCableAndNotify (cableBetween (p, "envA", 1, "lpgB", 4)));
    // One added cable plus the two default cables touching envA makes three of the nine that must
    // go.
    ASSERT_EQ (p.getGraph().getCables().size(), 9u); // two default cables touch envA, and this one

    NotificationCounter counter (p);
    // Removal drops envA's three cables, leaving 6. The saved patch state agrees. The cabinet and
    // cable listeners are each told once, not once per cable.
    p.removeModuleFromRack ("envA");

    const int envA = p.findModuleIndex ("envA");
    const auto cables = p.getGraph().getCables();
    EXPECT_EQ (cables.size(), 6u);
    for (const auto& c : cables)
        EXPECT_TRUE (c.sourceModule != envA && c.destModule != envA);

    EXPECT_EQ (p.createPatchState()->getChildByName ("CABLES")->getNumChildElements(), 6);
    EXPECT_FALSE (p.getCabinetModuleKeys().contains ("envA"));
    EXPECT_FALSE (p.getGraph().isInCabinet (envA));
    EXPECT_EQ (counter.cabinet, 1);
    EXPECT_EQ (counter.cables, 1);

    // A key that is not racked changes nothing and tells nobody.
    const auto before = modulesText (p);
    // Removing it a second time and removing a key that was never racked must both be silent
    // no-ops.
    p.removeModuleFromRack ("envA");
    p.removeModuleFromRack ("osc20");
    EXPECT_EQ (modulesText (p), before);
    EXPECT_EQ (p.getGraph().getCables().size(), 6u);
    EXPECT_EQ (counter.cabinet, 1);
    EXPECT_EQ (counter.cables, 1);
}

TEST (Cabinet, ClearingTheRackLeavesMidiAndOutOnly)
{
    MessageThreadScope messageThread;
    TalvorProcessor p;
    // The processor is prepared at 48 kHz in 256-sample blocks, matching the buffer used below.
    p.setPlayConfigDetails (0, 2, 48000.0, 256);
    p.prepareToPlay (48000.0, 256);

    p.setCabinetSize (12);
    setParameterValue (p, "osc1.timbre", 8.0f);
    // Gives loop module 3 one event, so the test can see clearing empty it.
    p.loop.modules[3]->replaceEvents ({ { 0, 1.0f, true } });
    p.getParameterState().state.setProperty ("patchName", "Kept", nullptr);

    // Run the default patch so modules hold some state.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    // Twenty blocks of 256 samples at 48 kHz run for about 107 ms of audio, which leaves state to
    // reset in modules, the loop and parameters.
    for (int i = 0; i < 20; ++i)
        p.processBlock (buffer, midi);

    NotificationCounter counter (p);
    // Clearing keeps only midi and out, the size of 12 and the patch name. It removes every cable,
    // empties loop events and gate counts, returns parameters to their defaults and deactivates
    // other modules, with one notification of each kind.
    p.clearRack();

    EXPECT_EQ (modulesText (p), "midi,out");
    EXPECT_EQ (p.getCabinetSize(), 12);
    EXPECT_TRUE (p.getGraph().getCables().empty());
    EXPECT_EQ (p.createPatchState()->getChildByName ("CABLES")->getNumChildElements(), 0);
    EXPECT_TRUE (p.loop.modules[3]->copyEvents().empty());
    EXPECT_EQ (p.loop.modules[3]->gateEventCount.load(), 0);
    EXPECT_FLOAT_EQ (parameterValue (p, "osc1.timbre"), defaultValue (p, "osc1.timbre"));
    EXPECT_EQ (p.getParameterState().state.getProperty ("patchName").toString(), "Kept");
    EXPECT_FALSE (p.getGraph().isActive (p.findModuleIndex ("osc1")));
    EXPECT_EQ (counter.cabinet, 1);
    EXPECT_EQ (counter.cables, 1);

    // The cleared rack is silent.
    midi.clear();
    p.processBlock (buffer, midi);
    // The buffer still holds data from earlier blocks, so a magnitude of 0 shows the cleared rack
    // wrote silence over it.
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);
}
