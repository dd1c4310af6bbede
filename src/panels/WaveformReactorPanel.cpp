/*
 * Builds the dual folding oscillator panel from three constant tables of knob rows, mode-box rows
 * and jack rows, each pairing a parameter suffix or label with fixed pixel bounds. The constructor
 * creates every control from these tables and adds it as a child, and resized places each one
 * again from the same entry, so one table entry sets both a control's binding and its position.
 * The destructor releases jacks first and the knobs last. paintPanel draws only the section frames
 * and fixed legends behind the controls.
 */
#include "panels/WaveformReactorPanel.h"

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
// Entry i binds knobs[i]: its suffix is appended to the module key, and resized gives it these
// bounds. The two FREQUENCY labels sit in different sections, at y 58 (primary) and y 294
// (modulation).
const KnobRow knobRows[] {
    { ".coarse", "FREQUENCY", { 14, 58, 92, 102 } },
    { ".fine", "FINE", { 112, 66, 60, 86 } },
    { ".timbre", "TIMBRE", { 14, 168, 76, 94 } },
    { ".sym", "SYMMETRY", { 96, 172, 64, 88 } },
    { ".modfreq", "FREQUENCY", { 14, 294, 66, 80 } },
    { ".modindex", "INDEX", { 84, 296, 60, 78 } },
};

// One selector: the parameter suffix, its choice labels in the order given to the ModeBox, and its
// pixel bounds.
struct BoxRow
{
    const char* suffix;
    juce::StringArray items;
    juce::Rectangle<int> bounds;
};

// Read by index i in both the constructor and resized, so it needs at least modeBoxes.size()
// (three) entries, in the order of that array.
const BoxRow boxRows[] {
    { ".order", { "FIRST", "HIGHER" }, { 188, 86, 96, 20 } },
    { ".modwave", { "SINE", "TRIANGLE", "SAW", "SQUARE" }, { 152, 296, 130, 20 } },
    { ".moddest", { "OFF", "> PITCH", "> TIMBRE", "> AMP" }, { 152, 320, 130, 20 } },
};

// Fixed bounds for the controls that are not in a table. The light's 24 by 24 square ends at x
// 285, inside the MOD OSCILLATOR frame drawn in paintPanel.
const juce::Rectangle<int> stepperBounds { 188, 118, 96, 20 };
const juce::Rectangle<int> lightBounds { 261, 341, 24, 24 };

// The inputs are PITCH, TIMBRE, SYM, FREQ, INDEX by port, although SYM is made sixth.
const JackRow jackRows[] {
    { "PITCH", false, kind::cv, 0, { 186, 168 } },
    { "TIMBRE", false, kind::cv, 1, { 226, 168 } },
    { "MOD", true, kind::audio, 2, { 142, 390 } },
    { "SINE", true, kind::audio, 1, { 188, 390 } },
    { "OUT", true, kind::audio, 0, { 234, 390 } },
    { "SYM", false, kind::cv, 2, { 206, 216 } },
    { "FREQ", false, kind::cv, 3, { 24, 390 } },
    { "INDEX", false, kind::cv, 4, { 78, 390 } },
};
} // namespace

WaveformReactorPanel::WaveformReactorPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host,
                                            int moduleIndex, const juce::String& key, const juce::String& instanceLabel)
    : PanelBase ("DUVIVUZU DEDOVUZ", "DUAL FOLDING OSCILLATOR", instanceLabel)
{
    // Parameter ids are the module key plus a suffix, so a key of "osc" binds this stepper to
    // "osc.transpose".
    transpose = std::make_unique<SemitoneStepper> (parameters, key + ".transpose");
    for (size_t i = 0; i < modeBoxes.size(); ++i)
        modeBoxes[i] = std::make_unique<ModeBox> (parameters, key + boxRows[i].suffix, boxRows[i].items);

    light = std::make_unique<Led>();
    // Turned off here, before any child is added.
    showMakerPlate = false;

    // Creates and adds one LabeledKnob per knobRows entry, each bound to key plus that entry's
    // suffix.
    addKnobRows (*this, knobs, parameters, key, knobRows);
    for (auto& box : modeBoxes)
        addAndMakeVisible (*box);
    addAndMakeVisible (*transpose);

    // Jacks are pushed in jackRows order and register with the cable host under this module index,
    // so the vector keeps the table order.
    addJackRows (*this, jacks, host, moduleIndex, jackRows);

    addAndMakeVisible (*light);
    addLight (*light);
}

WaveformReactorPanel::~WaveformReactorPanel()
{
    // Popping from the back destroys the jacks in reverse creation order, before any other control
    // goes.
    while (! jacks.empty())
        jacks.pop_back();
    light.reset();
    // The mode boxes go in reverse array order, after the light and before the stepper and knobs.
    for (auto box = modeBoxes.rbegin(); box != modeBoxes.rend(); ++box)
        box->reset();
    transpose.reset();
    resetLastFirst (knobs);
}

void WaveformReactorPanel::resized()
{
    // Bounds come from the same tables the constructor used, so a control keeps its binding and
    // position together.
    placeKnobRows (knobs, knobRows);
    transpose->setBounds (stepperBounds);
    for (size_t i = 0; i < modeBoxes.size(); ++i)
        modeBoxes[i]->setBounds (boxRows[i].bounds);
    light->setBounds (lightBounds);

    placeJackRows (jacks, jackRows);
}

void WaveformReactorPanel::paintPanel (juce::Graphics& g)
{
    // Frames are in panel pixels. The OUTPUTS frame (x 136 to 284, y 386 to 430) holds the MOD,
    // SINE and OUT jacks at x 142, 188 and 234 on y 390. The MOD CV frame (x 8 to 124) holds FREQ
    // and INDEX at x 24 and 78.
    drawPanelSection (g, { 8, 46, 284, 226 }, "PRIMARY OSCILLATOR");
    drawPanelSection (g, { 8, 282, 284, 98 }, "MOD OSCILLATOR");
    drawPanelSection (g, { 136, 386, 148, 44 }, "OUTPUTS");
    drawPanelSection (g, { 8, 386, 116, 44 }, "MOD CV");

    g.setColour (legendInk());
    g.setFont (makeFont (7.5f));
    // ORDER (y 74 to 83) sits just above the order box at y 86, TRANSPOSE at y 140 sits just below
    // the stepper that ends at y 138, and CV IN at y 156 labels the PITCH and TIMBRE jacks at y
    // 168.
    drawKeptText (g, "ORDER", juce::Rectangle<int> (188, 74, 96, 9), juce::Justification::centredLeft, true);
    drawKeptText (g, "TRANSPOSE", juce::Rectangle<int> (188, 140, 96, 9), juce::Justification::centredLeft, true);
    drawKeptText (g, "CV IN", juce::Rectangle<int> (192, 156, 80, 9), juce::Justification::centredLeft, true);
}
} // namespace talvor
