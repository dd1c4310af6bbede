/*
 * Exercises the processor's patch document: the XML tree that createPatchState writes and
 * loadPatchState reads, the binary state blob built from it, the loop-event text codec, saturating
 * integer parsing, patch files in a library folder, and random patch names. The helpers in the
 * anonymous namespace edit a document in place, removing PARAMs, replacing CABLES or adding CABLE
 * elements, before it goes to loadPatchState. Each test then checks the resulting parameter
 * values, the cable graph, the loopers, or the blob written afterwards. Many tests check round
 * trips: a blob that is loaded and then written again must match byte for byte, and a processor
 * with earlier history must write what a fresh one writes. The outside tests feed malformed,
 * oversized or duplicated input and expect it to be refused, clamped or dropped.
 */
#include "engine/ParameterLayout.h"
#include "engine/PatchState.h"
#include "generation/PatchNames.h"
#include "modules/MemoryCore.h"
#include "PatchTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>

using namespace marrowind::test;
using namespace talvor;

namespace
{
const char* const defaultModuleList = "midi,osc1,osc2,osc3,envA,envB,lpgA,lpgB,fltA,spcA,dlyA,revA,souA,out,seq,kbd,rotA";

// Counts only direct children with the tag, because the iterator walks one level and never reaches
// descendants.
int childCount (const juce::XmlElement& e, const char* tag)
{
    int n = 0;
    for (auto* child : e.getChildWithTagNameIterator (tag))
        n += child != nullptr ? 1 : 0;
    return n;
}

// Returns the value text of the first PARAM whose id matches. When no PARAM matches it returns a
// default-constructed String, which getFloatValue reads as 0.
juce::String paramText (const juce::XmlElement& document, const juce::String& id)
{
    for (auto* param : document.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            return param->getStringAttribute ("value");
    return {};
}

// Collects the matches first and removes them afterwards, because removing children while the tag
// iterator walks them would break the iteration. Passing true to removeChildElement also deletes
// each removed element.
void removeParams (juce::XmlElement& document, const std::function<bool (const juce::String&)>& shouldRemove)
{
    std::vector<juce::XmlElement*> doomed;
    for (auto* param : document.getChildWithTagNameIterator ("PARAM"))
        if (shouldRemove (param->getStringAttribute ("id")))
            doomed.push_back (param);
    for (auto* param : doomed)
        document.removeChildElement (param, true);
}

// Returns the CABLES child, creating it when absent, so that test edits always have an element to
// work on.
juce::XmlElement& cablesOf (juce::XmlElement& document)
{
    auto* cables = document.getChildByName ("CABLES");
    if (cables == nullptr)
        cables = document.createNewChildElement ("CABLES");
    return *cables;
}

// A colour of -1 leaves the colourSlot attribute off, so the loader has to pick a colour itself.
void addCableElement (juce::XmlElement& cables, const juce::String& sk, int sp, const juce::String& dk, int dp, int colour = -1)
{
    auto* cable = cables.createNewChildElement ("CABLE");
    cable->setAttribute ("sk", sk);
    cable->setAttribute ("sp", sp);
    cable->setAttribute ("dk", dk);
    cable->setAttribute ("dp", dp);
    if (colour != -1)
        cable->setAttribute ("colourSlot", colour);
}

// The TemporaryFile only supplies an unused unique path. A directory is created at that path and
// deleted recursively on destruction. holder must stay declared before folder, because folder's
// initialiser reads it.
struct TempFolder
{
    juce::TemporaryFile holder;
    juce::File folder = holder.getFile();

    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};

// A gate-on event at time 0 and a gate-off event at 11025, both with value 0.2. Only one of them
// has gate true, so a looper loaded with these reports gateEventCount 1, and they encode as
// "0:0.2000:1,11025:0.2000:0,".
std::vector<LoopEvent> twoEvents() { return { { 0, 0.2f, true }, { 11025, 0.2f, false } }; }
} // namespace

//==============================================================================
TEST (PatchDocument, FreshProcessorWritesEveryPartOfTheDocument)
{
    TalvorProcessor p;
    const auto document = p.createPatchState();
    ASSERT_NE (document, nullptr);

    EXPECT_EQ (document->getTagName(), "PARAMS");
    // A fresh processor is on program 0, and every layout parameter gets exactly one PARAM.
    EXPECT_EQ (document->getIntAttribute ("preset", -1), 0);
    EXPECT_EQ (childCount (*document, "PARAM"), numLayoutParameters);

    // Children keep the order in which they were first made: parameters, the default
    // cables, the cabinet, then the loops of the first document.
    juce::StringArray tagsAfterParams;
    for (auto* child : document->getChildIterator())
        if (! child->hasTagName ("PARAM"))
            tagsAfterParams.add (child->getTagName());
    // Non-PARAM children are collected in document order, so this string checks both which
    // sections exist and where they sit.
    EXPECT_EQ (tagsAfterParams.joinIntoString (","), "CABLES,CABINET,LOOPS");

    const auto* cabinet = document->getChildByName ("CABINET");
    ASSERT_NE (cabinet, nullptr);
    EXPECT_EQ (cabinet->getIntAttribute ("size"), 24);
    EXPECT_EQ (cabinet->getStringAttribute ("modules"), defaultModuleList);

    const auto* cables = document->getChildByName ("CABLES");
    ASSERT_NE (cables, nullptr);
    // The default patch has eight cables; its first one runs from midi output 0 to osc1 input 0.
    EXPECT_EQ (cables->getNumChildElements(), 8);
    const auto* first = cables->getFirstChildElement();
    EXPECT_EQ (first->getStringAttribute ("sk"), "midi");
    EXPECT_EQ (first->getIntAttribute ("sp"), 0);
    EXPECT_EQ (first->getStringAttribute ("dk"), "osc1");
    EXPECT_EQ (first->getIntAttribute ("dp"), 0);
    const int colour = first->getIntAttribute ("colourSlot", -1);
    // A cable's default colour is derived from its two module indices as (31 * source + 13 *
    // destination) % 6, which keeps it in 0..5. For indices 0 and 1 it would be 13 % 6 = 1.
    EXPECT_EQ (colour, (31 * p.findModuleIndex ("midi") + 13 * p.findModuleIndex ("osc1")) % 6);

    // All loopers are empty here, and LOOPS is still written, only without entries.
    EXPECT_EQ (document->getChildByName ("LOOPS")->getNumChildElements(), 0);

    // Every PARAM holds its parameter's default.
    EXPECT_FLOAT_EQ (paramText (*document, "osc1.timbre").getFloatValue(), 2.5f);
    EXPECT_FLOAT_EQ (paramText (*document, "envA1.decay").getFloatValue(), defaultValue (p, "envA1.decay"));
}

TEST (PatchDocument, StateBlobHasMagicLengthOneLineOfXmlAndZero)
{
    TalvorProcessor p;
    // The blob layout is a 4-byte magic word, a 4-byte little-endian text length, the UTF-8 XML
    // text and one trailing zero byte. The length field is therefore the size minus 9.
    const auto blob = stateBlob (p);
    // More than 9 bytes guarantees at least one byte of text between the header and the trailing
    // zero.
    ASSERT_GT (blob.getSize(), 9u);

    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), static_cast<uint32_t> (blob.getSize() - 9));
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    // The text starts after the 8-byte header and spans exactly the length that the header
    // declares.
    const juce::String text (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (bytes + 8)), blob.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.contains ("<PARAMS"));
}

