/*
 * Tests openLibraryEntry on a processor with no editor. A file entry loads as one undoable edit
 * that takes the entry's name and sets libraryFile and libraryCollection. It takes the file's
 * finish and cable set unless the "loadWithSavedLook" setting is off or the file has no look;
 * factory entries always bring their own look. Anything that is not a patch, such as a module
 * preset, XML with another root, a named pipe, a missing file, an empty file or an index outside
 * the catalogue, is refused without changing the state. The fixture shows finish 2 and cable set
 * 1, and writePatch stores finish 7, cable set 3 and timbre 0.8, so every expectation can tell
 * on-screen values from loaded ones.
 */
#include "editor/look/Theme.h"
#include "engine/PatchState.h"
#include "engine/TalvorProcessor.h"
#include "library/AppSettings.h"
#include "library/FactoryPreset.h"
#include "library/LibraryPatches.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace marrowind::test;

namespace
{
/** Leaves "loadWithSavedLook" absent from the settings file. */
void forgetLoadLook()
{
    // saveIfNeeded writes the removal to the settings file, so each test starts from the absent
    // setting.
    appSettings().removeValue ("loadWithSavedLook");
    appSettings().saveIfNeeded();
}

/** Sets "loadWithSavedLook" for the scope and leaves it absent afterwards. */
struct ScopedLoadLook
{
    // The destructor removes the value again, so later tests see it absent.
    explicit ScopedLoadLook (bool on) { setLoadWithSavedLook (on); }
    ~ScopedLoadLook() { forgetLoadLook(); }
};

struct LoadFixture : ::testing::Test
{
    ScratchFolder scratch;
    juce::File root = scratch.folder.getChildFile ("Patches");
    TalvorProcessor processor;
    // Captured at construction; a load replaces the tree, so the expectations read it through
    // liveState or property instead.
    juce::ValueTree state = processor.getParameterState().state;

    LoadFixture()
    {
        // The patch on screen: finish 2, cable set 1, in the state and applied.
        state.setProperty ("theme", 2, nullptr);
        state.setProperty ("cableway", 1, nullptr);
        state.setProperty ("patchName", "On screen", nullptr);
        talvor::selectPanelFinish (2);
        talvor::selectCableColourSet (1);
    }

    /** A patch file written by another processor: finish 7, cable set 3, one knob turned. */
    juce::File writePatch (const juce::String& folderAndName, const std::function<void (juce::XmlElement&)>& change = {})
    {
        TalvorProcessor other;
        auto* timbre = other.getParameterState().getParameter ("osc1.timbre");
        timbre->setValueNotifyingHost (0.8f);
        auto document = other.createPatchState();
        document->setAttribute ("theme", 7);
        document->setAttribute ("cableway", 3);
        // A stored name different from the file name shows that the entry's name wins.
        document->setAttribute ("patchName", "Stored name");
        // Lets a test alter the document, for example removing the look or changing the root tag,
        // before it is written.
        if (change)
            change (*document);
        const auto file = root.getChildFile (folderAndName);
        writeText (file, document->toString());
        return file;
    }

    qova::PatchEntry fileEntry (const juce::File& file, const juce::String& collection = "Saved / Bass")
    {
        qova::PatchEntry entry;
        entry.name = file.getFileNameWithoutExtension();
        entry.collection = collection;
        entry.file = file;
        return entry;
    }

    /** The state tree now: a load replaces the tree the fixture started with. */
    juce::ValueTree liveState() { return processor.getParameterState().state; }

    /** The whole state as text, to see that a refused load changed nothing. */
    juce::String stateBlobText() { return processor.getParameterState().state.toXmlString(); }

    float timbre() { return processor.getParameterState().getParameter ("osc1.timbre")->getValue(); }
    int64_t undoCount() { return processor.getUndoHistory().changeCounter; }
    juce::String property (const char* key) { return processor.getParameterState().state.getProperty (key).toString(); }
};
} // namespace

