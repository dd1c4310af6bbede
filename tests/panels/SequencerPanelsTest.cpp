/*
 * Tests the two sequencer panels, FlightPath and Orbit, built directly over a fresh
 * `TalvorProcessor`'s parameter state and a `RecordingHost`, with no editor involved. `makePanel`
 * creates a panel for one module key and track letter at 600 by 432, and the fixed bounds the
 * tests check assume that size. The tests check that jacks map to module ports, that controls bind
 * to the right parameter ids, pixel placement, the gate-length text, step lights, and rendered
 * snapshots.
 */
#include "editor/look/TalvorLookAndFeel.h"
#include "panels/FlightPathPanel.h"
#include "panels/OrbitPanel.h"
#include "panels/PanelTestRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace marrowind::test;

namespace
{
class SequencerPanels : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test home is cleared before the processor is made, so nothing left by an earlier
        // test is present.
        marrowind::test::clearTestHome();
        processor = std::make_unique<TalvorProcessor>();
    }

    template <typename Panel>
    std::unique_ptr<Panel> makePanel (const juce::String& key, const juce::String& letter)
    {
        // The panel reads the module at the index that `findModuleIndex` gives for the key.
        auto panel = std::make_unique<Panel> (processor->getParameterState(), host, processor->findModuleIndex (key), key, letter);
        panel->setSize (600, 432);
        return panel;
    }

    float value (const juce::String& id) { return processor->getParameterState().getRawParameterValue (id)->load(); }

    /** Every jack stands for the module port it names: same index, direction and kind. */
    void expectJacksMatchModule (juce::Component& panel, const juce::String& key)
    {
        // Looks up the module for the key and fails early if there is none, then hands off to the
        // shared check.
        const int index = processor->findModuleIndex (key);
        const auto* module = processor->getGraph().getModule (index);
        ASSERT_NE (module, nullptr);
        marrowind::test::expectJacksMatchModule (panel, *module, index);
    }

    RecordingHost host;
    std::unique_ptr<TalvorProcessor> processor;
};

TEST_F (SequencerPanels, FlightPathJacksStoreTheModulePorts)
{
    auto panel = makePanel<talvor::FlightPathPanel> ("seq2", "B");
    expectJacksMatchModule (*panel, "seq2");
    ASSERT_EQ (jacksOf (*panel).size(), 6u);

    // `skip` picks the nth jack with the same label and direction: 0 is track A and 1 is track B.
    // Outputs interleave by track, so CV takes ports 0 and 2, and track B sits 192 pixels below
    // track A.
    struct Row { const char* label; bool output; int skip; int port; juce::Point<int> position; };
    for (const auto& row : { Row { "CLK", false, 0, 0, { 266, 68 } }, Row { "CLK", false, 1, 1, { 266, 260 } },
                             Row { "CV", true, 0, 0, { 300, 68 } }, Row { "CV", true, 1, 2, { 300, 260 } },
                             Row { "PULSE", true, 0, 1, { 334, 68 } }, Row { "PULSE", true, 1, 3, { 334, 260 } } })
    {
        auto* jack = findJack (*panel, row.label, row.output, row.skip);
        ASSERT_NE (jack, nullptr) << row.label;
        EXPECT_EQ (jack->portIndex, row.port) << row.label;
        EXPECT_EQ (jack->getPosition(), row.position) << row.label;
    }
}

