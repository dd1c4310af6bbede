#include "editor/widgets/HoldButton.h"
#include "panels/PanelTestRig.h"

#include <gtest/gtest.h>

using namespace marrowind::test;

namespace
{
/** A private processor whose first envelope module is rendered directly, channel 3 in
    Transient mode with fixed times, so a gate shows as exactly one attack. */
class PulseRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        set ("envA3.mode", 0.0f);     // transient: one attack and decay per rising gate
        set ("envA3.attack", 0.01f);  // 480 samples
        set ("envA3.decay", 0.05f);
        envelopes.prepare (48000.0, blockSize);
        panel = makeModulePanel (processor, host, "envA");
        thrusters = dynamic_cast<talvor::ThrusterArrayPanel*> (panel.get());
    }

    void set (const juce::String& id, float value)
    {
        auto* parameter = processor.getParameterState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** Renders `blocks` blocks with TRIG 3 at `trigger` volts; the envelope 3 output. */
    std::vector<float> render (int blocks, float trigger)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            for (size_t port = 0; port < envelopes.inputs.size(); ++port)
                std::fill (envelopes.inputs[port].buffer.begin(), envelopes.inputs[port].buffer.end(),
                           port == 2 ? trigger : 0.0f);
            envelopes.process (blockSize);
            out.insert (out.end(), envelopes.outputs[2].buffer.begin(), envelopes.outputs[2].buffer.begin() + blockSize);
        }
        return out;
    }

    /** The number of times the output starts rising again after it had fallen. */
    static int attacks (const std::vector<float>& x)
    {
        int count = 0;
        bool rising = false;
        for (size_t i = 1; i < x.size(); ++i)
        {
            const bool up = x[i] > x[i - 1];
            if (up && ! rising)
                ++count;
            if (x[i] != x[i - 1])
                rising = up;
        }
        return count;
    }

    void pressPulse (int channel, bool down)
    {
        thrusters->pulseButtons[(size_t) channel]->setState (down ? juce::Button::buttonDown : juce::Button::buttonNormal);
    }

    static constexpr int blockSize = 256;
    TalvorProcessor processor;
    talvor::ThrusterArray& envelopes = *processor.env.modules[0];
    RecordingHost host;
    std::unique_ptr<talvor::PanelBase> panel;
    talvor::ThrusterArrayPanel* thrusters = nullptr;
};
} // namespace

TEST_F (PulseRig, PressAndReleaseWriteTheChannelsManualGate)
{
    ASSERT_NE (thrusters, nullptr);
    auto& pulse = *thrusters->pulseButtons[2];
    EXPECT_EQ (pulse.getButtonText(), "PULSE");
    EXPECT_EQ (pulse.getBounds(), juce::Rectangle<int> (16, 248, 46, 20));

    pressPulse (2, true);
    EXPECT_TRUE (envelopes.manualGates[2].load());
    EXPECT_FALSE (envelopes.manualGates[1].load());

    // Leaving the down state (the pointer dragged off the button) lets the gate go.
    pulse.setState (juce::Button::buttonOver);
    EXPECT_FALSE (envelopes.manualGates[2].load());

    pressPulse (2, true);
    pressPulse (2, false);
    EXPECT_FALSE (envelopes.manualGates[2].load());
}

TEST_F (PulseRig, HoldingPulseKeepsTheEnvelopeUpWhateverTheTriggerDoes)
{
    ASSERT_NE (thrusters, nullptr);

    // Sustained holds full level for as long as the gate is high.
    set ("envA3.mode", 1.0f);
    pressPulse (2, true);
    auto held = render (40, 0.0f);
    EXPECT_NEAR (held.back(), 10.0f, 1.0e-3f);

    // A trigger going high and low again while the button is held changes nothing.
    auto withTrigger = render (10, 10.0f);
    auto afterTrigger = render (20, 0.0f);
    EXPECT_NEAR (withTrigger.back(), 10.0f, 1.0e-3f);
    EXPECT_NEAR (afterTrigger.back(), 10.0f, 1.0e-3f);

    pressPulse (2, false);
    auto released = render (80, 0.0f);
    EXPECT_LT (released.back(), 0.1f);
}

TEST_F (PulseRig, PressingWhileTheTriggerIsHighStartsNoSecondAttack)
{
    ASSERT_NE (thrusters, nullptr);

    auto first = render (4, 10.0f);
    pressPulse (2, true);
    auto both = render (8, 10.0f);
    auto stillHeld = render (8, 0.0f);
    pressPulse (2, false);

    std::vector<float> all (first);
    all.insert (all.end(), both.begin(), both.end());
    all.insert (all.end(), stillHeld.begin(), stillHeld.end());
    EXPECT_EQ (attacks (all), 1);
}

TEST_F (PulseRig, HidingOrDestroyingThePanelLetsEveryHeldGateGo)
{
    ASSERT_NE (thrusters, nullptr);
    panel->setVisible (true);

    pressPulse (0, true);
    pressPulse (3, true);
    panel->setVisible (false);
    EXPECT_FALSE (envelopes.manualGates[0].load());
    EXPECT_FALSE (envelopes.manualGates[3].load());

    panel->setVisible (true);
    pressPulse (1, true);
    EXPECT_TRUE (envelopes.manualGates[1].load());
    panel.reset();
    EXPECT_FALSE (envelopes.manualGates[1].load());

    // A gate the panel never set (another panel, or the module's own use) is left alone.
    envelopes.manualGates[2].store (true);
    auto another = makeModulePanel (processor, host, "envA");
    another.reset();
    EXPECT_TRUE (envelopes.manualGates[2].load());
}

//==============================================================================
TEST (SpectraPanel, BandLegendsAreWholeHertzThenKilohertzWithOneDecimal)
{
    const juce::StringArray expected { "35",   "50",   "75",   "110",  "160",  "235",  "350",  "500",
                                       "750",  "1.1k", "1.6k", "2.3k", "3.5k", "5.0k", "7.5k", "11.0k" };
    for (int band = 0; band < talvor::SpectraPanel::numBands; ++band)
        EXPECT_EQ (talvor::SpectraPanel::bandLegend (band), expected[band]) << band;
}

TEST (SpectraPanel, BandSlidersAreBoundVerticalSlidersUnderTheirLights)
{
    TalvorProcessor processor;
    RecordingHost host;
    auto panel = makeModulePanel (processor, host, "spcB");
    auto* spectra = dynamic_cast<talvor::SpectraPanel*> (panel.get());
    ASSERT_NE (spectra, nullptr);

    for (int k = 0; k < talvor::SpectraPanel::numBands; ++k)
    {
        auto& slider = *spectra->bandSliders[(size_t) k];
        EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (18 + 35 * k, 84, 28, 150)) << k;
        EXPECT_EQ (slider.getSliderStyle(), juce::Slider::LinearVertical);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (spectra->getLights()[(size_t) k], spectra->bandLeds[(size_t) k].get());
    }

    // The slider moves its band's parameter and follows it.
    auto* band5 = processor.getParameterState().getParameter ("spcB.b5");
    ASSERT_NE (band5, nullptr);
    spectra->bandSliders[4]->setValue (9.0, juce::sendNotificationSync);
    EXPECT_NEAR (band5->convertFrom0to1 (band5->getValue()), 9.0f, 1.0e-4f);

    band5->setValueNotifyingHost (band5->convertTo0to1 (2.0f));
    pumpMessages (20);
    EXPECT_NEAR (spectra->bandSliders[4]->getValue(), 2.0, 1.0e-4);
}
