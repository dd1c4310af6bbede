#include "modules/Translator.h"

#include <algorithm>

namespace talvor
{

Translator::Translator (ConnectionState& connectionState)
    : Module ("translator"), connections (connectionState)
{
    addInput ("pitch", PortKind::cv);
    addInput ("gate", PortKind::gate);
    addInput ("velocity", PortKind::cv);
    addInput ("cc", PortKind::cv);
    addInput ("osc 1", PortKind::cv);
    addInput ("osc 2", PortKind::cv);
    addInput ("osc 3", PortKind::cv);
    addInput ("osc 4", PortKind::cv);
    addInput ("clock", PortKind::gate);
    addInput ("run", PortKind::gate);

    addOutput ("pitch", PortKind::cv);
    addOutput ("pulse", PortKind::gate);
    addOutput ("vel", PortKind::cv);
    addOutput ("cc", PortKind::cv);
    addOutput ("clock", PortKind::gate);
    addOutput ("run", PortKind::gate);
    addOutput ("osc 1", PortKind::cv);
    addOutput ("osc 2", PortKind::cv);
    addOutput ("osc 3", PortKind::cv);
    addOutput ("osc 4", PortKind::cv);
}

void Translator::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

void Translator::resetNotes() {}

void Translator::resetInputSide() {}

void Translator::handleMidi (const juce::MidiMessage&, int) noexcept {}

void Translator::renderMidiOutput (juce::MidiBuffer&, int) noexcept {}

} // namespace talvor
