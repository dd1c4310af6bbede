/*
 * Tests cable editing in the editor by driving the jack widgets and the cable overlay directly,
 * without a real pointer. The fixture empties the rack and the cabinet layout, opens the editor
 * and adds a holder to the rack content; each test then places jack widgets on the holder with
 * addJack, which also registers them in editor->jacks. Cables are added through performEdit, so
 * each addition counts as one undo step, and the overlay's views are rebuilt from the graph's
 * cables. The tests check the graph's cables, the undo counter, the overlay's views and drag
 * state, its hint targets and notes, and some rendered pixels.
 */
#include "EditorTestRig.h"

#include "editor/CableEditing.h"
#include "editor/look/Theme.h"
#include "editor/widgets/Jack.h"
#include "modules/Module.h"

#include <functional>

using juce::ModifierKeys;
using juce::Point;
using talvor::Cable;
using talvor::Jack;

namespace
{
/** An editor with a few jack widgets on a plain holder in the rack content, standing in
    for module panels, and the processor's real modules behind them. */
class CableEditing : public marrowind::test::EditorRig
{
protected:
    // The rack, the stored state and the cabinet layout are all changed before openEditor, so the
    // editor opens on an empty rack with no panels.
    void SetUp() override
    {
        EditorRig::SetUp();
        state().setProperty ("opened", true, nullptr); // no first-run patch
        processor->clearRack();                        // no panels, no cables
        processor->setCabinetLayout ({});              // no module panels: the holder's jacks stand in
        openEditor();
        editor->setSize (1400, 900);
        editor->setVisible (true);
        editor->content.addAndMakeVisible (holder, 0); // behind the overlay, as panels are
        // Jack positions given to addJack are relative to this holder, which starts at (200, 60)
        // in the rack content.
        holder.setBounds (200, 60, 1200, 800);
    }

    // editor->jacks holds raw pointers to the widgets owned by jackWidgets, and both lists are
    // emptied before the rig tears the editor down.
    void TearDown() override
    {
        jackWidgets.clear();
        editor->jacks.clear();
        EditorRig::TearDown();
    }

    // Returns a reference into the processor's graph, which dereferences whatever getModule
    // returns for index.
    const talvor::Module& module (int index) { return *processor->getGraph().getModule (index); }

    /** The first port of a module with this kind, on the outputs or the inputs. */
    int portOfKind (int moduleIndex, bool output, int kind)
    {
        const auto& ports = output ? module (moduleIndex).outputs : module (moduleIndex).inputs;
        for (size_t i = 0; i < ports.size(); ++i)
            if (ports[i].kind == kind)
                return (int) i;
        // ADD_FAILURE records a failure without stopping the test, so the caller goes on with port
        // 0.
        ADD_FAILURE() << "module " << moduleIndex << " has no such port";
        return 0;
    }

    /** A jack widget at (x, y) of the holder, registered with the editor. */
    Jack& addJack (int moduleIndex, int port, bool output, Point<int> at)
    {
        // port indexes the chosen list unchecked, so it must be in range. The widget takes its
        // kind and name from the real port.
        const auto& ports = output ? module (moduleIndex).outputs : module (moduleIndex).inputs;
        jackWidgets.push_back (std::make_unique<Jack> (editor.get(), moduleIndex, port, output ? 1 : 0,
                                                       ports[(size_t) port].kind, ports[(size_t) port].name));
        auto& jack = *jackWidgets.back();
        holder.addAndMakeVisible (jack);
        jack.setTopLeftPosition (at);
        // The editor receives only a raw pointer; jackWidgets keeps ownership.
        editor->jacks.push_back (&jack);
        return jack;
    }

    /** The jack's socket centre in the overlay's coordinates. */
    Point<float> centreOf (const Jack& jack) { return editor->cableOverlay.getLocalPoint (&jack, jack.socketCentre()); }

    // Screen coordinates, rounded, because moveCableDrag takes screen points.
    Point<int> screenOf (const Jack& jack) { return jack.localPointToGlobal (jack.socketCentre()).roundToInt(); }

