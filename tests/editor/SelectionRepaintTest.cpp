// A selected cable dims every other cable; however the selection ends, the window must show
// the cables at full strength again where it repaints, and must repaint everywhere they
// changed: painted only where the editor asked, it must equal a paint from scratch, pixel for
// pixel, in each flow mode, with the rack playing and stopped.

#include "WindowRepaintRig.h"

#include "editor/EditorMenus.h"
#include "editor/look/Theme.h"
#include "editor/LookMenu.h"
#include "editor/RackSlots.h"
#include "editor/widgets/Jack.h"

#include <numeric>

namespace
{
using talvor::Cable;

class SelectionRepaint : public marrowind::test::WindowRepaintRig
{
protected:
    talvor::CableOverlay& overlay() { return editor->cableOverlay; }

    /** A point on the cable's curve, away from every plug, where a click picks that cable;
        nothing when there is none. */
    std::optional<juce::Point<int>> pointOnCable (const Cable& cable)
    {
        const auto* view = overlay().findCableView (cable);
        if (view == nullptr)
            return std::nullopt;

        // From the middle of the curve outwards.
        const auto& points = view->curve ((float) overlay().getHeight()).points;
        std::vector<size_t> order (points.size());
        std::iota (order.begin(), order.end(), (size_t) 0);
        const auto middle = (int) points.size() / 2;
        std::stable_sort (order.begin(), order.end(), [middle] (size_t a, size_t b)
                          { return std::abs ((int) a - middle) < std::abs ((int) b - middle); });

        for (const auto i : order)
        {
            const auto p = points[i].roundToInt();
            if (! overlay().visibleArea().contains (p) || overlay().hitTestCablePlugs (p.toFloat()))
                continue;
            if (const auto hit = overlay().hitTestCableCurve (p.toFloat()); hit && hit->sameEnds (cable))
                return p;
        }

        return std::nullopt;
    }

    /** Presses and releases the mouse on the overlay at p, as a user's click. */
    void clickOverlay (juce::Point<int> p, int buttons = juce::ModifierKeys::leftButtonModifier)
    {
        overlay().mouseDown (marrowind::test::makeMouseEvent (overlay(), p, buttons));
        overlay().mouseUp (marrowind::test::makeMouseEvent (overlay(), p, 0));
    }

    /** A cable that a click on its curve selects, other than `other`, from the middle of the
        list on. */
    std::optional<Cable> clickableCable (const Cable& other = talvor::noCable())
    {
        const auto& views = overlay().views;
        for (size_t k = 0; k < views.size(); ++k)
        {
            const auto cable = views[(views.size() / 2 + k) % views.size()].cable();
            if (! cable.sameEnds (other) && pointOnCable (cable))
                return cable;
        }
        return std::nullopt;
    }

    /** Selects a cable by a click on its curve; the cable selected. */
    Cable selectACable()
    {
        const auto cable = clickableCable();
        EXPECT_TRUE (cable.has_value());
        if (! cable)
            return talvor::noCable();

        EXPECT_FALSE (talvor::isCableSet (overlay().selectedCable)) << context;
        EXPECT_TRUE (overlay().chooserCables.empty()) << context;
        clickOverlay (*pointOnCable (*cable));
        EXPECT_TRUE (overlay().selectedCable.sameEnds (*cable)) << context;
        return *cable;
    }

    /** The case being run, for the failures. */
    juce::String context;

    void pressKey (int keyCode) { overlay().keyPressed (juce::KeyPress (keyCode)); }

    /** The first racked panel that shows, for a click beside the cables. */
    talvor::PanelBase* shownPanel()
    {
        for (auto& entry : editor->moduleEntries)
            if (entry.panel != nullptr && entry.panel->isVisible())
                return entry.panel.get();
        return nullptr;
    }

    /** Runs the first item of the menu whose text is `text`. */
    static bool runMenuItem (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text && it.getItem().action)
            {
                it.getItem().action();
                return true;
            }
        return false;
    }

    /** The editor's entry of a module. */
    const talvor::ModuleEntry* entryOf (int moduleIndex) const
    {
        for (const auto& entry : editor->moduleEntries)
            if (entry.moduleIndex == moduleIndex)
                return &entry;
        return nullptr;
    }

    /** A plug shared by several cables, away from the rack's edges; nothing when there is none. */
    std::optional<juce::Point<int>> stackedPlug()
    {
        const auto area = overlay().visibleArea().reduced (60);
        for (const auto& view : overlay().views)
            if (area.contains (view.start.roundToInt()) && overlay().viewsAtJackEnd (view.cable(), true).size() > 1)
                return view.start.roundToInt();
        return std::nullopt;
    }
};

