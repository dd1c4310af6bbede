/*
 * Builds the reverb's face from two tables, seven knobs and four stereo jacks, plus one light;
 * resized places them again from the same tables.
 */
#include "panels/VoidChamberPanel.h"

#include "editor/widgets/Led.h"
#include "panels/PanelRows.h"

namespace talvor
{
namespace
{

// The table order fixes the knob order, DECAY through MIX.
const KnobRow knobRows[] {
    { ".decay", "DECAY", { 14, 58, 96, 104 } },     { ".size", "SIZE", { 118, 62, 76, 96 } },
    { ".pre", "PRE-DLY", { 200, 62, 76, 96 } },     { ".damp", "DAMP", { 14, 224, 70, 82 } },
    { ".diff", "DIFFUSE", { 88, 224, 70, 82 } },    { ".mod", "MOD", { 162, 224, 64, 82 } },
    { ".mix", "MIX", { 14, 336, 56, 78 } },
};

// IN L and OUT L are both port 0, because inputs and outputs count ports separately.
const JackRow jackRows[] {
    { "IN L", false, kind::audio, 0, { 96, 344 } },
    { "IN R", false, kind::audio, 1, { 134, 344 } },
    { "OUT L", true, kind::audio, 0, { 206, 344 } },
    { "OUT R", true, kind::audio, 1, { 244, 344 } },
};
} // namespace

VoidChamberPanel::VoidChamberPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host, int moduleIndex,
                                    const juce::String& key, const juce::String& instanceLabel)
    : PanelBase ("VOID CHAMBER", "REVERB", instanceLabel)
{
    addKnobRows (*this, knobs, parameters, key, knobRows);
    addJackRows (*this, jacks, host, moduleIndex, jackRows);

    led = std::make_unique<Led>();
    addAndMakeVisible (*led);
    addLight (*led);
}

// Teardown reverses construction: the light, then the jacks from the last, then the knobs from the
// last.
VoidChamberPanel::~VoidChamberPanel()
{
    led.reset();
    while (! jacks.empty())
        jacks.pop_back();
    resetLastFirst (knobs);
}

void VoidChamberPanel::resized()
{
    placeKnobRows (knobs, knobRows);
    placeJackRows (jacks, jackRows);
    // The light sits at the right end of the COLOR section, beside MOD.
    led->setBounds (263, 217, 24, 24);
}

void VoidChamberPanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 8, 46, 284, 160 }, "SPACE");
    drawPanelSection (g, { 8, 214, 284, 102 }, "COLOR");
    drawPanelSection (g, { 8, 326, 284, 100 }, "SIGNAL");
}
} // namespace talvor
