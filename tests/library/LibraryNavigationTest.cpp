/*
 * Checks that the editor's patch stepping moves through the patches of the current library
 * collection. It wraps at either end, makes one undoable edit per step, and moves to the
 * collection's ends when the current file is not in it. It does nothing in an empty collection,
 * stays within a factory category, jumps from an AI "before" patch to the newest revision, and
 * refuses an unreadable neighbour with an alert. The LibraryStepping fixture writes patch files,
 * told apart by their osc1.timbre value, through a separate processor. It then sets the patchName,
 * libraryFile and libraryCollection properties that a load would set, so each step has a starting
 * point.
 */
#include "editor/EditorTestRig.h"
#include "library/FactoryPreset.h"
#include "library/LibraryIndex.h"
#include "library/LibraryPatches.h"

#include <gtest/gtest.h>

using namespace marrowind::test;

namespace
{
/** The alert box on screen with the given title, once the message loop has shown it. */
juce::AlertWindow* findAlert (const juce::String& title, int timeoutMilliseconds = 2000)
{
    juce::AlertWindow* found = nullptr;
    // Pumps the message loop until an AlertWindow with this title is among the desktop's
    // components, or the timeout passes. If several match, the last one found is returned; on
    // timeout the result is nullptr.
    pumpMessagesUntil (
        [&] {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                    if (alert->getName() == title)
                        found = alert;
            return found != nullptr;
        },
        timeoutMilliseconds);
    return found;
}

/** The toolbar's previous and next buttons on a library in the test's home folder. */
struct LibraryStepping : EditorRig
{
    // Every patch path below is resolved against this root; the collections named "Saved / X" in
    // the tests are the folders X under it.
    juce::File root = defaultPatchLibraryRoot();

    juce::String property (const char* key) { return state().getProperty (key).toString(); }

    /** A patch file whose osc1 timbre knob tells it apart, written by another processor. */
    juce::File writePatch (const juce::String& relativePath, float timbre)
    {
        // A second processor writes the file, so the editor's processor and its undo history stay
        // untouched; the patches differ only in osc1.timbre.
        TalvorProcessor other;
        other.getParameterState().getParameter ("osc1.timbre")->setValueNotifyingHost (timbre);
        auto document = other.createPatchState();
        const auto file = root.getChildFile (relativePath);
        // Creating the parent folder lets a relative path such as "Bass/D.k310k" name a collection
        // that does not exist yet.
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (document->toString()));
        return file;
    }

    // Reads the normalised value back from the editor's processor; the tests compare it within
    // 1e-4 rather than exactly.
    float timbre() { return processor->getParameterState().getParameter ("osc1.timbre")->getValue(); }

    /** Marks the file as the current patch, as loading it from the library does. */
    void makeCurrent (const juce::File& file, const juce::String& collection)
    {
        // Passing nullptr as the undo manager keeps these settings out of the undo history, so the
        // counts taken afterwards see only the steps.
        state().setProperty ("patchName", file.getFileNameWithoutExtension(), nullptr);
        state().setProperty ("libraryFile", file.getFullPathName(), nullptr);
        state().setProperty ("libraryCollection", collection, nullptr);
    }
};
} // namespace

