/*
 * Builds four identical envelope channels stacked at a 96 px pitch, each with two knobs, a mode
 * box, a PULSE hold button, four jacks and a light. The PULSE buttons drive manual gates:
 * setManualGate keeps a held flag per channel and passes each change on to the ThrusterArray
 * module when one was given. The destructor, and visibilityChanged when the panel is hidden,
 * release every gate, so a gate is not left stored as held in the module.
 */
#include "panels/ThrusterArrayPanel.h"

#include "editor/widgets/HoldButton.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "editor/widgets/ModeBox.h"
#include "modules/ThrusterArray.h"
#include "panels/PortKinds.h"

namespace talvor
{
namespace
{

/** Top of channel n's band (n from 0): 54, 150, 246, 342. */
int bandTop (int channel) { return 54 + 96 * channel; }
} // namespace

ThrusterArrayPanel::ThrusterArrayPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host, int moduleIndex,
                                        const juce::String& key, const juce::String& instanceLabel, ThrusterArray* m)
    : PanelBase ("THRUSTER ARRAY", "FOUR INDEPENDENT ENVELOPES", instanceLabel), module (m)
{
    for (int c = 0; c < numChannels; ++c)
    {
        const auto i = (size_t) c;
        const auto channelId = key + juce::String (c + 1);

        attackKnobs[i] = std::make_unique<LabeledKnob> (parameters, channelId + ".attack", "ATTACK", capRole::plain);
        decayKnobs[i] = std::make_unique<LabeledKnob> (parameters, channelId + ".decay", "DECAY", capRole::plain);
        modeBoxes[i] = std::make_unique<ModeBox> (parameters, channelId + ".mode",
                                                  juce::StringArray { "TRANSIENT", "SUSTAINED", "CYCLIC" });

        pulseButtons[i] = std::make_unique<HoldButton> ("PULSE");
        pulseButtons[i]->setButtonText ("PULSE");
        // c is captured by value, so each button drives its own channel.
        pulseButtons[i]->onHeld = [this, c] (bool held) { setManualGate (c, held); };

        // Ports with 0 as the fourth argument stay apart: TRIG uses 0..3, ATK 4..7 and DEC 8..11.
        // OUT uses 0..3 with 1 as the fourth argument.
        trigJacks[i] = std::make_unique<Jack> (&host, moduleIndex, c, 0, kind::gate, "TRIG");
        outJacks[i] = std::make_unique<Jack> (&host, moduleIndex, c, 1, kind::cv, "OUT");
        attackJacks[i] = std::make_unique<Jack> (&host, moduleIndex, c + 4, 0, kind::cv, "ATK");
        decayJacks[i] = std::make_unique<Jack> (&host, moduleIndex, c + 8, 0, kind::cv, "DEC");

        leds[i] = std::make_unique<Led>();
    }

    showMakerPlate = false;

    for (size_t i = 0; i < (size_t) numChannels; ++i)
    {
        // Children are added only after all of them exist, in this order, and each later one is
        // added on top of the earlier ones.
        for (juce::Component* widget : std::initializer_list<juce::Component*> {
                 attackJacks[i].get(), decayJacks[i].get(), attackKnobs[i].get(), decayKnobs[i].get(), modeBoxes[i].get(),
                 pulseButtons[i].get(), trigJacks[i].get(), outJacks[i].get(), leds[i].get() })
            addAndMakeVisible (*widget);

        addLight (*leds[i]);
    }
}

ThrusterArrayPanel::~ThrusterArrayPanel()
{
    // This runs before the buttons go, so a gate held at that moment is stored back as released.
    releaseManualGates();

    for (int c = numChannels - 1; c >= 0; --c)
    {
        const auto i = (size_t) c;
        leds[i].reset();
        decayJacks[i].reset();
        attackJacks[i].reset();
        outJacks[i].reset();
        trigJacks[i].reset();
        pulseButtons[i].reset();
        modeBoxes[i].reset();
        decayKnobs[i].reset();
        attackKnobs[i].reset();
    }
}

void ThrusterArrayPanel::setManualGate (int channel, bool held)
{
    const auto i = (size_t) channel;

    // The button reports every state change (over, down, normal); only changes matter.
    if (gateHeld[i] == held)
        return;

    gateHeld[i] = held;

    // With no module the flag still changes, but nothing is sent.
    if (module != nullptr)
        module->manualGates[i].store (held);
}

void ThrusterArrayPanel::releaseManualGates()
{
    for (int c = 0; c < numChannels; ++c)
        setManualGate (c, false);
}

void ThrusterArrayPanel::visibilityChanged()
{
    if (! isVisible())
        releaseManualGates();
}

void ThrusterArrayPanel::resized()
{
    for (size_t i = 0; i < (size_t) numChannels; ++i)
    {
        // Each channel frame starts 8 px above its bandTop: channel 1 spans y 46 to 138 around a
        // band at 54.
        const int y = bandTop ((int) i);
        attackKnobs[i]->setBounds (64, y, 56, 80);
        decayKnobs[i]->setBounds (122, y, 56, 80);
        modeBoxes[i]->setBounds (182, y + 4, 102, 20);
        pulseButtons[i]->setBounds (16, y + 2, 46, 20);
        trigJacks[i]->setTopLeftPosition (14, y + 30);
        // The ATK, DEC and OUT jacks stand 38 px apart in a row at y + 37, under the mode box.
        attackJacks[i]->setTopLeftPosition (180, y + 37);
        decayJacks[i]->setTopLeftPosition (218, y + 37);
        outJacks[i]->setTopLeftPosition (256, y + 37);
        // The 12 px light sits under the PULSE button, inside its x range of 16 to 62.
        leds[i]->setBounds (49, y + 42, 12, 12);
    }
}

void ThrusterArrayPanel::paintChannelFrames (juce::Graphics& g)
{
    for (int n = 1; n <= numChannels; ++n)
        drawPanelSection (g, { 8, 46 + 96 * (n - 1), 284, 92 }, "CH " + juce::String (n));
}

void ThrusterArrayPanel::paintPanel (juce::Graphics& g)
{
    paintChannelFrames (g);
}
} // namespace talvor
