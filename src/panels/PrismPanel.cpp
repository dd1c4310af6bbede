/*
 * Lays out three identical filter channels stacked at a 124 px pitch. The constructor creates each
 * channel's four parameter knobs, three jacks and light. resized places them relative to bandTop,
 * and paintPanel draws each channel's frame and legend with the same pitch, so the two must change
 * together.
 */
#include "panels/PrismPanel.h"

#include "editor/look/Fonts.h"
#include "editor/render/Render.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "panels/PortKinds.h"

namespace talvor
{
namespace
{

/** Top of filter n's band (n from 0): 56, 180, 304. */
int bandTop (int filter) { return 56 + 124 * filter; }
} // namespace

PrismPanel::PrismPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host, int moduleIndex,
                        const juce::String& key, const juce::String& instanceLabel)
    : PanelBase ("PRISM", "TRIPLE MORPHING FILTER", instanceLabel)
{
    showMakerPlate = false;

    for (int f = 0; f < numFilters; ++f)
    {
        const auto i = (size_t) f;
        // Parameter ids are the key, the channel number counted from 1, and a suffix: with key
        // "flt", filter 0 binds "flt1.freq".
        const auto filterId = key + juce::String (f + 1);

        freqKnobs[i] = std::make_unique<LabeledKnob> (parameters, filterId + ".freq", "FREQ", capRole::plain);
        qKnobs[i] = std::make_unique<LabeledKnob> (parameters, filterId + ".q", "Q", capRole::plain);
        levelKnobs[i] = std::make_unique<LabeledKnob> (parameters, filterId + ".lev", "LEVEL", capRole::plain);
        morphKnobs[i] = std::make_unique<LabeledKnob> (parameters, filterId + ".morph", "MORPH", capRole::plain);
        // The fourth argument is 0 for IN and CV and 1 for OUT. CV takes port f + 3, so ports 0..2
        // are the audio inputs and 3..5 the CV inputs, with no overlap.
        inJacks[i] = std::make_unique<Jack> (&host, moduleIndex, f, 0, kind::audio, "IN");
        cvJacks[i] = std::make_unique<Jack> (&host, moduleIndex, f + 3, 0, kind::cv, "CV");
        outJacks[i] = std::make_unique<Jack> (&host, moduleIndex, f, 1, kind::audio, "OUT");

        for (juce::Component* widget : std::initializer_list<juce::Component*> {
                 freqKnobs[i].get(), qKnobs[i].get(), levelKnobs[i].get(), morphKnobs[i].get(), inJacks[i].get(),
                 cvJacks[i].get(), outJacks[i].get() })
            addAndMakeVisible (*widget);

        leds[i] = std::make_unique<Led>();
        addAndMakeVisible (*leds[i]);
        addLight (*leds[i]);
    }
}

PrismPanel::~PrismPanel()
{
    // Children are released in the reverse of their creation, the last channel first.
    for (int f = numFilters - 1; f >= 0; --f)
    {
        const auto i = (size_t) f;
        leds[i].reset();
        outJacks[i].reset();
        cvJacks[i].reset();
        inJacks[i].reset();
        morphKnobs[i].reset();
        levelKnobs[i].reset();
        qKnobs[i].reset();
        freqKnobs[i].reset();
    }
}

void PrismPanel::resized()
{
    for (size_t i = 0; i < (size_t) numFilters; ++i)
    {
        const int y = bandTop ((int) i);
        // The FREQ knob is larger and starts 4 px higher than the other knobs. The jacks stack 40
        // px apart, from y - 8 down to y + 72.
        freqKnobs[i]->setBounds (12, y - 4, 62, 84);
        qKnobs[i]->setBounds (78, y, 52, 76);
        levelKnobs[i]->setBounds (134, y, 52, 76);
        morphKnobs[i]->setBounds (190, y, 52, 76);
        inJacks[i]->setTopLeftPosition (252, y - 8);
        cvJacks[i]->setTopLeftPosition (252, y + 32);
        outJacks[i]->setTopLeftPosition (252, y + 72);
        leds[i]->setBounds (226, y + 80, 22, 22);
    }
}

void PrismPanel::paintPanel (juce::Graphics& g)
{
    for (int n = 1; n <= numFilters; ++n)
    {
        // Each frame starts 10 px above its bandTop: channel 1 spans y 46 to 166 and holds its
        // band at 56.
        drawPanelSection (g, { 8, 46 + 124 * (n - 1), 284, 120 }, "CH " + juce::String (n));

        g.setColour (legendInk());
        g.setFont (makeFont (7.0f));
        // The legend sits at bandTop + 78, just under the MORPH knob, which spans x 190 to 242 and
        // y to y + 76.
        drawKeptText (g, "LP - BP - HP", juce::Rectangle<int> (190, 134 + 124 * (n - 1), 60, 8),
                      juce::Justification::centred, false);
    }
}
} // namespace talvor
