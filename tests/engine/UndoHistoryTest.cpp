#include "engine/UndoHistory.h"
#include "modules/MemoryCore.h"
#include "PatchTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace marrowind::test;

namespace
{
const char* const knob = "osc1.timbre";

/** One undoable edit that turns the knob to a value. */
void turnKnob (TalvorProcessor& p, float value)
{
    p.performEdit ([&] { setParameterValue (p, knob, value); });
}

int entries (const TalvorProcessor& p) { return static_cast<int> (p.getUndoHistory().entries.size()); }
int position (const TalvorProcessor& p) { return p.getUndoHistory().position; }
} // namespace

TEST (UndoHistory, StartsEmpty)
{
    TalvorProcessor p;
    EXPECT_EQ (entries (p), 0);
    EXPECT_EQ (position (p), -1);
    EXPECT_EQ (p.getUndoHistory().changeCounter, 0);
    EXPECT_EQ (p.getUndoHistory().editDepth, 0);
    EXPECT_FALSE (p.undoRedo (-1));
    EXPECT_FALSE (p.undoRedo (1));
}

TEST (UndoHistory, ThreeEditsUndoTwiceThenANewEditCutsTheRedoTail)
{
    TalvorProcessor p;
    turnKnob (p, 3.0f);
    turnKnob (p, 4.0f);
    turnKnob (p, 5.0f);
    EXPECT_EQ (entries (p), 4);
    EXPECT_EQ (position (p), 3);
    EXPECT_EQ (p.getUndoHistory().changeCounter, 3);

    ASSERT_TRUE (p.undoRedo (-1));
    ASSERT_TRUE (p.undoRedo (-1));
    EXPECT_EQ (position (p), 1);
    EXPECT_FLOAT_EQ (parameterValue (p, knob), 3.0f);
    EXPECT_EQ (p.getUndoHistory().changeCounter, 5);

    ASSERT_TRUE (p.undoRedo (1));
    EXPECT_FLOAT_EQ (parameterValue (p, knob), 4.0f);
    ASSERT_TRUE (p.undoRedo (-1));

    turnKnob (p, 9.0f);
    EXPECT_EQ (entries (p), 3);
    EXPECT_EQ (position (p), 2);
    EXPECT_FALSE (p.undoRedo (1));

    ASSERT_TRUE (p.undoRedo (-1));
    EXPECT_FLOAT_EQ (parameterValue (p, knob), 3.0f);
    ASSERT_TRUE (p.undoRedo (-1));
    EXPECT_FLOAT_EQ (parameterValue (p, knob), 2.5f);
    EXPECT_FALSE (p.undoRedo (-1));
}

TEST (UndoHistory, UndoRestoresCablesRackAndLoopsToo)
{
    TalvorProcessor p;
    const auto before = stateBlob (p);

    p.performEdit ([&] {
        p.addCableAndNotify (cableBetween (p, "osc2", 0, "lpgB", 0));
        p.placeModuleInCabinet ("casA", 20);
        p.setCabinetSize (18);
    });
    EXPECT_EQ (p.getGraph().getCables().size(), 9u);

    ASSERT_TRUE (p.undoRedo (-1));
    EXPECT_EQ (p.getGraph().getCables().size(), 8u);
    EXPECT_EQ (p.getCabinetSize(), 24);
    EXPECT_FALSE (p.getCabinetModuleKeys().contains ("casA"));
    EXPECT_TRUE (stateBlob (p) == before);

    ASSERT_TRUE (p.undoRedo (1));
    EXPECT_EQ (p.getGraph().getCables().size(), 9u);
    EXPECT_TRUE (p.getCabinetModuleKeys().contains ("casA"));
}

TEST (UndoHistory, HoldsAtMostAHundredStates)
{
    TalvorProcessor p;
    for (int i = 0; i < 150; ++i)
        turnKnob (p, i % 2 == 0 ? 6.0f : 1.0f);

    EXPECT_EQ (entries (p), TalvorProcessor::maxUndoEntries);
    EXPECT_EQ (position (p), 99);

    for (int step = 1; step <= 99; ++step)
        ASSERT_TRUE (p.undoRedo (-1)) << step;
    EXPECT_EQ (position (p), 0);
    EXPECT_FALSE (p.undoRedo (-1));
}

