#include "editor/CableHost.h"
#include "engine/TalvorProcessor.h"
#include "panels/FlightComputerPanel.h"
#include "panels/PanelBase.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using marrowind::test::makeMouseEvent;

namespace
{
constexpr int left = juce::ModifierKeys::leftButtonModifier;
constexpr int right = juce::ModifierKeys::rightButtonModifier;
constexpr int middle = juce::ModifierKeys::middleButtonModifier;

/** Records which panel callbacks a press reaches. */
struct CallbackLog
{
    std::vector<int> dragPhases;
    int presetMenus = 0;
    int bodyMenus = 0;

    void attach (talvor::PanelBase& panel, bool withPresetMenu)
    {
        panel.onModuleDrag = [this] (talvor::PanelBase*, int phase, juce::Point<int>) { dragPhases.push_back (phase); };
        panel.onBodyMenu = [this] (talvor::PanelBase*) { ++bodyMenus; };

        if (withPresetMenu)
            panel.onPresetMenu = [this] (talvor::PanelBase*) { ++presetMenus; };
    }
};

struct PressCase
{
    const char* what;
    bool withPresetMenu;
    juce::Point<int> position;
    int buttons;
    std::vector<int> dragPhases; // after press, drag and release
    int presetMenus;
    int bodyMenus;
};

class PanelPress : public ::testing::TestWithParam<PressCase>
{
};
} // namespace

TEST_P (PanelPress, ReachesTheRightCallback)
{
    const auto& c = GetParam();
    talvor::PanelBase panel ("TITLE", "SUBTITLE", "A");
    panel.setSize (300, 432);
    CallbackLog log;
    log.attach (panel, c.withPresetMenu);

    panel.mouseDown (makeMouseEvent (panel, c.position, c.buttons));
    panel.mouseDrag (makeMouseEvent (panel, c.position + juce::Point<int> (30, 5), c.buttons, true));
    panel.mouseUp (makeMouseEvent (panel, c.position + juce::Point<int> (30, 5), 0, true));

    EXPECT_EQ (log.dragPhases, c.dragPhases) << c.what;
    EXPECT_EQ (log.presetMenus, c.presetMenus) << c.what;
    EXPECT_EQ (log.bodyMenus, c.bodyMenus) << c.what;
    EXPECT_FALSE (panel.dragging) << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    TitleStripAndBody, PanelPress,
    ::testing::Values (
        PressCase { "left press in the title strip drags the module", true, { 60, 20 }, left, { 0, 1, 2 }, 0, 0 },
        PressCase { "middle press in the title strip drags too", true, { 60, 20 }, middle, { 0, 1, 2 }, 0, 0 },
        PressCase { "last row of the title strip still drags", true, { 60, 37 }, left, { 0, 1, 2 }, 0, 0 },
        PressCase { "left press in the preset box opens the preset menu", true, { 190, 15 }, left, {}, 1, 0 },
        PressCase { "right press in the preset box opens the preset menu", true, { 277, 25 }, right, {}, 1, 0 },
        PressCase { "right press elsewhere in the title strip opens the preset menu", true, { 60, 20 }, right, {}, 1, 0 },
        PressCase { "right press on the body opens the body menu", true, { 60, 38 }, right, {}, 0, 1 },
        PressCase { "left press on the body does nothing", true, { 60, 200 }, left, {}, 0, 0 },
        PressCase { "without a preset menu the box area drags", false, { 190, 15 }, left, { 0, 1, 2 }, 0, 0 },
        PressCase { "without a preset menu a right press in the strip does nothing", false, { 60, 20 }, right, {}, 0, 0 }));

TEST (PanelBase, StartsWithCustomPresetNoSlotAndNoCallbacks)
{
    talvor::PanelBase panel ("T", "S", "B");
    EXPECT_EQ (panel.presetName, "Custom");
    EXPECT_EQ (panel.rackSlot, -1);
    EXPECT_EQ (panel.caseStamp, -1);
    EXPECT_TRUE (panel.showMakerPlate);
    EXPECT_FALSE (panel.animated);
    EXPECT_FALSE (panel.onModuleDrag || panel.onPresetMenu || panel.onBodyMenu);
}

TEST (PanelBase, DragWithoutCallbackNeverStarts)
{
    talvor::PanelBase panel ("T", "S", "");
    panel.setSize (300, 432);
    panel.mouseDown (makeMouseEvent (panel, { 40, 20 }, left));
    EXPECT_FALSE (panel.dragging);
}