TEST_F (LibraryStepping, NextAndPreviousWrapThroughTheCurrentCollection)
{
    // The files sort A, B, C within "My Patches", and stepping follows that order.
    const auto a = writePatch ("My Patches/A.k310k", 0.2f);
    const auto b = writePatch ("My Patches/B.k310k", 0.4f);
    const auto c = writePatch ("My Patches/C.k310k", 0.6f);
    writePatch ("Bass/D.k310k", 0.8f); // another collection, never stepped onto
    auto& editor = openEditor();
    // Starting at B, the steps below go +1 to C, +1 wraps to A, -1 wraps back to C, and -1 returns
    // to B.
    makeCurrent (b, "Saved / My Patches");
    const auto undoBefore = processor->getUndoHistory().changeCounter;

    struct Step
    {
        int direction;
        juce::File expected;
        float timbre;
    };
    for (const auto& step : { Step { +1, c, 0.6f }, Step { +1, a, 0.2f }, Step { -1, c, 0.6f }, Step { -1, b, 0.4f } })
    {
        editor.stepLibraryPatch (step.direction);
        EXPECT_EQ (property ("libraryFile"), step.expected.getFullPathName());
        EXPECT_EQ (property ("patchName"), step.expected.getFileNameWithoutExtension());
        EXPECT_EQ (property ("libraryCollection"), "Saved / My Patches");
        EXPECT_NEAR (timbre(), step.timbre, 1.0e-4f);
    }
    // Each step is one undoable edit.
    EXPECT_EQ (processor->getUndoHistory().changeCounter, undoBefore + 4);

    // The toolbar buttons are wired to the same steps.
    editor.nextPatchButton.triggerClick();
    pumpMessages (30);
    EXPECT_EQ (property ("libraryFile"), c.getFullPathName());
    editor.previousPatchButton.triggerClick();
    pumpMessages (30);
    EXPECT_EQ (property ("libraryFile"), b.getFullPathName());
}

TEST_F (LibraryStepping, APatchOutsideItsCollectionStepsToTheEndsAndAnEmptyOneDoesNothing)
{
    const auto first = writePatch ("Keys/First.k310k", 0.1f);
    const auto last = writePatch ("Keys/Last.k310k", 0.9f);
    auto& editor = openEditor();

    // Saved elsewhere since: the state still names "Keys", but the file is not in it.
    const auto elsewhere = writePatch ("Other/Moved.k310k", 0.5f);
    // makeCurrent sets the "Keys" collection, and the next line overrides libraryFile with a file
    // that is not in Keys.
    makeCurrent (elsewhere, "Saved / Keys");
    state().setProperty ("libraryFile", root.getChildFile ("Keys/Gone.k310k").getFullPathName(), nullptr);
    // With the current file missing from its collection, +1 lands on the first file.
    editor.stepLibraryPatch (+1);
    EXPECT_EQ (property ("libraryFile"), first.getFullPathName());

    // libraryFile is reset to the missing file before the -1 step, because the previous step moved
    // it; -1 from there lands on the last file.
    state().setProperty ("libraryFile", root.getChildFile ("Keys/Gone.k310k").getFullPathName(), nullptr);
    editor.stepLibraryPatch (-1);
    EXPECT_EQ (property ("libraryFile"), last.getFullPathName());

    // The last file of a folder was deleted: its collection is empty, nothing moves.
    const auto lonely = writePatch ("Lonely/Only.k310k", 0.3f);
    makeCurrent (lonely, "Saved / Lonely");
    // Deleting the only file leaves "Lonely" empty, so neither step below may change libraryFile
    // or add an undo entry.
    ASSERT_TRUE (lonely.deleteFile());
    const auto undoBefore = processor->getUndoHistory().changeCounter;
    editor.stepLibraryPatch (+1);
    editor.stepLibraryPatch (-1);
    EXPECT_EQ (property ("libraryFile"), lonely.getFullPathName());
    EXPECT_EQ (processor->getUndoHistory().changeCounter, undoBefore);
}

TEST_F (LibraryStepping, FactoryProgramsStepWithinTheirCategory)
{
    const auto& catalogue = factoryPresets();
    auto& editor = openEditor();
    // Loading preset 0 as an edit leaves no patchName, so stepping starts from the factory program
    // rather than from a file.
    processor->performEdit ([&] { processor->applyFactoryPreset (0); });
    ASSERT_FALSE (state().hasProperty ("patchName"));

    // The category of preset 0, in catalogue order.
    std::vector<int> members;
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].category == catalogue[0].category)
            members.push_back (static_cast<int> (i));
    ASSERT_GE (members.size(), 2u);

    // +1 goes to members[1]; -1 returns to 0, and the second -1 wraps round to members.back().
    editor.stepLibraryPatch (+1);
    EXPECT_EQ (processor->getCurrentProgram(), members[1]);
    EXPECT_EQ (property ("libraryCollection"), "Factory / " + catalogue[0].category);
    editor.stepLibraryPatch (-1);
    editor.stepLibraryPatch (-1);
    EXPECT_EQ (processor->getCurrentProgram(), members.back());
    // A factory program has no file, so the step clears libraryFile.
    EXPECT_EQ (property ("libraryFile"), "");
}