TEST (UndoHistory, NestedEditsRecordOnce)
{
    TalvorProcessor p;
    p.performEdit ([&] {
        setParameterValue (p, knob, 6.0f);
        p.performEdit ([&] { setParameterValue (p, "osc2.timbre", 7.0f); });
        p.beginEdit();
        setParameterValue (p, "osc3.timbre", 8.0f);
        p.endEdit();
        EXPECT_FALSE (p.undoRedo (-1)); // refused while an edit is open
    });

    EXPECT_EQ (entries (p), 2);
    EXPECT_EQ (p.getUndoHistory().changeCounter, 1);
    ASSERT_TRUE (p.undoRedo (-1));
    for (const auto* id : { "osc1.timbre", "osc2.timbre", "osc3.timbre" })
        EXPECT_FLOAT_EQ (parameterValue (p, id), 2.5f) << id;
}

TEST (UndoHistory, AnEditThatChangesNothingRecordsNothing)
{
    TalvorProcessor p;
    p.performEdit ([&] {
        setParameterValue (p, knob, 7.0f);
        setParameterValue (p, knob, 2.5f);
    });
    EXPECT_EQ (entries (p), 0);
    EXPECT_EQ (p.getUndoHistory().changeCounter, 0);
    EXPECT_TRUE (p.getUndoHistory().pendingSnapshot.isEmpty());
}

TEST (UndoHistory, UnmatchedEndsAndOddDirectionsAreHarmless)
{
    TalvorProcessor p;
    p.endEdit();
    p.endEdit();
    EXPECT_EQ (p.getUndoHistory().editDepth, 0);

    turnKnob (p, 4.0f);
    EXPECT_FALSE (p.undoRedo (2));
    EXPECT_FALSE (p.undoRedo (0));
    EXPECT_FALSE (p.undoRedo (-2));
    EXPECT_FALSE (p.undoRedo (1));
    EXPECT_EQ (position (p), 1);
}

TEST (UndoHistory, AnEditThatThrowsIsStillClosedAndRecorded)
{
    TalvorProcessor p;
    EXPECT_THROW (p.performEdit ([&] {
                      setParameterValue (p, knob, 8.0f);
                      throw std::runtime_error ("generator failed");
                  }),
                  std::runtime_error);

    EXPECT_EQ (p.getUndoHistory().editDepth, 0);
    EXPECT_EQ (entries (p), 2);
    ASSERT_TRUE (p.undoRedo (-1));
    EXPECT_FLOAT_EQ (parameterValue (p, knob), 2.5f);
}

