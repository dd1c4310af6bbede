/*
 * Checks the translator, bridge and contact plate panels: where their jacks, knobs and lights sit,
 * which ports the jacks map to, and snapshot images. It also drives the contact plate with mouse
 * events built by hand and reads back the key index, key-down, new-press and pressure values the
 * panel writes into its ContactPlate module. Both plates belong to the processor that every test
 * shares, so the fixture clears them before each test.
 */
#include "PanelTestRig.h"

#include "editor/widgets/Led.h"
#include "modules/ContactPlate.h"
#include "panels/BridgePanel.h"
#include "panels/ContactPlatePanel.h"
#include "panels/TranslatorPanel.h"

#include <cmath>

using namespace marrowind::test;
using talvor::ContactPlatePanel;

namespace
{
constexpr int left = juce::ModifierKeys::leftButtonModifier;
constexpr int right = juce::ModifierKeys::rightButtonModifier;

/** The translator, the output module and the touch keys: the panels at the rack's edges. */
class EdgePanels : public PanelRig
{
protected:
    // Both plates are cleared because they live in the shared processor. A pad held or a pressure
    // left over from an earlier test would otherwise carry into this one.
    void SetUp() override
    {
        PanelRig::SetUp();
        for (auto* plate : { firstPlate(), secondPlate() })
            resetPlate (*plate);
    }

    static talvor::ContactPlate* firstPlate() { return processor().kbd.modules[0]; }
    static talvor::ContactPlate* secondPlate() { return processor().kbd.modules[1]; }

    // Zeroes the four values the panel writes, so each test starts with no pad held and no pending
    // press.
    static void resetPlate (talvor::ContactPlate& plate)
    {
        plate.keyIndex = 0;
        plate.keyDown = false;
        plate.newPress = false;
        plate.pressure = 0.0f;
    }

    // Builds a plate panel for the given module key, labelled "A" for "kbd" and "B" for any other
    // key, and wires it to the first plate unless another module is given.
    std::unique_ptr<ContactPlatePanel> plate (const juce::String& key = "kbd", talvor::ContactPlate* module = firstPlate())
    {
        auto panel = std::make_unique<ContactPlatePanel> (parameters(), host, indexOf (key), key,
                                                          key == "kbd" ? "A" : "B", module);
        place (*panel, 600);
        return panel;
    }

    // Calls mouseDown directly with a built event rather than going through a real mouse, so the
    // test controls the button and position exactly.
    static void press (juce::Component& c, juce::Point<int> p, int buttons = left)
    {
        c.mouseDown (makeMouseEvent (c, p, buttons));
    }
    static void drag (juce::Component& c, juce::Point<int> p) { c.mouseDrag (makeMouseEvent (c, p, left, true)); }
    static void lift (juce::Component& c, juce::Point<int> p) { c.mouseUp (makeMouseEvent (c, p, left)); }
};
} // namespace

TEST_F (EdgePanels, TranslatorJacksAndFace)
{
    talvor::TranslatorPanel panel (host, indexOf ("midi"));
    place (panel, 300);

    expectJacksCoverTheModule (panel, indexOf ("midi"));
    EXPECT_EQ (portOf (panel, "OSC 3", true), std::make_tuple (8, 1, 0));
    EXPECT_EQ (portOf (panel, "OSC 3", false), std::make_tuple (6, 0, 0));
    EXPECT_EQ (portOf (panel, "CLOCK", false), std::make_tuple (8, 0, 2));
    EXPECT_EQ (portOf (panel, "GATE", true), std::make_tuple (1, 1, 2));

    EXPECT_EQ (panel.title, "TRANSLATOR");
    EXPECT_EQ (panel.subtitle, "MIDI + OSC / CONTROL VOLTAGE");
    EXPECT_TRUE (panel.showMakerPlate);
    // Twenty jacks in two groups of ten. The first runs from (20, 75) to (84, 315), and the second
    // repeats that span 140 pixels to the right.
    ASSERT_EQ (panel.jacks.size(), 20u);
    EXPECT_EQ (panel.jacks[0]->getBounds(), juce::Rectangle<int> (20, 75, 34, 40));
    EXPECT_EQ (panel.jacks[9]->getPosition(), juce::Point<int> (84, 315));
    EXPECT_EQ (panel.jacks[10]->getPosition(), juce::Point<int> (160, 75));
    EXPECT_EQ (panel.jacks[19]->getPosition(), juce::Point<int> (224, 315));
    EXPECT_EQ (panel.gateLight->getBounds(), juce::Rectangle<int> (252, 20, 16, 16));
    ASSERT_EQ (panel.getLights().size(), 1u);
    EXPECT_EQ (panel.getLights()[0], panel.gateLight.get());
    EXPECT_TRUE (all<talvor::LabeledKnob> (panel).empty());

    snapshotInTwoFinishes (panel, "translator");
}

