/*
 * Tests for the Morpher, which moves the rack to whatever patch a flight-computer slot names. A
 * slot source is a catalogue preset "f:N" or a library file "l:path". An empty slot is filled on
 * its first visit by a draw seeded from the load count and slot. MorpherRig stops the Morpher's
 * timer and calls timerCallback by hand, so each request is served on a known tick. The tests
 * cover seeding, drawing into the library, gliding float knobs over the morph time, what a load
 * keeps, and how a knob edit, a deleted file or a path outside the library leaves the rack.
 */
#include "engine/PatchState.h"
#include "generation/Morpher.h"
#include "library/FactoryPreset.h"
#include "library/LibraryFiles.h"
#include "modules/FlightComputer.h"
#include "panels/ComputerSlotSources.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>

using Morpher = TalvorProcessor::Morpher;

namespace
{
/** A live processor whose Morpher is ticked by hand (its own timer stopped), on an empty
    library in a fresh home folder. */
struct MorpherRig : ::testing::Test
{
    void SetUp() override
    {
        marrowind::test::clearTestHome();
        // Each test gets a clean home folder and so an empty library, which keeps the draws from
        // depending on files left by other tests.
        freshProcessor();
    }

    /** A new processor, as after a restart: its Morpher has drawn nothing yet. */
    void freshProcessor()
    {
        // The old processor is destroyed before the new one is built.
        processor.reset();
        processor = std::make_unique<TalvorProcessor>();
        morpher = processor->getMorpher();
        ASSERT_NE (morpher, nullptr);
        // With the timer stopped, state changes happen only on the hand-driven ticks.
        morpher->stopTimer();
        // The first module of the program is taken to be the flight computer that requests are
        // made through.
        computer = processor->prg.modules[0];
        ASSERT_NE (computer, nullptr);
    }

    void TearDown() override
    {
        processor.reset();
        // Pumps the message loop a few times after the processor is gone, so no queued message
        // outlives the test.
        marrowind::test::pumpMessages (5);
    }

    juce::ValueTree state() { return processor->getParameterState().state; }

    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = processor->getParameterState().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Reads the parameter in its own units rather than the 0 to 1 range the host sees.
    float real (const juce::String& id) { return processor->getParameterState().getRawParameterValue (id)->load(); }

    // Converts a real value to 0 to 1 and sets it with host notification, as an automation change
    // would.
    void setReal (const juce::String& id, float value)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (value));
    }

    /** The module asks for a slot, as its clock, its ADV gate or a program change would. */
    void request (int slot)
    {
        // The slot is stored before the request count rises, so a tick that sees the new count
        // also finds the slot in place.
        computer->requestedSlot.store (slot);
        computer->slotRequestCount.fetch_add (1);
    }

    void ticks (int count)
    {
        // Each call is one Morpher tick; the morph tests below treat 30 ticks as one second.
        for (int i = 0; i < count; ++i)
            morpher->timerCallback();
    }

    // An empty string means the slot has no source, whether or not the property exists.
    juce::String slotSource (int slot) { return state().getProperty (computerSlotProperty (slot)).toString(); }

    /** Writes the current patch, changed by `change` first and restored after, as a
        library file. */
    juce::File writePatch (const juce::File& file, const std::function<void (juce::XmlElement&)>& change = {})
    {
        // The document is the processor's current patch, so an unchanged write produces a valid
        // library patch of the live rack.
        auto document = processor->createPatchState();
        if (change)
            change (*document);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (document->writeTo (file));
        return file;
    }

    // Sets the value of every PARAM child with the given id; if the id is absent the document is
    // left unchanged.
    static void setParamInDocument (juce::XmlElement& document, const juce::String& id, float value)
    {
        for (auto* child : document.getChildWithTagNameIterator ("PARAM"))
            if (child->getStringAttribute ("id") == id)
                child->setAttribute ("value", value);
    }

    static juce::File root() { return defaultPatchLibraryRoot(); }

    /** Reports property changes of the state tree. */
    struct Recorder : juce::ValueTree::Listener
    {
        // Forwards only the key of each changed property, and only when a callback is set.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& key) override
        {
            if (onChange)
                onChange (key);
        }
        std::function<void (const juce::Identifier&)> onChange;
    };

    Recorder recorder;
    std::unique_ptr<TalvorProcessor> processor;
    Morpher* morpher = nullptr;
    talvor::FlightComputer* computer = nullptr;
};

