#include "EditorTestRig.h"

#include "editor/CableEditing.h"
#include "editor/widgets/Jack.h"
#include "modules/Module.h"

using juce::ModifierKeys;
using juce::Point;
using talvor::Cable;
using talvor::Jack;

namespace
{
/** An editor on screen (drops look for the jack under the pointer among the jacks shown)
    with jack widgets standing in for panels: two audio outputs, three audio inputs, a
    control-voltage output and input. */
class CableDrops : public marrowind::test::EditorRig
{
protected:
    void SetUp() override
    {
        EditorRig::SetUp();
        state().setProperty ("opened", true, nullptr);
        processor->clearRack(); // no panels of the default rack, no cables
        openEditor();
        editor->setSize (1400, 900);

        window = std::make_unique<juce::DocumentWindow> ("Marrowind", juce::Colours::black, 0);
        window->setContentNonOwned (editor.get(), true);
        window->setVisible (true);

        editor->content.addAndMakeVisible (holder, 0);
        holder.setBounds (240, 80, 1000, 700);

        // The cleared rack still holds the translator and the output module; only the
        // jacks below take part in the drops.
        editor->jacks.clear();

        audioOut = &addJack (osc1, true, audioKind, { 20, 100 });
        audioOut2 = &addJack (osc1 + 1, true, audioKind, { 20, 300 });
        audioInA = &addJack (lpgA, false, audioKind, { 500, 100 });
        audioInB = &addJack (lpgA + 1, false, audioKind, { 500, 300 });
        cvOut = &addJack (envA, true, cvKind, { 20, 500 });
        cvIn = &addJack (osc1, false, cvKind, { 500, 500 });
        rebuildCables (*editor);
        marrowind::test::pumpMessages (50);
    }

    void TearDown() override
    {
        editor->jacks.clear();
        jackWidgets.clear();
        window->clearContentComponent();
        window.reset();
        EditorRig::TearDown();
    }

    Jack& addJack (int moduleIndex, bool output, int kind, Point<int> at)
    {
        const auto& module = *processor->getGraph().getModule (moduleIndex);
        const auto& ports = output ? module.outputs : module.inputs;
        int port = 0;
        while (port < (int) ports.size() && ports[(size_t) port].kind != kind)
            ++port;
        EXPECT_LT (port, (int) ports.size());

        jackWidgets.push_back (std::make_unique<Jack> (editor.get(), moduleIndex, port, output ? 1 : 0, kind,
                                                       ports[(size_t) port].name));
        auto& jack = *jackWidgets.back();
        holder.addAndMakeVisible (jack);
        jack.setTopLeftPosition (at);
        editor->jacks.push_back (&jack);
        return jack;
    }

    Point<int> screenOf (const Jack& jack) { return jack.localPointToGlobal (jack.socketCentre()).roundToInt(); }
    Point<int> emptyRack() { return holder.localPointToGlobal (Point<int> (800, 650)); }

    /** A press on a jack, a drag and a release at a screen point, as the jack reports them. */
    void dragFromJack (Jack& from, Point<int> screenTarget)
    {
        const auto local = from.getLocalPoint (nullptr, screenTarget);
        const int left = ModifierKeys::leftButtonModifier;
        from.mouseDown (marrowind::test::makeMouseEvent (from, from.socketCentre().roundToInt(), left));
        from.mouseDrag (marrowind::test::makeMouseEvent (from, local, left, true));
        from.mouseUp (marrowind::test::makeMouseEvent (from, local, 0, true));
    }

    /** A press on a plug of the overlay, a drag beyond the click distance and a release. */
    void dragPlug (Point<float> plug, Point<int> screenTarget)
    {
        auto& overlay = editor->cableOverlay;
        const auto local = overlay.getLocalPoint (nullptr, screenTarget);
        const int left = ModifierKeys::leftButtonModifier;
        overlay.mouseDown (marrowind::test::makeMouseEvent (overlay, plug.roundToInt(), left));
        overlay.mouseDrag (marrowind::test::makeMouseEvent (overlay, local, left, true));
        overlay.mouseUp (marrowind::test::makeMouseEvent (overlay, local, 0, true));
    }

    Point<float> plugOf (const Jack& jack) { return editor->cableOverlay.getLocalPoint (&jack, jack.socketCentre()); }

    std::vector<Cable> cables() { return processor->getGraph().getCables(); }
    int64_t undoSteps() { return processor->getUndoHistory().changeCounter; }

    Cable between (const Jack& out, const Jack& in, int slot) const
    {
        return { out.moduleIndex, out.portIndex, in.moduleIndex, in.portIndex, slot };
    }

    void addCable (const Cable& cable)
    {
        processor->performEdit ([&] { ASSERT_TRUE (processor->addCableAndNotify (cable)); });
    }