TEST_F (LoadFixture, AFileEntryIsOneUndoableEditWithTheFilesLook)
{
    // With the setting absent, the file's look is taken, as the expectations below show.
    forgetLoadLook();
    const auto file = writePatch ("Bass/Deep.k310k");
    const auto edits = undoCount();

    ASSERT_TRUE (openLibraryEntry (processor, fileEntry (file)));
    EXPECT_NEAR (timbre(), 0.8f, 1.0e-4f);
    EXPECT_EQ (property ("patchName"), "Deep") << "the entry's name, not the one stored in the file";
    EXPECT_EQ (property ("libraryFile"), file.getFullPathName());
    EXPECT_EQ (property ("libraryCollection"), "Saved / Bass");
    EXPECT_EQ (property ("theme"), "7");
    EXPECT_EQ (property ("cableway"), "3");
    EXPECT_EQ (talvor::theme().currentFinish, 7);
    EXPECT_EQ (talvor::theme().currentCableSet, 3);
    EXPECT_EQ (undoCount(), edits + 1);

    // One undo restores the on-screen name and timbre, so the whole load was a single edit.
    ASSERT_TRUE (processor.undoRedo (-1));
    EXPECT_EQ (property ("patchName"), "On screen");
    EXPECT_NE (timbre(), 0.8f);
}

TEST_F (LoadFixture, WithTheLookSettingOffTheFinishAndCablesOnScreenStay)
{
    // With the setting off, the timbre still loads, but the state and the applied look both keep
    // finish 2 and cable set 1.
    const ScopedLoadLook lookOff (false);
    const auto file = writePatch ("Bass/Deep.k310k");

    ASSERT_TRUE (openLibraryEntry (processor, fileEntry (file)));
    EXPECT_NEAR (timbre(), 0.8f, 1.0e-4f);
    EXPECT_EQ (property ("theme"), "2");
    EXPECT_EQ (property ("cableway"), "1");
    EXPECT_EQ (talvor::theme().currentFinish, 2);
    EXPECT_EQ (talvor::theme().currentCableSet, 1);
}

TEST_F (LoadFixture, TheLookSettingOnTakesTheFilesLookToo)
{
    const ScopedLoadLook lookOn (true);
    ASSERT_TRUE (openLibraryEntry (processor, fileEntry (writePatch ("Bass/Deep.k310k"))));
    EXPECT_EQ (talvor::theme().currentFinish, 7);
    EXPECT_EQ (talvor::theme().currentCableSet, 3);
}

TEST_F (LoadFixture, AFileWithoutALookKeepsTheCurrentOne)
{
    forgetLoadLook();
    // Without theme and cableway attributes there is no look to take, so the current finish 2 and
    // cable set 1 remain.
    const auto file = writePatch ("Bass/Plain.k310k", [] (juce::XmlElement& d) {
        d.removeAttribute ("theme");
        d.removeAttribute ("cableway");
    });
    ASSERT_TRUE (openLibraryEntry (processor, fileEntry (file)));
    EXPECT_EQ (talvor::theme().currentFinish, 2);
    EXPECT_EQ (talvor::theme().currentCableSet, 1);
}

TEST_F (LoadFixture, FactoryEntriesAlwaysBringTheirOwnLook)
{
    // The test needs at least one factory preset and skips when the catalogue is empty.
    if (factoryPresets().empty())
        GTEST_SKIP() << "no factory catalogue yet";

    const ScopedLoadLook lookOff (false);
    const int index = static_cast<int> (factoryPresets().size()) - 1;
    const auto& preset = factoryPresets()[static_cast<size_t> (index)];
    // A stale libraryFile from an earlier load must be cleared by the factory load.
    state.setProperty ("libraryFile", "/old/file.k310k", nullptr);

    qova::PatchEntry entry;
    entry.name = preset.name;
    entry.collection = "Factory / " + preset.category;
    entry.factoryIndex = index;
    const auto edits = undoCount();

    ASSERT_TRUE (openLibraryEntry (processor, entry));
    EXPECT_EQ (processor.getCurrentProgram(), index);
    EXPECT_EQ (property ("libraryFile"), "");
    EXPECT_EQ (property ("libraryCollection"), "Factory / " + preset.category);
    // The preset's own finish and cable set apply even though the look setting is off.
    EXPECT_EQ (talvor::theme().currentFinish, preset.panelFinish);
    EXPECT_EQ (talvor::theme().currentCableSet, preset.cableColourSet);
    EXPECT_EQ (undoCount(), edits + 1);
}