/** Ten patch files, each named in its own "patchName": four in "Bass", six in
    "My Patches" (the folders' sorted order). */
juce::Array<juce::File> tenLibraryFiles (MorpherRig& rig)
{
    // The files are written in the order of the folders' sort, so files[i] matches the draw index
    // 144 + i after the 144 catalogue presets.
    juce::Array<juce::File> files;
    auto add = [&] (const char* folder, const juce::String& name)
    {
        files.add (rig.writePatch (MorpherRig::root().getChildFile (folder).getChildFile (name + ".k310k"),
                                   [name] (juce::XmlElement& document) { document.setAttribute ("patchName", name); }));
    };
    for (int i = 0; i < 4; ++i)
        add ("Bass", "b" + juce::String (i));
    for (int i = 0; i < 6; ++i)
        add ("My Patches", "m" + juce::String (i));
    return files;
}
} // namespace

//==============================================================================
TEST (MorpherSeed, LoadCountAndSlotGiveTheSeedWrappedToSigned32Bits)
{
    // Every case fits loadCount × 40503 + slot × 977 taken as a signed 32-bit value: for example 2
    // × 40503 + 7 × 977 = 87845.
    const struct
    {
        int loadCount, slot;
        int64_t seed;
    } cases[] = {
        { 1, 0, 40503 },
        { 1, 3, 43434 },
        { 1, 4, 44411 },
        { 2, 7, 87845 },
        { 53023, 0, -2147376727 }, // 53023 x 40503 passes 2^31 - 1
        { 106046, 0, 213842 },     // and comes round again
    };

    // 53023 × 40503 = 2147590569, which minus 2^32 is -2147376727; doubling the load count to
    // 106046 wraps once more, to 213842.
    for (const auto& c : cases)
        EXPECT_EQ (Morpher::drawSeed (c.loadCount, c.slot), c.seed) << c.loadCount << ", " << c.slot;
}

//==============================================================================
TEST_F (MorpherRig, AnEmptySlotDrawsASourceOnItsFirstVisitAndKeepsIt)
{
    // The expected draws depend on the catalogue holding exactly 144 presets.
    ASSERT_EQ (factoryPresets().size(), 144u);

    // The first request serves slot 0, so the load count reaches 1 and the seed is 40503; with
    // only the catalogue to draw from, that picks preset 90.
    request (0);
    ticks (1);

    // Serving the request counts one load and marks slot 0 as loaded.
    EXPECT_EQ (morpher->loadCount, 1);
    EXPECT_EQ (computer->loadedSlot.load(), 0);
    EXPECT_EQ (slotSource (0), "f:90");
    EXPECT_EQ (processor->getCurrentProgram(), 90);

    // The next visit plays the stored source: no second draw.
    request (0);
    ticks (1);
    EXPECT_EQ (morpher->loadCount, 1);
    EXPECT_EQ (slotSource (0), "f:90");

    // "Roll fresh" empties it; the visit after draws again, with the next load count.
    setComputerSlotSource (*processor, 0, {});
    // With the slot emptied, the next visit draws again with load count 2; the expected source is
    // recomputed from that seed instead of being hard-coded.
    request (0);
    ticks (1);
    EXPECT_EQ (morpher->loadCount, 2);
    EXPECT_EQ (slotSource (0), "f:" + juce::String (juce::Random (Morpher::drawSeed (2, 0)).nextInt (144)));
}