TEST (PatchDocument, StateBlobIsTheFrameworkFormOfTheDocument)
{
    TalvorProcessor p;
    // Builds the framework's own XML from the parameter tree and rewrites each PARAM value with
    // stateValueOf, so that only real differences in layout or encoding can make the blobs
    // disagree. Both our document and stateBlob must equal the framework's binary form.
    const auto sameAsFramework = [&p] {
        const auto document = p.createPatchState();
        const auto frameworkDocument = p.getParameterState().copyState().createXml();
        // Each PARAM carries its parameter's own value, which the framework's copy has put
        // through one more normalisation (a skewed knob may differ in the last bit).
        for (auto* child : frameworkDocument->getChildWithTagNameIterator ("PARAM"))
            if (auto* parameter = p.getParameterState().getParameter (child->getStringAttribute ("id")))
                child->setAttribute ("value", juce::var (p.stateValueOf (*parameter)).toString());
        juce::MemoryBlock framework;
        juce::AudioProcessor::copyXmlToBinary (*frameworkDocument, framework);
        juce::MemoryBlock ours;
        juce::AudioProcessor::copyXmlToBinary (*document, ours);
        return stateBlob (p) == framework && ours == framework;
    };
    EXPECT_TRUE (sameAsFramework());

    // Text that needs escaping, characters beyond ASCII, numbers of every kind, binary data.
    auto& state = p.getParameterState().state;
    // The patch name mixes XML-special characters, quotes, a newline, a tab and multi-byte UTF-8,
    // all of which the writer has to escape or encode the way the framework does.
    state.setProperty ("patchName", juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \"<&>\" 'line'\nbreak\t\xe2\x82\xac")), nullptr);
    state.setProperty ("zoom", 1.0 / 3.0, nullptr);
    state.setProperty ("opened", true, nullptr);
    state.setProperty ("blob", juce::var (juce::MemoryBlock ("\x01\x02\x03", 3)), nullptr);
    state.getOrCreateChildWithName ("EMPTY", nullptr);
    setParameterValue (p, "osc1.timbre", 1.0f / 3.0f);
    // A loaded looper adds a LOOPS entry, so the comparison also covers the loop section.
    p.loop.modules[5]->replaceEvents (twoEvents());
    EXPECT_TRUE (sameAsFramework());

    // After a load the values are text again, and still agree.
    const auto blob = stateBlob (p);
    // A load turns the tree's property values into text; the comparison is repeated to show that
    // they still serialise identically.
    p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    EXPECT_TRUE (sameAsFramework());
}

TEST (PatchDocument, AParameterListedTwiceKeepsItsLastEntry)
{
    TalvorProcessor p;
    // The duplicate with value 9 is inserted before every other child, and the one with value 6 is
    // appended after the other sections. The load must therefore take the later entry in document
    // order.
    auto document = p.createPatchState();
    auto* early = new juce::XmlElement ("PARAM");
    early->setAttribute ("id", "osc1.timbre");
    early->setAttribute ("value", 9.0);
    document->insertChildElement (early, 0);
    auto* late = document->createNewChildElement ("PARAM");
    late->setAttribute ("id", "osc1.timbre");
    late->setAttribute ("value", 6.0);

    ASSERT_TRUE (p.loadPatchState (*document));
    EXPECT_FLOAT_EQ (parameterValue (p, "osc1.timbre"), 6.0f);
    // The document written after the load again has one PARAM per parameter, so the duplicate is
    // not carried over.
    EXPECT_EQ (childCount (*p.createPatchState(), "PARAM"), numLayoutParameters);
}

TEST (PatchDocument, StateRoundTripsByteForByte)
{
    TalvorProcessor original;
    setParameterValue (original, "osc1.timbre", 7.25f);
    setParameterValue (original, "seqA.play3", 0.0f);
    original.addCableAndNotify (cableBetween (original, "osc2", 0, "lpgB", 0));
    original.loop.modules[1]->replaceEvents (twoEvents());
    original.setCabinetSize (12);
    // A property unknown to the engine is stored in the tree and must survive the round trip.
    original.getParameterState().state.setProperty ("theme", 7, nullptr);

    // Every change above has to show up in this blob for the byte comparison below to mean
    // anything.
    const auto first = stateBlob (original);

    TalvorProcessor copy;
    copy.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    const auto second = stateBlob (copy);
    EXPECT_TRUE (first == second) << first.getSize() << " vs " << second.getSize();

    // And the engine follows the document, not just the tree.
    EXPECT_FLOAT_EQ (parameterValue (copy, "osc1.timbre"), 7.25f);
    EXPECT_EQ (copy.getGraph().getCables().size(), 9u);
    EXPECT_EQ (copy.getCabinetSize(), 12);
    EXPECT_EQ (copy.loop.modules[1]->copyEvents().size(), 2u);
    // The two loaded events hold a single gate-on, so the count is rebuilt from the loaded events
    // rather than taken from the document.
    EXPECT_EQ (copy.loop.modules[1]->gateEventCount.load(), 1);

    // Loading a blob into the processor that wrote it changes nothing either.
    original.setStateInformation (first.getData(), static_cast<int> (first.getSize()));
    EXPECT_TRUE (stateBlob (original) == first);
}