TEST (UndoHistory, AnEditTellsTheEditorOnceOfEachChangeBeforeItCloses)
{
    MessageThreadScope messageThread;
    TalvorProcessor p;
    std::vector<juce::String> told;
    p.onCablesChanged = [&]
    {
        told.push_back ("cables");
        // What the editor writes while it follows the change belongs to the same edit.
        p.getParameterState().state.setProperty ("followed", (int) told.size(), nullptr);
    };
    p.onCabinetChanged = [&] { told.push_back ("cabinet"); };

    struct Case
    {
        const char* what;
        std::function<void()> edit;
        std::vector<juce::String> expected;
    };
    const Case cases[] = {
        { "a rack change, then cables", [&] {
              p.setCabinetSize (12);
              p.placeModuleInCabinet ("envC", 3);
              p.addCableAndNotify (cableBetween (p, "envA", 1, "lpgB", 4));
          }, { "cabinet", "cables" } },
        { "cables, then the rack (a load)", [&] {
              p.addCableAndNotify (cableBetween (p, "envA", 2, "lpgB", 5));
              p.removeModuleFromRack ("envC");
              p.setCabinetSize (24);
          }, { "cables", "cabinet" } },
        { "nested edits", [&] { p.performEdit ([&] { p.setCabinetSize (18); }); }, { "cabinet" } },
        { "nothing to tell", [&] {}, {} },
    };

    for (const auto& c : cases)
    {
        told.clear();
        const auto before = entries (p);
        p.performEdit ([&]
        {
            c.edit();
            EXPECT_TRUE (told.empty()) << c.what << ": held while the edit runs";
        });
        EXPECT_EQ (told, c.expected) << c.what;

        if (! c.expected.empty())
        {
            // What the editor wrote while following is in the entry the edit recorded.
            EXPECT_GT (entries (p), before) << c.what;
            const auto blob = decompressSnapshot (p.getUndoHistory().entries.back());
            const auto recorded = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
            ASSERT_NE (recorded, nullptr);
            EXPECT_EQ (recorded->getStringAttribute ("followed"),
                       p.getParameterState().state.getProperty ("followed").toString())
                << c.what;
        }
    }

    // Outside an edit, the editor is told at once.
    told.clear();
    p.setCabinetSize (6);
    EXPECT_EQ (told, std::vector<juce::String> { "cabinet" });
}

TEST (UndoHistory, ChangesOutsideEditsSurviveUndo)
{
    TalvorProcessor p;
    turnKnob (p, 4.0f);

    // A display setting changes outside any edit, then a knob edit follows.
    p.getParameterState().state.setProperty ("zoom", 1.25, nullptr);
    turnKnob (p, 6.0f);

    ASSERT_TRUE (p.undoRedo (-1));
    EXPECT_FLOAT_EQ (parameterValue (p, knob), 4.0f);
    EXPECT_EQ (static_cast<double> (p.getParameterState().state.getProperty ("zoom")), 1.25);
}

TEST (UndoHistory, KnobGesturesOnTheMessageThreadAreEdits)
{
    MessageThreadScope messageThread;
    TalvorProcessor p;
    auto* parameter = p.getParameterState().getParameter (knob);

    parameter->beginChangeGesture();
    EXPECT_EQ (p.getUndoHistory().editDepth, 1);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (7.0f));
    parameter->endChangeGesture();
    EXPECT_EQ (entries (p), 2);

    // A gesture that ends where it began records nothing.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (3.0f));
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (7.0f));
    parameter->endChangeGesture();
    EXPECT_EQ (entries (p), 2);

    // Gestures from another thread are ignored.
    std::thread other ([parameter] {
        parameter->beginChangeGesture();
        parameter->endChangeGesture();
    });
    other.join();
    EXPECT_EQ (p.getUndoHistory().editDepth, 0);

    ASSERT_TRUE (p.undoRedo (-1));
    EXPECT_FLOAT_EQ (parameterValue (p, knob), 2.5f);
}

TEST (UndoHistory, SnapshotsAreZlibAndComeBackWhole)
{
    TalvorProcessor p;
    const auto blob = stateBlob (p);
    const auto compressed = compressSnapshot (blob);

    ASSERT_GT (compressed.getSize(), 2u);
    EXPECT_LT (compressed.getSize(), blob.getSize() / 4);
    const auto* bytes = static_cast<const uint8_t*> (compressed.getData());
    EXPECT_EQ (bytes[0] & 0x0f, 8);                          // deflate
    EXPECT_EQ (((bytes[0] << 8) | bytes[1]) % 31, 0);        // zlib header check
    EXPECT_TRUE (decompressSnapshot (compressed) == blob);

    juce::MemoryBlock junk ("not zlib at all", 15);
    EXPECT_TRUE (decompressSnapshot (junk).isEmpty());
}