TEST_F (MorpherRig, DrawsReachIntoTheLibraryAfterTheCatalogue)
{
    // With ten library files the draw range grows from 144 to 154, and indices from 144 up name
    // files.
    const auto files = tenLibraryFiles (*this);

    request (0);
    ticks (1);
    // The same first seed, 40503, over 154 entries gives 96, which is still a catalogue preset.
    EXPECT_EQ (slotSource (0), "f:96");

    // A fresh processor: the first load, of slot 4, draws 150, the seventh file. The
    // source is stored, then the file's whole state replaces the rack's, its own slot
    // sources (none) included.
    freshProcessor();
    // Seed 44411 comes from load 1, slot 4; nextInt(154) gives 150, which is 144 + 6, so it names
    // files[6].
    EXPECT_EQ (juce::Random (44411).nextInt (154), 150);
    juce::StringArray stored;
    // The tree is held by value so the listener stays on the pre-load state, which the load then
    // replaces.
    auto tree = state(); // the tree before the load replaces it
    tree.addListener (&recorder);
    // Captures what the slot-4 property was set to before the file's own state overwrote it.
    recorder.onChange = [&] (const juce::Identifier& key) {
        if (key == juce::Identifier (computerSlotProperty (4)))
            stored.add (tree.getProperty (key).toString());
    };
    request (4);
    ticks (1);
    tree.removeListener (&recorder);
    EXPECT_EQ (computer->loadedSlot.load(), 4);
    // The draw was written as an "l:" source with the file's full path, exactly once.
    EXPECT_EQ (stored, juce::StringArray ("l:" + files[6].getFullPathName()));
    // Four files in Bass come before six in My Patches, so index 6 is m2.
    EXPECT_EQ (files[6], root().getChildFile ("My Patches").getChildFile ("m2.k310k"));
    EXPECT_EQ (state().getProperty ("patchName").toString(), "m2");
    // After the load the rack carries the file's slot sources, and the file has none for slot 4.
    EXPECT_EQ (slotSource (4), "");
}

//==============================================================================
TEST_F (MorpherRig, AMorphGlidesEveryFloatKnobOverTheMorphTime)
{
    // The slot's patch turns the timbre up and says MORPH 0; the computer's own 2 s stay.
    const auto file = writePatch (root().getChildFile ("My Patches").getChildFile ("bright.k310k"),
                                  [] (juce::XmlElement& document)
                                  {
                                      setParamInDocument (document, "osc1.timbre", 8.0f);
                                      setParamInDocument (document, "prgA.morph", 0.0f);
                                  });
    // The computer's own morph time is 2 s; the loaded patch's MORPH 0 must not replace it.
    setReal ("prgA.morph", 2.0f);
    setReal ("osc1.timbre", 2.0f);
    setComputerSlotSource (*processor, 1, "l:" + file.getFullPathName());
    // Kept so the test can show that a morph adds nothing to the undo history.
    const auto changesBefore = processor->getUndoHistory().changeCounter;

    request (1);
    ticks (1);
    EXPECT_TRUE (morpher->morphing);
    // The morph length comes from the live prgA.morph, which stays near 2 s.
    EXPECT_DOUBLE_EQ (morpher->duration, real ("prgA.morph"));
    EXPECT_NEAR (real ("prgA.morph"), 2.0f, 0.01f);
    EXPECT_NEAR (real ("osc1.timbre"), 2.0f, 1.0e-4f);
    // A morph keeps a start and a target entry per knob it moves, so the two lists match in size
    // and are not empty.
    EXPECT_EQ (morpher->starts.size(), morpher->targets.size());
    EXPECT_FALSE (morpher->starts.empty());

    // On the eased curve the midpoint between 2 and 8 is 5, reached at one second.
    ticks (30); // 1 s: halfway along the eased curve
    EXPECT_NEAR (real ("osc1.timbre"), 5.0f, 0.01f);
    EXPECT_TRUE (morpher->morphing);

    ticks (30); // 2 s
    EXPECT_FLOAT_EQ (real ("osc1.timbre"), 8.0f);
    EXPECT_FALSE (morpher->morphing);
    // After 60 ticks the morph is done, osc1.timbre is exactly 8, and the change counter is
    // unchanged.
    EXPECT_EQ (processor->getUndoHistory().changeCounter, changesBefore);
}

TEST_F (MorpherRig, AShortMorphTimeAppliesTheSlotAtOnce)
{
    const auto file = writePatch (root().getChildFile ("My Patches").getChildFile ("bright.k310k"),
                                  [] (juce::XmlElement& document) { setParamInDocument (document, "osc1.timbre", 8.0f); });
    // A morph time of 0.02 s is short enough that the slot is applied in one step, with no glide.
    setReal ("prgA.morph", 0.02f);
    setReal ("osc1.timbre", 2.0f);
    setComputerSlotSource (*processor, 0, "l:" + file.getFullPathName());

    request (0);
    ticks (1);
    // The knob jumps straight to 8 on the first tick.
    EXPECT_FALSE (morpher->morphing);
    EXPECT_FLOAT_EQ (real ("osc1.timbre"), 8.0f);
}