TEST (PatchDocument, AProcessorThatWroteOtherStatesBeforeWritesWhatAFreshOneWrites)
{
    // What one snapshot kept for the next (texts, links to parameters) never leaks into a
    // state loaded since: the blob is the one a processor that only ever saw that state
    // writes, whether the loaded tree holds the parameters where the last one did or not.
    const auto withValues = [] (TalvorProcessor& p, float timbre, float play)
    {
        setParameterValue (p, "osc1.timbre", timbre);
        setParameterValue (p, "seqA.play3", play);
        setParameterValue (p, "envA1.attack", timbre / 2.0f);
    };

    // Reloads the blob into a fresh processor, then detaches every PARAM without deleting it
    // (passing false) and appends them again from last to first, which reverses their order. The
    // PARAM at index 5 is deleted instead of being re-added, so that parameter falls back to its
    // default.
    const auto reordered = [] (const juce::MemoryBlock& blob)
    {
        TalvorProcessor p;
        p.setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
        auto document = p.createPatchState();
        juce::Array<juce::XmlElement*> params;
        for (auto* child : document->getChildWithTagNameIterator ("PARAM"))
            params.add (child);
        for (auto* param : params)
            document->removeChildElement (param, false);
        // Counts down from size - 1 to 0, so params[size - 1] is appended first.
        for (int i = params.size(); --i >= 0;)
            if (i != 5) // one left out: it takes its default
                document->addChildElement (params[i]);
            else
                delete params[i];
        return document;
    };

    TalvorProcessor source;
    withValues (source, 7.25f, 0.0f);
    const auto loaded = stateBlob (source);

    struct Case
    {
        const char* name;
        std::function<void (TalvorProcessor&)> load;
    };
    // Each case loads the same state, once as the raw blob and once as an edited document; the
    // fresh and used processors below run the same case.
    const std::vector<Case> cases {
        { "the blob itself", [&] (TalvorProcessor& p) { p.setStateInformation (loaded.getData(), static_cast<int> (loaded.getSize())); } },
        { "its document with the parameters in another order", [&] (TalvorProcessor& p) { p.loadPatchState (*reordered (loaded)); } },
    };

    for (const auto& c : cases)
    {
        TalvorProcessor fresh;
        c.load (fresh);
        // The reference blob comes from a processor whose only history is this load.
        const auto expected = stateBlob (fresh);

        TalvorProcessor used;
        withValues (used, 3.5f, 1.0f);
        // The used processor first gets different values and an extra cable, so anything it kept
        // from before the load would show up in its blob.
        used.addCableAndNotify (cableBetween (used, "osc2", 0, "lpgB", 0));
        // Called only for its side effect: it takes a snapshot, so whatever the writer keeps
        // between snapshots now refers to the old state.
        stateBlob (used);
        // Moves values again inside performEdit, so the load also has to replace changes made
        // through that path.
        used.performEdit ([&] { withValues (used, 2.0f, 0.0f); });
        c.load (used);
        EXPECT_TRUE (stateBlob (used) == expected) << c.name;

        // And again once the values move on in the loaded tree.
        withValues (used, 1.0f, 1.0f);
        withValues (fresh, 1.0f, 1.0f);
        EXPECT_TRUE (stateBlob (used) == stateBlob (fresh)) << c.name;
    }
}

TEST (PatchDocument, ParametersMissingFromTheDocumentTakeTheirDefaults)
{
    TalvorProcessor p;
    auto document = p.createPatchState();
    removeParams (*document, [] (const juce::String& id) { return id.startsWith ("osc1."); });

    // The knobs are moved away from their defaults first, so that a passing check shows the load
    // reset them rather than left them alone.
    setParameterValue (p, "osc1.timbre", 9.0f);
    setParameterValue (p, "osc1.fine", -0.5f);
    ASSERT_TRUE (p.loadPatchState (*document));

    EXPECT_FLOAT_EQ (parameterValue (p, "osc1.timbre"), defaultValue (p, "osc1.timbre"));
    EXPECT_FLOAT_EQ (parameterValue (p, "osc1.fine"), defaultValue (p, "osc1.fine"));

    // The tree says so too, so the next snapshot agrees with the knobs.
    const auto reread = p.createPatchState();
    // The tree's stored text is reset as well, not only the live parameter, so the next snapshot
    // writes the default 2.5.
    EXPECT_FLOAT_EQ (paramText (*reread, "osc1.timbre").getFloatValue(), 2.5f);
}

TEST (PatchDocument, OldSequencerDocumentsGetPlayingStepsAndNoGateLength)
{
    TalvorProcessor p;
    auto document = p.createPatchState();
    removeParams (*document, [] (const juce::String& id) {
        return id.startsWith ("seq3A.") || id.startsWith ("seq3B.") || id.startsWith ("rotC.");
    });

    // Turns one step of each sequencer off and raises each gate, so that the checks below prove
    // the load overwrote them.
    for (const auto* id : { "seq3A.play1", "seq3B.play16", "rotC.play12" })
        setParameterValue (p, id, 0.0f);
    for (const auto* id : { "seq3A.gate", "seq3B.gate", "rotC.gate" })
        setParameterValue (p, id, 50.0f);

    ASSERT_TRUE (p.loadPatchState (*document));

    // The two 16-step sequencers come back with every step playing, and the same holds for the 12
    // steps of rotC below.
    for (int step = 1; step <= 16; ++step)
    {
        EXPECT_EQ (parameterValue (p, "seq3A.play" + juce::String (step)), 1.0f);
        EXPECT_EQ (parameterValue (p, "seq3B.play" + juce::String (step)), 1.0f);
    }
    for (int step = 1; step <= 12; ++step)
        EXPECT_EQ (parameterValue (p, "rotC.play" + juce::String (step)), 1.0f);
    // A gate length missing from the document loads as 0, whatever it was before.
    for (const auto* id : { "seq3A.gate", "seq3B.gate", "rotC.gate" })
        EXPECT_EQ (parameterValue (p, id), 0.0f) << id;
}

