/*
 * Checks three panels that are built by one fixture helper. Each test runs the rig's jack-coverage
 * and control-binding checks, then compares chosen jacks with the port tuples portOf reports. It
 * also checks the title texts, the knob ids and the exact pixel bounds of knobs, boxes, jacks and
 * lights, then ends with snapshotInTwoFinishes. make wires every panel to the rig's parameters and
 * host under a module key and letter, so each test only names its type. The Pulsar test also
 * drives the RUN parameter through its button, which needs the message loop pumped before the
 * value is read back.
 */
#include "PanelTestRig.h"

#include "editor/widgets/Led.h"
#include "panels/BulkheadPanel.h"
#include "panels/PulsarPanel.h"
#include "panels/UncertaintyDrivePanel.h"

using namespace marrowind::test;

namespace
{
/** The clock, the utility bays and the noise source. */
class UtilityPanels : public PanelRig
{
protected:
    template <typename Panel>
    std::unique_ptr<Panel> make (const juce::String& key, const juce::String& letter)
    {
        // The module index comes from the same key that prefixes every parameter id, such as
        // "penB.rate", so the panel and the ids the test expects stay in step.
        auto panel = std::make_unique<Panel> (parameters(), host, indexOf (key), key, letter);
        place (*panel, 300);
        // Returned as unique_ptr: the test owns the panel, and it is destroyed when the test body
        // ends.
        return panel;
    }
};
} // namespace

TEST_F (UtilityPanels, PulsarJacksControlsAndLights)
{
    auto panel = make<talvor::PulsarPanel> ("penB", "B");
    expectJacksCoverTheModule (*panel, indexOf ("penB"));
    expectEveryControlBound (*panel);

    EXPECT_EQ (portOf (*panel, "TOCK", true), std::make_tuple (4, 1, 2));
    EXPECT_EQ (portOf (*panel, "RAT IN", false), std::make_tuple (1, 0, 2));
    EXPECT_EQ (portOf (*panel, "TICK", true), std::make_tuple (0, 1, 2));

    EXPECT_EQ (panel->title, "PULSAR");
    EXPECT_EQ (panel->subtitle, "CLOCK + RATCHET");
    EXPECT_FALSE (panel->showMakerPlate);
    EXPECT_EQ (knobIds (*panel), juce::StringArray ({ "penB.rate", "penB.swing", "penB.divA", "penB.divB", "penB.limit",
                                                      "penB.density" }));
    EXPECT_EQ (panel->knobs[5]->getBounds(), juce::Rectangle<int> (140, 60, 56, 82));
    EXPECT_EQ (panel->setBox->getBounds(), juce::Rectangle<int> (134, 226, 62, 20));
    EXPECT_EQ (panel->setBox->comboBox.getItemText (6), "POW2");
    EXPECT_EQ (panel->ruleBox->comboBox.getItemText (2), "UP/DOWN");
    EXPECT_EQ (panel->jacks[3]->getPosition(), juce::Point<int> (240, 140));

    // The lights in the timer's order: TICK, DIV A, DIV B, RATCHET.
    const auto& lights = panel->getLights();
    // ASSERT rather than EXPECT, so a short list stops the test before the loop indexes lights[3].
    ASSERT_EQ (lights.size(), 4u);
    const juce::Rectangle<int> expected[] { { 206, 146, 22, 22 }, { 206, 254, 22, 22 }, { 246, 254, 22, 22 },
                                            { 258, 326, 22, 22 } };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (lights[i]->getBounds(), expected[i]);

    // RUN toggles the switch.
    auto* run = parameters().getParameter ("penB.run");
    // Start from a known off state, so that a single click must move the value from 0 to exactly
    // 1.
    run->setValueNotifyingHost (0.0f);
    EXPECT_EQ (panel->runButton->getButtonText(), "RUN");
    EXPECT_TRUE (panel->runButton->getClickingTogglesState());
    panel->runButton->triggerClick();
    // The click reaches the parameter through the message loop; reading the value before pumping
    // could still see 0.
    pumpMessages (30);
    EXPECT_EQ (run->getValue(), 1.0f);
    // Put RUN back off so the snapshot below draws the same state on every run.
    run->setValueNotifyingHost (0.0f);

    // A lit light makes the snapshot show the lit look beside the unlit ones.
    lights[1]->brightness = 1.0f;
    snapshotInTwoFinishes (*panel, "pulsar");
}