TEST_F (MorpherRig, AFactoryLoadKeepsTheComputersOwnSettingsAndTheSlotSources)
{
    // These computer settings, prgA and prgB, must survive a factory load unchanged.
    setReal ("prgA.rate", 2.0f);
    setReal ("prgA.slots", 3.0f);
    setReal ("prgA.order", 2.0f);
    setReal ("prgA.run", 1.0f);
    setReal ("prgA.morph", 0.0f);
    setReal ("prgB.slots", 4.0f);
    setComputerSlotSource (*processor, 0, "f:12");
    setComputerSlotSource (*processor, 6, "f:9");

    request (0);
    ticks (1);

    // The factory source "f:12" selects program 12.
    EXPECT_EQ (processor->getCurrentProgram(), 12);
    EXPECT_NEAR (real ("prgA.rate"), 2.0f, 0.01f);
    EXPECT_EQ (real ("prgA.slots"), 3.0f);
    EXPECT_EQ (real ("prgA.order"), 2.0f);
    EXPECT_EQ (real ("prgA.run"), 1.0f);
    EXPECT_EQ (real ("prgB.slots"), 4.0f);
    // A factory preset does not overwrite the stored slot sources.
    EXPECT_EQ (slotSource (0), "f:12");
    EXPECT_EQ (slotSource (6), "f:9");
}

TEST_F (MorpherRig, ALibraryLoadBringsTheFilesSlotSources)
{
    // Slot 5 starts as "f:7", and the file will carry "f:33".
    setComputerSlotSource (*processor, 5, "f:7");
    const auto file = writePatch (root().getChildFile ("My Patches").getChildFile ("sources.k310k"),
                                  [] (juce::XmlElement& document)
                                  {
                                      // The file sets slot 5 and has no slot-6 property at all.
                                      document.setAttribute (computerSlotProperty (5), "f:33");
                                      document.removeAttribute (computerSlotProperty (6));
                                  });
    // Slot 6 is set only after the file is written, so it holds "f:1" in the rack but not in the
    // file.
    setComputerSlotSource (*processor, 6, "f:1");
    setComputerSlotSource (*processor, 2, "l:" + file.getFullPathName());

    request (2);
    ticks (1);

    EXPECT_EQ (slotSource (5), "f:33");
    EXPECT_EQ (slotSource (6), ""); // the file has none
}

//==============================================================================
TEST_F (MorpherRig, AKnobEditEndsTheMorphAndDropsAPendingRequest)
{
    const auto file = writePatch (root().getChildFile ("My Patches").getChildFile ("bright.k310k"),
                                  [] (juce::XmlElement& document) { setParamInDocument (document, "osc1.timbre", 8.0f); });
    setReal ("prgA.morph", 2.0f);
    setReal ("osc1.timbre", 2.0f);
    setComputerSlotSource (*processor, 1, "l:" + file.getFullPathName());
    setComputerSlotSource (*processor, 3, "f:5");

    // Ten ticks into a two-second morph, so the morph is still running.
    request (1);
    ticks (10);
    ASSERT_TRUE (morpher->morphing);

    // A request arrives, then the user turns a knob before the next tick.
    request (3);
    auto& timbre = parameter ("osc1.timbre");
    timbre.beginChangeGesture();
    timbre.setValueNotifyingHost (timbre.convertTo0to1 (1.0f));
    timbre.endChangeGesture();

    // The user's gesture stops the morph at once and clears both lists, before any further tick.
    EXPECT_FALSE (morpher->morphing);
    EXPECT_TRUE (morpher->starts.empty());
    EXPECT_TRUE (morpher->targets.empty());

    // Sixty ticks later the knob still holds the user's value, slot 1 remains the loaded slot, and
    // the pending request for slot 3 was never served.
    ticks (60);
    EXPECT_FLOAT_EQ (real ("osc1.timbre"), 1.0f);
    EXPECT_EQ (computer->loadedSlot.load(), 1);
    EXPECT_NE (processor->getCurrentProgram(), 5);
}