TEST (PatchDocument, CablesFollowTheDocument)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::XmlElement&)> edit;
        size_t expectedCables;
        bool defaults;
    };

    // Each case gives its edit, the expected number of loaded cables, and whether those cables are
    // the default set.
    const Case cases[] = {
        { "empty CABLES is an unpatched rack", [] (juce::XmlElement& d) { cablesOf (d).deleteAllChildElements(); }, 0, false },
        { "no CABLES gets the default eight", [] (juce::XmlElement& d) { d.removeChildElement (d.getChildByName ("CABLES"), true); }, 8, true },
        { "only unknown keys get the default eight",
          [] (juce::XmlElement& d) {
              auto& c = cablesOf (d);
              c.deleteAllChildElements();
              // Neither cable can resolve: the first has an unknown source key, the second an
              // unknown destination key. With no usable cable left, the loader installs the
              // default eight.
              addCableElement (c, "nosuch", 0, "osc1", 0);
              addCableElement (c, "osc1", 0, "osc99", 0);
          },
          8, true },
        { "bad ports, kind mismatches and duplicates are dropped",
          [] (juce::XmlElement& d) {
              auto& c = cablesOf (d);
              c.deleteAllChildElements();
              // Only this cable and the final midi-to-osc2 one are valid and distinct, which gives
              // the expected count of 2.
              addCableElement (c, "osc1", 0, "lpgA", 0);
              addCableElement (c, "osc1", 0, "lpgA", 0);   // duplicate
              addCableElement (c, "osc1", 99, "lpgA", 0);  // no such output
              addCableElement (c, "osc1", -1, "lpgA", 0);
              addCableElement (c, "osc1", 0, "lpgA", 4);   // audio into a CV input
              addCableElement (c, "midi", 0, "osc2", 0);
          },
          2, false },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        TalvorProcessor p;
        auto document = p.createPatchState();
        testCase.edit (*document);

        // Each case loads into its own fresh processor, so no cable from an earlier case can leak
        // in.
        ASSERT_TRUE (p.loadPatchState (*document));
        const auto cables = p.getGraph().getCables();
        EXPECT_EQ (cables.size(), testCase.expectedCables);
        // Only default cases check the first cable, which must match the default set's first, midi
        // 0 to osc1 0.
        if (testCase.defaults)
            EXPECT_TRUE (cables.front().sameEnds (cableBetween (p, "midi", 0, "osc1", 0)));
    }
}

TEST (PatchDocument, ColourSlotOutsideTheSetFallsBackAndIsWrittenBack)
{
    TalvorProcessor p;
    auto document = p.createPatchState();
    auto& cables = cablesOf (*document);
    cables.deleteAllChildElements();
    // Slot 7 lies outside the 0..5 range that the colour formula produces, so it is replaced. Slot
    // 3 lies inside the range and is kept.
    addCableElement (cables, "osc2", 0, "lpgB", 0, 7);
    addCableElement (cables, "osc3", 0, "lpgB", 1, 3);

    ASSERT_TRUE (p.loadPatchState (*document));
    const auto read = p.getGraph().getCables();
    ASSERT_EQ (read.size(), 2u);

    const auto fallback = (31 * p.findModuleIndex ("osc2") + 13 * p.findModuleIndex ("lpgB")) % 6;
    EXPECT_EQ (read[0].colourSlot, fallback);
    EXPECT_EQ (read[1].colourSlot, 3);

    const auto written = p.createPatchState();
    // The replacement colour is what gets written back, not the out-of-range 7 from the document.
    EXPECT_EQ (written->getChildByName ("CABLES")->getFirstChildElement()->getIntAttribute ("colourSlot"), fallback);
}

TEST (PatchDocument, LoopEventsEncodeAndDecode)
{
    TalvorProcessor p;
    p.loop.modules[0]->replaceEvents (twoEvents());
    // Each event encodes as time, value with four decimals and gate 1 or 0, separated by colons
    // and followed by a comma. An empty looper encodes to an empty string.
    EXPECT_EQ (encodeLoopEvents (*p.loop.modules[0]), "0:0.2000:1,11025:0.2000:0,");
    EXPECT_EQ (encodeLoopEvents (*p.loop.modules[1]), "");

    const auto document = p.createPatchState();
    const auto* loops = document->getChildByName ("LOOPS");
    ASSERT_EQ (loops->getNumChildElements(), 1);
    // Only the non-empty looper gets a LOOP entry, and module 0 is keyed loopA.
    EXPECT_EQ (loops->getFirstChildElement()->getStringAttribute ("key"), "loopA");
    EXPECT_EQ (loops->getFirstChildElement()->getStringAttribute ("ev"), "0:0.2000:1,11025:0.2000:0,");

    // Two empty pieces, one good event, a piece without colons and one with four fields.
    const auto decoded = decodeLoopEvents (",,480:-1.5:1,nonsense,1:2:3:4,");
    ASSERT_EQ (decoded.size(), 1u);
    EXPECT_EQ (decoded[0].time, 480);
    EXPECT_FLOAT_EQ (decoded[0].value, -1.5f);
    EXPECT_TRUE (decoded[0].gate);

    // Negative or non-finite times and non-finite values never reach a looper.
    EXPECT_TRUE (decodeLoopEvents ("-5:1:1,nan:1:1,inf:1:0,7:nan:1,8:inf:0,9:1e39:1,").empty());
    // A time too large for the integer saturates to the int32 maximum instead of being dropped,
    // unlike 1e39 in the previous check, which overflows float to infinity and is rejected.
    EXPECT_EQ (decodeLoopEvents ("99999999999999999999:0.5:1,")[0].time, std::numeric_limits<int32_t>::max());
}

TEST (PatchDocument, LoopsLoadIntoTheirLoopersAndEmptyTheOthers)
{
    TalvorProcessor p;
    p.loop.modules[0]->replaceEvents (twoEvents());

    auto document = p.createPatchState();
    auto* loops = document->getChildByName ("LOOPS");
    loops->deleteAllChildElements();
    auto* entry = loops->createNewChildElement ("LOOP");
    // The entry is keyed loopC, which loads into modules[2].
    entry->setAttribute ("key", "loopC");
    entry->setAttribute ("ev", "10:1.0000:1,20:1.0000:0,30:2.0000:1,");
    // An entry whose key names no looper is ignored without failing the load.
    auto* stranger = loops->createNewChildElement ("LOOP");
    stranger->setAttribute ("key", "loopZ");
    stranger->setAttribute ("ev", "10:1.0000:1,");

    ASSERT_TRUE (p.loadPatchState (*document));
    // Looper 0 held events before the load but has no entry in the document, so the load empties
    // it.
    EXPECT_TRUE (p.loop.modules[0]->copyEvents().empty());
    EXPECT_EQ (p.loop.modules[0]->gateEventCount.load(), 0);

    const auto events = p.loop.modules[2]->copyEvents();
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[1].time, 20);
    EXPECT_FALSE (events[1].gate);
    // Two of the three loaded events have gate 1, hence a count of 2.
    EXPECT_EQ (p.loop.modules[2]->gateEventCount.load(), 2);
}