    std::unique_ptr<juce::DocumentWindow> window;
    juce::Component holder;
    std::vector<std::unique_ptr<Jack>> jackWidgets;
    Jack *audioOut = nullptr, *audioOut2 = nullptr, *audioInA = nullptr, *audioInB = nullptr, *cvOut = nullptr,
         *cvIn = nullptr;

    static constexpr int osc1 = 1, envA = 25, lpgA = 49;
    static constexpr int audioKind = 1, cvKind = 0;
};
} // namespace

TEST_F (CableDrops, NewCablesJoinOnlyAnOutputAndAnInputOfOneFamily)
{
    struct Case
    {
        const char* what;
        Jack* from;
        Jack* to;
        bool made;
    };

    const Case cases[] = {
        { "audio output to audio input", audioOut, audioInA, true },
        { "audio input back to an audio output", audioInB, audioOut2, true },
        { "control output to control input", cvOut, cvIn, true },
        { "output to output", audioOut, audioOut2, false },
        { "input to input", audioInA, audioInB, false },
        { "audio output to control input", audioOut, cvIn, false },
        { "control output to audio input", cvOut, audioInB, false },
    };

    for (const auto& c : cases)
    {
        processor->getGraph().clearCables();
        Jack& from = *c.from;
        Jack& to = *c.to;
        const auto steps = undoSteps();

        dragFromJack (from, screenOf (to));

        const auto list = cables();
        EXPECT_EQ (list.size(), c.made ? 1u : 0u) << c.what;
        EXPECT_EQ (undoSteps(), steps + (c.made ? 1 : 0)) << c.what;
        EXPECT_EQ (editor->dragSourceJack, nullptr) << c.what;
        EXPECT_FALSE (editor->cableOverlay.dragging) << c.what;

        if (c.made && list.size() == 1)
        {
            const Jack& out = from.isOutput != 0 ? from : to;
            const Jack& in = from.isOutput != 0 ? to : from;
            const auto expected = between (out, in, -1);
            EXPECT_TRUE (list[0].sameEnds (expected)) << c.what;
            // Made with slot -1: the graph gives it the fallback colour.
            EXPECT_EQ (list[0].colourSlot, talvor::effectiveColourSlot (expected)) << c.what;
        }
    }

    // A new cable dropped on empty rack makes nothing.
    processor->getGraph().clearCables();
    const auto steps = undoSteps();
    dragFromJack (*audioOut, emptyRack());
    EXPECT_TRUE (cables().empty());
    EXPECT_EQ (undoSteps(), steps);
}

TEST_F (CableDrops, AMovedPlugKeepsItsColourOrUnplugsAwayFromEveryJack)
{
    const auto original = between (*audioOut, *audioInA, 5);
    addCable (original);
    addCable (between (*cvOut, *cvIn, 2));
    ASSERT_EQ (editor->cableOverlay.views.size(), 2u);

    // From input A to input B: one step, same place in the list, same colour.
    auto steps = undoSteps();
    dragPlug (plugOf (*audioInA), screenOf (*audioInB));
    auto list = cables();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_TRUE (list[0].sameEnds (between (*audioOut, *audioInB, 0)));
    EXPECT_EQ (list[0].colourSlot, 5);
    EXPECT_EQ (undoSteps(), steps + 1);
    EXPECT_EQ (editor->dragSourceJack, nullptr);

    // Onto an output: the plug goes back, nothing changes.
    steps = undoSteps();
    dragPlug (plugOf (*audioInB), screenOf (*audioOut2));
    list = cables();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_TRUE (list[0].sameEnds (between (*audioOut, *audioInB, 0)));
    EXPECT_EQ (undoSteps(), steps);

    // The source plug moved to the other audio output.
    dragPlug (plugOf (*audioOut), screenOf (*audioOut2));
    list = cables();
    ASSERT_EQ (list.size(), 2u);
    EXPECT_TRUE (list[0].sameEnds (between (*audioOut2, *audioInB, 0)));
    EXPECT_EQ (list[0].colourSlot, 5);

    // Dropped on empty rack: unplugged, in one step.
    steps = undoSteps();
    dragPlug (plugOf (*audioInB), emptyRack());
    list = cables();
    ASSERT_EQ (list.size(), 1u);
    EXPECT_TRUE (list[0].sameEnds (between (*cvOut, *cvIn, 0)));
    EXPECT_EQ (undoSteps(), steps + 1);
    EXPECT_EQ (editor->cableOverlay.views.size(), 1u);

    // And undo puts it back where it was.
    EXPECT_TRUE (processor->undoRedo (-1));
    EXPECT_EQ (cables().size(), 2u);
}