TEST_F (SequencerPanels, FlightPathControlsAreBoundAndPlaced)
{
    auto panel = makePanel<talvor::FlightPathPanel> ("seq2", "B");
    EXPECT_EQ (panel->title, "FLIGHT PATH");
    EXPECT_EQ (panel->subtitle, "16-STAGE SEQUENCER");
    EXPECT_FALSE (panel->showMakerPlate);

    // `tracks[1]` is track B, so every id carries the "seq2B." prefix.
    auto& b = *panel->tracks[1];
    EXPECT_EQ (b.rate->parameterId, "seq2B.rate");
    EXPECT_EQ (b.stages->parameterId, "seq2B.steps");
    EXPECT_EQ (b.stepControls[15]->knob.parameterId, "seq2B.s16");
    EXPECT_NE (b.stepControls[15]->knob.parameter, nullptr);
    EXPECT_EQ (b.rate->getBounds(), juce::Rectangle<int> (14, 250, 58, 64));
    EXPECT_EQ (b.scale.getBounds(), juce::Rectangle<int> (424, 270, 108, 22));
    EXPECT_EQ (b.quantise.button.getBounds(), juce::Rectangle<int> (536, 270, 48, 22));
    EXPECT_EQ (b.gateLength.getBounds(), juce::Rectangle<int> (300, 396, 280, 20));
    EXPECT_EQ (b.gateLength.getName(), "Gate length");

    auto& stage16 = *b.stepControls[15];
    // The 16 stages sit 36 pixels apart from x 14, so stage 16's knob is at 14 + 15 × 36 = 554.
    // The 20-wide light sits 7 in from the knob's edge, which centres it over the 34-wide knob.
    EXPECT_EQ (stage16.light.getBounds(), juce::Rectangle<int> (14 + 540 + 7, 322, 20, 20));
    EXPECT_EQ (stage16.knob.getBounds(), juce::Rectangle<int> (554, 344, 34, 34));
    EXPECT_EQ (stage16.playButton.getBounds(), juce::Rectangle<int> (557, 380, 28, 16));
    EXPECT_EQ (stage16.playButton.getButtonText(), "16");
    EXPECT_EQ (stage16.playButton.getName(), "Step 16 play");

    EXPECT_EQ (b.root.comboBox.getNumItems(), 12);
    EXPECT_EQ (b.scale.comboBox.getNumItems(), 16);
    EXPECT_EQ (b.scale.comboBox.getItemText (15), "PHRYG DOM");

    // The stage switch writes the play parameter at once, both ways.
    auto& stage3 = b.stepControls[2]->playButton;
    ASSERT_TRUE (stage3.getToggleState());
    stage3.triggerClick();
    marrowind::test::pumpMessages (20);
    EXPECT_EQ (value ("seq2B.play3"), 0.0f);
    stage3.triggerClick();
    marrowind::test::pumpMessages (20);
    EXPECT_EQ (value ("seq2B.play3"), 1.0f);
    EXPECT_EQ (value ("seq2A.play3"), 1.0f) << "track A is left alone";
}

TEST_F (SequencerPanels, GateLengthShowsWholePercentHalvesToEven)
{
    // Gate text is rounded to a whole percent with halves going to even: 2.5 gives 2%, 3.5 gives
    // 4%, and 94.6 gives 95%.
    for (const auto& [input, text] : std::vector<std::pair<double, const char*>> {
             { 50.0, "50%" }, { 2.5, "2%" }, { 3.5, "4%" }, { 0.4, "0%" }, { 94.6, "95%" } })
        EXPECT_EQ (talvor::FlightPathPanel::gateLengthText (input), text) << input;

    auto panel = makePanel<talvor::FlightPathPanel> ("seq", "A");
    auto& slider = panel->tracks[0]->gateLength;
    // The synchronous notification writes the parameter at once. The slider shows 2% while the
    // parameter holds 2.5, so only the display is rounded.
    slider.setValue (2.5, juce::sendNotificationSync);
    EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "2%");
    EXPECT_NEAR (value ("seqA.gate"), 2.5f, 1.0e-4f);
}

TEST_F (SequencerPanels, OneStageLightPerTrackFollowsTheRunningStep)
{
    auto panel = makePanel<talvor::FlightPathPanel> ("seq", "A");
    ASSERT_EQ (panel->getStepLights (0).size(), 16u);
    ASSERT_EQ (panel->getStepLights (1).size(), 16u);

    // Tracks and steps are zero-based. A step of 16 is past the last stage and turns off all of
    // that track's lights while the other track keeps its light.
    showActiveStep (*panel, 0, 4);
    showActiveStep (*panel, 1, 15);
    EXPECT_EQ (litCount (panel->getStepLights (0)), 1);
    EXPECT_GT (panel->getStepLights (0)[4]->brightness, 0.5f);
    EXPECT_GT (panel->getStepLights (1)[15]->brightness, 0.5f);

    showActiveStep (*panel, 1, 16);
    EXPECT_EQ (litCount (panel->getStepLights (1)), 0);
    EXPECT_EQ (litCount (panel->getStepLights (0)), 1);
}