TEST (PatchDocument, ProgramIndexIsClampedToTheCatalogue)
{
    TalvorProcessor p;
    // Presets above the range clamp to the last program and negative ones to 0. A number too large
    // for any integer saturates and then clamps to the last program too.
    for (const auto& [stored, expected] : { std::pair<const char*, int> { "9999", p.getNumPrograms() - 1 },
                                            { "-3", 0 },
                                            { "99999999999999999999999", p.getNumPrograms() - 1 } })
    {
        auto document = p.createPatchState();
        document->setAttribute ("preset", stored);
        ASSERT_TRUE (p.loadPatchState (*document));
        EXPECT_EQ (p.getCurrentProgram(), expected) << stored;
    }
}

TEST (PatchDocument, PatchTempoIsPublishedFromTheDocument)
{
    TalvorProcessor p;
    auto document = p.createPatchState();
    // A finite generationTempo is published to the connection state as is.
    document->setAttribute ("generationTempo", 97.5);
    ASSERT_TRUE (p.loadPatchState (*document));
    EXPECT_FLOAT_EQ (p.getConnectionState().patchTempo.load(), 97.5f);

    // A non-finite tempo publishes 0 instead.
    document->setAttribute ("generationTempo", "inf");
    ASSERT_TRUE (p.loadPatchState (*document));
    EXPECT_EQ (p.getConnectionState().patchTempo.load(), 0.0f);
}

TEST (PatchDocument, RootIsCheckedIgnoringCaseAndTheStateKeepsItsType)
{
    TalvorProcessor p;
    auto document = p.createPatchState();
    // A lowercase root tag is still accepted, because the root check ignores case.
    document->setTagName ("params");
    setParameterValue (p, "osc1.timbre", 6.0f);
    document->setAttribute ("patchName", "lower");

    ASSERT_TRUE (p.loadPatchState (*document));
    // The live state keeps its own PARAMS type, so the lowercase tag never reaches the tree or the
    // next written document.
    EXPECT_EQ (p.getParameterState().state.getType().toString(), "PARAMS");
    EXPECT_EQ (p.getParameterState().state.getProperty ("patchName").toString(), "lower");
    EXPECT_EQ (p.createPatchState()->getTagName(), "PARAMS");

    document->setTagName ("PRESET");
    document->setAttribute ("patchName", "wrong root");
    // A different root is refused, and the earlier patch name stays, showing that nothing from
    // this document was applied.
    EXPECT_FALSE (p.loadPatchState (*document));
    EXPECT_EQ (p.getParameterState().state.getProperty ("patchName").toString(), "lower");
}

//==============================================================================
TEST (PatchDocumentFromOutside, GarbageAndHostileBlobsChangeNothing)
{
    TalvorProcessor p;
    setParameterValue (p, "osc1.timbre", 4.0f);
    // Every attempt below must leave exactly this blob.
    const auto before = stateBlob (p);

    const auto tryBlob = [&p] (const void* data, size_t size) { p.setStateInformation (data, static_cast<int> (size)); };

    const char garbage[] = "this is not a state blob at all";
    tryBlob (garbage, sizeof (garbage));
    // A null pointer with size 0 and a blob cut after its 8-byte header both carry no text to
    // load.
    tryBlob (nullptr, 0);
    tryBlob (before.getData(), 8);

    // Right magic, a length far beyond the data, then text that is not XML.
    juce::MemoryBlock lying;
    lying.append (before.getData(), 4);
    // The declared length is far larger than the 12 bytes actually present, so the reader must
    // check it against the real size.
    const uint32_t huge = 0xfffffff0u;
    lying.append (&huge, 4);
    lying.append ("<<<<", 4);
    tryBlob (lying.getData(), lying.getSize());

    // Entity expansion and DTDs are refused outright.
    juce::MemoryBlock laughs;
    {
        juce::MemoryOutputStream out (laughs, false);
        juce::String text ("<?xml version=\"1.0\"?><!DOCTYPE PARAMS [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                           "<PARAMS patchName=\"&b;&b;&b;\"/>");
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (text.getNumBytesAsUTF8()));
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
    }
    tryBlob (laughs.getData(), laughs.getSize());

    // A blob whose root is some other element.
    juce::MemoryBlock otherRoot;
    // copyXmlToBinary gives a well-formed blob whose root is not PARAMS, so only the root check
    // can refuse it.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("PRESET"), otherRoot);
    tryBlob (otherRoot.getData(), otherRoot.getSize());

    EXPECT_TRUE (stateBlob (p) == before);
}

TEST (PatchDocumentFromOutside, DeeplyNestedOrOversizedTextIsRefused)
{
    juce::String deep;
    for (int i = 0; i < 5000; ++i)
        deep << "<a>";
    // 5000 nested elements are refused, so the parser has a depth limit below that.
    EXPECT_EQ (parsePatchDocumentText ("<PARAMS>" + deep + "</PARAMS>"), nullptr);

    // A '>' inside an attribute value and tags inside a comment must not count as nesting or end
    // the element early.
    EXPECT_NE (parsePatchDocumentText ("<PARAMS><PARAM id=\"x\" value=\">\"/><!-- <a><a> --></PARAMS>"), nullptr);

    // An attribute of 33 MiB makes the text larger than the reader accepts, so it returns null.
    const juce::String big = "<PARAMS a=\"" + juce::String::repeatedString ("x", 33 * 1024 * 1024) + "\"/>";
    EXPECT_EQ (parsePatchDocumentText (big), nullptr);
}

TEST (PatchDocumentFromOutside, NonFiniteValuesAreDroppedAndNeverWritten)
{
    TalvorProcessor p;
    setParameterValue (p, "osc1.timbre", 9.0f);
    auto document = p.createPatchState();
    for (auto* param : document->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        // Three kinds of unusable number: NaN, negative infinity, and 1e39, which overflows float.
        if (id == "osc1.timbre")
            param->setAttribute ("value", "nan");
        else if (id == "osc1.fine")
            param->setAttribute ("value", "-inf");
        else if (id == "osc1.sym")
            param->setAttribute ("value", "1e39");
    }
    // A PARAM whose id matches no parameter is added as well, with a NaN value.
    auto* unknown = document->createNewChildElement ("PARAM");
    unknown->setAttribute ("id", "nosuch.knob");
    unknown->setAttribute ("value", "nan");

    ASSERT_TRUE (p.loadPatchState (*document));
    // Each rejected value falls back to its parameter's default: 2.5, 0 and 5.
    EXPECT_FLOAT_EQ (parameterValue (p, "osc1.timbre"), 2.5f);
    EXPECT_FLOAT_EQ (parameterValue (p, "osc1.fine"), 0.0f);
    EXPECT_FLOAT_EQ (parameterValue (p, "osc1.sym"), 5.0f);

    const auto text = stateText (p);
    EXPECT_FALSE (text.containsIgnoreCase ("nan\""));
    EXPECT_FALSE (text.containsIgnoreCase ("inf\""));
    EXPECT_TRUE (text.contains ("nosuch.knob")); // unknown ids stay, without a value
}