TEST (PanelBase, PresetBoxFollowsThePanelWidth)
{
    talvor::PanelBase panel ("T", "S", "");
    panel.setSize (300, 432);
    EXPECT_TRUE (panel.presetBoxBounds().isEmpty()) << "no box without a preset menu";

    panel.onPresetMenu = [] (talvor::PanelBase*) {};
    EXPECT_EQ (panel.presetBoxBounds(), juce::Rectangle<int> (178, 10, 100, 16));
    panel.setSize (600, 432);
    EXPECT_EQ (panel.presetBoxBounds(), juce::Rectangle<int> (474, 10, 104, 16));
    panel.setSize (150, 432);
    EXPECT_EQ (panel.presetBoxBounds(), juce::Rectangle<int> (70, 10, 58, 16));
}

TEST (PanelBase, HoverOverThePresetBoxIsTracked)
{
    talvor::PanelBase panel ("T", "S", "");
    panel.setSize (300, 432);
    panel.onPresetMenu = [] (talvor::PanelBase*) {};
    panel.mouseMove (makeMouseEvent (panel, { 200, 18 }, 0));
    EXPECT_TRUE (panel.presetHover);
    panel.mouseMove (makeMouseEvent (panel, { 100, 18 }, 0));
    EXPECT_FALSE (panel.presetHover);
    panel.mouseMove (makeMouseEvent (panel, { 200, 18 }, 0));
    panel.mouseExit (makeMouseEvent (panel, { 200, 18 }, 0));
    EXPECT_FALSE (panel.presetHover);
}

TEST (BlankPanel, ClicksOnlyOnAPlainLeftRelease)
{
    talvor::BlankPanel panel;
    panel.setSize (300, 432);
    int clicks = 0;

    // Without a callback a click is harmless.
    panel.mouseUp (makeMouseEvent (panel, { 150, 200 }, left));

    panel.onClick = [&clicks] { ++clicks; };
    panel.mouseUp (makeMouseEvent (panel, { 150, 200 }, left));
    EXPECT_EQ (clicks, 1);
    panel.mouseUp (makeMouseEvent (panel, { 150, 200 }, right));
    EXPECT_EQ (clicks, 1) << "a right release does not add a module";
    panel.mouseUp (makeMouseEvent (panel, { 150, 200 }, left, true));
    EXPECT_EQ (clicks, 1) << "a release that ends a drag does not add a module";
}

TEST (BlankPanel, ShowsAddModuleOnlyWithAClickAction)
{
    talvor::BlankPanel panel;
    panel.setSize (300, 432);
    const auto plain = marrowind::test::renderComponent (panel);
    panel.onClick = [] {};
    const auto offered = marrowind::test::renderComponent (panel);
    marrowind::test::saveSnapshot (offered, "blank-panel");

    // The text band between the hexagons changes only when the action exists.
    int changed = 0;
    for (int y = 204; y < 228; ++y)
        for (int x = 12; x < 288; ++x)
            changed += plain.getPixelAt (x, y) != offered.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (changed, 50);
}

TEST (FlightComputerPanel, SlotCellsReportTheirSlotAndTheRestGoesToTheBase)
{
    struct NoHost : talvor::CableHost
    {
        void startCableDrag (talvor::Jack&) override {}
        void moveCableDrag (juce::Point<int>) override {}
        void endCableDrag (juce::Point<int>) override {}
        void removeJackCable (talvor::Jack&) override {}
    } host;

    TalvorProcessor processor;
    talvor::FlightComputerPanel panel (processor.getParameterState(), host, processor.prg.indices[0], "prgA",
                                       processor.prg.modules[0], {});
    panel.setSize (300, 440);
    EXPECT_EQ (panel.title, "FLIGHT COMPUTER");
    EXPECT_FALSE (panel.showMakerPlate);
    EXPECT_EQ (panel.shownSlot, -1);

    // Without a callback a press on a cell is harmless.
    panel.mouseDown (makeMouseEvent (panel, { 30, 230 }, left));

    std::vector<int> slots;
    panel.onSlotClicked = [&slots] (int slot) { slots.push_back (slot); };
    for (int slot = 0; slot < 8; ++slot)
        panel.mouseDown (makeMouseEvent (panel, talvor::FlightComputerPanel::slotCell (slot).getCentre(),
                                         slot % 2 == 0 ? left : right));

    EXPECT_EQ (slots, (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_EQ (talvor::FlightComputerPanel::slotCell (7), juce::Rectangle<int> (212, 288, 26, 26));

    panel.mouseDown (makeMouseEvent (panel, { 150, 200 }, left));
    EXPECT_EQ (slots.size(), 8u) << "a press between the cells is not a slot";
}
