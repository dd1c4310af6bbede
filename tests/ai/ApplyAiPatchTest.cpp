/*
 * Exercises applyAiPatch, which checks a parsed reply against a starting patch document and, on
 * success, loads the result into a processor; it returns an empty string or the sentence for the
 * broken rule. The fixture builds a live and a candidate processor once per suite and keeps live's
 * default patch as pristine. Each test copies pristine into before, may rewrite its rack and
 * cables, then builds a reply with ReplyBuilder and passes it through apply. Live is never applied
 * to, so it stays the reference for the default rack, cables and values, while the candidate holds
 * whatever the last apply left. Module rows are [key, slot], where -2 asks for an automatic place
 * and -1 removes the module; cable rows are [source, output, target, input, colour].
 */
#include "ai/AiReply.h"
#include "engine/Cabinet.h"
#include "engine/ModuleRegistry.h"
#include "engine/TalvorProcessor.h"
#include "generation/Animator.h"
#include "generation/Morpher.h"
#include "ReplyBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

using namespace marrowind::test;
using namespace talvor;

namespace
{
// Each mode stands for a pair of flags passed to applyAiPatch: editCurrent gives (fresh false,
// keep rack false), newRack gives (true, false) and currentRack gives (true, true).
enum class Mode
{
    editCurrent,   // fresh off
    newRack,       // fresh, rack not kept
    currentRack    // fresh, rack kept
};

bool freshOf (Mode m) { return m != Mode::editCurrent; }
bool keepRackOf (Mode m) { return m == Mode::currentRack; }

/** The first port of a kind on a module, or -1. */
int portOf (TalvorProcessor& p, const juce::String& key, bool output, PortKind kind)
{
    // An unknown key gives a null module, so the result is -1 and callers assert it before using
    // it as a port.
    const auto* module = p.getGraph().getModule (p.findModuleIndex (key));
    if (module == nullptr)
        return -1;
    // The kind is compared as an int against the port's stored kind, and the lowest matching index
    // is returned.
    const auto& ports = output ? module->outputs : module->inputs;
    for (size_t i = 0; i < ports.size(); ++i)
        if (ports[i].kind == static_cast<int> (kind))
            return static_cast<int> (i);
    return -1;
}

juce::String cabinetModules (TalvorProcessor& p)
{
    // The rack is kept as one comma-separated "key@slot" string on the CABINET child, so tests
    // compare it whole, for example "osc1@0,out@1".
    return p.getParameterState().state.getChildWithName ("CABINET").getProperty ("modules").toString();
}

// This reads the raw, unnormalised value through the state's atomic, so it matches the numbers
// written in replies, such as 4.5 for out.master.
float valueOf (TalvorProcessor& p, const juce::String& id) { return p.getParameterState().getRawParameterValue (id)->load(); }

// Colour is ignored, so a cable counts as present whatever its colour slot; module keys are turned
// into indices on the given processor.
bool hasCable (TalvorProcessor& p, const char* source, int output, const char* target, int input)
{
    for (const auto& c : copyProcessorCables (p))
        if (c.sourceModule == p.findModuleIndex (source) && c.sourcePort == output && c.destModule == p.findModuleIndex (target)
            && c.destPort == input)
            return true;
    return false;
}

/** One live processor whose default patch is the starting point, and one candidate; both
    are built once, as building a processor is the slow part. */
class ApplyAiPatch : public ::testing::Test
{
protected:
    // Both processors and the pristine snapshot live for the whole suite, so a test cannot rely on
    // the candidate being fresh; only before is reset per test.
    static void SetUpTestSuite()
    {
        live = new TalvorProcessor();
        candidate = new TalvorProcessor();
        pristine = live->createPatchState().release();
    }

    // The snapshot and processors are freed in the reverse order of their creation.
    static void TearDownTestSuite()
    {
        delete pristine;
        delete candidate;
        delete live;
    }

    // Copying the XmlElement is deep, so whatever a test does to before never reaches pristine or
    // the next test.
    void SetUp() override { before = std::make_unique<juce::XmlElement> (*pristine); }

