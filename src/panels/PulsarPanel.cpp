/*
 * Builds the clock panel from three tables: knobRows for the six knobs, jackRows for the seven
 * jacks and lightBounds for the four lights, plus two mode boxes and a RUN toggle. The constructor
 * and resized both walk the same tables, so each row's position is kept in one place.
 */
#include "panels/PulsarPanel.h"

#include "editor/look/Fonts.h"
#include "editor/render/Render.h"
#include "editor/widgets/Led.h"
#include "editor/widgets/ModeBox.h"
#include "panels/PanelRows.h"

namespace talvor
{
namespace
{
// Each row gives the parameter suffix added to the key, the knob label and its bounds. The row
// order fixes the index in knobs.
const KnobRow knobRows[] {
    { ".rate", "RATE", { 14, 58, 62, 86 } },
    { ".swing", "SWING", { 80, 60, 56, 82 } },
    { ".divA", "DIV A", { 14, 210, 56, 80 } },
    { ".divB", "DIV B", { 74, 210, 56, 80 } },
    { ".limit", "LIMIT", { 116, 314, 58, 78 } },
    { ".density", "DENSITY", { 140, 60, 56, 82 } },
};

// TOCK stands beside TICK but is the module's last output.
const JackRow jackRows[] {
    { "CLK", false, kind::gate, 0, { 202, 94 } },
    { "RAT IN", false, kind::gate, 1, { 182, 320 } },
    { "TICK", true, kind::gate, 0, { 240, 94 } },
    { "TOCK", true, kind::gate, 4, { 240, 140 } },
    { "DIV A", true, kind::gate, 1, { 202, 210 } },
    { "DIV B", true, kind::gate, 2, { 242, 210 } },
    { "RATCHET", true, kind::gate, 3, { 222, 320 } },
};

// Indexed like lights (TICK, DIV A, DIV B, RATCHET). resized reads one entry per light, so this
// table needs at least four entries.
const juce::Rectangle<int> lightBounds[] { { 206, 146, 22, 22 }, { 206, 254, 22, 22 }, { 246, 254, 22, 22 },
                                           { 258, 326, 22, 22 } };
} // namespace

PulsarPanel::PulsarPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host, int moduleIndex,
                          const juce::String& key, const juce::String& instanceLabel)
    : PanelBase ("PULSAR", "CLOCK + RATCHET", instanceLabel)
{
    addKnobRows (*this, knobs, parameters, key, knobRows);

    ruleBox = std::make_unique<ModeBox> (parameters, key + ".rule",
                                         juce::StringArray { "UP", "DOWN", "UP/DOWN", "RANDOM", "DRUNK" });
    addAndMakeVisible (*ruleBox);
    setBox = std::make_unique<ModeBox> (parameters, key + ".set",
                                        juce::StringArray { "ALL", "ODD", "EVEN", "PRIME", "TRIPLET", "FIB", "POW2" });
    addAndMakeVisible (*setBox);

    // The button must exist before addToggle, which is handed it together with runAttachment and
    // the key's ".run" parameter.
    runButton = std::make_unique<juce::TextButton> ("RUN");
    addToggle (*this, *runButton, runAttachment, parameters, key + ".run", "RUN");

    showMakerPlate = false;

    addJackRows (*this, jacks, host, moduleIndex, jackRows);

    for (auto& light : lights)
    {
        light = std::make_unique<Led>();
        addAndMakeVisible (*light);
        addLight (*light);
    }
}

PulsarPanel::~PulsarPanel()
{
    resetLastFirst (lights);
    resetLastFirst (jacks);
    // The attachment is released before the button it listens to.
    runAttachment.reset();
    runButton.reset();
    setBox.reset();
    ruleBox.reset();
    resetLastFirst (knobs);
}

void PulsarPanel::resized()
{
    placeKnobRows (knobs, knobRows);
    // RUN sits at the top of the PENDULUM frame (y 46 to 194). The SET box lies in DIVIDERS and
    // the RULE box in RATCHET.
    runButton->setBounds (202, 64, 44, 22);
    setBox->setBounds (134, 226, 62, 20);
    ruleBox->setBounds (14, 326, 94, 22);

    placeJackRows (jacks, jackRows);
    for (size_t i = 0; i < lights.size(); ++i)
        lights[i]->setBounds (lightBounds[i]);
}

void PulsarPanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 8, 46, 284, 148 }, "PENDULUM");
    drawPanelSection (g, { 8, 200, 284, 100 }, "DIVIDERS");
    drawPanelSection (g, { 8, 306, 284, 104 }, "RATCHET");

    g.setColour (legendInk());
    g.setFont (makeFont (7.0f));
    // Each label sits 12 px above its box: SET at 214 over the box at 226, and RULE at 314 over
    // the box at 326.
    drawKeptText (g, "SET", juce::Rectangle<int> (134, 214, 62, 9), juce::Justification::centredLeft, true);
    drawKeptText (g, "RULE", juce::Rectangle<int> (14, 314, 94, 9), juce::Justification::centredLeft, true);
}
} // namespace talvor