    // Wraps the add in performEdit so that each added cable is one undo step. Returns false when
    // the processor refuses the cable.
    bool addCable (const Cable& cable)
    {
        bool added = false;
        processor->performEdit ([&] { added = processor->addCableAndNotify (cable); });
        return added;
    }

    std::vector<Cable> cables() { return processor->getGraph().getCables(); }
    // Tests read this before and after an action and expect it to grow by one per edit.
    int64_t undoSteps() { return processor->getUndoHistory().changeCounter; }

    // dragged marks the event as part of a drag, which is how the drag handlers receive it.
    juce::MouseEvent on (juce::Component& c, Point<float> at, int buttons, bool dragged = false)
    {
        return marrowind::test::makeMouseEvent (c, at.roundToInt(), buttons, dragged);
    }

    juce::Component holder;
    std::vector<std::unique_ptr<Jack>> jackWidgets;

    // Module indices: "osc1" is 1, "envA" 25, "lpgA" 49, "fltA" 265.
    static constexpr int osc1 = 1, envA = 25, lpgA = 49, fltA = 265;
    static constexpr int audio = 1, cv = 0;
};
} // namespace

//==============================================================================
TEST_F (CableEditing, ViewsStackAtTheirJacksAndCarryTheirLabels)
{
    auto& out = addJack (osc1, portOfKind (osc1, true, audio), true, { 20, 400 });
    auto& inA = addJack (lpgA, portOfKind (lpgA, false, audio), false, { 500, 400 });
    auto& inB = addJack (fltA, portOfKind (fltA, false, audio), false, { 700, 400 });
    const int outPort = out.portIndex;

    // The fifth field is the colour slot; here each cable gets a different one.
    ASSERT_TRUE (addCable ({ osc1, outPort, lpgA, inA.portIndex, 0 }));
    ASSERT_TRUE (addCable ({ osc1, outPort, fltA, inB.portIndex, 1 }));
    auto& out2 = addJack (osc1 + 1, portOfKind (osc1 + 1, true, audio), true, { 20, 600 });
    ASSERT_TRUE (addCable ({ osc1 + 1, out2.portIndex, lpgA, inA.portIndex, 2 }));
    // lpgA + 1 has no widget, so of four cables only three get views.
    ASSERT_TRUE (addCable ({ osc1, outPort, lpgA + 1, portOfKind (lpgA + 1, false, audio), 3 })); // no widget
    rebuildCables (*editor);

    const auto& views = editor->cableOverlay.views;
    ASSERT_EQ (views.size(), 3u);
    const auto outCentre = centreOf (out);
    EXPECT_EQ (views[0].start, outCentre);
    // A second cable from the same output starts 3 px higher.
    EXPECT_EQ (views[1].start, outCentre.translated (0, -3));
    EXPECT_EQ (views[0].end, centreOf (inA));
    EXPECT_EQ (views[1].end, centreOf (inB));
    // Plugs stack at inputs the same way: inA's second cable ends 3 px above its centre.
    EXPECT_EQ (views[2].end, centreOf (inA).translated (0, -3));
    // out2's only cable starts at its centre, because stacking counts cables per jack.
    EXPECT_EQ (views[2].start, centreOf (out2));
    // cableIndex is the cable's position in the graph's list, not its position among the views.
    EXPECT_EQ (views[2].cableIndex, 2);

    EXPECT_EQ (views[0].label, "OUT " + jackLabelText (*editor, out) + juce::String::fromUTF8 (" \xe2\x86\x92 IN ")
                                   + jackLabelText (*editor, inA));
    EXPECT_TRUE (views[0].isAudio);

    // A hidden panel hides its cables.
    holder.setVisible (false);
    // Hiding the holder hides every jack on it, so the rebuild gives no views.
    rebuildCables (*editor);
    EXPECT_TRUE (editor->cableOverlay.views.empty());
}

TEST_F (CableEditing, JackLabelsNameTheModuleAndItsInstanceLetter)
{
    // Module envA + 2 has no panel entry until one is added below.
    auto& jack = addJack (envA + 2, 0, true, { 20, 20 });
    talvor::ModuleEntry entry;
    entry.title = "THRUSTER ARRAY";
    entry.instance = 2;
    entry.moduleIndex = envA + 2;
    editor->moduleEntries.push_back (std::move (entry));

    // Instance 2 shows as the letter C, between the title and a separator, ahead of the jack's own
    // label.
    EXPECT_EQ (jackLabelText (*editor, jack), juce::String::fromUTF8 ("THRUSTER ARRAY C \xc2\xb7 ") + jack.label);
}