TEST_F (EdgePanels, BridgeJacksKnobsAndMeters)
{
    talvor::BridgePanel panel (parameters(), host, indexOf ("out"));
    place (panel, 300);

    expectJacksCoverTheModule (panel, indexOf ("out"));
    expectEveryControlBound (panel);
    EXPECT_EQ (portOf (panel, "LEVEL", false, 2), std::make_tuple (6, 0, 0));
    EXPECT_EQ (portOf (panel, "PAN", false, 2), std::make_tuple (10, 0, 0));
    EXPECT_EQ (portOf (panel, "4", false), std::make_tuple (3, 0, 1));

    // Master comes first, then a level and pan pair for each of the four channels in order.
    EXPECT_EQ (knobIds (panel), juce::StringArray ({ "out.master", "out.lev1", "out.pan1", "out.lev2", "out.pan2",
                                                     "out.lev3", "out.pan3", "out.lev4", "out.pan4" }));
    EXPECT_EQ (panel.title, "DAR AVUVIZ");
    EXPECT_FALSE (panel.showMakerPlate);
    EXPECT_EQ (panel.levelKnobs[2]->getBounds(), juce::Rectangle<int> (56, 204, 60, 68));
    EXPECT_EQ (panel.panKnobs[3]->getBounds(), juce::Rectangle<int> (122, 280, 54, 62));
    EXPECT_EQ (panel.panJacks[1]->getPosition(), juce::Point<int> (244, 142));
    EXPECT_EQ (panel.masterKnob->getBounds(), juce::Rectangle<int> (106, 364, 68, 62));
    EXPECT_EQ (panel.rightLight->getBounds(), juce::Rectangle<int> (41, 369, 24, 24));

    ASSERT_EQ (panel.getLights().size(), 2u);
    EXPECT_EQ (panel.getLights()[0], panel.leftLight.get());
    EXPECT_EQ (panel.getLights()[1], panel.rightLight.get());

    // A lit meter is set before the snapshot so the image shows a light at partial brightness.
    panel.leftLight->brightness = 0.7f;
    snapshotInTwoFinishes (panel, "dar-avuviz");
}

TEST_F (EdgePanels, ContactPlateLayoutAndJacks)
{
    auto panel = plate();
    expectJacksCoverTheModule (*panel, indexOf ("kbd"));
    expectEveryControlBound (*panel);

    EXPECT_EQ (panel->title, "CONTACT PLATE");
    EXPECT_EQ (panel->subtitle, "CAPACITIVE TOUCH KEYS");
    EXPECT_FALSE (panel->showMakerPlate);
    EXPECT_EQ (panel->transpose->getBounds(), juce::Rectangle<int> (24, 66, 96, 20));
    EXPECT_EQ (panel->glide->getBounds(), juce::Rectangle<int> (140, 48, 64, 88));
    EXPECT_EQ (panel->glide->parameterId, "kbd.glide");
    EXPECT_EQ (panel->pulseOut->getPosition(), juce::Point<int> (480, 58));
    EXPECT_EQ (portOf (*panel, "PRESS", true), std::make_tuple (2, 1, 0));
    EXPECT_EQ (panel->touchLight->getBounds(), juce::Rectangle<int> (404, 56, 24, 24));
    ASSERT_EQ (panel->getLights().size(), 1u);
}

TEST_F (EdgePanels, PressPlaysThePadUnderThePointerWithItsPressure)
{
    auto panel = plate();
    auto& module = *firstPlate();

    press (*panel, { 590, 200 });
    EXPECT_EQ (module.keyIndex.load(), 14) << "the right edge still plays the last pad (\"D\")";
    EXPECT_TRUE (module.keyDown.load());
    EXPECT_TRUE (module.newPress.load());
    // The expected pressures follow 1 - (y - 150) / 170: y 200 gives about 0.706 and y 235 gives
    // 0.5.
    EXPECT_NEAR (module.pressure.load(), 1.0f - 50.0f / 170.0f, 1.0e-6f);
    EXPECT_EQ (panel->getPressedKey(), 14);
    lift (*panel, { 590, 200 });

    resetPlate (module);
    press (*panel, { 600, 200 });
    EXPECT_FALSE (module.keyDown.load()) << "right of the band plays nothing";
    EXPECT_FALSE (module.newPress.load());
    EXPECT_EQ (panel->getPressedKey(), -1);
    lift (*panel, { 600, 200 });

    struct PressureCase
    {
        int y;
        float pressure;
    };
    // At y 320 that formula would give 0, but the expected value is 0.1. At 150 it gives full
    // pressure.
    for (auto c : { PressureCase { 320, 0.1f }, PressureCase { 150, 1.0f }, PressureCase { 235, 0.5f } })
    {
        press (*panel, { 100, c.y });
        EXPECT_NEAR (module.pressure.load(), c.pressure, 1.0e-6f) << c.y;
        EXPECT_EQ (module.keyIndex.load(), 2);
        lift (*panel, { 100, c.y });
    }
}

