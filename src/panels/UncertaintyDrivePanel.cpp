/*
 * Builds the noise and random-voltage face from three tables: four knobs, thirteen jacks and two
 * light positions, which resized places again from the same tables. The lights are created before
 * the jacks but added after them, so they sit above the jacks in the child order.
 */
#include "panels/UncertaintyDrivePanel.h"

#include "editor/look/Fonts.h"
#include "editor/render/Render.h"
#include "editor/widgets/Led.h"
#include "panels/PanelRows.h"

namespace talvor
{
namespace
{
const KnobRow knobRows[] {
    { ".rate1", "RATE 1", { 12, 124, 56, 62 } },
    { ".rate2", "RATE 2", { 12, 188, 56, 62 } },
    { ".n", "N", { 12, 270, 56, 64 } },
    { ".skew", "SKEW", { 12, 356, 56, 64 } },
};

// Input ports run 0..4 and output ports 0..7, each counted on its own; every random section pairs
// its input with the output to its right.
const JackRow jackRows[] {
    { "WHITE", true, kind::audio, 0, { 24, 58 } },
    { "PINK", true, kind::audio, 1, { 72, 58 } },
    { "RED", true, kind::audio, 2, { 120, 58 } },
    { "CV", false, kind::cv, 0, { 76, 132 } },    // smooth random 1: rate CV
    { "OUT", true, kind::cv, 3, { 114, 132 } },
    { "CV", false, kind::cv, 1, { 76, 196 } },    // smooth random 2: rate CV
    { "OUT", true, kind::cv, 4, { 114, 196 } },
    { "PULSE", false, kind::gate, 2, { 80, 276 } }, // stepped random: clock
    { "OUT", true, kind::cv, 5, { 124, 276 } },
    { "IN 1", false, kind::gate, 3, { 76, 354 } },  // held random 1: clock
    { "OUT 1", true, kind::cv, 6, { 112, 354 } },
    { "IN 2", false, kind::gate, 4, { 150, 354 } }, // held random 2: clock
    { "OUT 2", true, kind::cv, 7, { 186, 354 } },
};

// One per smooth random, just right of its OUT jack on the same row; resized indexes this by
// light, so its size must match lights.
const juce::Rectangle<int> lightBounds[] { { 156, 128, 24, 24 }, { 156, 192, 24, 24 } };
} // namespace

UncertaintyDrivePanel::UncertaintyDrivePanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host,
                                              int moduleIndex, const juce::String& key, const juce::String& instanceLabel)
    : PanelBase ("UNCERTAINTY DRIVE", "NOISE + RANDOM VOLTAGES", instanceLabel)
{
    addKnobRows (*this, knobs, parameters, key, knobRows);

    for (auto& light : lights)
        light = std::make_unique<Led>();
    showMakerPlate = false;

    addJackRows (*this, jacks, host, moduleIndex, jackRows);

    for (auto& light : lights)
    {
        addAndMakeVisible (*light);
        addLight (*light);
    }
}

// Jacks go first, then the lights from last to first, then the knobs from the last.
UncertaintyDrivePanel::~UncertaintyDrivePanel()
{
    while (! jacks.empty())
        jacks.pop_back();
    for (auto light = lights.rbegin(); light != lights.rend(); ++light)
        light->reset();
    resetLastFirst (knobs);
}

void UncertaintyDrivePanel::resized()
{
    placeKnobRows (knobs, knobRows);
    placeJackRows (jacks, jackRows);
    for (size_t i = 0; i < lights.size(); ++i)
        lights[i]->setBounds (lightBounds[i]);
}

void UncertaintyDrivePanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 8, 46, 284, 64 }, "NOISE");
    drawPanelSection (g, { 8, 116, 284, 140 }, "SMOOTH RANDOM");
    drawPanelSection (g, { 8, 262, 284, 80 }, "STEPPED RANDOM");
    drawPanelSection (g, { 8, 348, 284, 80 }, "HELD RANDOM");

    g.setColour (legendInk());
    g.setFont (makeFont (7.5f));
    // The legend sits in the stepped random section, to the right of its OUT jack.
    drawKeptText (g, "2^N STATES", juce::Rectangle<int> (152, 296, 66, 9), juce::Justification::centredLeft, true);
}
} // namespace talvor