TEST_F (SelectionRepaint, EveryWayASelectionEndsShowsTheCablesAsTheyAre)
{
    // A selection ends; some ways take steps (the removal undone and redone). The selection
    // is made by a click before each way, on the rack as the ways before left it.
    struct Way
    {
        const char* name;
        std::function<void (const Cable& selected)> end;
        std::function<void()> restore = {}; // the rack back as it was, where the way changed it much
        bool newRack = false;                // the selection stays when the new rack has the cable too
    };

    const auto shownRight = [&] (const char* when)
    { EXPECT_EQ (pixelsShownWrong ("selection-ends-wrong " + context + " " + when), 0) << context << ": " << when << " in " << wrongArea.toString(); };

    const auto reselect = [&] (const Cable& cable)
    {
        const auto at = pointOnCable (cable);
        ASSERT_TRUE (at.has_value()) << context;
        clickOverlay (*at);
        ASSERT_TRUE (overlay().selectedCable.sameEnds (cable)) << context;
        shownRight ("selected again");
    };
    const auto undo = [&] { editor->stepPatchHistory (-1); };

    const std::vector<Way> ways {
        { "Delete", [&] (const Cable&) { pressKey (juce::KeyPress::deleteKey); } },
        { "Backspace", [&] (const Cable&) { pressKey (juce::KeyPress::backspaceKey); } },
        { "Escape", [&] (const Cable&) { pressKey (juce::KeyPress::escapeKey); } },
        { "a right click on the selected cable", [&] (const Cable& selected) { clickOverlay (*pointOnCable (selected), juce::ModifierKeys::rightButtonModifier); } },
        { "a right click on another cable", [&] (const Cable& selected)
          { clickOverlay (*pointOnCable (*clickableCable (selected)), juce::ModifierKeys::rightButtonModifier); } },
        { "a right click on the selected cable's input", [&] (const Cable& selected)
          {
              auto* jack = editor->findCableEndJack (selected, false);
              ASSERT_NE (jack, nullptr);
              jack->mouseDown (marrowind::test::makeMouseEvent (*jack, jack->socketCentre().roundToInt(), juce::ModifierKeys::rightButtonModifier));
              jack->mouseUp (marrowind::test::makeMouseEvent (*jack, jack->socketCentre().roundToInt(), 0));
          } },
        { "a click beside the cables", [&] (const Cable&)
          {
              auto* panel = shownPanel();
              ASSERT_NE (panel, nullptr);
              editor->mouseDown (marrowind::test::makeMouseEvent (*panel, { 5, 5 }, juce::ModifierKeys::leftButtonModifier));
          } },
        { "a click on another cable", [&] (const Cable& selected) { clickOverlay (*pointOnCable (*clickableCable (selected))); } },
        { "a click on the selected cable", [&] (const Cable& selected) { clickOverlay (*pointOnCable (selected)); } },
        { "its plug dragged away and dropped on no jack", [&] (const Cable& selected)
          {
              const auto* view = overlay().findCableView (selected);
              ASSERT_NE (view, nullptr);
              const auto plug = view->end.roundToInt();
              const int held = juce::ModifierKeys::leftButtonModifier;
              overlay().mouseDown (marrowind::test::makeMouseEvent (overlay(), plug, held));
              overlay().mouseDrag (marrowind::test::makeMouseEvent (overlay(), plug + juce::Point<int> (30, 40), held, true));
              overlay().mouseUp (marrowind::test::makeMouseEvent (overlay(), plug + juce::Point<int> (30, 40), 0, true));
          } },
        { "Delete, then the removal undone", [&] (const Cable&)
          {
              pressKey (juce::KeyPress::deleteKey);
              shownRight ("the removal");
              editor->stepPatchHistory (-1);
          } },
        { "Delete, undone, then redone", [&] (const Cable&)
          {
              pressKey (juce::KeyPress::deleteKey);
              editor->stepPatchHistory (-1);
              shownRight ("the removal undone");
              editor->stepPatchHistory (1);
          } },
        { "an undo that takes the selected cable away", [&] (const Cable& selected)
          {
              // Deleted and made again, the cable is selected; the undo of the making takes it.
              pressKey (juce::KeyPress::deleteKey);
              processor->performEdit ([&] { processor->addCableAndNotify (selected); });
              shownRight ("the cable made again");
              reselect (selected);
              editor->stepPatchHistory (-1);
          } },
        { "a redo that takes the selected cable away", [&] (const Cable& selected)
          {
              // Deleted and brought back by an undo, the cable is selected; the redo of the
              // deletion takes it.
              pressKey (juce::KeyPress::deleteKey);
              editor->stepPatchHistory (-1);
              shownRight ("the deletion undone");
              reselect (selected);
              editor->stepPatchHistory (1);
          } },
        { "a roll", [&] (const Cable&) { roll (4711); }, undo, true },
        { "a factory load", [&] (const Cable&) { ASSERT_TRUE (loadFactoryPatch (3)); }, undo, true },
        { "its source module taken out of the case", [&] (const Cable& selected)
          {
              const auto* entry = entryOf (selected.sourceModule);
              ASSERT_NE (entry, nullptr);
              ASSERT_TRUE (runMenuItem (buildRemoveModuleMenu (*editor, entry->key, entry->title), "Remove from case"));
          }, undo },
    };

    for (const int flowMode : { 0, 1, 2 })
    {
        for (const bool play : { true, false })
        {
            // Each round starts from the whole dense rack: the ways before took cables away.
            ASSERT_TRUE (loadDenseRack());
            playing = play;
            setFlowMode (*editor, flowMode == 0 ? talvor::flowMenu::off : flowMode);
            tick (2);
            EXPECT_EQ (pixelsShownWrong(), 0) << "flow " << flowMode;

            for (const auto& way : ways)
            {
                context = juce::String ("flow ") + juce::String (flowMode) + (play ? ", playing, " : ", stopped, ") + way.name;
                const auto selected = selectACable();
                ASSERT_TRUE (talvor::isCableSet (selected));
                tick();
                shownRight ("selected");

                way.end (selected);
                shownRight ("ended");

                tick (2);
                shownRight ("ticks after");
                if (way.newRack && overlay().findCableView (selected) != nullptr)
                {
                    pressKey (juce::KeyPress::escapeKey);
                    shownRight ("the selection kept on the new rack, then Escape");
                }

                EXPECT_FALSE (talvor::isCableSet (overlay().selectedCable)) << context << ": the selection stays";

                if (way.restore)
                {
                    way.restore();
                    tick();
                    shownRight ("the rack as it was");
                }
            }
        }
    }
}

