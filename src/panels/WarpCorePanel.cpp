/*
 * Builds the wavefolding oscillator's face: six knobs from a table, a transpose stepper, a
 * modulation destination box, one light and four jacks held in named members. Teardown reverses
 * the order of construction, and resized places every widget from the same fixed bounds and
 * tables.
 */
#include "panels/WarpCorePanel.h"

#include "editor/look/Fonts.h"
#include "editor/render/Render.h"
#include "editor/widgets/Led.h"
#include "editor/widgets/ModeBox.h"
#include "editor/widgets/SemitoneStepper.h"
#include "panels/PanelRows.h"

namespace talvor
{
namespace
{
// Two knobs share the label FREQUENCY: the first drives .coarse in the primary section, the second
// .modfreq in the mod section below it.
const KnobRow knobRows[] {
    { ".coarse", "FREQUENCY", { 14, 58, 92, 102 } },
    { ".fine", "FINE", { 112, 66, 60, 86 } },
    { ".twist", "TWIST", { 14, 172, 78, 94 } },
    { ".crush", "CRUSH", { 100, 176, 66, 88 } },
    { ".modfreq", "FREQUENCY", { 14, 294, 66, 80 } },
    { ".modindex", "INDEX", { 84, 296, 60, 78 } },
};

// The stepper sits just under the TRANSPOSE legend printed at y 66.
const juce::Rectangle<int> stepperBounds { 188, 78, 96, 20 };
const juce::Rectangle<int> modDestinationBounds { 152, 300, 130, 22 };
const juce::Rectangle<int> lightBounds { 258, 336, 24, 24 };

// Inputs and outputs each count from port 0; MOD sits left of OUT even though it is output port 1.
const JackRow jackRows[] {
    { "1.2V/OCT", false, kind::cv, 0, { 190, 176 } },
    { "TWIST", false, kind::cv, 1, { 230, 176 } },
    { "OUT", true, kind::audio, 0, { 238, 386 } },
    { "MOD", true, kind::audio, 1, { 190, 386 } },
};

/** The panel's jacks, in the order of jackRows. */
std::array<std::unique_ptr<Jack>*, 4> jackMembers (WarpCorePanel& panel)
{
    // The order must match jackRows, since addJackRows and placeJackRows pair members and rows by
    // position.
    return { &panel.pitchIn, &panel.twistIn, &panel.mainOut, &panel.modOut };
}
} // namespace

WarpCorePanel::WarpCorePanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host, int moduleIndex,
                              const juce::String& key, const juce::String& instanceLabel)
    : PanelBase ("WARP CORE", "WAVEFOLDING OSCILLATOR", instanceLabel)
{
    transpose = std::make_unique<SemitoneStepper> (parameters, key + ".transpose");
    // The box offers four choices, with OFF first.
    modDestination = std::make_unique<ModeBox> (parameters, key + ".moddest",
                                                juce::StringArray { "OFF", "> PITCH", "> TWIST", "> CRUSH" });

    light = std::make_unique<Led>();
    showMakerPlate = false;

    addKnobRows (*this, knobs, parameters, key, knobRows);
    addAndMakeVisible (*transpose);
    addAndMakeVisible (*modDestination);

    addJackRows (*this, jackMembers (*this), host, moduleIndex, jackRows);

    addAndMakeVisible (*light);
    addLight (*light);
}

WarpCorePanel::~WarpCorePanel()
{
    // Teardown reverses the constructor: jacks, light, mode box, stepper, then the knobs from the
    // last.
    modOut.reset();
    mainOut.reset();
    twistIn.reset();
    pitchIn.reset();
    light.reset();
    modDestination.reset();
    transpose.reset();
    resetLastFirst (knobs);
}

void WarpCorePanel::resized()
{
    placeKnobRows (knobs, knobRows);
    transpose->setBounds (stepperBounds);
    modDestination->setBounds (modDestinationBounds);
    light->setBounds (lightBounds);

    placeJackRows (jackMembers (*this), jackRows);
}

void WarpCorePanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 8, 46, 284, 226 }, "PRIMARY OSCILLATOR");
    drawPanelSection (g, { 8, 282, 284, 98 }, "MOD OSCILLATOR");
    drawPanelSection (g, { 180, 380, 104, 48 }, "OUTPUTS");

    g.setColour (legendInk());
    g.setFont (makeFont (7.5f));
    drawKeptText (g, "TRANSPOSE", juce::Rectangle<int> (188, 66, 96, 9), juce::Justification::centredLeft, true);
    // CV IN labels the two input jacks at y 176.
    drawKeptText (g, "CV IN", juce::Rectangle<int> (194, 164, 80, 9), juce::Justification::centredLeft, true);
}
} // namespace talvor