TEST (UndoHistory, SnapshotsDeflatedInKeptPiecesComeBackWhole)
{
    // One compressor deflates blob after blob, taking again the pieces the blob before
    // also held: every result must inflate to exactly its own blob, whatever moved.
    MessageThreadScope messageThread;
    TalvorProcessor p;
    const auto state = stateBlob (p);
    const auto text = [&state] (size_t from, size_t size)
    { return juce::MemoryBlock (static_cast<const char*> (state.getData()) + from, size); };

    const auto withInsert = [&] (size_t at, const char* inserted)
    {
        juce::MemoryBlock blob = text (0, at);
        blob.append (inserted, std::strlen (inserted));
        blob.append (static_cast<const char*> (state.getData()) + at, state.getSize() - at);
        return blob;
    };

    auto oneByteChanged = state;
    oneByteChanged[state.getSize() / 3] = static_cast<char> (oneByteChanged[state.getSize() / 3] ^ 1);

    juce::MemoryBlock untagged (200000, false);
    for (size_t i = 0; i < untagged.getSize(); ++i)
        untagged[i] = static_cast<char> ('a' + (i * 7919) % 23);

    const std::vector<std::pair<const char*, juce::MemoryBlock>> blobs {
        { "a state", state },
        { "the same state again", state },
        { "a tag inserted near the start", withInsert (100, "<CABLE a=\"1\"/>") },
        { "the state again", state },
        { "one byte changed, the length kept", oneByteChanged },
        { "a tag inserted in the middle", withInsert (state.getSize() / 2, "<X/>") },
        { "its first half", text (0, state.getSize() / 2) },
        { "its second half", text (state.getSize() / 2, state.getSize() - state.getSize() / 2) },
        { "text without tags, longer than a piece", untagged },
        { "nothing", juce::MemoryBlock() },
        { "the state once more", state },
    };

    SnapshotCompressor compressor;
    for (const auto& [name, blob] : blobs)
    {
        SCOPED_TRACE (name);
        const auto compressed = compressor.compress (blob);
        ASSERT_GT (compressed.getSize(), 2u);
        const auto* bytes = static_cast<const uint8_t*> (compressed.getData());
        EXPECT_EQ (((bytes[0] << 8) | bytes[1]) % 31, 0);
        EXPECT_TRUE (decompressSnapshot (compressed) == blob);
        if (blob.getSize() > 10000)
            EXPECT_LT (compressed.getSize(), blob.getSize() / 4);
    }
}

