/*
 * Builds and lays out the frequency shifter panel: SHIFT (shown with a Hz suffix) and MIX knobs
 * bound to the module's parameters, the jacks listed in jackRows, and one light. jackMembers
 * returns the jacks in jackRows' order so addJackRows and placeJackRows can pair them, and
 * paintPanel draws the two section frames and the outputs' legend.
 */
#include "panels/DopplerPanel.h"

#include "editor/look/Fonts.h"
#include "editor/render/Render.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "panels/PanelRows.h"
#include "panels/PortKinds.h"

namespace talvor
{
namespace
{
// Inputs and outputs are numbered separately: IN and CV are inputs 0 and 1, while UP, DOWN and
// RING are outputs 0 to 2.
const JackRow jackRows[] {
    { "IN", false, kind::audio, 0, { 120, 300 } },
    { "CV", false, kind::cv, 1, { 160, 300 } },
    { "UP", true, kind::audio, 0, { 120, 372 } },
    { "DOWN", true, kind::audio, 1, { 164, 372 } },
    { "RING", true, kind::audio, 2, { 208, 372 } },
};

/** The panel's jacks, in the order of jackRows. */
std::array<std::unique_ptr<Jack>*, 5> jackMembers (DopplerPanel& panel)
{
    return { &panel.inJack, &panel.cvJack, &panel.upJack, &panel.downJack, &panel.ringJack };
}
} // namespace

DopplerPanel::DopplerPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host, int moduleIndex,
                            const juce::String& key, const juce::String& instanceLabel)
    : PanelBase ("DOPPLER", "FREQUENCY SHIFTER", instanceLabel)
{
    shiftKnob = std::make_unique<LabeledKnob> (parameters, key + ".shift", "SHIFT", capRole::plain);
    shiftKnob->slider.setTextValueSuffix (" Hz");
    mixKnob = std::make_unique<LabeledKnob> (parameters, key + ".mix", "MIX", capRole::plain);
    showMakerPlate = false;

    addAndMakeVisible (*shiftKnob);
    addAndMakeVisible (*mixKnob);

    addJackRows (*this, jackMembers (*this), host, moduleIndex, jackRows);

    led = std::make_unique<Led>();
    addAndMakeVisible (*led);
    addLight (*led);
}

DopplerPanel::~DopplerPanel()
{
    // Widgets are destroyed in the reverse of their creation order.
    led.reset();
    ringJack.reset();
    downJack.reset();
    upJack.reset();
    cvJack.reset();
    inJack.reset();
    mixKnob.reset();
    shiftKnob.reset();
}

void DopplerPanel::resized()
{
    // The SHIFT knob fills most of the 232 px SHIFT frame.
    shiftKnob->setBounds (50, 70, 200, 190);
    mixKnob->setBounds (24, 292, 70, 90);
    placeJackRows (jackMembers (*this), jackRows);
    led->setBounds (250, 306, 24, 24);
}

void DopplerPanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 8, 46, 284, 232 }, "SHIFT  (HZ, ALL PARTIALS)");
    drawPanelSection (g, { 8, 286, 284, 142 }, "SIGNAL");

    g.setColour (legendInk());
    g.setFont (makeFont (7.5f));
    // This legend sits above the output row at y 372 to label UP, DOWN and RING.
    drawKeptText (g, "SSB OUT", juce::Rectangle<int> (124, 360, 130, 9), juce::Justification::centredLeft, false);
}
} // namespace talvor
