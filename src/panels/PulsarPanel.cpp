#include "panels/PulsarPanel.h"

#include "modules/Module.h"

namespace talvor
{
PulsarPanel::PulsarPanel (juce::AudioProcessorValueTreeState& state, CableHost& cableHost, int moduleIndex,
                          const juce::String& moduleKey, const juce::String& instanceLabel)
    : PanelBase ("PULSAR", "CLOCK + RATCHET", instanceLabel),
      rate (std::make_unique<LabeledKnob> (state, moduleKey + ".rate", "RATE", capRole::plain)),
      swing (std::make_unique<LabeledKnob> (state, moduleKey + ".swing", "SWING", capRole::plain)),
      divA (std::make_unique<LabeledKnob> (state, moduleKey + ".divA", "DIV A", capRole::plain)),
      divB (std::make_unique<LabeledKnob> (state, moduleKey + ".divB", "DIV B", capRole::plain)),
      limit (std::make_unique<LabeledKnob> (state, moduleKey + ".limit", "LIMIT", capRole::plain)),
      density (std::make_unique<LabeledKnob> (state, moduleKey + ".density", "DENSITY", capRole::plain)),
      rule (state, moduleKey + ".rule", { "UP", "DOWN", "UP/DOWN", "RANDOM", "DRUNK" }),
      set (state, moduleKey + ".set", { "ALL", "ODD", "EVEN", "PRIME", "TRIPLET", "FIB", "POW2" }),
      run (state, moduleKey + ".run", "RUN")
{
    showMakerPlate = false;

    for (auto* control : std::initializer_list<juce::Component*> { rate.get(), swing.get(), divA.get(), divB.get(),
                                                                   limit.get(), density.get(), &rule, &set, &run.button })
        addAndMakeVisible (control);

    clockIn = std::make_unique<Jack> (&cableHost, moduleIndex, 0, 0, (int) PortKind::gate, "CLK");
    ratchetIn = std::make_unique<Jack> (&cableHost, moduleIndex, 1, 0, (int) PortKind::gate, "RAT IN");
    tickOut = std::make_unique<Jack> (&cableHost, moduleIndex, 0, 1, (int) PortKind::gate, "TICK");
    tockOut = std::make_unique<Jack> (&cableHost, moduleIndex, 4, 1, (int) PortKind::gate, "TOCK");
    divAOut = std::make_unique<Jack> (&cableHost, moduleIndex, 1, 1, (int) PortKind::gate, "DIV A");
    divBOut = std::make_unique<Jack> (&cableHost, moduleIndex, 2, 1, (int) PortKind::gate, "DIV B");
    ratchetOut = std::make_unique<Jack> (&cableHost, moduleIndex, 3, 1, (int) PortKind::gate, "RATCHET");
    for (auto* jack : { clockIn.get(), ratchetIn.get(), tickOut.get(), tockOut.get(), divAOut.get(), divBOut.get(), ratchetOut.get() })
        addAndMakeVisible (jack);

    // In the order the module publishes its pulse lights.
    for (auto* light : { &tickLight, &divALight, &divBLight, &ratchetLight })
    {
        addAndMakeVisible (light);
        addLight (*light);
    }
}

PulsarPanel::~PulsarPanel() = default;

void PulsarPanel::resized()
{
    rate->setBounds (14, 58, 62, 86);
    swing->setBounds (80, 60, 56, 82);
    density->setBounds (140, 60, 56, 82);
    run.button.setBounds (202, 64, 44, 22);
    divA->setBounds (14, 210, 56, 80);
    divB->setBounds (74, 210, 56, 80);
    set.setBounds (134, 226, 62, 20);
    rule.setBounds (14, 326, 94, 22);
    limit->setBounds (116, 314, 58, 78);

    clockIn->setTopLeftPosition (202, 94);
    ratchetIn->setTopLeftPosition (182, 320);
    tickOut->setTopLeftPosition (240, 94);
    divAOut->setTopLeftPosition (202, 210);
    divBOut->setTopLeftPosition (242, 210);
    ratchetOut->setTopLeftPosition (222, 320);
    tockOut->setTopLeftPosition (240, 140);

    tickLight.setBounds (206, 146, 22, 22);
    divALight.setBounds (206, 254, 22, 22);
    divBLight.setBounds (246, 254, 22, 22);
    ratchetLight.setBounds (258, 326, 22, 22);
}

void PulsarPanel::paintPanel (juce::Graphics& g)
{
    drawPanelSection (g, { 8, 46, 284, 148 }, "PENDULUM");
    drawPanelSection (g, { 8, 200, 284, 100 }, "DIVIDERS");
    drawPanelSection (g, { 8, 306, 284, 104 }, "RATCHET");
    drawLegend (g, "SET", { 134, 214, 62, 9 }, 7.0f, juce::Justification::centredLeft);
    drawLegend (g, "RULE", { 14, 314, 94, 9 }, 7.0f, juce::Justification::centredLeft);
}
} // namespace talvor