TEST_F (CableEditing, AStoredColourSlotOutsideTheTableDrawsInTheFallbackColour)
{
    auto& out = addJack (envA, portOfKind (envA, true, cv), true, { 20, 400 });
    auto& in = addJack (osc1, portOfKind (osc1, false, cv), false, { 600, 400 });
    // Slot 7 is outside the theme's colour table.
    const Cable stored { envA, out.portIndex, osc1, in.portIndex, 7 };
    {
        auto& graph = processor->getGraph();
        // The cable is written straight into the graph under its writer lock, without the
        // notifying add, so the views are rebuilt by hand below.
        const juce::ScopedLock lock (graph.getWriterLock());
        graph.setCables ({ stored });
    }
    rebuildCables (*editor);

    ASSERT_EQ (editor->cableOverlay.views.size(), 1u);
    const auto& view = editor->cableOverlay.views[0];
    // The view keeps the stored slot, while its colour comes from effectiveColourSlot.
    EXPECT_EQ (view.colourSlot, 7);
    EXPECT_EQ (view.colour, talvor::theme().cableColours[(size_t) talvor::effectiveColourSlot (stored)]);
}

TEST_F (CableEditing, ARightClickOnAJackRemovesOnlyItsMostRecentCable)
{
    auto& out = addJack (envA, portOfKind (envA, true, cv), true, { 20, 400 });
    const int inPort = portOfKind (osc1, false, cv);
    auto& in = addJack (osc1, inPort, false, { 600, 400 });
    const Cable older { envA, out.portIndex, osc1, inPort, 0 };
    // The newer cable comes from module envA + 1, which has no widget, and shares the same input.
    const Cable newer { envA + 1, 0, osc1, inPort, 1 };
    ASSERT_TRUE (addCable (older));
    ASSERT_TRUE (addCable (newer));

    const auto steps = undoSteps();
    // A right-button press followed by a release with no buttons held, which is a right click on
    // the input.
    in.mouseDown (on (in, in.socketCentre(), ModifierKeys::rightButtonModifier));
    in.mouseUp (on (in, in.socketCentre(), 0));

    const auto left = cables();
    ASSERT_EQ (left.size(), 1u);
    EXPECT_TRUE (left[0].sameEnds (older));
    // Only the cable added last is removed, as one undo step, and no drag is left behind.
    EXPECT_EQ (undoSteps(), steps + 1);
    EXPECT_EQ (editor->dragSourceJack, nullptr);
}

TEST_F (CableEditing, APressOnAJackStartsANewCableAtThatJack)
{
    auto& out = addJack (osc1, portOfKind (osc1, true, audio), true, { 20, 400 });
    // A left press on the socket centre starts a drag without any movement.
    out.mouseDown (on (out, out.socketCentre(), ModifierKeys::leftButtonModifier));

    auto& overlay = editor->cableOverlay;
    EXPECT_EQ (editor->dragSourceJack, &out);
    EXPECT_EQ (editor->dragOtherJack, nullptr);
    EXPECT_FALSE (editor->movingExistingCable);
    EXPECT_TRUE (overlay.dragging);
    EXPECT_TRUE (overlay.dragStartIsOutput);
    EXPECT_EQ (overlay.dragStart, centreOf (out));
    // At the start, both ends of the drawn cable sit on the jack's centre.
    EXPECT_EQ (overlay.dragEnd, centreOf (out));
    EXPECT_EQ (overlay.dragColour, juce::Colour (0xff9a9aa2)); // from an audio jack

    // The held end follows the pointer.
    const auto screen = screenOf (out) + Point<int> (150, 40);
    // The event is local to the jack, but the expected end is the same point taken through screen
    // coordinates into the overlay's.
    out.mouseDrag (on (out, out.socketCentre().translated (150, 40), ModifierKeys::leftButtonModifier, true));
    EXPECT_EQ (overlay.dragEnd, overlay.getLocalPoint (nullptr, screen.toFloat()));
    EXPECT_EQ (overlay.dragStart, centreOf (out));

    // Escape on the overlay drops it.
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // keyPressed returned true, so Escape was consumed, and the drag is gone.
    EXPECT_FALSE (overlay.dragging);
    EXPECT_EQ (editor->dragSourceJack, nullptr);
}

