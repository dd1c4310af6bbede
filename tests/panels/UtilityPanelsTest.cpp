#include "panels/BulkheadPanel.h"
#include "panels/PulsarPanel.h"
#include "panels/UncertaintyDrivePanel.h"
#include "PanelTestRig.h"

#include <gtest/gtest.h>

using namespace marrowind::test;

namespace
{
using UtilityPanels = PanelRig;

TEST_F (UtilityPanels, PulsarJacksKnobsAndLights)
{
    auto panel = makePanel<talvor::PulsarPanel> ("penB", "B");
    expectJacksMatchModule (*panel, "penB");
    expectEveryKnobBound (*panel);
    EXPECT_EQ (panel->headerText(), "PULSAR    CLOCK + RATCHET  B");
    EXPECT_FALSE (panel->showMakerPlate);

    // TOCK stands beside TICK but is the fifth output.
    EXPECT_EQ (findJack (*panel, "TOCK", true)->portIndex, 4);
    EXPECT_EQ (findJack (*panel, "TOCK", true)->getPosition(), juce::Point<int> (240, 140));
    EXPECT_EQ (findJack (*panel, "RAT IN", false)->portIndex, 1);
    EXPECT_EQ (findJack (*panel, "RATCHET", true)->portIndex, 3);

    EXPECT_EQ (panel->rate->getBounds(), juce::Rectangle<int> (14, 58, 62, 86));
    EXPECT_EQ (panel->limit->getBounds(), juce::Rectangle<int> (116, 314, 58, 78));
    EXPECT_EQ (panel->set.comboBox.getItemText (6), "POW2");
    EXPECT_EQ (panel->rule.comboBox.getItemText (2), "UP/DOWN");

    // RUN writes its parameter.
    panel->run.button.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (value ("penB.run"), panel->run.button.getToggleState() ? 1.0f : 0.0f);

    const auto& lights = panel->getLights();
    ASSERT_EQ (lights.size(), 4u);
    EXPECT_EQ (lights[0], &panel->tickLight);
    EXPECT_EQ (lights[3], &panel->ratchetLight);
    EXPECT_EQ (panel->ratchetLight.getBounds(), juce::Rectangle<int> (258, 326, 22, 22));
}

TEST_F (UtilityPanels, BulkheadBaysCarryTheirSignals)
{
    auto panel = makePanel<talvor::BulkheadPanel> ("mmC", "C");
    expectJacksMatchModule (*panel, "mmC");
    expectEveryKnobBound (*panel);

    EXPECT_EQ (panel->modJacks[2]->portIndex, 5);
    EXPECT_EQ (panel->outJacks[3]->portIndex, 3);
    EXPECT_EQ (panel->outJacks[3]->isOutput, 1);

    for (int bay = 1; bay <= 4; ++bay)
    {
        const auto i = (size_t) (bay - 1);
        const int expected = bay > 2 ? (int) talvor::PortKind::audio : (int) talvor::PortKind::cv;
        EXPECT_EQ (panel->inJacks[i]->kind, expected) << bay;
        EXPECT_EQ (panel->outJacks[i]->kind, expected) << bay;
        EXPECT_EQ (panel->modJacks[i]->kind, (int) talvor::PortKind::cv) << bay;
        EXPECT_EQ (panel->k2Knobs[i]->parameterId, "mmC" + juce::String (bay) + ".k2");
        EXPECT_EQ (panel->typeBoxes[i]->getBounds().getY(), 50 + 96 * (bay - 1) + 6);
        EXPECT_EQ (panel->lights[i]->getBounds(), juce::Rectangle<int> (252, 50 + 96 * (bay - 1) + 48, 22, 22));
    }

    EXPECT_EQ (talvor::BulkheadPanel::bayCaption (2), "BAY 2  CV");
    EXPECT_EQ (talvor::BulkheadPanel::bayCaption (3), "BAY 3  AUDIO");
    EXPECT_EQ (panel->typeBoxes[0]->comboBox.getItemText (4), "LFO");
    EXPECT_EQ (panel->getLights().size(), 4u);
}

TEST_F (UtilityPanels, UncertaintyDriveJackOrder)
{
    auto panel = makePanel<talvor::UncertaintyDrivePanel> ("souA", "A");
    expectJacksMatchModule (*panel, "souA");
    expectEveryKnobBound (*panel);

    ASSERT_EQ (panel->jacks.size(), 13u);
    EXPECT_EQ (findJack (*panel, "OUT", true, 0)->portIndex, 3);
    EXPECT_EQ (findJack (*panel, "OUT", true, 1)->portIndex, 4);
    EXPECT_EQ (findJack (*panel, "OUT", true, 2)->portIndex, 5);
    EXPECT_EQ (findJack (*panel, "CV", false, 0)->portIndex, 0);
    EXPECT_EQ (findJack (*panel, "CV", false, 1)->portIndex, 1);
    EXPECT_EQ (panel->jacks[12]->label, "OUT 2");
    EXPECT_EQ (panel->jacks[12]->getPosition(), juce::Point<int> (186, 354));
    EXPECT_EQ (panel->levels->parameterId, "souA.n");

    const auto& lights = panel->getLights();
    ASSERT_EQ (lights.size(), 2u);
    EXPECT_EQ (lights[1]->getBounds(), juce::Rectangle<int> (156, 192, 24, 24));
}

TEST_F (UtilityPanels, Snapshots)
{
    auto pulsar = makePanel<talvor::PulsarPanel> ("penA", "A");
    talvor::setLedLevel (pulsar->divALight, 1.0f);
    auto bulkhead = makePanel<talvor::BulkheadPanel> ("mmA", "A");
    talvor::setLedLevel (*bulkhead->lights[2], 0.6f);
    auto drive = makePanel<talvor::UncertaintyDrivePanel> ("souA", "A");

    saveSnapshot (*pulsar, "panel-pulsar");
    saveSnapshot (*bulkhead, "panel-bulkhead");
    saveSnapshot (*drive, "panel-uncertainty-drive");

    // A lit light draws differently from a dark one of the same panel.
    const auto image = renderComponent (*pulsar);
    EXPECT_NE (image.getPixelAt (217, 265).toString(), image.getPixelAt (257, 265).toString());
}
} // namespace
