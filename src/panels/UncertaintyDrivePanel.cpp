#include "panels/UncertaintyDrivePanel.h"

#include "modules/Module.h"
#include "panels/PanelControls.h"

namespace talvor
{
namespace
{
struct JackRow
{
    const char* label;
    int isOutput;
    PortKind kind;
    int port;
    juce::Point<int> position;
};

constexpr JackRow jackRows[] {
    { "WHITE", 1, PortKind::audio, 0, { 24, 58 } },
    { "PINK", 1, PortKind::audio, 1, { 72, 58 } },
    { "RED", 1, PortKind::audio, 2, { 120, 58 } },
    { "CV", 0, PortKind::cv, 0, { 76, 132 } },
    { "OUT", 1, PortKind::cv, 3, { 114, 132 } },
    { "CV", 0, PortKind::cv, 1, { 76, 196 } },
    { "OUT", 1, PortKind::cv, 4, { 114, 196 } },
    { "PULSE", 0, PortKind::gate, 2, { 80, 276 } },
    { "OUT", 1, PortKind::cv, 5, { 124, 276 } },
    { "IN 1", 0, PortKind::gate, 3, { 76, 354 } },
    { "OUT 1", 1, PortKind::cv, 6, { 112, 354 } },
    { "IN 2", 0, PortKind::gate, 4, { 150, 354 } },
    { "OUT 2", 1, PortKind::cv, 7, { 186, 354 } },
};
} // namespace

UncertaintyDrivePanel::UncertaintyDrivePanel (juce::AudioProcessorValueTreeState& state, CableHost& cableHost,
                                              int moduleIndex, const juce::String& moduleKey,
                                              const juce::String& instanceLabel)
    : PanelBase ("UNCERTAINTY DRIVE", "NOISE + RANDOM VOLTAGES", instanceLabel),
      rate1 (std::make_unique<LabeledKnob> (state, moduleKey + ".rate1", "RATE 1", capRole::plain)),
      rate2 (std::make_unique<LabeledKnob> (state, moduleKey + ".rate2", "RATE 2", capRole::plain)),
      levels (std::make_unique<LabeledKnob> (state, moduleKey + ".n", "N", capRole::plain)),
      skew (std::make_unique<LabeledKnob> (state, moduleKey + ".skew", "SKEW", capRole::plain))
{
    showMakerPlate = false;

    for (auto* knob : { rate1.get(), rate2.get(), levels.get(), skew.get() })
        addAndMakeVisible (knob);

    for (const auto& row : jackRows)
    {
        jacks.push_back (std::make_unique<Jack> (&cableHost, moduleIndex, row.port, row.isOutput, (int) row.kind, row.label));
        addAndMakeVisible (*jacks.back());
    }

    // The two smooth random levels, in the order the module publishes them.
    for (auto* light : { &smooth1Light, &smooth2Light })
    {
        addAndMakeVisible (light);
        addLight (*light);
    }
}

UncertaintyDrivePanel::~UncertaintyDrivePanel()
{
    while (! jacks.empty())
        jacks.pop_back();
}

void UncertaintyDrivePanel::resized()
{
    rate1->setBounds (12, 124, 56, 62);
    rate2->setBounds (12, 188, 56, 62);
    levels->setBounds (12, 270, 56, 64);
    skew->setBounds (12, 356, 56, 64);

    for (size_t i = 0; i < jacks.size(); ++i)
        jacks[i]->setTopLeftPosition (jackRows[i].position);

    smooth1Light.setBounds (156, 128, 24, 24);
    smooth2Light.setBounds (156, 192, 24, 24);
}

void UncertaintyDrivePanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 8, 46, 284, 64 }, "NOISE");
    drawPanelSection (g, { 8, 116, 284, 140 }, "SMOOTH RANDOM");
    drawPanelSection (g, { 8, 262, 284, 80 }, "STEPPED RANDOM");
    drawPanelSection (g, { 8, 348, 284, 80 }, "HELD RANDOM");
    drawLegend (g, "2^N STATES", { 152, 296, 66, 9 }, 7.5f, juce::Justification::centredLeft);
}
} // namespace talvor
