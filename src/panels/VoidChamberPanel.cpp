#include "panels/VoidChamberPanel.h"

#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "modules/Module.h"

namespace talvor
{
namespace
{
constexpr int audioKind = static_cast<int> (PortKind::audio);

struct KnobRow
{
    const char* suffix;
    const char* label;
    juce::Rectangle<int> bounds;
};

const KnobRow knobRows[] {
    { ".decay", "DECAY", { 14, 58, 96, 104 } },     { ".size", "SIZE", { 118, 62, 76, 96 } },
    { ".pre", "PRE-DLY", { 200, 62, 76, 96 } },     { ".damp", "DAMP", { 14, 224, 70, 82 } },
    { ".diff", "DIFFUSE", { 88, 224, 70, 82 } },    { ".mod", "MOD", { 162, 224, 64, 82 } },
    { ".mix", "MIX", { 14, 336, 56, 78 } },
};

struct JackRow
{
    const char* label;
    int isOutput;
    int port;
    juce::Point<int> position;
};

const JackRow jackRows[] {
    { "IN L", 0, 0, { 96, 344 } },
    { "IN R", 0, 1, { 134, 344 } },
    { "OUT L", 1, 0, { 206, 344 } },
    { "OUT R", 1, 1, { 244, 344 } },
};
} // namespace

VoidChamberPanel::VoidChamberPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& host, int moduleIndex,
                                    const juce::String& key, const juce::String& instanceLabel)
    : PanelBase ("VOID CHAMBER", "REVERB", instanceLabel)
{
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i] = std::make_unique<LabeledKnob> (parameters, key + knobRows[i].suffix, knobRows[i].label, capRole::plain);

    for (auto& knob : knobs)
        addAndMakeVisible (*knob);

    for (const auto& row : jackRows)
        jacks.push_back (std::make_unique<Jack> (&host, moduleIndex, row.port, row.isOutput, audioKind, row.label));
    for (auto& jack : jacks)
        addAndMakeVisible (*jack);

    led = std::make_unique<Led>();
    addAndMakeVisible (*led);
    addLight (*led);
}

VoidChamberPanel::~VoidChamberPanel()
{
    led.reset();
    while (! jacks.empty())
        jacks.pop_back();
    for (auto knob = knobs.rbegin(); knob != knobs.rend(); ++knob)
        knob->reset();
}

void VoidChamberPanel::resized()
{
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds (knobRows[i].bounds);
    for (size_t i = 0; i < jacks.size(); ++i)
        jacks[i]->setTopLeftPosition (jackRows[i].position);
    led->setBounds (263, 217, 24, 24);
}

void VoidChamberPanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 8, 46, 284, 160 }, "SPACE");
    drawPanelSection (g, { 8, 214, 284, 102 }, "COLOR");
    drawPanelSection (g, { 8, 326, 284, 100 }, "SIGNAL");
}
} // namespace talvor
