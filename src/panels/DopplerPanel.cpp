#include "panels/DopplerPanel.h"

#include "editor/Fonts.h"
#include "editor/KeptText.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "panels/PortKinds.h"

namespace talvor
{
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

    inJack = std::make_unique<Jack> (&host, moduleIndex, 0, 0, kind::audio, "IN");
    cvJack = std::make_unique<Jack> (&host, moduleIndex, 1, 0, kind::cv, "CV");
    upJack = std::make_unique<Jack> (&host, moduleIndex, 0, 1, kind::audio, "UP");
    downJack = std::make_unique<Jack> (&host, moduleIndex, 1, 1, kind::audio, "DOWN");
    ringJack = std::make_unique<Jack> (&host, moduleIndex, 2, 1, kind::audio, "RING");

    for (auto* jack : { inJack.get(), cvJack.get(), upJack.get(), downJack.get(), ringJack.get() })
        addAndMakeVisible (*jack);

    led = std::make_unique<Led>();
    addAndMakeVisible (*led);
    addLight (*led);
}

DopplerPanel::~DopplerPanel()
{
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
    shiftKnob->setBounds (50, 70, 200, 190);
    mixKnob->setBounds (24, 292, 70, 90);
    inJack->setTopLeftPosition (120, 300);
    cvJack->setTopLeftPosition (160, 300);
    upJack->setTopLeftPosition (120, 372);
    downJack->setTopLeftPosition (164, 372);
    ringJack->setTopLeftPosition (208, 372);
    led->setBounds (250, 306, 24, 24);
}

void DopplerPanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 8, 46, 284, 232 }, "SHIFT  (HZ, ALL PARTIALS)");
    drawPanelSection (g, { 8, 286, 284, 142 }, "SIGNAL");

    g.setColour (legendInk());
    g.setFont (makeFont (7.5f));
    drawKeptText (g, "SSB OUT", juce::Rectangle<int> (124, 360, 130, 9), juce::Justification::centredLeft, false);
}
} // namespace talvor