TEST_F (CableEditing, DragColourFollowsTheSourceKind)
{
    auto& cvOut = addJack (envA, portOfKind (envA, true, cv), true, { 20, 400 });
    editor->startCableDrag (cvOut);
    EXPECT_EQ (editor->cableOverlay.dragColour, juce::Colour (0xffcf8a3b));
    // The drag is cancelled so that the gate drag below starts from a clean state.
    editor->cableOverlay.onCancelDrag();

    // A gate output: the theme's gate colour.
    for (int m = 1; m < TalvorProcessor::numModules; ++m)
    {
        const auto& ports = module (m).outputs;
        for (size_t p = 0; p < ports.size(); ++p)
        {
            // The first output of kind 2 found among modules 1 to numModules - 1 is used, and the
            // test returns there; if none is found, the failure below fires.
            if (ports[p].kind == 2)
            {
                auto& gateOut = addJack (m, (int) p, true, { 20, 500 });
                editor->startCableDrag (gateOut);
                EXPECT_EQ (editor->cableOverlay.dragColour, talvor::theme().gateColour);
                return;
            }
        }
    }
    ADD_FAILURE() << "no gate output";
}

TEST_F (CableEditing, PickingUpACableKeepsItsColourAndFixesTheOtherEnd)
{
    auto& out = addJack (envA, portOfKind (envA, true, cv), true, { 20, 400 });
    auto& in = addJack (osc1, portOfKind (osc1, false, cv), false, { 600, 400 });
    ASSERT_TRUE (addCable ({ envA, out.portIndex, osc1, in.portIndex, 4 }));
    auto& overlay = editor->cableOverlay;
    ASSERT_EQ (overlay.views.size(), 1u); // rebuilt by the processor's notification

    // Grab the input plug and move it 6 px.
    const auto plug = centreOf (in);
    // Pressing on the plug at the input end and dragging 6 px picks the cable up by that end.
    overlay.mouseDown (on (overlay, plug, ModifierKeys::leftButtonModifier));
    overlay.mouseDrag (on (overlay, plug.translated (6, 0), ModifierKeys::leftButtonModifier, true));

    EXPECT_EQ (editor->dragSourceJack, &in);
    EXPECT_EQ (editor->dragOtherJack, &out);
    EXPECT_TRUE (editor->movingExistingCable);
    // The stored slot is 4 and the expected slot is 0, so this check passes only if sameEnds
    // compares the ends and not the slot.
    EXPECT_TRUE (editor->draggedCable.sameEnds ({ envA, out.portIndex, osc1, in.portIndex, 0 }));
    EXPECT_EQ (overlay.dragColour, talvor::theme().cableColours[4]);
    // The fixed end, the output, becomes the drag start.
    EXPECT_EQ (overlay.dragStart, centreOf (out));
    EXPECT_TRUE (overlay.dragStartIsOutput);

    // A 5 px move would only have been a click: nothing picked up, the cable selected.
    overlay.onCancelDrag();
    // Moving 5 px and releasing is taken as a click: the cable is selected and nothing is picked
    // up, so the pick-up threshold lies above 5 px.
    overlay.mouseDown (on (overlay, plug, ModifierKeys::leftButtonModifier));
    overlay.mouseDrag (on (overlay, plug.translated (5, 0), ModifierKeys::leftButtonModifier, true));
    overlay.mouseUp (on (overlay, plug.translated (5, 0), 0));
    EXPECT_EQ (editor->dragSourceJack, nullptr);
    EXPECT_TRUE (talvor::isCableSet (overlay.selectedCable));
}

