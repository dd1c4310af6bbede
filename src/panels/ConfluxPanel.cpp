/*
 * Builds, lays out and draws the six-channel mixer panel. The constructor makes each channel's
 * LEVEL and PAN knobs, input jack and light, then PREAMP, MASTER and the jacks listed in jackRows.
 * jackMembers gives those jacks in the same order, so addJackRows and placeJackRows pair each row
 * with its member. resized stacks the channels 52 px apart, and paintPanel draws the frames and
 * legends behind them.
 */
#include "panels/ConfluxPanel.h"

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

/** Channel n's row (n from 0): 46, 98, 150, 202, 254, 306. */
int rowY (int channel) { return 46 + 52 * channel; }

// The second field separates the pan CV inputs (false) from the L, R and ENV outputs (true); the
// channel inputs use input ports 0..5, so the pan CV jacks take 6 and 7.
const JackRow jackRows[] {
    { "PAN 1", false, kind::cv, 6, { 190, 54 } },
    { "PAN 2", false, kind::cv, 7, { 190, 100 } },
    { "L", true, kind::audio, 0, { 20, 384 } },
    { "R", true, kind::audio, 1, { 60, 384 } },
    { "ENV", true, kind::cv, 2, { 238, 118 } },
};

/** The panel's jacks, in the order of jackRows. */
std::array<std::unique_ptr<Jack>*, 5> jackMembers (ConfluxPanel& panel)
{
    // This must keep jackRows' order, since the two are paired by position.
    return { &panel.panCv1Jack, &panel.panCv2Jack, &panel.leftJack, &panel.rightJack, &panel.envJack };
}
} // namespace

ConfluxPanel::ConfluxPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host, int moduleIndex,
                            const juce::String& key, const juce::String& instanceLabel)
    : PanelBase ("CONFLUX", "MIXER + PREAMP", instanceLabel)
{
    preampKnob = std::make_unique<LabeledKnob> (parameters, key + ".gain", "PREAMP", capRole::plain);
    masterKnob = std::make_unique<LabeledKnob> (parameters, key + ".master", "MASTER", capRole::plain);
    showMakerPlate = false;

    addAndMakeVisible (*preampKnob);
    addAndMakeVisible (*masterKnob);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto i = (size_t) c;
        // Channel parameters add the 1-based channel number to the module key: channel 3 uses key
        // + "3.level" and key + "3.pan".
        const auto channelId = key + juce::String (c + 1);

        levelKnobs[i] = std::make_unique<LabeledKnob> (parameters, channelId + ".level", "LEVEL", capRole::plain);
        panKnobs[i] = std::make_unique<LabeledKnob> (parameters, channelId + ".pan", "PAN", capRole::plain);
        inputJacks[i] = std::make_unique<Jack> (&host, moduleIndex, c, 0, kind::audio, juce::String (c + 1));
        channelLeds[i] = std::make_unique<Led>();

        for (juce::Component* widget : std::initializer_list<juce::Component*> {
                 levelKnobs[i].get(), panKnobs[i].get(), inputJacks[i].get(), channelLeds[i].get() })
            addAndMakeVisible (*widget);

        addLight (*channelLeds[i]);
    }

    addJackRows (*this, jackMembers (*this), host, moduleIndex, jackRows);

    leftLed = std::make_unique<Led>();
    rightLed = std::make_unique<Led>();
    addAndMakeVisible (*leftLed);
    addAndMakeVisible (*rightLed);
    addLight (*leftLed);
    addLight (*rightLed);
}

ConfluxPanel::~ConfluxPanel()
{
    rightLed.reset();
    leftLed.reset();
    envJack.reset();
    rightJack.reset();
    leftJack.reset();
    panCv2Jack.reset();
    panCv1Jack.reset();

    // Widgets are destroyed in the reverse of the order they were created, channels from 6 down to
    // 1.
    for (int c = numChannels - 1; c >= 0; --c)
    {
        const auto i = (size_t) c;
        channelLeds[i].reset();
        inputJacks[i].reset();
        panKnobs[i].reset();
        levelKnobs[i].reset();
    }

    masterKnob.reset();
    preampKnob.reset();
}

void ConfluxPanel::resized()
{
    for (size_t i = 0; i < (size_t) numChannels; ++i)
    {
        // Channel 6 (index 5) sits at y 306, so its level knob ends at 362, inside the INPUTS
        // frame that ends at 364.
        const int y = rowY ((int) i);
        inputJacks[i]->setTopLeftPosition (12, y + 8);
        levelKnobs[i]->setBounds (52, y, 52, 56);
        panKnobs[i]->setBounds (108, y + 2, 48, 52);
        channelLeds[i]->setBounds (162, y + 10, 20, 20);
    }

    preampKnob->setBounds (232, 48, 52, 60);
    masterKnob->setBounds (190, 370, 56, 60);
    placeJackRows (jackMembers (*this), jackRows);
    leftLed->setBounds (104, 388, 20, 20);
    rightLed->setBounds (128, 388, 20, 20);
}

void ConfluxPanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 8, 40, 284, 324 }, "INPUTS");
    drawPanelSection (g, { 8, 372, 284, 56 }, "MAIN OUT");

    g.setColour (legendInk());
    g.setFont (makeFont (7.0f));
    drawKeptText (g, "PAN CV 1-2", juce::Rectangle<int> (186, 44, 80, 8), juce::Justification::centredLeft, false);
    // This labels the PREAMP knob just below its bounds (y 48..108), since that knob is channel
    // 1's gain.
    drawKeptText (g, "CH 1 GAIN", juce::Rectangle<int> (232, 110, 60, 8), juce::Justification::centred, false);
}
} // namespace talvor