TEST (UndoHistory, AnEditStartsFromTheStateAsItIsAfterChangesOutsideEdits)
{
    // An edit that follows another without a change in between starts from the state the
    // last one recorded; every change made between them must still be seen.
    struct Case
    {
        const char* name;
        std::function<void (TalvorProcessor&)> change;
        std::vector<const char*> written {}; // texts the snapshot must hold after the change
    };

    const std::vector<Case> cases {
        { "nothing", [] (TalvorProcessor&) {} },
        { "a display setting", [] (TalvorProcessor& p) { p.getParameterState().state.setProperty ("zoom", 0.75, nullptr); } },
        { "a knob moved by the host", [] (TalvorProcessor& p) { setParameterValue (p, "osc3.timbre", 3.5f); } },
        { "a choice, a whole number and a switch moved by the host",
          [] (TalvorProcessor& p)
          {
              setParameterValue (p, "atlA.model", 5.0f);
              setParameterValue (p, "atlB.transpose", 7.0f);
              setParameterValue (p, "seqA.play1", 0.0f);
          },
          { "id=\"atlA.model\" value=\"5.0\"", "id=\"atlB.transpose\" value=\"7.0\"", "id=\"seqA.play1\" value=\"0.0\"" } },
        { "a knob moved and its value copied into the tree",
          [] (TalvorProcessor& p)
          {
              setParameterValue (p, "osc2.timbre", 7.0f);
              auto child = p.getParameterState().state.getChildWithProperty ("id", "osc2.timbre");
              child.setProperty ("value", 7.0f, nullptr);
          } },
        { "a cable outside an edit", [] (TalvorProcessor& p) { p.addCableAndNotify (cableBetween (p, "osc2", 0, "lpgB", 0)); } },
        { "a rack change outside an edit", [] (TalvorProcessor& p) { p.setCabinetSize (18); } },
        { "a property of a nested element",
          [] (TalvorProcessor& p)
          {
              juce::ValueTree note ("NOTE");
              p.getParameterState().state.appendChild (note, nullptr);
              note.setProperty ("text", "bright", nullptr);
          } },
        { "the value of a PARAM no parameter has",
          [] (TalvorProcessor& p)
          {
              auto& state = p.getParameterState().state;
              juce::ValueTree stray ("PARAM");
              stray.setProperty ("id", "noSuchKnob", nullptr).setProperty ("value", 1.0f, nullptr);
              state.appendChild (stray, nullptr);
              const auto before = stateBlob (p);
              p.beginEdit();
              p.endEdit(); // nothing changed: the stray is in both
              ASSERT_EQ (p.getUndoHistory().pendingSnapshot.getSize(), 0u);
              ASSERT_EQ (stateBlob (p), before);
              state.getChildWithProperty ("id", "noSuchKnob").setProperty ("value", 2.0f, nullptr);
          } },
        { "a parameter's entry moved to the end and its knob turned",
          [] (TalvorProcessor& p)
          {
              auto& state = p.getParameterState().state;
              auto entry = state.getChildWithProperty ("id", "osc3.timbre");
              state.removeChild (entry, nullptr);
              state.appendChild (entry, nullptr);
              setParameterValue (p, "osc3.timbre", 2.5f);
          } },
        { "a whole state loaded",
          [] (TalvorProcessor& p)
          {
              TalvorProcessor other;
              setParameterValue (other, "osc1.timbre", 1.0f);
              const auto blob = stateBlob (other);
              p.setStateInformation (blob.getData(), (int) blob.getSize());
          } },
    };

    MessageThreadScope messageThread;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TalvorProcessor p;
        turnKnob (p, 4.0f);
        turnKnob (p, 5.0f);

        c.change (p);
        const auto changed = stateBlob (p);

        p.beginEdit();
        EXPECT_TRUE (p.getUndoHistory().pendingSnapshot == changed);
        const auto& found = p.getUndoHistory().pendingSnapshot;
        const auto foundText = juce::String::fromUTF8 (static_cast<const char*> (found.getData()) + 8, (int) found.getSize() - 9);
        for (const auto* text : c.written)
            EXPECT_TRUE (foundText.contains (text)) << text;
        setParameterValue (p, knob, 6.0f);
        p.endEdit();

        // Undo returns to the state as the edit found it, the change included.
        ASSERT_TRUE (p.undoRedo (-1));
        EXPECT_TRUE (stateBlob (p) == changed);
    }
}

namespace
{
/** A change made to the state outside any edit, which the next edit must find. */
struct ChangeOutsideEdits
{
    const char* name;
    std::function<void (TalvorProcessor&)> change;
};

/** The changes an edit may find made since the state it could start from was written. */
std::vector<ChangeOutsideEdits> changesOutsideEdits()
{
    return {
        { "nothing", [] (TalvorProcessor&) {} },
        { "a display setting", [] (TalvorProcessor& p) { p.getParameterState().state.setProperty ("zoom", 0.75, nullptr); } },
        { "a knob moved by the host", [] (TalvorProcessor& p) { setParameterValue (p, "osc3.timbre", 3.5f); } },
        { "a cable outside an edit", [] (TalvorProcessor& p) { p.addCableAndNotify (cableBetween (p, "osc2", 0, "lpgB", 0)); } },
    };
}

/** Makes the change, then an edit: the edit starts from the state with the change in it,
    and undoing it returns there. */
void editAfterChangeUndoesToIt (TalvorProcessor& p, const ChangeOutsideEdits& c)
{
    c.change (p);
    const auto changed = stateBlob (p);

    p.beginEdit();
    EXPECT_TRUE (p.getUndoHistory().pendingSnapshot == changed);
    setParameterValue (p, knob, 7.0f);
    p.endEdit();

    ASSERT_TRUE (p.undoRedo (-1));
    EXPECT_TRUE (stateBlob (p) == changed);
    ASSERT_TRUE (p.undoRedo (1));
    EXPECT_FLOAT_EQ (parameterValue (p, knob), 7.0f);
}
} // namespace