TEST_F (UtilityPanels, BulkheadBaysCarryCvThenAudio)
{
    auto panel = make<talvor::BulkheadPanel> ("mmC", "C");
    expectJacksCoverTheModule (*panel, indexOf ("mmC"));
    expectEveryControlBound (*panel);

    // MOD, IN and OUT each appear on several bays; the trailing argument picks which jack, and
    // each one maps to its own tuple.
    EXPECT_EQ (portOf (*panel, "MOD", false, 2), std::make_tuple (5, 0, 0));
    EXPECT_EQ (portOf (*panel, "OUT", true, 3), std::make_tuple (3, 1, 1));
    EXPECT_EQ (portOf (*panel, "IN", false, 2), std::make_tuple (4, 0, 1));
    EXPECT_EQ (portOf (*panel, "OUT", true, 1), std::make_tuple (1, 1, 0));

    EXPECT_EQ (panel->title, "UTILITY BAY");
    EXPECT_EQ (panel->subtitle, "FOUR SWAPPABLE BAYS");
    EXPECT_FALSE (panel->showMakerPlate);
    EXPECT_EQ (panel->typeBoxes[2]->getBounds(), juce::Rectangle<int> (14, 248, 76, 20));
    EXPECT_EQ (panel->k2Knobs[3]->getBounds(), juce::Rectangle<int> (152, 338, 52, 76));
    EXPECT_EQ (panel->k2Knobs[3]->parameterId, "mmC4.k2");
    EXPECT_EQ (panel->typeBoxes[0]->comboBox.getItemText (4), "LFO");
    EXPECT_EQ (panel->modJacks[1]->getPosition(), juce::Point<int> (210, 188));
    EXPECT_EQ (panel->lights[3]->getBounds(), juce::Rectangle<int> (252, 386, 22, 22));

    // Captions are numbered from 1: bays 1 and 2 are CV and bays 3 and 4 are AUDIO, with two
    // spaces before the kind.
    EXPECT_EQ (talvor::BulkheadPanel::bayCaption (1), "BAY 1  CV");
    EXPECT_EQ (talvor::BulkheadPanel::bayCaption (2), "BAY 2  CV");
    EXPECT_EQ (talvor::BulkheadPanel::bayCaption (3), "BAY 3  AUDIO");
    EXPECT_EQ (talvor::BulkheadPanel::bayCaption (4), "BAY 4  AUDIO");

    ASSERT_EQ (panel->getLights().size(), 4u);
    // getLights hands out the very objects that lights owns, not copies, so both views stay in the
    // same order.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (panel->getLights()[i], panel->lights[i].get());

    snapshotInTwoFinishes (*panel, "utility-bay");
}

TEST_F (UtilityPanels, UncertaintyDriveJacksInTheirRows)
{
    auto panel = make<talvor::UncertaintyDrivePanel> ("souA", "A");
    expectJacksCoverTheModule (*panel, indexOf ("souA"));
    expectEveryControlBound (*panel);

    // The three OUT jacks map to consecutive first values: for i = 2 the expected tuple is (5, 1,
    // 0).
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (portOf (*panel, "OUT", true, i), std::make_tuple (3 + i, 1, 0)) << i;
    EXPECT_EQ (portOf (*panel, "CV", false, 0), std::make_tuple (0, 0, 0));
    EXPECT_EQ (portOf (*panel, "CV", false, 1), std::make_tuple (1, 0, 0));
    EXPECT_EQ (portOf (*panel, "PULSE", false), std::make_tuple (2, 0, 2));
    EXPECT_EQ (portOf (*panel, "OUT 2", true), std::make_tuple (7, 1, 0));
    EXPECT_EQ (portOf (*panel, "RED", true), std::make_tuple (2, 1, 1));

    EXPECT_EQ (panel->title, "UNCERTAINTY DRIVE");
    EXPECT_EQ (panel->subtitle, "NOISE + RANDOM VOLTAGES");
    EXPECT_FALSE (panel->showMakerPlate);
    EXPECT_EQ (knobIds (*panel), juce::StringArray ({ "souA.rate1", "souA.rate2", "souA.n", "souA.skew" }));
    EXPECT_EQ (panel->knobs[3]->getBounds(), juce::Rectangle<int> (12, 356, 56, 64));
    // Asserted first, so that jacks[12] below is only read when the panel has all 13 jacks.
    ASSERT_EQ (panel->jacks.size(), 13u);
    EXPECT_EQ (panel->jacks[12]->getPosition(), juce::Point<int> (186, 354));

    ASSERT_EQ (panel->getLights().size(), 2u);
    EXPECT_EQ (panel->getLights()[1]->getBounds(), juce::Rectangle<int> (156, 192, 24, 24));
    // The lights are made visible after the jacks.
    EXPECT_EQ (panel->getChildComponent (panel->getNumChildComponents() - 1), panel->lights[1].get());

    // Half brightness, so the snapshot shows a light between off and full.
    panel->lights[0]->brightness = 0.5f;
    snapshotInTwoFinishes (*panel, "uncertainty-drive");
}