TEST_F (CableDrops, AChosenCableIsPutDownByTheNextPress)
{
    addCable (between (*audioOut, *audioInA, 1));
    auto& overlay = editor->cableOverlay;

    // The chooser's move: the cable is in the hand without a button held.
    overlay.awaitingDestination = true;
    overlay.onPickUpCable (cables()[0], false);
    ASSERT_EQ (editor->dragSourceJack, audioInA);

    const auto target = overlay.getLocalPoint (nullptr, screenOf (*audioInB));
    overlay.mouseMove (marrowind::test::makeMouseEvent (overlay, target, 0));
    overlay.mouseDown (marrowind::test::makeMouseEvent (overlay, target, ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (cables()[0].sameEnds (between (*audioOut, *audioInB, 0)));
    EXPECT_FALSE (overlay.awaitingDestination);

    // Put down where there is no jack of its direction: nothing changes.
    overlay.awaitingDestination = true;
    overlay.onPickUpCable (cables()[0], false);
    const auto away = overlay.getLocalPoint (nullptr, emptyRack());
    overlay.mouseDown (marrowind::test::makeMouseEvent (overlay, away, ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (cables()[0].sameEnds (between (*audioOut, *audioInB, 0)));
    EXPECT_FALSE (overlay.dragging);
    EXPECT_EQ (editor->dragSourceJack, nullptr);
}

//==============================================================================
namespace
{
/** The default rack with its panels, on screen at full size. */
class CableRack : public marrowind::test::EditorRig
{
protected:
    void SetUp() override
    {
        EditorRig::SetUp();
        state().setProperty ("opened", true, nullptr);
        openEditor();
        editor->setSize (1700, 1000);
        window = std::make_unique<juce::DocumentWindow> ("Marrowind", juce::Colours::black, 0);
        window->setContentNonOwned (editor.get(), true);
        window->setVisible (true);
        marrowind::test::pumpMessages (50);
    }

    void TearDown() override
    {
        window->clearContentComponent();
        window.reset();
        EditorRig::TearDown();
    }

    /** The first shown jack of a module, by direction and kind. */
    Jack* jackOf (int moduleIndex, bool output, int kind)
    {
        for (auto* jack : editor->jacks)
            if (jack->moduleIndex == moduleIndex && (jack->isOutput != 0) == output && jack->kind == kind)
                return jack;
        return nullptr;
    }

    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

TEST_F (CableRack, APatchedRackWithStackedPlugsASelectionAndADrag)
{
    ASSERT_FALSE (editor->jacks.empty());
    auto& overlay = editor->cableOverlay;

    // Three more cables from the first audio output that has panels on both sides.
    Jack* out = jackOf (1, true, 1); // osc1
    ASSERT_NE (out, nullptr);
    std::vector<Jack*> inputs;
    for (auto* jack : editor->jacks)
        if (jack->isOutput == 0 && jack->kind == 1 && jack->moduleIndex != 1 && inputs.size() < 3)
            inputs.push_back (jack);
    ASSERT_EQ (inputs.size(), 3u);

    processor->performEdit ([&]
    {
        for (auto* in : inputs)
            processor->addCableAndNotify ({ out->moduleIndex, out->portIndex, in->moduleIndex, in->portIndex, -1 });
    });

    // Every cable whose jacks are on screen has a view; the stacked plugs climb 3 px each.
    const auto centre = overlay.getLocalPoint (out, out->socketCentre());
    std::vector<float> heights;
    for (const auto& view : overlay.views)
        if (view.sourceModule == out->moduleIndex && view.sourcePort == out->portIndex)
            heights.push_back (view.start.y);
    ASSERT_GE (heights.size(), 3u);
    for (size_t i = 0; i < heights.size(); ++i)
        EXPECT_FLOAT_EQ (heights[i], centre.y - 3.0f * (float) i);

    // Labels name the module and its instance letter.
    const auto& first = overlay.views.front();
    EXPECT_TRUE (first.label.startsWith ("OUT ")) << first.label;
    EXPECT_TRUE (first.label.contains (juce::String::fromUTF8 (" \xe2\x86\x92 IN "))) << first.label;
    EXPECT_TRUE (first.label.contains (juce::String::fromUTF8 (" \xc2\xb7 "))) << first.label;

    marrowind::test::saveSnapshot (*editor, "cables-rack-patched");

    // A plug's centre, as drawn over its panel (the cables alone, without the signal views).
    overlay.flowMode = 0;
    overlay.hintsOn = false;
    const auto image = marrowind::test::renderComponent (editor->content);
    const auto plug = editor->content.getLocalPoint (&overlay, overlay.views.back().end).roundToInt();
    EXPECT_EQ (image.getPixelAt (plug.x, plug.y).getARGB(), 0xff141416u);

    overlay.flowMode = 1;
    overlay.hintsOn = true;
    overlay.selectCable (overlay.views[overlay.views.size() - 2].cable());
    marrowind::test::saveSnapshot (*editor, "cables-rack-selected");

    overlay.clearSelection();
    editor->startCableDrag (*out);
    editor->moveCableDrag (out->localPointToGlobal (out->socketCentre()).roundToInt() + juce::Point<int> (420, 260));
    marrowind::test::saveSnapshot (*editor, "cables-rack-drag");
    overlay.onCancelDrag();
}