TEST (UndoHistory, AnEditAfterAStepStartsFromTheStateTheStepRestored)
{
    // A step restores a state the processor wrote, which it would write again: an edit made
    // next may start from it. Whatever changed the state between the step and the edit must
    // still be in the state the edit found, and undoing the edit returns to it.
    auto cases = changesOutsideEdits();
    cases.push_back ({ "events played into a loop", [] (TalvorProcessor& p)
                       { p.loop.modules[1]->replaceEvents ({ { 0, 0.2f, true }, { 11025, 0.2f, false } }); } });

    MessageThreadScope messageThread;

    for (const int direction : { -1, 1 })
        for (const bool savedSince : { false, true })
            for (const auto& c : cases)
            {
                SCOPED_TRACE (juce::String (c.name) + (direction < 0 ? ", after an undo" : ", after a redo")
                              + (savedSince ? ", a file saved before the step" : ""));
                TalvorProcessor p;
                turnKnob (p, 4.0f);
                turnKnob (p, 5.0f);
                turnKnob (p, 6.0f);

                // A save is no edit: the step puts the file's name back over the one restored.
                if (savedSince)
                    p.getParameterState().state.setProperty ("patchName", "Saved Since", nullptr);

                ASSERT_TRUE (p.undoRedo (-1));
                if (direction > 0)
                {
                    ASSERT_TRUE (p.undoRedo (-1));
                    ASSERT_TRUE (p.undoRedo (1));
                }

                editAfterChangeUndoesToIt (p, c);
            }
}

TEST (UndoHistory, AnEditAfterAStepWritesEachEntryAsTheStepRestoredIt)
{
    // The texts kept for the parameters' entries were written from the tree the step
    // replaced. Where the restored tree's entry differs (another property in it), the
    // snapshots after the step write the restored entry, and an edit's undo returns to it.
    MessageThreadScope messageThread;
    TalvorProcessor p;
    auto& state = p.getParameterState().state;

    turnKnob (p, 2.5f);
    p.performEdit ([&] { state.getChildWithProperty ("id", knob).setProperty ("note", "bright", nullptr); });
    p.performEdit ([&] { state.getChildWithProperty ("id", knob).removeProperty ("note", nullptr); });
    ASSERT_FALSE (stateText (p).contains ("note=\"bright\""));

    ASSERT_TRUE (p.undoRedo (-1));
    EXPECT_TRUE (stateText (p).contains ("id=\"osc1.timbre\" value=\"2.5\" note=\"bright\""));

    setParameterValue (p, "osc3.timbre", 3.5f);
    const auto found = stateBlob (p);
    turnKnob (p, 7.25f);
    EXPECT_TRUE (stateText (p).contains ("id=\"osc1.timbre\" value=\"7.25\" note=\"bright\""));

    ASSERT_TRUE (p.undoRedo (-1));
    EXPECT_TRUE (stateBlob (p) == found);
    ASSERT_TRUE (p.undoRedo (1));
    EXPECT_TRUE (stateText (p).contains ("id=\"osc1.timbre\" value=\"7.25\" note=\"bright\""));
}