TEST_F (LibraryStepping, AfterThePatchBeforeAnAiEditNextLoadsTheNewestVersion)
{
    const auto versions = patchArchiveFolder (root).getChildFile ("AI Versions");
    const auto revision = [&] (const juce::String& folder, const juce::String& name, const juce::String& created,
                               float timbre) {
        // The "../" path writes outside the library root into the patch archive's "AI Versions"
        // folder. Each Before file's timbre is 0.1 below its After file's.
        writePatch ("../Patch Archive/AI Versions/" + folder + "/Before.k310k", timbre - 0.1f);
        writePatch ("../Patch Archive/AI Versions/" + folder + "/After.k310k", timbre);
        // The Revision.xml beside each pair gives the display name and a creation time; "new" has
        // the later time.
        versions.getChildFile (folder + "/Revision.xml")
            .replaceWithText ("<AIRevision name=\"" + name + "\" summary=\"s\" created=\"" + created + "\"/>");
    };
    revision ("old", "Older", "2026-01-01T10:00:00", 0.3f);
    revision ("new", "Newer", "2026-02-01T10:00:00", 0.7f);
    auto& editor = openEditor();

    const auto before = versions.getChildFile ("old/Before.k310k");
    state().setProperty ("patchName", "Before AI edit", nullptr);
    state().setProperty ("libraryFile", before.getFullPathName(), nullptr);
    state().setProperty ("libraryCollection", "AI Versions", nullptr);

    // From the older revision's Before file, +1 loads the newest revision's After file. It names
    // the patch from that revision's name attribute ("Newer") and keeps the "AI Versions"
    // collection.
    editor.stepLibraryPatch (+1);
    EXPECT_EQ (property ("libraryFile"), versions.getChildFile ("new/After.k310k").getFullPathName());
    EXPECT_EQ (property ("patchName"), "Newer");
    EXPECT_EQ (property ("libraryCollection"), "AI Versions");
    EXPECT_NEAR (timbre(), 0.7f, 1.0e-4f);
}

TEST_F (LibraryStepping, AnUnreadableNeighbourLeavesThePatchAndSaysSo)
{
    const auto good = writePatch ("Pads/A good.k310k", 0.25f);
    const auto broken = root.getChildFile ("Pads/B broken.k310k");
    // Truncated XML stands for a file cut off in the middle of a write; it sorts after "A good",
    // so +1 from "A good" lands on it.
    ASSERT_TRUE (broken.replaceWithText ("<PARAMS><PARAM id=")); // cut off mid-write
    auto& editor = openEditor();
    makeCurrent (good, "Saved / Pads");
    const auto timbreBefore = timbre();
    const auto undoBefore = processor->getUndoHistory().changeCounter;

    editor.stepLibraryPatch (+1);

    // The refused step reports itself in an alert, while the file, the timbre and the undo count
    // all stay as they were.
    auto* alert = findAlert ("Patch could not be loaded");
    ASSERT_NE (alert, nullptr);
    EXPECT_TRUE (alert->getDescription().endsWith ("The saved patch is unreadable. Your current patch is still open."))
        << alert->getDescription();
    EXPECT_EQ (property ("libraryFile"), good.getFullPathName());
    EXPECT_EQ (timbre(), timbreBefore);
    EXPECT_EQ (processor->getUndoHistory().changeCounter, undoBefore);
    // The alert is modal, so it is dismissed and the message loop pumped before the test ends.
    alert->exitModalState (0);
    pumpMessages (30);
}
