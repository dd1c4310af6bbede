/*
 * Builds the sixteen-band panel: a slider, an attachment and a light per band, four knobs and six
 * jacks. The jacks go through jackMembers, so the shared row helpers can create and place them
 * from jackRows. The band widgets use a 35 px pitch that resized and paintPanel share, so sliders,
 * lights and legends line up.
 */
#include "panels/SpectraPanel.h"

#include "editor/look/Fonts.h"
#include "editor/render/Render.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/Led.h"
#include "panels/PanelRows.h"
#include "panels/PortKinds.h"

#include <cstdio>

namespace talvor
{
namespace
{

/** The module's band centres in hertz. */
constexpr std::array<int, SpectraPanel::numBands> bandCentres { 35,   50,   75,   110,  160,  235,  350,  500,
                                                                750,  1100, 1600, 2350, 3500, 5000, 7500, 11000 };

// Fields are the label, whether the jack is an output, the signal kind, the port index and the
// top-left position. The input row sits above the output row.
const JackRow jackRows[] {
    { "IN", false, kind::audio, 0, { 310, 268 } },
    { "MOD", false, kind::audio, 1, { 350, 268 } },
    { "TILT", false, kind::cv, 2, { 390, 268 } },
    { "ODD", true, kind::audio, 0, { 310, 318 } },
    { "EVEN", true, kind::audio, 1, { 350, 318 } },
    { "ALL", true, kind::audio, 2, { 390, 318 } },
};

/** The panel's jacks, in the order of jackRows. */
std::array<std::unique_ptr<Jack>*, 6> jackMembers (SpectraPanel& panel)
{
    // These point to the unique_ptr members rather than to the jacks, so addJackRows can fill the
    // members and placeJackRows can reach them later. The order must match jackRows.
    return { &panel.inJack, &panel.modJack, &panel.tiltJack, &panel.oddJack, &panel.evenJack, &panel.allJack };
}
} // namespace

SpectraPanel::SpectraPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host, int moduleIndex,
                            const juce::String& key, const juce::String& instanceLabel)
    : PanelBase ("SPECTRA", "SIXTEEN-BAND FILTER BANK", instanceLabel),
      qKnob (parameters, key + ".q", "Q", capRole::plain),
      responseKnob (parameters, key + ".response", "RESPONSE", capRole::plain),
      tiltKnob (parameters, key + ".tilt", "TILT", capRole::plain),
      levelKnob (parameters, key + ".level", "LEVEL", capRole::plain)
{
    showMakerPlate = false;

    for (auto* knob : { &qKnob, &responseKnob, &tiltKnob, &levelKnob })
        addAndMakeVisible (*knob);

    for (size_t i = 0; i < (size_t) numBands; ++i)
    {
        auto& slider = *(bandSliders[i] = std::make_unique<juce::Slider> (juce::Slider::LinearVertical,
                                                                          juce::Slider::NoTextBox));
        // The value pops up while dragging but not on hover, and hides 2000 ms later.
        slider.setPopupDisplayEnabled (true, false, nullptr, 2000);
        addAndMakeVisible (slider);

        // Band ids count from 1 (key.b1 to key.b16), and an unknown id leaves the slider unbound.
        // The attachment gets no undo manager, so band moves are not recorded as undoable edits.
        if (auto* parameter = parameters.getParameter (key + ".b" + juce::String (i + 1)))
            bandAttachments[i] = std::make_unique<juce::SliderParameterAttachment> (*parameter, slider, nullptr);

        bandLeds[i] = std::make_unique<Led>();
        addAndMakeVisible (*bandLeds[i]);
        addLight (*bandLeds[i]);
    }

    addJackRows (*this, jackMembers (*this), host, moduleIndex, jackRows);
}

SpectraPanel::~SpectraPanel()
{
    // The jacks go first, then each band's light, attachment and slider, last band first.
    allJack.reset();
    evenJack.reset();
    oddJack.reset();
    tiltJack.reset();
    modJack.reset();
    inJack.reset();

    for (int k = numBands - 1; k >= 0; --k)
    {
        const auto i = (size_t) k;
        bandLeds[i].reset();
        bandAttachments[i].reset(); // before the slider it listens to
        bandSliders[i].reset();
    }
}

juce::String SpectraPanel::bandLegend (int band)
{
    // Outside 0 to 15 the legend is empty.
    if (band < 0 || band >= numBands)
        return {};

    const int hertz = bandCentres[(size_t) band];

    // Band 8 is 750 Hz and shows "750". Band 9 is 1100 Hz, which becomes 1.1 and shows "1.1k".
    // Band 15 shows "11.0k".
    if (hertz < 1000)
        return juce::String (hertz);

    // One decimal of the kilohertz as a float holds them: 2350 Hz is 2.3499999, "2.3k".
    const float kilohertz = (float) hertz / 1000.0f;
    char text[32];
    std::snprintf (text, sizeof (text), "%.1fk", (double) kilohertz);
    return text;
}

void SpectraPanel::resized()
{
    qKnob.setBounds (18, 268, 58, 76);
    responseKnob.setBounds (84, 268, 66, 76);
    tiltKnob.setBounds (158, 268, 58, 76);
    levelKnob.setBounds (224, 268, 58, 76);

    for (int k = 0; k < numBands; ++k)
    {
        // Slider k is centred at x 32 + 35 k, and the light (x 21 + 35 k, width 22) and the legend
        // (x 14 + 35 k, width 36) share that centre. The last slider ends at x 571, inside the
        // frame's right edge at 592.
        bandSliders[(size_t) k]->setBounds (18 + 35 * k, 84, 28, 150);
        bandLeds[(size_t) k]->setBounds (21 + 35 * k, 58, 22, 22);
    }

    placeJackRows (jackMembers (*this), jackRows);
}

void SpectraPanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 8, 46, 584, 200 }, "16 BAND FILTER BANK");
    drawPanelSection (g, { 8, 256, 284, 100 }, "RESPONSE");
    drawPanelSection (g, { 300, 256, 292, 100 }, "SIGNAL");

    g.setColour (legendInk());
    g.setFont (makeFont (6.5f));

    for (int k = 0; k < numBands; ++k)
        drawKeptText (g, bandLegend (k), juce::Rectangle<int> (14 + 35 * k, 236, 36, 8), juce::Justification::centred,
                      false);
}
} // namespace talvor