TEST (UndoHistory, AnEditAfterTheStateWasWrittenAheadStartsFromTheStateItFinds)
{
    // The state written ahead after a load stands for the state the next edit finds only
    // while nothing changed it: whatever did must be in the entry the edit's undo returns to.
    auto cases = changesOutsideEdits();
    cases.push_back ({ "another state loaded", [] (TalvorProcessor& p)
                       {
                           TalvorProcessor other;
                           setParameterValue (other, "osc1.timbre", 1.0f);
                           const auto blob = stateBlob (other);
                           p.setStateInformation (blob.getData(), (int) blob.getSize());
                       } });

    MessageThreadScope messageThread;

    for (const bool editedBefore : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (editedBefore ? ", edits made before the load" : ""));

            TalvorProcessor source;
            setParameterValue (source, "osc2.timbre", 2.0f);
            const auto loaded = stateBlob (source);

            TalvorProcessor p;
            if (editedBefore)
                turnKnob (p, 4.0f);
            p.setStateInformation (loaded.getData(), (int) loaded.getSize());

            // Written once, whatever the idle ticks that follow.
            p.writeStateForNextEdit();
            EXPECT_TRUE (p.getUndoHistory().lastRecorded == stateBlob (p));
            p.writeStateForNextEdit();

            editAfterChangeUndoesToIt (p, c);
            EXPECT_EQ (p.undoRedo (-1) && p.undoRedo (-1), editedBefore);
        }
}

TEST (UndoHistory, SnapshotsFollowEveryChangeOfAParameterEntry)
{
    // A snapshot keeps the text of each parameter's entry for the next one: whatever
    // changes in an entry must still reach the text.
    MessageThreadScope messageThread;
    TalvorProcessor p;
    auto& state = p.getParameterState().state;


    // After an edit the tree's changes are counted, and an entry's kept text is taken on
    // its value alone while nothing in the tree's entries changed.
    turnKnob (p, 2.5f);
    EXPECT_TRUE (stateText (p).contains ("id=\"osc1.timbre\" value=\"2.5\""));

    // The parameter state copies the value into the tree in its own time; a change of
    // any other property of the entry would take the tree's value back into the knob.
    setParameterValue (p, knob, 7.25f);
    EXPECT_TRUE (stateText (p).contains ("id=\"osc1.timbre\" value=\"7.25\""));
    auto entry = state.getChildWithProperty ("id", "osc1.timbre");
    entry.setProperty ("value", 7.25f, nullptr);
    entry.setProperty ("note", "bright", nullptr);
    EXPECT_TRUE (stateText (p).contains ("id=\"osc1.timbre\" value=\"7.25\" note=\"bright\""));

    entry.removeProperty ("note", nullptr);
    EXPECT_FALSE (stateText (p).contains ("note=\"bright\""));

    // The entry moved to another place among the children, another in its place.
    const int index = state.indexOf (entry);
    state.moveChild (index, index + 1, nullptr);
    const auto moved = stateText (p);
    EXPECT_TRUE (moved.contains ("id=\"osc1.timbre\" value=\"7.25\""));
    const auto other = "id=\"" + state.getChild (index).getProperty ("id").toString() + "\"";
    EXPECT_LT (moved.indexOf (other), moved.indexOf ("id=\"osc1.timbre\""));
}

TEST (UndoHistory, SnapshotsWriteTheGraphsCablesWhateverChangedSince)
{
    // The cables are not written into the tree again while neither the graph's cables nor
    // the tree have changed since: any change of either must still reach the snapshot.
    struct Case
    {
        const char* name;
        std::function<void (TalvorProcessor&)> change;
        bool graphChanged;
    };

    const auto cables = [] (TalvorProcessor& p) { return p.getParameterState().state.getChildWithName ("CABLES"); };

    const std::vector<Case> cases {
        { "a cable's colour changed in the tree", [&] (TalvorProcessor& p) { cables (p).getChild (0).setProperty ("colourSlot", 5, nullptr); }, false },
        { "a cable's entry removed from the tree", [&] (TalvorProcessor& p) { cables (p).removeChild (0, nullptr); }, false },
        { "every cable's entry removed from the tree", [&] (TalvorProcessor& p) { cables (p).removeAllChildren (nullptr); }, false },
        { "a cable added to the graph alone",
          [] (TalvorProcessor& p) { p.getGraph().addCable (cableBetween (p, "osc2", 0, "lpgB", 0)); }, true },
        { "a cable recoloured in the graph alone",
          [] (TalvorProcessor& p)
          {
              auto& graph = p.getGraph();
              const juce::ScopedLock sl (graph.getWriterLock());
              auto recoloured = graph.cablesWhileLocked();
              recoloured.front().colourSlot = (talvor::effectiveColourSlot (recoloured.front()) + 1) % 6;
              graph.setCables (std::move (recoloured));
          },
          true },
    };

    MessageThreadScope messageThread;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TalvorProcessor p;
        turnKnob (p, 4.0f);
        turnKnob (p, 5.0f);
        const auto before = stateBlob (p);

        c.change (p);
        p.beginEdit();
        const auto found = p.getUndoHistory().pendingSnapshot;
        p.endEdit();

        // What the tree holds is what the graph holds, entry for entry.
        const auto graphCables = p.getGraph().getCables();
        ASSERT_EQ (cables (p).getNumChildren(), (int) graphCables.size());
        for (int i = 0; i < (int) graphCables.size(); ++i)
            EXPECT_EQ ((int) cables (p).getChild (i).getProperty ("colourSlot"),
                       talvor::effectiveColourSlot (graphCables[(size_t) i]));

        if (c.graphChanged)
            EXPECT_FALSE (found == before);
        else
            EXPECT_TRUE (found == before);
    }
}