TEST_F (SelectionRepaint, TheChooserShowsEachCableItSelects)
{
    // Stacked plugs list their cables in the chooser: a row selects its cable, the footer
    // cycles the selection through them every two seconds, and Escape ends it all. Each
    // moves the selection, which dims every other cable.
    const auto plug = stackedPlug();
    ASSERT_TRUE (plug.has_value());

    const auto clickFooter = [&]
    {
        const auto panel = overlay().chooserBounds();
        clickOverlay ({ panel.getX() + 20, panel.getBottom() - 6 });
    };

    struct Step
    {
        const char* name;
        std::function<void()> apply;
    };

    const std::vector<Step> steps {
        { "a click on stacked plugs opens the chooser", [&] { clickOverlay (*plug); } },
        { "its second row selects a cable", [&] { overlay().chooseRow (1); } },
        { "its first row selects another", [&] { overlay().chooseRow (0); } },
        { "the footer starts the cycle", [&] { clickFooter(); } },
        { "the cycle moves on", [&] { tick (61); } },
        { "and on again", [&] { tick (60); } },
        { "Escape ends it all", [&] { pressKey (juce::KeyPress::escapeKey); } },
        { "stacked plugs dragged open the chooser to move", [&]
          {
              const int held = juce::ModifierKeys::leftButtonModifier;
              overlay().mouseDown (marrowind::test::makeMouseEvent (overlay(), *plug, held));
              overlay().mouseDrag (marrowind::test::makeMouseEvent (overlay(), *plug + juce::Point<int> (8, 8), held, true));
              overlay().mouseUp (marrowind::test::makeMouseEvent (overlay(), *plug + juce::Point<int> (8, 8), 0, true));
          } },
        { "a row picks its cable up, selected", [&] { overlay().chooseRow (0); } },
        { "Escape puts it back, still selected", [&] { editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "and Escape again ends the selection", [&] { pressKey (juce::KeyPress::escapeKey); } },
        { "the chooser again, then a click beside it", [&]
          {
              clickOverlay (*plug);
              overlay().chooseRow (1);
              editor->mouseDown (marrowind::test::makeMouseEvent (editor->rackViewport, { 20, 300 },
                                                                  juce::ModifierKeys::leftButtonModifier));
          } },
    };

    for (const int flowMode : { 1, 2 })
    {
        setFlowMode (*editor, flowMode);
        tick (2);
        EXPECT_EQ (pixelsShownWrong(), 0) << "flow " << flowMode;

        for (const auto& step : steps)
        {
            context = "flow " + juce::String (flowMode) + ", " + step.name;
            step.apply();
            EXPECT_EQ (pixelsShownWrong ("chooser-wrong " + context), 0) << context << " in " << wrongArea.toString();
        }

        EXPECT_TRUE (overlay().chooserCables.empty() && ! talvor::isCableSet (overlay().selectedCable));
    }
}

TEST_F (SelectionRepaint, TheSelectionFollowsTheAnimatedFinish)
{
    // The animated finish moves the accent, in which the selected cable's halo is drawn:
    // the halo follows it wherever it lies, as the panels do, not only where the signal
    // views repaint.
    struct PhaseKept
    {
        float phase = talvor::auroraPhase();
        ~PhaseKept() { talvor::auroraPhase() = phase; }
    } phaseKept;
    talvor::auroraPhase() = 0.0f;

    ASSERT_TRUE (runMenuItem (buildLookMenu (*editor), "Aurora"));
    ASSERT_TRUE (talvor::finishColoursAnimate());

    for (const int flowMode : { 0, 2 })
    {
        setFlowMode (*editor, flowMode == 0 ? talvor::flowMenu::off : flowMode);
        tick();
        EXPECT_EQ (pixelsShownWrong(), 0) << "flow " << flowMode;

        const auto selected = selectACable();
        EXPECT_EQ (pixelsShownWrong(), 0) << "flow " << flowMode << ", selected";

        for (int step = 0; step < 4; ++step)
        {
            tick (15);
            EXPECT_EQ (pixelsShownWrong ("aurora-selection-wrong"), 0) << "flow " << flowMode << ", ticks " << step;
        }

        clickOverlay (*pointOnCable (selected));
        EXPECT_EQ (pixelsShownWrong(), 0) << "flow " << flowMode << ", deselected";
    }
}

TEST_F (SelectionRepaint, APlugPickedUpWithNothingSelectedRepaintsWhatTheDragShows)
{
    // With no selection and no chooser, picking a cable up by its plug ends nothing that
    // was drawn: only what the drag shows is repainted (the plug in the hand, the hints),
    // not the whole rack. With a selection, the cables come back at full strength.
    const auto& views = overlay().views;
    const auto area = overlay().visibleArea().reduced (60);
    const auto lone = std::find_if (views.begin(), views.end(), [&] (const talvor::CableView& view)
    {
        return area.contains (view.end.roundToInt()) && overlay().viewsAtJackEnd (view.cable(), false).size() == 1;
    });
    ASSERT_NE (lone, views.end());
    const auto cable = lone->cable();
    const auto plug = lone->end.roundToInt();
    const int held = juce::ModifierKeys::leftButtonModifier;

    int64_t alone = 0, withSelection = 0; // the pixels the pickup repainted
    const auto repaintedPixels = [this]
    {
        int64_t pixels = 0;
        for (const auto& r : repainted)
            pixels += (int64_t) r.getWidth() * r.getHeight();
        return pixels;
    };

    for (const bool selectedFirst : { false, true })
    {
        context = selectedFirst ? "selected first" : "nothing selected";

        if (selectedFirst)
        {
            const auto at = pointOnCable (cable);
            ASSERT_TRUE (at.has_value());
            clickOverlay (*at);
            ASSERT_TRUE (overlay().selectedCable.sameEnds (cable));
            EXPECT_EQ (pixelsShownWrong(), 0) << context;
        }

        overlay().mouseDown (marrowind::test::makeMouseEvent (overlay(), plug, held));
        EXPECT_EQ (pixelsShownWrong(), 0) << context << ", pressed";
        overlay().mouseDrag (marrowind::test::makeMouseEvent (overlay(), plug + juce::Point<int> (30, 40), held, true));
        ASSERT_TRUE (overlay().dragging) << context;
        EXPECT_EQ (pixelsShownWrong(), 0) << context << " in " << wrongArea.toString();

        (selectedFirst ? withSelection : alone) = repaintedPixels();

        // Let go away from every jack: the cable is unplugged; the undo brings it back.
        overlay().mouseUp (marrowind::test::makeMouseEvent (overlay(), plug + juce::Point<int> (30, 40), 0, true));
        EXPECT_FALSE (overlay().dragging) << context;
        EXPECT_EQ (pixelsShownWrong(), 0) << context << ", let go";

        if (overlay().findCableView (cable) == nullptr)
            editor->stepPatchHistory (-1);
        ASSERT_NE (overlay().findCableView (cable), nullptr) << context;
        EXPECT_EQ (pixelsShownWrong(), 0) << context << ", back";
    }

    // The selection's end repaints every cable; the drag alone far less.
    EXPECT_GT (alone, 0);
    EXPECT_LT (2 * alone, withSelection);
}
} // namespace