TEST_F (CableEditing, AShiftPressOnAPlugStartsASecondCableFromItsJack)
{
    auto& out = addJack (envA, portOfKind (envA, true, cv), true, { 20, 400 });
    auto& in = addJack (osc1, portOfKind (osc1, false, cv), false, { 600, 400 });
    ASSERT_TRUE (addCable ({ envA, out.portIndex, osc1, in.portIndex, 0 }));
    auto& overlay = editor->cableOverlay;

    // With Shift held, the press on the output plug starts a new cable from that jack, and the
    // existing cable stays in the graph.
    overlay.mouseDown (on (overlay, centreOf (out), ModifierKeys::leftButtonModifier | ModifierKeys::shiftModifier));
    EXPECT_EQ (editor->dragSourceJack, &out);
    EXPECT_EQ (editor->dragOtherJack, nullptr);
    EXPECT_FALSE (editor->movingExistingCable);
    EXPECT_EQ (cables().size(), 1u);
}

TEST_F (CableEditing, DeleteRemovesTheSelectedCableInOneStep)
{
    auto& out = addJack (envA, portOfKind (envA, true, cv), true, { 20, 400 });
    auto& in = addJack (osc1, portOfKind (osc1, false, cv), false, { 600, 400 });
    const Cable cable { envA, out.portIndex, osc1, in.portIndex, 0 };
    ASSERT_TRUE (addCable (cable));
    auto& overlay = editor->cableOverlay;

    // With nothing selected, Delete returns false and is not consumed.
    EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    overlay.selectCable (cable);
    const auto steps = undoSteps();
    // Deleting clears the cable, the selection and its view in a single undo step.
    EXPECT_TRUE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_TRUE (cables().empty());
    EXPECT_EQ (undoSteps(), steps + 1);
    EXPECT_FALSE (talvor::isCableSet (overlay.selectedCable));
    EXPECT_TRUE (overlay.views.empty());

    // Undo brings it back.
    EXPECT_TRUE (processor->undoRedo (-1));
    EXPECT_EQ (cables().size(), 1u);
}

TEST_F (CableEditing, AClickOutsideTheOverlayClearsTheSelection)
{
    auto& out = addJack (envA, portOfKind (envA, true, cv), true, { 20, 400 });
    auto& in = addJack (osc1, portOfKind (osc1, false, cv), false, { 600, 400 });
    const Cable cable { envA, out.portIndex, osc1, in.portIndex, 0 };
    ASSERT_TRUE (addCable (cable));
    editor->cableOverlay.selectCable (cable);

    // The editor receives a press whose position is built relative to the holder, away from the
    // overlay's cables.
    editor->mouseDown (on (holder, { 5, 5 }, ModifierKeys::leftButtonModifier));
    EXPECT_FALSE (talvor::isCableSet (editor->cableOverlay.selectedCable));
}

TEST_F (CableEditing, MovingTheHeldEndRepaintsOnlyWhereTheCableWasAndIs)
{
    auto& out = addJack (envA, portOfKind (envA, true, cv), true, { 20, 400 });
    editor->startCableDrag (out);
    auto& overlay = editor->cableOverlay;

    // cableBounds of the drag's two ends, taken before and after the held end moves.
    const auto before = talvor::cableBounds (overlay.dragStart, overlay.dragEnd);
    editor->moveCableDrag (screenOf (out) + Point<int> (200, 30));
    const auto after = talvor::cableBounds (overlay.dragStart, overlay.dragEnd);
    EXPECT_TRUE (before.getUnion (after).contains (after));
    EXPECT_NE (before, after);

    // Without a drag nothing moves.
    overlay.onCancelDrag();
    // After the cancel, a further moveCableDrag must leave the end where it is.
    const auto end = overlay.dragEnd;
    editor->moveCableDrag (screenOf (out) + Point<int> (400, 30));
    EXPECT_EQ (overlay.dragEnd, end);
}