TEST (UndoHistory, EntriesDeflatedAfterTheEditAreReadyAndWholeWhenRead)
{
    // On the message thread an edit's entries are deflated on a thread of their own: read,
    // undone or replaced straight after the edit, each must be complete and exactly what
    // deflating its state gives, whatever else moved the knobs in between.
    MessageThreadScope messageThread;
    TalvorProcessor p;
    const auto cable = cableBetween (p, "osc2", 0, "lpgB", 0);

    const auto expectEntry = [&p] (int index, const juce::MemoryBlock& blob)
    {
        const auto& entry = p.getUndoHistory().entries[static_cast<size_t> (index)];
        EXPECT_TRUE (decompressSnapshot (entry) == blob) << index;
        EXPECT_TRUE (entry == compressSnapshot (blob)) << index;
    };

    for (int i = 0; i < 120; ++i)
    {
        SCOPED_TRACE (i);
        if (i % 5 == 2)
        {
            // A host thread moves another knob between two edits.
            std::thread host ([&p, i] { setParameterValue (p, "osc3.timbre", 1.0f + static_cast<float> (i % 7)); });
            host.join();
        }

        const auto before = stateBlob (p);
        if (i % 3 == 0)
            p.performEdit ([&] { i % 2 == 0 ? p.addCableAndNotify (cable) : p.removeCableAndNotify (cable); });
        else
            turnKnob (p, 1.0f + static_cast<float> (i % 9));
        const auto after = stateBlob (p);
        if (after == before)
            continue;

        if (i % 4 == 1)
        {
            // Undone and redone straight away, while its entries may still be on their way.
            ASSERT_TRUE (p.undoRedo (-1));
            EXPECT_TRUE (stateBlob (p) == before);
            ASSERT_TRUE (p.undoRedo (1));
            EXPECT_TRUE (stateBlob (p) == after);
        }

        expectEntry (position (p), after);
        expectEntry (position (p) - 1, before);

        // Written from kept texts, the state is still the framework's own document of it.
        if (i % 10 == 0)
        {
            auto document = p.getParameterState().copyState().createXml();
            for (auto* child : document->getChildWithTagNameIterator ("PARAM"))
                if (auto* parameter = p.getParameterState().getParameter (child->getStringAttribute ("id")))
                    child->setAttribute ("value", juce::var (p.stateValueOf (*parameter)).toString());
            juce::MemoryBlock framework;
            juce::AudioProcessor::copyXmlToBinary (*document, framework);
            EXPECT_TRUE (stateBlob (p) == framework);
        }
    }
    EXPECT_EQ (entries (p), TalvorProcessor::maxUndoEntries);

    // A processor let go while its last entries are being deflated.
    for (int i = 0; i < 4; ++i)
    {
        TalvorProcessor short_lived;
        short_lived.performEdit ([&] { setParameterValue (short_lived, knob, 2.0f + static_cast<float> (i)); });
    }
}