TEST_F (MorpherRig, ADeletedLibraryFileClearsTheSlotAndLeavesTheRack)
{
    const auto file = writePatch (root().getChildFile ("My Patches").getChildFile ("gone.k310k"),
                                  [] (juce::XmlElement& document) { setParamInDocument (document, "osc1.timbre", 8.0f); });
    setComputerSlotSource (*processor, 0, "l:" + file.getFullPathName());
    // The source still names the file, but the file is gone before the request.
    ASSERT_TRUE (file.deleteFile());
    setReal ("osc1.timbre", 3.0f);
    const auto cables = processor->getGraph().getCables();

    request (0);
    ticks (1);

    // The slot's source is emptied, but its property stays on the tree.
    EXPECT_EQ (slotSource (0), "");
    EXPECT_TRUE (state().hasProperty (computerSlotProperty (0)));
    EXPECT_FLOAT_EQ (real ("osc1.timbre"), 3.0f);
    // The rack is untouched: the knob and the cable count are as before, and no morph started.
    EXPECT_EQ (processor->getGraph().getCables().size(), cables.size());
    EXPECT_FALSE (morpher->morphing);
    EXPECT_TRUE (morpher->starts.empty());
}

TEST_F (MorpherRig, SourcesOutsideTheLibraryOrNotPatchFilesAreNeverRead)
{
    // The library folder is created first so the paths built inside it sit in a real directory.
    const auto myPatches = root().getChildFile ("My Patches");
    myPatches.createDirectory();

    // A well-formed patch everywhere it could be, so only the checks stand in the way.
    const auto outside = writePatch (root().getParentDirectory().getChildFile ("outside.k310k"));
    // Each source below fails only because of its location, file kind or content, not because it
    // is badly formed.
    const auto otherKind = writePatch (myPatches.getChildFile ("patch.xml"));
    const auto notAPatch = myPatches.getChildFile ("other.k310k");
    ASSERT_TRUE (notAPatch.replaceWithText ("<PATCH/>"));
    const auto folderNamedLikeAPatch = myPatches.getChildFile ("folder.k310k");
    ASSERT_TRUE (folderNamedLikeAPatch.createDirectory());
    const auto fifo = myPatches.getChildFile ("fifo.k310k");
    // A named pipe with a patch extension, made with owner read and write permissions.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // The sources cover: absolute paths outside the library, a pipe, a directory, a path that
    // climbs out with "..", a file of another extension, a file too thin to be a patch, relative
    // paths, and an empty path.
    const juce::String hostile[] = {
        "l:/etc/passwd",
        "l:/dev/zero",
        "l:" + fifo.getFullPathName(),
        "l:" + folderNamedLikeAPatch.getFullPathName(),
        "l:" + outside.getFullPathName(),
        "l:" + myPatches.getFullPathName() + "/../../outside.k310k",
        "l:" + otherKind.getFullPathName(),
        "l:" + notAPatch.getFullPathName(),
        "l:My Patches/x.k310k",
        "l:../outside.k310k",
        "l:",
    };

    // Morph time 0, so any source that did load would change the knob on the first tick.
    setReal ("prgA.morph", 0.0f);
    for (const auto& source : hostile)
    {
        setReal ("osc1.timbre", 3.0f);
        setComputerSlotSource (*processor, 2, source);

        request (2);
        ticks (1);

        // Each rejected source leaves the slot emptied, the knob at 3, and no morph started.
        EXPECT_EQ (slotSource (2), "") << source;
        EXPECT_FLOAT_EQ (real ("osc1.timbre"), 3.0f) << source;
        EXPECT_FALSE (morpher->morphing) << source;
    }

    // A path that normalises into the library still yields no file while ok.k310k does not exist
    // yet.
    EXPECT_EQ (slotSourcePatchFile (myPatches.getFullPathName() + "/./a/../ok.k310k", root()), juce::File());
    const auto ok = writePatch (myPatches.getChildFile ("ok.k310k"));
    // Once written, the same path with "./" and "a/.." resolves to that file.
    EXPECT_EQ (slotSourcePatchFile (myPatches.getFullPathName() + "/./a/../ok.k310k", root()), ok);
}