TEST (PatchDocumentFromOutside, AParameterWithoutAValueLoadsItsDefaultWhateverCameBefore)
{
    // The parameter state writes a value into such a PARAM only when the knob moved since
    // it last did, so the state written after the load depended on the patch before.
    const char* const params[] = {
        "<PARAM id=\"osc1.timbre\"/>",
        "<PARAM id=\"osc1.timbre\" valua=\"4.0\"/>",
        "<PARAM id=\"osc1.timbre\" value=\"nan\"/>",
    };
    for (const auto* param : params)
    {
        SCOPED_TRACE (param);
        // Each variant is a PARAMS root with a single osc1.timbre entry that carries no usable
        // value: none at all, a misspelt attribute, or NaN.
        const auto document = parsePatchDocumentText (juce::String ("<PARAMS>") + param + "</PARAMS>");
        ASSERT_NE (document, nullptr);

        TalvorProcessor p;
        // The knob is moved before the first load, so a correct load has to reset it to the
        // default.
        setParameterValue (p, "osc1.timbre", 4.0f);
        ASSERT_TRUE (p.loadPatchState (*document));
        EXPECT_FLOAT_EQ (parameterValue (p, "osc1.timbre"), defaultValue (p, "osc1.timbre"));
        const auto afterAMovedKnob = stateBlob (p);

        // Loading the same document again, now with the knob already at its default, must write
        // the identical blob.
        ASSERT_TRUE (p.loadPatchState (*document));
        EXPECT_TRUE (stateBlob (p) == afterAMovedKnob);

        const auto written = parseStateBlob (afterAMovedKnob.getData(), static_cast<int64_t> (afterAMovedKnob.getSize()));
        ASSERT_NE (written, nullptr);
        // The written state carries the default as an explicit value, not an empty PARAM.
        EXPECT_EQ (paramText (*written, "osc1.timbre").getFloatValue(), defaultValue (p, "osc1.timbre"));
    }
}

TEST (PatchDocumentFromOutside, AnAttributeGivenTwiceIsKeptOnceWithItsFirstValue)
{
    // The framework's reader keeps both as two properties of one name, which the state
    // wrote twice, both with the first value.
    struct Case
    {
        // The XML that goes inside the PARAMS root for this case.
        juce::String child;
        const char* tag;     // an element holding the attribute given twice
        const char* name;
        const char* kept;    // its value in the written state
        // The value of osc1.timbre expected after loading this case.
        float timbre;        // osc1.timbre after the load
    };
    // The base64 text of the three bytes "xyz", used for an attribute whose name carries the
    // base64: prefix.
    const auto binary = juce::MemoryBlock ("xyz", 3).toBase64Encoding();
    // An element with 22 attributes: a, then k0 to k19, then a second a.
    juce::String many ("<EXTRA a=\"1\"");
    for (int i = 0; i < 20; ++i)
        many << " k" << i << "=\"" << i << "\"";
    many << " a=\"2\"/>";
    // In each case the first occurrence wins, including base64:a when it comes before a. For the
    // two PARAM cases the first value 4.0 and the first id osc1.timbre are the ones that count.
    const Case cases[] = {
        { many, "EXTRA", "a", "1", 2.5f }, // more names than are compared pair by pair
        { "<EXTRA a=\"1\" a=\"2\"/>", "EXTRA", "a", "1", 2.5f },
        { "<EXTRA a=\"1\" base64:a=\"" + binary + "\"/>", "EXTRA", "a", "1", 2.5f },
        { "<EXTRA base64:a=\"" + binary + "\" a=\"1\"/>", "EXTRA", "base64:a", binary.toRawUTF8(), 2.5f },
        { "<EXTRA><INNER b=\"x\" c=\"y\" b=\"z\"/></EXTRA>", "INNER", "b", "x", 2.5f },
        { "<PARAM id=\"osc1.timbre\" value=\"4.0\" value=\"2.0\"/>", nullptr, nullptr, nullptr, 4.0f },
        { "<PARAM id=\"osc1.timbre\" id=\"osc1.fine\" value=\"4.0\"/>", nullptr, nullptr, nullptr, 4.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.child);
        const auto document = parsePatchDocumentText ("<PARAMS>" + c.child + "</PARAMS>");
        ASSERT_NE (document, nullptr);

        TalvorProcessor p;
        // Each case loads into a fresh processor, where osc1.timbre starts at its default 2.5.
        ASSERT_TRUE (p.loadPatchState (*document));
        EXPECT_FLOAT_EQ (parameterValue (p, "osc1.timbre"), c.timbre);

        const auto blob = stateBlob (p);
        const auto written = parseStateBlob (blob.getData(), static_cast<int64_t> (blob.getSize()));
        ASSERT_NE (written, nullptr);

        // Every element of the written state names each attribute once.
        int kept = 0;
        // Recursive check over the whole written tree. Names are compared with any base64: prefix
        // removed, so a and base64:a count as the same attribute.
        std::function<void (const juce::XmlElement&)> check = [&] (const juce::XmlElement& e) {
            std::set<juce::String> names;
            for (int i = 0; i < e.getNumAttributes(); ++i)
                EXPECT_TRUE (names.insert (e.getAttributeName (i).fromLastOccurrenceOf ("base64:", false, false)).second)
                    << e.getTagName() << " " << e.getAttributeName (i);
            // Counts elements of the case's tag that keep the expected surviving value. Exactly
            // one must match, so the duplicate neither appears twice nor takes the other value.
            if (c.tag != nullptr && e.hasTagName (c.tag) && e.getStringAttribute (c.name) == c.kept)
                ++kept;
            for (auto* child : e.getChildIterator())
                check (*child);
        };
        check (*written);
        if (c.tag != nullptr)
            EXPECT_EQ (kept, 1);
    }
}