    /** The starting patch's rack. */
    void startWith (const juce::String& modules, int size)
    {
        // An ASSERT in this helper only returns from the helper; the test itself keeps running
        // after a failure here.
        auto* cabinet = before->getChildByName ("CABINET");
        ASSERT_NE (cabinet, nullptr);
        cabinet->setAttribute ("modules", modules);
        cabinet->setAttribute ("size", size);
    }

    /** The starting patch's cables, as (source, output, target, input). */
    void startWithCables (std::initializer_list<std::tuple<const char*, int, const char*, int>> cables)
    {
        // All default cables are replaced, which keeps cables to modules left out of a rewritten
        // rack from being kept by accident; every cable gets colour slot 0.
        auto* list = before->getChildByName ("CABLES");
        ASSERT_NE (list, nullptr);
        list->deleteAllChildElements();
        for (const auto& [sk, sp, dk, dp] : cables)
        {
            auto* cable = list->createNewChildElement ("CABLE");
            cable->setAttribute ("sk", sk);
            cable->setAttribute ("sp", sp);
            cable->setAttribute ("dk", dk);
            cable->setAttribute ("dp", dp);
            cable->setAttribute ("colourSlot", 0);
        }
    }

    // An error from extract is prefixed with "extract: " so a malformed builder shows up as its
    // own failure instead of matching an expected applyAiPatch sentence.
    juce::String apply (const ReplyBuilder& builder, Mode mode)
    {
        const auto reply = builder.extract();
        if (reply.message.isNotEmpty())
            return "extract: " + reply.message;
        return applyAiPatch (*candidate, *before, reply.patch, freshOf (mode), keepRackOf (mode));
    }

    static TalvorProcessor* live;
    static TalvorProcessor* candidate;
    static juce::XmlElement* pristine;
    std::unique_ptr<juce::XmlElement> before;
};

TalvorProcessor* ApplyAiPatch::live = nullptr;
TalvorProcessor* ApplyAiPatch::candidate = nullptr;
juce::XmlElement* ApplyAiPatch::pristine = nullptr;
} // namespace