TEST_F (LoadFixture, WhatIsNoPatchChangesNothing)
{
    const auto modulePreset = scratch.folder.getChildFile ("Module Presets/osc/Warm.txt");
    writeText (modulePreset, "qova-module:osc\n.timbre=0.5\n");
    const auto otherRoot = root.getChildFile ("Bass/Prompt.k310k");
    writeText (otherRoot, "<PROMPT text=\"hello\"/>");
    const auto fifo = root.getChildFile ("Bass/pipe.k310k");
    // mkfifo creates a named pipe with a patch extension; opening it must be refused rather than
    // read.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);

    qova::PatchEntry outsideCatalogue;
    // An index far beyond the catalogue, on an entry with no file.
    outsideCatalogue.factoryIndex = 100000;

    const auto before = stateBlobText();
    const auto edits = undoCount();
    for (const auto& entry : { fileEntry (modulePreset), fileEntry (otherRoot), fileEntry (fifo),
                               fileEntry (root.getChildFile ("Bass/missing.k310k")), fileEntry (juce::File()),
                               outsideCatalogue })
    {
        // Each refusal returns false and leaves the state text byte for byte as before.
        EXPECT_FALSE (openLibraryEntry (processor, entry)) << entry.file.getFullPathName();
        EXPECT_EQ (stateBlobText(), before) << entry.file.getFullPathName();
    }
    EXPECT_EQ (undoCount(), edits);
    EXPECT_EQ (talvor::theme().currentFinish, 2);
}

TEST_F (LoadFixture, ALowerCaseRootLoads)
{
    // The root tag is written in lower case, and the load must still accept it.
    const auto file = writePatch ("Bass/Lower.k310k", [] (juce::XmlElement& d) { d.setTagName ("params"); });
    EXPECT_TRUE (openLibraryEntry (processor, fileEntry (file)));
    EXPECT_NEAR (timbre(), 0.8f, 1.0e-4f);
}

TEST_F (LoadFixture, AnImpossibleCaseSizeIsStoredClampedSoTheNextSaveIsSound)
{
    // A cabinet size of 40 is clamped to 24, both in the processor and in the stored state, so the
    // resave below also writes 24.
    const auto file = writePatch ("Bass/Huge.k310k", [] (juce::XmlElement& d) { d.getChildByName ("CABINET")->setAttribute ("size", 40); });
    ASSERT_TRUE (openLibraryEntry (processor, fileEntry (file)));
    EXPECT_EQ (processor.getCabinetSize(), 24);
    EXPECT_EQ (liveState().getChildWithName ("CABINET").getProperty ("size").toString(), "24");

    const auto saved = savePatchAs (processor, "Bass", "Resaved", root);
    ASSERT_NE (saved, juce::File());
    EXPECT_EQ (readPatchDocument (saved)->getChildByName ("CABINET")->getStringAttribute ("size"), "24");

    // A negative size of -3 is clamped up to 4 in the stored state.
    const auto tiny = writePatch ("Bass/Tiny.k310k", [] (juce::XmlElement& d) { d.getChildByName ("CABINET")->setAttribute ("size", "-3"); });
    ASSERT_TRUE (openLibraryEntry (processor, fileEntry (tiny)));
    EXPECT_EQ (liveState().getChildWithName ("CABINET").getProperty ("size").toString(), "4");
}