TEST_F (EdgePanels, DraggingOnOnePadChangesPressureAcrossPadsPressesAgain)
{
    auto panel = plate();
    auto& module = *firstPlate();

    press (*panel, { 60, 200 }); // pad 1
    module.newPress = false;     // as the audio block does

    // Still on pad 1: only pressure follows the pointer, and the flag cleared above stays clear.
    drag (*panel, { 70, 300 });
    EXPECT_EQ (module.keyIndex.load(), 1);
    EXPECT_FALSE (module.newPress.load()) << "no retrigger on the same pad";
    EXPECT_NEAR (module.pressure.load(), 1.0f - 150.0f / 170.0f, 1.0e-6f);

    // Moving onto another pad counts as a fresh press and raises newPress again.
    drag (*panel, { 100, 300 }); // pad 2
    EXPECT_EQ (module.keyIndex.load(), 2);
    EXPECT_TRUE (module.newPress.load());
    EXPECT_EQ (panel->getPressedKey(), 2);

    drag (*panel, { 100, 400 }); // out of the band: still held
    EXPECT_TRUE (module.keyDown.load());
    EXPECT_EQ (panel->getPressedKey(), 2);

    // Releasing anywhere, even far outside the panel, lets go of the pad and zeroes its pressure.
    lift (*panel, { 900, 900 }); // anywhere
    EXPECT_FALSE (module.keyDown.load());
    EXPECT_EQ (module.pressure.load(), 0.0f);
    EXPECT_EQ (panel->getPressedKey(), -1);
}

TEST_F (EdgePanels, HeaderPressesDragTheModuleAndRightPressesPlay)
{
    auto panel = plate();
    auto& module = *firstPlate();
    std::vector<int> phases;
    int bodyMenus = 0;
    panel->onModuleDrag = [&] (talvor::PanelBase*, int phase, juce::Point<int>) { phases.push_back (phase); };
    panel->onBodyMenu = [&] (talvor::PanelBase*) { ++bodyMenus; };

    // A press in the header goes to module dragging, with phases 0, 1 and 2 for down, drag and up
    // in that order, and never plays a pad.
    press (*panel, { 100, 20 });
    drag (*panel, { 100, 200 });
    lift (*panel, { 100, 200 });
    EXPECT_EQ (phases, (std::vector<int> { 0, 1, 2 }));
    EXPECT_FALSE (module.keyDown.load()) << "the header never plays";
    EXPECT_FALSE (module.newPress.load());

    // A right-button press on the pad band plays pad 4 instead of opening the body menu, so the
    // menu count stays 0.
    press (*panel, { 200, 200 }, right);
    EXPECT_TRUE (module.keyDown.load());
    EXPECT_EQ (module.keyIndex.load(), 4);
    EXPECT_EQ (bodyMenus, 0);
    lift (*panel, { 200, 200 });
}

// The second panel is keyed "kbd2", so its glide knob binds to "kbd2.glide", and its presses reach
// only the second module.
TEST_F (EdgePanels, EachPlateDrivesItsOwnModule)
{
    auto one = plate ("kbd", firstPlate());
    auto two = plate ("kbd2", secondPlate());
    EXPECT_EQ (two->glide->parameterId, "kbd2.glide");

    press (*two, { 250, 160 });
    EXPECT_TRUE (secondPlate()->keyDown.load());
    EXPECT_EQ (secondPlate()->keyIndex.load(), 6);
    EXPECT_FALSE (firstPlate()->keyDown.load());
    EXPECT_EQ (one->getPressedKey(), -1);
    lift (*two, { 250, 160 });
}

// Hiding the panel and destroying it both release a held pad. Otherwise the module would go on
// playing with no way to lift the key.
TEST_F (EdgePanels, HidingOrDestroyingThePanelLetsGoOfAHeldPad)
{
    auto panel = plate();
    auto& module = *firstPlate();

    press (*panel, { 300, 200 });
    ASSERT_TRUE (module.keyDown.load());
    panel->setVisible (false);
    EXPECT_FALSE (module.keyDown.load());
    EXPECT_EQ (module.pressure.load(), 0.0f);
    EXPECT_EQ (panel->getPressedKey(), -1);

    panel->setVisible (true);
    press (*panel, { 300, 200 });
    ASSERT_TRUE (module.keyDown.load());
    panel.reset();
    EXPECT_FALSE (module.keyDown.load());
    EXPECT_EQ (module.pressure.load(), 0.0f);
}

// The pixel over the pressed pad must change while pad 4's pixel stays the same, so only the
// pressed pad lights.
TEST_F (EdgePanels, PressedPadLightsUp)
{
    auto panel = plate();
    const auto before = renderComponent (*panel);
    press (*panel, { 153, 232 }); // pad 3
    const auto pressed = renderComponent (*panel);
    EXPECT_NE (before.getPixelAt (153, 232), pressed.getPixelAt (153, 232));
    EXPECT_EQ (before.getPixelAt (191, 232), pressed.getPixelAt (191, 232)) << "pad 4 stays";

    saveSnapshot (pressed, "panel-contact-plate-pad-3-pressed");
    // The pad is lifted before the final snapshots so they show the plate at rest.
    lift (*panel, { 153, 232 });
    snapshotInTwoFinishes (*panel, "contact-plate");
}