TEST_F (ApplyAiPatch, EachRuleHasItsSentence)
{
    // big has 101 characters, so big.substring (1) has 100; the two name cases sit on either side
    // of the length limit.
    const auto big = juce::String::repeatedString ("x", 101);
    const auto summary2001 = juce::String::repeatedString ("s", 2001);

    struct Case
    {
        const char* what;
        Mode mode;
        ReplyBuilder reply;
        juce::String expected;
    };

    // Every case starts from the same before, so each expected sentence comes from exactly one
    // change to an otherwise valid default reply.
    const Case cases[] = {
        { "an unchanged edit", Mode::editCurrent, ReplyBuilder(), "" },
        { "caseSize 24.0", Mode::editCurrent, ReplyBuilder().set ("caseSize", "24.0"), "Invalid numeric setting: caseSize" },
        { "caseSize 24", Mode::editCurrent, ReplyBuilder().set ("caseSize", "24"), "" },
        { "basePreset as text", Mode::editCurrent, ReplyBuilder().set ("basePreset", "\"-1\""), "Invalid numeric setting: basePreset" },
        { "theme missing", Mode::editCurrent, ReplyBuilder().set ("theme", nullptr), "Invalid numeric setting: theme" },
        { "cableTheme true", Mode::editCurrent, ReplyBuilder().set ("cableTheme", "true"), "Invalid numeric setting: cableTheme" },
        { "name of 100", Mode::editCurrent, ReplyBuilder().set ("name", "\"" + big.substring (1) + "\""), "" },
        { "name of 101", Mode::editCurrent, ReplyBuilder().set ("name", "\"" + big + "\""), "Missing patch name or description." },
        { "blank name", Mode::editCurrent, ReplyBuilder().set ("name", "\" \\t \""), "Missing patch name or description." },
        { "summary of 2001", Mode::editCurrent, ReplyBuilder().set ("summary", "\"" + summary2001 + "\""), "Missing patch name or description." },
        { "no midiRequired", Mode::editCurrent, ReplyBuilder().set ("midiRequired", nullptr), "Missing patch name or description." },
        { "midiRequired 1", Mode::editCurrent, ReplyBuilder().set ("midiRequired", "1"), "Missing patch name or description." },
        { "edit from an empty rack", Mode::editCurrent, ReplyBuilder().set ("basePreset", "-2"), "The response selected an invalid starting patch." },
        { "new rack from the current patch", Mode::newRack, ReplyBuilder(), "The response selected an invalid starting patch." },
        { "current rack with modules", Mode::currentRack, ReplyBuilder().set ("modules", R"([["osc2", 5]])"),
          "Use current rack must preserve all modules, positions and case size." },
        { "current rack resized", Mode::currentRack, ReplyBuilder().set ("caseSize", "12"),
          "Use current rack must preserve all modules, positions and case size." },
        { "current rack, same size", Mode::currentRack, ReplyBuilder().set ("caseSize", "24"), "" },
        { "odd case", Mode::editCurrent, ReplyBuilder().set ("caseSize", "13"), "Case size or appearance is outside supported values." },
        { "case of 2", Mode::editCurrent, ReplyBuilder().set ("caseSize", "2"), "Case size or appearance is outside supported values." },
        { "case of 26", Mode::editCurrent, ReplyBuilder().set ("caseSize", "26"), "Case size or appearance is outside supported values." },
        { "case of 2^32 + 24", Mode::editCurrent, ReplyBuilder().set ("caseSize", "4294967320"), "Case size or appearance is outside supported values." },
        { "theme 17", Mode::editCurrent, ReplyBuilder().set ("theme", "17"), "Case size or appearance is outside supported values." },
        { "theme 2^32", Mode::editCurrent, ReplyBuilder().set ("theme", "4294967296"), "Case size or appearance is outside supported values." },
        { "cableTheme 7", Mode::editCurrent, ReplyBuilder().set ("cableTheme", "7"), "Case size or appearance is outside supported values." },
        { "cableTheme -2", Mode::editCurrent, ReplyBuilder().set ("cableTheme", "-2"), "Case size or appearance is outside supported values." },
        { "unknown module", Mode::editCurrent, ReplyBuilder().set ("modules", R"([["zzz9", 3]])"), "Unknown or duplicate module: zzz9" },
        { "preset computer", Mode::editCurrent, ReplyBuilder().set ("modules", R"([["prgA", -2]])"), "Unknown or duplicate module: prgA" },
        { "slot -3", Mode::editCurrent, ReplyBuilder().set ("modules", R"([["osc4", -3]])"), "Unknown or duplicate module: osc4" },
        { "module twice", Mode::editCurrent, ReplyBuilder().set ("modules", R"([["osc4", -2], ["osc4", -1]])"), "Unknown or duplicate module: osc4" },
        { "slot past the int range", Mode::newRack, ReplyBuilder::newRack().set ("modules", R"([["out", 2147483647]])"),
          "A module does not fit in the case: out" },
        { "wide slot past the int range", Mode::newRack, ReplyBuilder::newRack().set ("modules", R"([["out", 0], ["seq", 2147483646]])"),
          "A module does not fit in the case: seq" },
        { "osc1 at 5", Mode::newRack, ReplyBuilder::newRack().set ("modules", R"([["osc1", 5], ["out", 0]])"), "" },
        { "sequencer at 5", Mode::newRack, ReplyBuilder::newRack().set ("modules", R"([["seq", 5], ["out", 0]])"),
          "A module does not fit in the case: seq" },
        { "past the case", Mode::newRack, ReplyBuilder::newRack().set ("caseSize", "8").set ("modules", R"([["osc1", 8], ["out", 0]])"),
          "A module does not fit in the case: osc1" },
        { "overlap", Mode::newRack, ReplyBuilder::newRack().set ("modules", R"([["seq", 0], ["out", 1]])"), "Modules overlap in the case." },
        { "no room", Mode::newRack, ReplyBuilder::newRack().set ("caseSize", "4").set ("modules", R"([["seq", 0], ["seq2", 2], ["out", -2]])"),
          "The selected modules need more rack space. Try fewer modules." },
        { "no output", Mode::newRack, ReplyBuilder::newRack().set ("modules", R"([["osc1", -2]])"), "The patch needs Dar Avuviz output module." },
        { "output removed", Mode::editCurrent, ReplyBuilder().set ("modules", R"([["out", -1]])"), "The patch needs Dar Avuviz output module." },
        { "unknown control", Mode::editCurrent, ReplyBuilder().set ("parameters", R"([["osc1.nothing", 1]])"),
          "Unknown, unracked or duplicate control: osc1.nothing" },
        { "unracked control", Mode::editCurrent, ReplyBuilder().set ("parameters", R"([["osc9.coarse", 440]])"),
          "Unknown, unracked or duplicate control: osc9.coarse" },
        { "control twice", Mode::editCurrent, ReplyBuilder().set ("parameters", R"([["osc1.coarse", 440], ["osc1.coarse", 440]])"),
          "Unknown, unracked or duplicate control: osc1.coarse" },
        { "master 10.5", Mode::editCurrent, ReplyBuilder().set ("parameters", R"([["out.master", 10.5]])"), "Control value is out of range: out.master" },
        { "master -0.5", Mode::editCurrent, ReplyBuilder().set ("parameters", R"([["out.master", -0.5]])"), "Control value is out of range: out.master" },
        { "master 1e300", Mode::editCurrent, ReplyBuilder().set ("parameters", R"([["out.master", 1e300]])"), "Control value is out of range: out.master" },
        { "mode 1.5", Mode::editCurrent, ReplyBuilder().set ("parameters", R"([["envA1.mode", 1.5]])"), "Switch value must be a whole number: envA1.mode" },
        { "mode 2", Mode::editCurrent, ReplyBuilder().set ("parameters", R"([["envA1.mode", 2]])"), "" },
        { "cable from nowhere", Mode::editCurrent, ReplyBuilder().set ("addCables", R"([["zzz", 0, "out", 0, 0]])"),
          "Invalid cable ports or incompatible signal types." },
        { "output port past the end", Mode::editCurrent, ReplyBuilder().set ("addCables", R"([["osc1", 3, "lpgB", 0, 0]])"),
          "Invalid cable ports or incompatible signal types." },
        { "negative input", Mode::editCurrent, ReplyBuilder().set ("addCables", R"([["osc1", 0, "lpgB", -1, 0]])"),
          "Invalid cable ports or incompatible signal types." },
        { "huge input", Mode::editCurrent, ReplyBuilder().set ("addCables", R"([["osc1", 0, "lpgB", 2147483647, 0]])"),
          "Invalid cable ports or incompatible signal types." },
        { "colour 6", Mode::editCurrent, ReplyBuilder().set ("addCables", R"([["osc1", 0, "lpgB", 0, 6]])"),
          "Invalid cable ports or incompatible signal types." },
        { "audio into pitch", Mode::editCurrent, ReplyBuilder().set ("addCables", R"([["osc1", 0, "osc2", 0, 0]])"),
          "Invalid cable ports or incompatible signal types." },
        { "bad removal", Mode::editCurrent, ReplyBuilder().set ("removeCables", R"([["osc1", 0, "osc2", 0, 0]])"),
          "Invalid cable ports or incompatible signal types." },
        { "cable out of the rack", Mode::editCurrent, ReplyBuilder().set ("addCables", R"([["osc9", 0, "lpgB", 0, 0]])"),
          "Cable refers to a module outside the rack." },
        { "cable existing with another colour", Mode::editCurrent, ReplyBuilder().set ("addCables", R"([["osc1", 0, "lpgA", 0, 5]])"),
          "Duplicate cable in the proposed patch." },
        { "cable twice", Mode::editCurrent, ReplyBuilder().set ("addCables", R"([["osc2", 0, "lpgB", 0, 1], ["osc2", 0, "lpgB", 0, 2]])"),
          "Duplicate cable in the proposed patch." },
        { "removed, then added again", Mode::editCurrent,
          ReplyBuilder().set ("removeCables", R"([["osc1", 0, "lpgA", 0, 0]])").set ("addCables", R"([["osc1", 0, "lpgA", 0, 4]])"), "" },
        { "cabled module taken out", Mode::editCurrent, ReplyBuilder().set ("modules", R"([["osc1", -1]])"), "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (apply (c.reply, c.mode), c.expected) << c.what;
}

TEST_F (ApplyAiPatch, AnEditChangesControlsCablesAndLook)
{
    // The sequencer's gate port is looked up rather than written as a number, so the test does not
    // depend on the sequencer's port order.
    const int gate = portOf (*candidate, "seq", true, PortKind::gate);
    ASSERT_GE (gate, 0);

    auto reply = ReplyBuilder()
                     .set ("name", "\"  Night Bells  \"")
                     .set ("theme", "5")
                     .set ("cableTheme", "2")
                     .set ("modules", R"([["osc4", -2]])")
                     .set ("parameters", R"([["out.master", 4.5], ["envA1.mode", 0], ["osc4.coarse", 330]])")
                     .set ("removeCables", R"([["osc1", 0, "lpgA", 0, 0], ["osc2", 0, "lpgB", 0, 0]])")
                     .set ("addCables", "[[\"osc4\", 0, \"lpgA\", 0, 3], [\"seq\", " + juce::String (gate) + ", \"osc4\", 0, 1]]");

    // Library fields are set on the starting patch to check that a successful apply clears them.
    before->setAttribute ("libraryFile", "/tmp/somewhere.k310k");
    before->setAttribute ("libraryCollection", "My Patches");
    ASSERT_EQ (apply (reply, Mode::editCurrent), "");

    auto state = candidate->getParameterState().state;
    // The name is stored with the surrounding spaces trimmed, and cableTheme lands in the
    // "cableway" property.
    EXPECT_EQ (state.getProperty ("patchName").toString(), "Night Bells");
    EXPECT_EQ (static_cast<int> (state.getProperty ("theme")), 5);
    EXPECT_EQ (static_cast<int> (state.getProperty ("cableway")), 2);
    EXPECT_FALSE (state.hasProperty ("libraryFile"));
    EXPECT_FALSE (state.hasProperty ("libraryCollection"));

    EXPECT_FLOAT_EQ (valueOf (*candidate, "out.master"), 4.5f);
    EXPECT_FLOAT_EQ (valueOf (*candidate, "envA1.mode"), 0.0f);
    EXPECT_NEAR (valueOf (*candidate, "osc4.coarse"), 330.0f, 0.01f);

    // osc4 took the first free space of the default rack.
    EXPECT_TRUE (cabinetModules (*candidate).endsWith (",osc4@" + juce::String (candidate->getCabinetLayout().back().second)));
    EXPECT_TRUE (candidate->getCabinetModuleKeys().contains ("osc4"));
    EXPECT_TRUE (candidate->getGraph().isInCabinet (candidate->findModuleIndex ("osc4")));

    EXPECT_FALSE (hasCable (*candidate, "osc1", 0, "lpgA", 0));
    EXPECT_TRUE (hasCable (*candidate, "osc4", 0, "lpgA", 0));
    // Unlike audio into osc2's input 0, a gate into a pitch input passes the signal-type check.
    EXPECT_TRUE (hasCable (*candidate, "seq", gate, "osc4", 0)); // a gate into a pitch input is fine
    EXPECT_TRUE (hasCable (*candidate, "revA", 0, "out", 2));    // untouched

    // The cables are in the document too.
    const auto document = candidate->createPatchState();
    // Only the osc4 to lpgA cable has osc4 as its source; the sequencer cable has osc4 as its
    // target, so exactly one is counted.
    int written = 0;
    for (auto* cable : document->getChildByName ("CABLES")->getChildIterator())
        written += cable->getStringAttribute ("sk") == "osc4" ? 1 : 0;
    EXPECT_EQ (written, 1);
}

TEST_F (ApplyAiPatch, ANewRackIsPlacedAndSizedFromEmpty)
{
    // Both modules use automatic places and fill from slot 0 in the reply's order.
    auto reply = ReplyBuilder::newRack().set ("modules", R"([["osc1", -2], ["out", -2]])");
    ASSERT_EQ (apply (reply, Mode::newRack), "");
    EXPECT_EQ (cabinetModules (*candidate), "osc1@0,out@1");
    // 4 is the smallest case allowed (a case of 2 is refused), so two one-slot modules still get a
    // case of 4.
    EXPECT_EQ (candidate->getCabinetSize(), 4);
    EXPECT_TRUE (copyProcessorCables (*candidate).empty());
    // A new rack starts with no cables and holds only the listed modules; midi is not added by
    // itself.
    EXPECT_FALSE (candidate->getCabinetModuleKeys().contains ("midi"));

    // The smallest even case that holds the last module.
    reply.set ("modules", R"([["out", 0], ["seq", 6]])");
    ASSERT_EQ (apply (reply, Mode::newRack), "");
    EXPECT_EQ (cabinetModules (*candidate), "out@0,seq@6");
    // seq at 6 takes slots 6 and 7, so 8 is the first even size that holds it.
    EXPECT_EQ (candidate->getCabinetSize(), 8);

    reply.set ("modules", R"([["out", 0], ["osc1", 6]])");
    ASSERT_EQ (apply (reply, Mode::newRack), "");
    // osc1 at 6 would fit in 7, but the size is rounded up to the even 8.
    EXPECT_EQ (candidate->getCabinetSize(), 8);

    // A wanted size is kept; automatic places skip what a fixed place took and never
    // cross a row.
    reply.set ("caseSize", "12").set ("modules", R"([["osc1", 0], ["seq", -2], ["osc2", 3], ["seq2", -2], ["out", -2]])");
    ASSERT_EQ (apply (reply, Mode::newRack), "");
    // osc1 and osc2 hold fixed slots 0 and 3; seq takes 1 and 2, seq2 takes 4 and 5, and out takes
    // 6, keeping the reply's order.
    EXPECT_EQ (cabinetModules (*candidate), "osc1@0,seq@1,osc2@3,seq2@4,out@6");
    EXPECT_EQ (candidate->getCabinetSize(), 12);
}

TEST_F (ApplyAiPatch, ANewSoundInTheCurrentRackKeepsTheRackAndDropsEveryCable)
{
    // The removal names a default cable; in this mode it succeeds, and only the added cable is
    // left.
    auto reply = ReplyBuilder()
                     .set ("removeCables", R"([["osc1", 0, "lpgA", 0, 0]])")
                     .set ("addCables", R"([["osc2", 0, "lpgB", 0, 1]])");
    ASSERT_EQ (apply (reply, Mode::currentRack), "");

    const auto cables = copyProcessorCables (*candidate);
    ASSERT_EQ (cables.size(), 1u);
    EXPECT_TRUE (hasCable (*candidate, "osc2", 0, "lpgB", 0));
    // 24 is the default case size, which the kept rack must keep along with every module key.
    EXPECT_EQ (candidate->getCabinetSize(), 24);
    EXPECT_EQ (candidate->getCabinetModuleKeys().joinIntoString (","), live->getCabinetModuleKeys().joinIntoString (","));
}

TEST_F (ApplyAiPatch, ModulesAlreadyBeyondTheCaseStayListed)
{
    // A case shrunk under revA: it keeps its wanted place and no space.
    startWith ("midi@0,osc1@1,out@2,revA@20", 8);
    startWithCables ({ { "osc1", 0, "out", 0 } });
    ASSERT_EQ (apply (ReplyBuilder().set ("parameters", R"([["out.master", 6]])"), Mode::editCurrent), "");
    // revA stays listed at its wanted slot 20 through an unrelated edit, even though the case of 8
    // has no room for it.
    EXPECT_EQ (cabinetModules (*candidate), "midi@0,osc1@1,out@2,revA@20");

    // Its controls are not in the rack.
    EXPECT_EQ (apply (ReplyBuilder().set ("parameters", R"([["revA.mod", 1]])"), Mode::editCurrent),
               "Unknown, unracked or duplicate control: revA.mod");

    // Placing it again brings it back.
    ASSERT_EQ (apply (ReplyBuilder().set ("modules", R"([["revA", 3]])"), Mode::editCurrent), "");
    // A fixed slot inside the case moves revA back from 20 into the rack.
    EXPECT_EQ (cabinetModules (*candidate), "midi@0,osc1@1,out@2,revA@3");

    // A reply that shrinks the case below its own modules still fails.
    startWith ("midi@0,osc1@1,out@5", 8);
    startWithCables ({});
    EXPECT_EQ (apply (ReplyBuilder().set ("caseSize", "4"), Mode::editCurrent), "A module does not fit in the case: out");
}

TEST_F (ApplyAiPatch, CablesMustJoinPlacedModulesAndStayFew)
{
    // A starting cable to a module beyond the case.
    startWith ("midi@0,osc1@1,lpgA@2,out@3,revA@20", 8);
    startWithCables ({ { "osc1", 0, "lpgA", 0 }, { "lpgA", 0, "revA", 0 }, { "revA", 0, "out", 2 } });
    // An empty edit fails here because two starting cables reach revA, which lies beyond the case.
    EXPECT_EQ (apply (ReplyBuilder(), Mode::editCurrent), "The patch contains a cable to an unracked module.");
    // Removing both cables that touch revA leaves only osc1 to lpgA, so the patch is accepted.
    ASSERT_EQ (apply (ReplyBuilder().set ("removeCables", R"([["lpgA", 0, "revA", 0, 0], ["revA", 0, "out", 2, 0]])"), Mode::editCurrent), "");
    EXPECT_EQ (copyProcessorCables (*candidate).size(), 1u);

    // 256 cables in all pass, 257 do not.
    SetUp();
    std::vector<juce::String> rows;
    const auto keys = live->getCabinetModuleKeys();
    // Every valid cable between modules of the default rack that live does not already have is
    // collected, so each row is new and not a duplicate of another row.
    for (const auto& source : keys)
        for (const auto& target : keys)
        {
            const auto* from = candidate->getGraph().getModule (candidate->findModuleIndex (source));
            const auto* to = candidate->getGraph().getModule (candidate->findModuleIndex (target));
            for (size_t o = 0; o < from->outputs.size(); ++o)
                for (size_t i = 0; i < to->inputs.size(); ++i)
                {
                    const Cable c { candidate->findModuleIndex (source), static_cast<int> (o), candidate->findModuleIndex (target),
                                    static_cast<int> (i), 0 };
                    if (candidate->getGraph().validateCable (c) && ! hasCable (*live, source.toRawUTF8(), c.sourcePort, target.toRawUTF8(), c.destPort))
                        rows.push_back ("[\"" + source + "\"," + juce::String (o) + ",\"" + target + "\"," + juce::String (i) + ",0]");
                }
        }

    const int existing = static_cast<int> (copyProcessorCables (*live).size());
    // Enough new rows must exist to go one past the limit once the default cables are counted.
    ASSERT_GE (static_cast<int> (rows.size()), 257 - existing);

    const auto cableRows = [&rows] (int count) {
        juce::StringArray picked;
        for (int k = 0; k < count; ++k)
            picked.add (rows[static_cast<size_t> (k)]);
        return "[" + picked.joinIntoString (",") + "]";
    };

    // The default cables plus 256 - existing new rows make exactly 256 in all, which passes; one
    // row more makes 257, which is refused.
    EXPECT_EQ (apply (ReplyBuilder().set ("addCables", cableRows (256 - existing)), Mode::editCurrent), "");
    EXPECT_EQ (copyProcessorCables (*candidate).size(), 256u);
    EXPECT_EQ (apply (ReplyBuilder().set ("addCables", cableRows (257 - existing)), Mode::editCurrent), "The patch has too many cables.");
}

TEST_F (ApplyAiPatch, SuccessStopsEveryPresetComputerAndRemovesTheMorpherAndTheAnimator)
{
    // The running computers travel in the starting patch.
    for (auto* param : before->getChildIterator())
        if (param->getStringAttribute ("id").startsWith ("prg") && param->getStringAttribute ("id").endsWith (".run"))
            param->setAttribute ("value", 1.0);

    // The MessageManager is created before constructing a second, local processor, which is
    // asserted to own a Morpher.
    juce::MessageManager::getInstance();
    TalvorProcessor withMorpher;
    ASSERT_NE (withMorpher.getMorpher(), nullptr);

    // A running animation in the starting patch: the candidate drops its Animator instead
    // of gliding its knobs back from the message thread.
    before->setAttribute ("animOn", 1);
    setAnimationOn (withMorpher, true);
    ASSERT_TRUE (isAnimationOn (withMorpher));

    auto reply = ReplyBuilder::newRack();
    // Called with fresh true and keep rack false, the same flags as newRack mode.
    ASSERT_EQ (applyAiPatch (withMorpher, *before, reply.extract().patch, true, false), "");
    EXPECT_EQ (withMorpher.getMorpher(), nullptr);
    EXPECT_EQ (withMorpher.getAnimator(), nullptr);
    // prgKey gives the key of each of the 24 preset computers checked here, and every run switch
    // must end at 0 despite the starting patch.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (valueOf (withMorpher, prgKey (i) + ".run"), 0.0f) << prgKey (i);
}

TEST_F (ApplyAiPatch, EachApplyStartsAgainFromTheStartingPatch)
{
    // A successful edit is followed by a failing one that also holds a valid value, so a reply
    // fails as a whole.
    ASSERT_EQ (apply (ReplyBuilder().set ("parameters", R"([["out.master", 2]])"), Mode::editCurrent), "");
    EXPECT_NE (apply (ReplyBuilder().set ("parameters", R"([["out.master", 3], ["zzz", 1]])"), Mode::editCurrent), "");
    // An empty edit then matches live in value, cables and rack, so neither earlier apply left a
    // trace.
    ASSERT_EQ (apply (ReplyBuilder(), Mode::editCurrent), "");
    EXPECT_FLOAT_EQ (valueOf (*candidate, "out.master"), valueOf (*live, "out.master"));
    EXPECT_EQ (copyProcessorCables (*candidate).size(), copyProcessorCables (*live).size());
    EXPECT_EQ (candidate->getCabinetModuleKeys().joinIntoString (","), live->getCabinetModuleKeys().joinIntoString (","));
}

TEST_F (ApplyAiPatch, ARawReplyIsCheckedToo)
{
    // Rows that never went through the table parser are refused, not indexed.
    auto raw = juce::JSON::parse (ReplyBuilder().set ("modules", R"([["osc4", 3], 7])").text());
    EXPECT_EQ (applyAiPatch (*candidate, *before, raw, false, false), "Invalid module placement.");
    // Even this well-formed cable row is refused in raw form, since only rows produced by extract
    // are accepted.
    raw = juce::JSON::parse (ReplyBuilder().set ("addCables", R"([["osc1", 0, "lpgB", 0, 0]])").text());
    EXPECT_EQ (applyAiPatch (*candidate, *before, raw, false, false), "Invalid cable data.");
    // A string and a JSON array are both refused because the reply must be an object.
    EXPECT_EQ (applyAiPatch (*candidate, *before, juce::var ("text"), false, false), "Codex did not return a patch object.");
    EXPECT_EQ (applyAiPatch (*candidate, *before, juce::JSON::parse ("[1, 2]"), false, false), "Codex did not return a patch object.");
}