TEST (PatchDocumentFromOutside, AnAbsurdNumberOfCablesIsCutToTheCap)
{
    TalvorProcessor p;
    auto& graph = p.getGraph();

    // More distinct valid cables than the cap, each listed many times over.
    std::vector<Cable> valid;
    // Collects up to 3000 distinct cables from output 0 of each module with outputs to every input
    // of every other module, keeping only those that validateCable accepts.
    for (int s = 0; s < graph.getNumModules() && valid.size() < 3000; ++s)
        for (int d = 0; d < graph.getNumModules() && valid.size() < 3000; ++d)
            for (int dp = 0; dp < static_cast<int> (graph.getModule (d)->inputs.size()) && valid.size() < 3000; ++dp)
                if (const Cable c { s, 0, d, dp, -1 }; s != d && ! graph.getModule (s)->outputs.empty() && graph.validateCable (c))
                    valid.push_back (c);
    ASSERT_EQ (valid.size(), 3000u);

    // Built as text: appending 100000 elements one by one would cost more than the load.
    std::string text ("<CABLES>");
    // 100000 entries cycle through the 3000 distinct cables, so every cable repeats about 33
    // times.
    for (int i = 0; i < 100000; ++i)
    {
        const auto& c = valid[static_cast<size_t> (i) % valid.size()];
        text += "<CABLE sk=\"" + p.getModuleKey (c.sourceModule).toStdString() + "\" sp=\"" + std::to_string (c.sourcePort)
              + "\" dk=\"" + p.getModuleKey (c.destModule).toStdString() + "\" dp=\"" + std::to_string (c.destPort) + "\"/>";
    }
    text += "</CABLES>";

    auto document = p.createPatchState();
    document->removeChildElement (document->getChildByName ("CABLES"), true);
    // The parsed CABLES tree is released into the document, which then owns it.
    document->addChildElement (juce::parseXML (juce::String (text)).release());

    ASSERT_TRUE (p.loadPatchState (*document));
    const auto loaded = graph.getCables();
    // The load keeps exactly maxDocumentCables cables.
    ASSERT_EQ (loaded.size(), static_cast<size_t> (PatchLimits::maxDocumentCables));
    EXPECT_TRUE (loaded.front().sameEnds (valid.front()));
    // The last kept cable is valid[cap - 1], showing that the cap takes distinct cables in
    // document order.
    EXPECT_TRUE (loaded.back().sameEnds (valid[static_cast<size_t> (PatchLimits::maxDocumentCables) - 1]));

    // The engine still runs a block with them.
    p.setPlayConfigDetails (0, 2, 48000.0, 256);
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    // A NaN or infinite sample anywhere in the block would make the magnitude non-finite.
    EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, 256)));
}

TEST (PatchDocumentFromOutside, OverlongLoopsAreCutToTheLooperCapacity)
{
    std::string text;
    // Event i has gate i % 2, so the gates alternate off and on starting with off.
    for (int i = 0; i < 6000; ++i)
        text += std::to_string (i) + ":0.5000:" + std::to_string (i % 2) + ",";
    const juce::String ev (text);

    const auto events = decodeLoopEvents (ev);
    // Decoding alone stops at the looper capacity, MemoryCore::maxEvents.
    EXPECT_EQ (events.size(), static_cast<size_t> (MemoryCore::maxEvents));

    TalvorProcessor p;
    auto document = p.createPatchState();
    auto* entry = document->getChildByName ("LOOPS")->createNewChildElement ("LOOP");
    entry->setAttribute ("key", "loopA");
    entry->setAttribute ("ev", ev);
    ASSERT_TRUE (p.loadPatchState (*document));
    // The same cap applies when the events reach the looper through a document load.
    EXPECT_EQ (p.loop.modules[0]->copyEvents().size(), static_cast<size_t> (MemoryCore::maxEvents));
    // Of the first maxEvents events, the odd-indexed ones hold gates: for 4 events, i = 1 and 3
    // give 2. Integer division gives this count for an odd cap as well.
    EXPECT_EQ (p.loop.modules[0]->gateEventCount.load(), MemoryCore::maxEvents / 2);
}

TEST (PatchDocumentFromOutside, IntegersSaturateInsteadOfOverflowing)
{
    struct Case
    {
        const char* text;
        int64_t expected;
    };
    // Leading whitespace and a sign are accepted, parsing stops at the first non-digit, text with
    // no digits gives 0, and values beyond the int64 range saturate at the nearest limit.
    const Case cases[] = {
        { "12", 12 },
        { "  -7", -7 },
        { "+5", 5 },
        { "12abc", 12 },
        { "abc", 0 },
        { "", 0 },
        { "9223372036854775807", std::numeric_limits<int64_t>::max() },
        { "99999999999999999999999", std::numeric_limits<int64_t>::max() },
        { "-9223372036854775808", std::numeric_limits<int64_t>::min() },
        { "-99999999999999999999999", std::numeric_limits<int64_t>::min() },
    };
    for (const auto& c : cases)
        EXPECT_EQ (parseSaturatedInt (juce::String (c.text)), c.expected) << c.text;
}

//==============================================================================
TEST (PatchFiles, NamesAreMadeLegalAndNumberedWhenTaken)
{
    TempFolder root;
    TalvorProcessor p;

    struct Case
    {
        const char* wanted;
        const char* expected;
    };
    // A taken plain name gets a number appended directly (Name2). A name that already ends in a
    // space and a number gets _2. A number in parentheses is incremented. Characters that are
    // illegal in file names are removed.
    const Case cases[] = {
        { "Name", "Name" }, { "Name", "Name2" }, { "Name", "Name3" },
        { "Name 7", "Name 7" }, { "Name 7", "Name 7_2" },
        { "Pad (2)", "Pad (2)" }, { "Pad (2)", "Pad (3)" },
        { "A/B:C?", "ABC" },
    };

    for (const auto& c : cases)
    {
        auto document = p.createPatchState();
        // Every case writes into the same folder, so each repeated wanted name finds the earlier
        // file already there.
        const auto file = writePatchFile (root.folder, c.wanted, *document);
        ASSERT_TRUE (file.existsAsFile()) << c.wanted;
        // Files go into a My Patches subfolder under the given root.
        EXPECT_EQ (file.getParentDirectory(), root.folder.getChildFile ("My Patches"));
        EXPECT_EQ (file.getFileName(), juce::String (c.expected) + ".k310k");
        // writePatchFile also stores the final chosen name in the document's patchName.
        EXPECT_EQ (document->getStringAttribute ("patchName"), c.expected);

        // Reading the file back must return a complete document with the same name.
        const auto reread = readPatchDocument (file);
        ASSERT_NE (reread, nullptr);
        EXPECT_EQ (reread->getStringAttribute ("patchName"), c.expected);
        EXPECT_EQ (childCount (*reread, "PARAM"), numLayoutParameters);
    }

    auto document = p.createPatchState();
    // A name that is empty after trimming, or after removing illegal characters, writes nothing
    // and returns a default File.
    EXPECT_EQ (writePatchFile (root.folder, "   ", *document), juce::File());
    EXPECT_EQ (writePatchFile (root.folder, "///", *document), juce::File());
}