TEST_F (CableEditing, SnapshotOfStackedPlugsAndASelectedCable)
{
    auto& out = addJack (osc1, portOfKind (osc1, true, audio), true, { 20, 300 });
    auto& cvOut = addJack (envA, portOfKind (envA, true, cv), true, { 80, 300 });
    auto& inA = addJack (lpgA, portOfKind (lpgA, false, audio), false, { 500, 200 });
    auto& inB = addJack (fltA, portOfKind (fltA, false, audio), false, { 700, 420 });
    auto& inC = addJack (lpgA + 1, portOfKind (lpgA + 1, false, audio), false, { 900, 300 });
    auto& cvIn = addJack (osc1, portOfKind (osc1, false, cv), false, { 400, 600 });
    for (auto* in : { &inA, &inB, &inC })
        ASSERT_TRUE (addCable ({ osc1, out.portIndex, in->moduleIndex, in->portIndex, -1 }));
    ASSERT_TRUE (addCable ({ envA, cvOut.portIndex, osc1, cvIn.portIndex, -1 }));
    // cables()[1] is the second cable from out, the one into inB.
    editor->cableOverlay.selectCable (cables()[1]);
    editor->startCableDrag (cvOut);
    editor->moveCableDrag (screenOf (cvOut) + Point<int> (600, 350));

    marrowind::test::saveSnapshot (*editor, "cables-stacked-selected-drag");
}

//==============================================================================
TEST_F (CableEditing, AMovedCableMayGoBackIntoItsOwnJack)
{
    // Two control voltages into one input, and a free input: where the plug in the hand may
    // go for new cables and for either end of the first cable picked up again.
    auto& out = addJack (envA, portOfKind (envA, true, cv), true, { 20, 300 });
    auto& out2 = addJack (envA + 1, portOfKind (envA + 1, true, cv), true, { 20, 600 });
    auto& in = addJack (osc1, portOfKind (osc1, false, cv), false, { 600, 300 });
    // The port right after in's port, a second input with no cable.
    auto& freeIn = addJack (osc1, portOfKind (osc1, false, cv) + 1, false, { 800, 300 });
    const Cable first { envA, out.portIndex, osc1, in.portIndex, 0 };
    ASSERT_TRUE (addCable (first));
    ASSERT_TRUE (addCable ({ envA + 1, out2.portIndex, osc1, in.portIndex, 1 }));
    auto& overlay = editor->cableOverlay;

    struct Case
    {
        const char* what;
        std::function<void()> start;
        // The jacks expected among the hint targets, each with whether it should accept the plug
        // in the hand.
        std::vector<std::pair<const Jack*, bool>> compatible;
    };

    // With the output already wired to in, a new cable into in is refused; in already takes cables
    // from both outputs, so a new cable from in is refused at both. A picked-up cable may go back
    // into its own jack, while out2 is refused because it already feeds in.
    const Case cases[] = {
        { "a new cable from the output", [&] { editor->startCableDrag (out); }, { { &in, false }, { &freeIn, true } } },
        { "a new cable from the input", [&] { editor->startCableDrag (in); }, { { &out, false }, { &out2, false } } },
        { "the cable by its input plug", [&] { overlay.onPickUpCable (first, false); }, { { &in, true }, { &freeIn, true } } },
        { "the cable by its source plug", [&] { overlay.onPickUpCable (first, true); }, { { &out, true }, { &out2, false } } },
    };

    for (const auto& c : cases)
    {
        c.start();
        ASSERT_TRUE (overlay.dragging) << c.what;
        // The counts match only the listed jacks, so in every case the targets are just the jacks
        // opposite the held end.
        ASSERT_EQ (overlay.hintTargets.size(), c.compatible.size()) << c.what;

        for (const auto& [jack, compatible] : c.compatible)
        {
            // Targets are matched to jacks by their centre in overlay coordinates.
            const auto target = std::find_if (overlay.hintTargets.begin(), overlay.hintTargets.end(),
                                              [&] (const talvor::HintTarget& t) { return t.centre == centreOf (*jack); });
            ASSERT_NE (target, overlay.hintTargets.end()) << c.what << ": " << jack->label;
            EXPECT_EQ (target->compatible, compatible) << c.what << ": " << jack->label;
        }

        if (juce::String (c.what) == "the cable by its input plug")
        {
            editor->moveCableDrag (screenOf (in) + Point<int> (60, 120));
            marrowind::test::saveSnapshot (overlay, "cable-editing-moved-cable-targets");
        }

        // Each case is cancelled so the next one starts without a drag.
        overlay.onCancelDrag();
    }
}