TEST_F (SequencerPanels, OrbitJacksAndRing)
{
    auto panel = makePanel<talvor::OrbitPanel> ("rotA", "A");
    expectJacksMatchModule (*panel, "rotA");
    EXPECT_EQ (panel->title, "ORBIT");
    EXPECT_FALSE (panel->showMakerPlate);

    EXPECT_EQ (findJack (*panel, "GLIDE", false)->portIndex, 2);
    EXPECT_EQ (findJack (*panel, "CLK", false)->portIndex, 0);
    EXPECT_EQ (findJack (*panel, "PULSE", true)->portIndex, 1);
    EXPECT_EQ (findJack (*panel, "STAGES", false)->getPosition(), juce::Point<int> (86, 206));

    // Stage 1 at the top, stage 4 to the right: the ring runs clockwise.
    EXPECT_EQ (panel->stepControls[0]->knob.getBounds(), juce::Rectangle<int> (353, 71, 34, 34));
    EXPECT_EQ (panel->stepControls[0]->light.getBounds(), juce::Rectangle<int> (360, 46, 20, 20));
    EXPECT_EQ (panel->stepControls[0]->playButton.getBounds(), juce::Rectangle<int> (357, 122, 26, 16));
    EXPECT_EQ (panel->stepControls[3]->knob.getBounds(), juce::Rectangle<int> (491, 209, 34, 34));
    // Stage 7 is at the bottom of the ring, its centre at 226 + 138, less half the 34-pixel knob
    // height.
    EXPECT_EQ (panel->stepControls[6]->knob.getPosition().y, 226 + 138 - 17);

    EXPECT_EQ (panel->gatePercent->parameterId, "rotA.gate");
    EXPECT_NE (panel->gatePercent->parameter, nullptr);
    EXPECT_EQ (panel->scale->getBounds(), juce::Rectangle<int> (14, 344, 108, 20));
    EXPECT_EQ (panel->stepControls[11]->playButton.getName(), "Step 12 play");

    // The timer lights the running stage through the panel's lights, in stage order.
    const auto& lights = panel->getLights();
    ASSERT_EQ (lights.size(), 12u);
    EXPECT_EQ (lights[7], &panel->stepControls[7]->light);
}

TEST_F (SequencerPanels, FlightPathRootIsNeitherCoveredNorCutShort)
{
    auto panel = makePanel<talvor::FlightPathPanel> ("seq", "A");

    for (int t = 0; t < 2; ++t)
    {
        SCOPED_TRACE (t);
        auto& track = *panel->tracks[(size_t) t];
        const auto rootBox = track.root.getBounds();
        // The legend box under the root selector, moved down by 192 pixels for each track.
        const juce::Rectangle<int> rootLegend (368, 41 + 192 * t + 25, 52, 9);

        for (auto* jack : { track.clockIn.get(), track.cvOut.get(), track.pulseOut.get() })
        {
            EXPECT_FALSE (jack->getBounds().intersects (rootBox)) << jack->label;
            EXPECT_FALSE (jack->getBounds().intersects (rootLegend)) << jack->label;
            EXPECT_FALSE (jack->getBounds().intersects (track.run.button.getBounds())) << jack->label;
        }

        EXPECT_FALSE (track.clockIn->getBounds().intersects (track.cvOut->getBounds()));
        EXPECT_FALSE (track.cvOut->getBounds().intersects (track.pulseOut->getBounds()));
    }

    // Every note name shows whole in the root box, sharps included, in the editor's look.
    talvor::TalvorLookAndFeel look;
    panel->setLookAndFeel (&look);
    auto& root = panel->tracks[0]->root.comboBox;
    auto* text = dynamic_cast<juce::Label*> (root.getChildComponent (0));
    ASSERT_NE (text, nullptr);
    // Each sharp name must fit in the label's area inside its border at the editor's font.
    for (const auto& name : { "C", "C#", "F#", "G#", "A#" })
    {
        root.setText (name, juce::dontSendNotification);
        const auto area = text->getBorderSize().subtractedFrom (text->getLocalBounds());
        EXPECT_LE (text->getFont().getStringWidthFloat (name), (float) area.getWidth()) << name;
    }

    // `look` was declared after `panel`, so it is destroyed first, and the panel must drop its
    // pointer to it before then.
    panel->setLookAndFeel (nullptr);
}

TEST_F (SequencerPanels, Snapshots)
{
    // Here `look` is declared before the panels, so the panels are destroyed first and need no
    // reset.
    talvor::TalvorLookAndFeel look;
    auto flightPath = makePanel<talvor::FlightPathPanel> ("seq", "A");
    flightPath->setLookAndFeel (&look);
    showActiveStep (*flightPath, 0, 2);
    processor->getParameterState().getParameter ("seqA.root")->setValueNotifyingHost (1.0f / 11.0f); // C#
    auto orbit = makePanel<talvor::OrbitPanel> ("rotA", "A");
    // Stage 4's light is set to full brightness so the snapshot shows a lit stage.
    talvor::setLedLevel (*orbit->getLights()[3], 1.0f);

    marrowind::test::saveSnapshot (*flightPath, "panel-flight-path");
    marrowind::test::saveSnapshot (*orbit, "panel-orbit");

    // The ring is drawn between the buttons and the knobs: left of the centre on its row.
    const auto image = marrowind::test::renderComponent (*orbit);
    // Both pixels lie on the ring centre's row; the check only needs the ring to make them differ.
    const auto ringPixel = image.getPixelAt (278, 226);
    const auto plainPixel = image.getPixelAt (300, 226);
    EXPECT_NE (ringPixel.toString(), plainPixel.toString());
}
} // namespace