TEST (PatchFiles, AFileWrittenMeanwhileIsNeverOverwritten)
{
    TempFolder root;
    TalvorProcessor p;
    const auto folder = root.folder.getChildFile ("My Patches");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    // A file that already holds the wanted name is placed there before the save.
    ASSERT_TRUE (folder.getChildFile ("Drift.k310k").replaceWithText ("someone else's"));

    auto document = p.createPatchState();
    const auto file = writePatchFile (root.folder, "Drift", *document);
    // The existing file counts as taken, so the save picks the next numbered name.
    EXPECT_EQ (file.getFileName(), "Drift2.k310k");
    EXPECT_EQ (folder.getChildFile ("Drift.k310k").loadFileAsString(), "someone else's");

    // No temporary files are left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST (PatchFiles, SavePatchWritesARandomNameAndRemembersIt)
{
    TempFolder root;
    TalvorProcessor p;
    // A fixed seed makes the drawn name the same on every run.
    juce::Random random (1234);

    const auto file = p.savePatch (random, root.folder);
    ASSERT_TRUE (file.existsAsFile());
    const auto name = file.getFileNameWithoutExtension();
    // The random name is two words separated by a single space.
    EXPECT_EQ (juce::StringArray::fromTokens (name, " ", "").size(), 2);
    EXPECT_EQ (p.getParameterState().state.getProperty ("patchName").toString(), name);

    // The same draw again finds the name taken and numbers it.
    juce::Random again (1234);
    const auto second = p.savePatch (again, root.folder);
    // Repeating the seed draws the same name, which is now taken and gets 2 appended.
    EXPECT_EQ (second.getFileNameWithoutExtension(), name + "2");

    // A library root that cannot be made fails without touching the state.
    const auto blocker = root.folder.getChildFile ("blocker");
    // A plain file sits where the library root should be, so the save cannot create its folder.
    ASSERT_TRUE (blocker.replaceWithText ("a file, not a folder"));
    const auto before = p.getParameterState().state.getProperty ("patchName").toString();
    // The failed save returns a default File and leaves patchName as it was.
    EXPECT_EQ (p.savePatch (random, blocker), juce::File());
    EXPECT_EQ (p.getParameterState().state.getProperty ("patchName").toString(), before);
}

TEST (PatchFiles, LibraryRootIsInTheDocumentsFolder)
{
    const auto root = defaultPatchLibraryRoot();
    EXPECT_EQ (root.getFileName(), "Patches");
    EXPECT_EQ (root.getParentDirectory().getFileName(), "QOVA 310-K");
    // The library root is a Patches folder two levels below the user's documents directory.
    EXPECT_EQ (root.getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory));
}

TEST (PatchFiles, ReadingRefusesWhatIsNotAPlainDocument)
{
    TempFolder root;
    const auto file = root.folder.getChildFile ("odd.k310k");

    // A document with a DOCTYPE is refused outright.
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\"?><!DOCTYPE x SYSTEM \"/etc/passwd\"><PARAMS/>"));
    EXPECT_EQ (readPatchDocument (file), nullptr);

    // The bytes 0xff and 0xfe cannot appear in valid UTF-8, so the read fails.
    const char invalidUtf8[] = { '<', 'P', 'A', 'R', 'A', 'M', 'S', ' ', 'a', '=', '"', '\xff', '\xfe', '"', '/', '>' };
    ASSERT_TRUE (file.replaceWithData (invalidUtf8, sizeof (invalidUtf8)));
    EXPECT_EQ (readPatchDocument (file), nullptr);

    const char withByteOrderMark[] = "\xef\xbb\xbf<PARAMS patchName=\"bom\"/>";
    // A leading UTF-8 byte order mark is skipped and the document still parses.
    ASSERT_TRUE (file.replaceWithData (withByteOrderMark, sizeof (withByteOrderMark) - 1));
    const auto withMark = readPatchDocument (file);
    ASSERT_NE (withMark, nullptr);
    EXPECT_EQ (withMark->getStringAttribute ("patchName"), "bom");

    // A missing file yields null rather than an empty document.
    EXPECT_EQ (readPatchDocument (root.folder.getChildFile ("missing.k310k")), nullptr);
}

TEST (PatchNames, TwoWordsFromTheTwoLists)
{
    juce::Random random (99);
    std::set<juce::String> firsts, seconds;
    // 4000 seeded draws are enough to see every word of both lists.
    for (int i = 0; i < 4000; ++i)
    {
        const auto words = juce::StringArray::fromTokens (makeRandomPatchName (random), " ", "");
        ASSERT_EQ (words.size(), 2);
        firsts.insert (words[0]);
        seconds.insert (words[1]);
    }
    // The first list holds 40 words and the second 36, matching the nextInt bounds named in the
    // comment below.
    EXPECT_EQ (firsts.size(), 40u);
    EXPECT_EQ (seconds.size(), 36u);
    // Spot-checks that each list contains its two named words.
    EXPECT_EQ (firsts.count ("Velvet") + firsts.count ("Warm"), 2u);
    EXPECT_EQ (seconds.count ("Pendulum") + seconds.count ("Anchor"), 2u);

    // Two draws, nextInt (40) then nextInt (36), so a seed names the same patch each time.
    juce::Random a (7), b (7);
    EXPECT_EQ (makeRandomPatchName (a), pickPatchNameWords (b));
    // Both generators must be at the same point after one name, so pickPatchNameWords consumes
    // exactly the draws that makeRandomPatchName does.
    EXPECT_EQ (a.nextInt (1000), b.nextInt (1000));
}