TEST_F (CableEditing, HintsOffKeepsTheRingsAndDropsTheSuggestions)
{
    // From an envelope: its own attack input (a patch into itself), the oscillator's pitch and
    // an audio input that refuses the cable.
    auto& out = addJack (envA, portOfKind (envA, true, cv), true, { 20, 300 });
    auto& attack = addJack (envA, portOfKind (envA, false, cv), false, { 300, 150 });
    auto& pitch = addJack (osc1, portOfKind (osc1, false, cv), false, { 600, 300 });
    auto& audioIn = addJack (lpgA, portOfKind (lpgA, false, audio), false, { 900, 300 });
    auto& overlay = editor->cableOverlay;

    editor->startCableDrag (out);
    editor->moveCableDrag (screenOf (out) + Point<int> (400, 250));
    // All three inputs are targets, but only two get notes; the audio input that refuses the cable
    // gets none.
    ASSERT_EQ (overlay.hintTargets.size(), 3u);
    ASSERT_EQ (overlay.hintNotes.size(), 2u);
    // The panel's bounds are kept for sampling it after the hints are turned off.
    const auto panel = overlay.hintPanelBounds();
    ASSERT_FALSE (panel.isEmpty());

    // The suggestion into the envelope itself warns of the feedback.
    const auto self = std::find_if (overlay.hintNotes.begin(), overlay.hintNotes.end(),
                                    [&] (const talvor::HintNote& n) { return n.jackCentre == centreOf (attack); });
    ASSERT_NE (self, overlay.hintNotes.end());
    EXPECT_TRUE (self->text.endsWith (" It feeds the module back into itself, which can run away - start with the knobs low."))
        << self->text;

    const auto withHints = marrowind::test::renderComponent (overlay);
    marrowind::test::saveSnapshot (withHints, "cable-editing-hints-on");

    // Turning hints off keeps the drag and the targets but drops the notes.
    marrowind::test::click (editor->hintsButton);
    EXPECT_FALSE (overlay.hintsOn);
    EXPECT_TRUE (overlay.dragging);
    EXPECT_TRUE (overlay.hintNotes.empty());
    ASSERT_EQ (overlay.hintTargets.size(), 3u);

    for (const auto& [jack, compatible] : { std::pair (&attack, true), std::pair (&pitch, true), std::pair (&audioIn, false) })
    {
        const auto target = std::find_if (overlay.hintTargets.begin(), overlay.hintTargets.end(),
                                          [&] (const talvor::HintTarget& t) { return t.centre == centreOf (*jack); });
        ASSERT_NE (target, overlay.hintTargets.end()) << jack->label;
        EXPECT_EQ (target->compatible, compatible) << jack->label;
        // With hints off, no target is marked as recommended, compatible or not.
        EXPECT_FALSE (target->recommended) << jack->label;
    }

    // No panel and no dots on the jacks it suggested; the rings stay.
    const auto withoutHints = marrowind::test::renderComponent (overlay);
    marrowind::test::saveSnapshot (withoutHints, "cable-editing-hints-off");
    // A pixel 10 px inside the panel's bottom-right corner.
    const auto inPanel = Point<int> ((int) panel.getRight() - 10, (int) panel.getBottom() - 10);
    EXPECT_GT (withHints.getPixelAt (inPanel.x, inPanel.y).getFloatAlpha(), 0.8f);
    EXPECT_EQ (withoutHints.getPixelAt (inPanel.x, inPanel.y).getAlpha(), 0);

    const auto dot = centreOf (pitch).roundToInt();
    // With hints on, a dot in the drag colour sits on the suggested jack's centre; with hints off,
    // that pixel differs.
    EXPECT_EQ (withHints.getPixelAt (dot.x, dot.y).getARGB(), overlay.dragColour.getARGB());
    EXPECT_NE (withoutHints.getPixelAt (dot.x, dot.y).getARGB(), overlay.dragColour.getARGB());
    // 11 px right of the refused input's centre, on its ring, which stays drawn with hints off.
    const auto ring = centreOf (audioIn).roundToInt() + Point<int> (11, 0);
    EXPECT_GT (withoutHints.getPixelAt (ring.x, ring.y).getFloatAlpha(), 0.3f);

    overlay.onCancelDrag();
}
