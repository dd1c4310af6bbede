/*
 * Builds and lays out the output module's panel. It holds a master knob and, for each of four
 * inputs, level and pan knobs bound to "out." parameters, an audio jack and two CV jacks on the
 * given module. Two lights are registered with the base. The destructor frees every child in its
 * own body, which by the language runs before the base destructor.
 */
#include "panels/BridgePanel.h"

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
// Top of input row i: rows start at 70 and sit 72 apart. Row 3 is at 286, and its level knob (y -
// 10, 68 tall) ends at 344, inside the INPUTS section that ends at 46 + 304 = 350.
int rowTop (size_t i) { return 70 + 72 * (int) i; }
} // namespace

BridgePanel::BridgePanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host, int moduleIndex)
    : PanelBase ("DAR AVUVIZ", "OUTPUT + MASTER", {})
{
    // The knobs receive the ids "out.master", "out.lev1" to "out.lev4" and "out.pan1" to
    // "out.pan4". The third argument is the caption drawn on the panel.
    masterKnob = std::make_unique<LabeledKnob> (parameters, "out.master", "MASTER", capRole::plain);
    for (size_t i = 0; i < 4; ++i)
    {
        const juce::String n ((int) i + 1);
        levelKnobs[i] = std::make_unique<LabeledKnob> (parameters, "out.lev" + n, "LEVEL", capRole::plain);
        panKnobs[i] = std::make_unique<LabeledKnob> (parameters, "out.pan" + n, "PAN", capRole::plain);
    }

    leftLight = std::make_unique<Led>();
    rightLight = std::make_unique<Led>();
    showMakerPlate = false;

    addAndMakeVisible (*masterKnob);
    for (size_t i = 0; i < 4; ++i)
    {
        addAndMakeVisible (*levelKnobs[i]);
        addAndMakeVisible (*panKnobs[i]);
    }

    // The inputs list the four audio inputs, then the four level CVs, then the four pan CVs.
    for (size_t i = 0; i < 4; ++i)
    {
        const int n = (int) i + 1;
        // Port numbers follow that order: input n is port n - 1, its level CV is n + 3 and its pan
        // CV is n + 7. Input 2 therefore uses ports 1, 5 and 9. All of them pass 0 as the fourth
        // argument.
        inputJacks[i] = std::make_unique<Jack> (&host, moduleIndex, n - 1, 0, kind::audio, juce::String (n));
        levelJacks[i] = std::make_unique<Jack> (&host, moduleIndex, n + 3, 0, kind::cv, "LEVEL");
        panJacks[i] = std::make_unique<Jack> (&host, moduleIndex, n + 7, 0, kind::cv, "PAN");
        addAndMakeVisible (*inputJacks[i]);
        addAndMakeVisible (*levelJacks[i]);
        addAndMakeVisible (*panJacks[i]);
    }

    addAndMakeVisible (*leftLight);
    addAndMakeVisible (*rightLight);
    // Besides being shown as children, both lights are handed to the base through addLight.
    addLight (*leftLight);
    addLight (*rightLight);
}

BridgePanel::~BridgePanel()
{
    // Children are freed in reverse order of creation, jacks and lights before knobs, while the
    // panel object is still whole.
    for (size_t i = 4; i-- > 0;)
    {
        panJacks[i].reset();
        levelJacks[i].reset();
        inputJacks[i].reset();
    }
    rightLight.reset();
    leftLight.reset();
    for (size_t i = 4; i-- > 0;)
    {
        panKnobs[i].reset();
        levelKnobs[i].reset();
    }
    masterKnob.reset();
}

void BridgePanel::resized()
{
    for (size_t i = 0; i < 4; ++i)
    {
        const int y = rowTop (i);
        inputJacks[i]->setTopLeftPosition (14, y);
        levelKnobs[i]->setBounds (56, y - 10, 60, 68);
        panKnobs[i]->setBounds (122, y - 6, 54, 62);
        levelJacks[i]->setTopLeftPosition (190, y);
        panJacks[i]->setTopLeftPosition (244, y);
    }

    // The two lights sit side by side, 24 wide at x 17 and 41, so their centres are 29 and 53.
    leftLight->setBounds (17, 369, 24, 24);
    rightLight->setBounds (41, 369, 24, 24);
    masterKnob->setBounds (106, 364, 68, 62);
}

void BridgePanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 8, 46, 284, 304 }, "INPUTS");
    drawPanelSection (g, { 8, 358, 284, 70 }, "OUTPUT");

    g.setColour (legendInk());
    g.setFont (makeFont (7.5f));
    // The labels span 22 to 36 and 46 to 60, which centres them on 29 and 53, under the left and
    // right lights.
    drawKeptText (g, "L", juce::Rectangle<int> (22, 390, 14, 9), juce::Justification::centred, true);
    drawKeptText (g, "R", juce::Rectangle<int> (46, 390, 14, 9), juce::Justification::centred, true);
}
} // namespace talvor
