#include "modules/Pulsar.h"

#include <algorithm>

namespace talvor
{

Pulsar::Pulsar (juce::AudioProcessorValueTreeState&, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("clkIn", PortKind::gate);
    addInput ("ratIn", PortKind::gate);

    addOutput ("tick", PortKind::gate);
    addOutput ("divA", PortKind::gate);
    addOutput ("divB", PortKind::gate);
    addOutput ("ratchet", PortKind::gate);
    addOutput ("tock", PortKind::gate);
}

void Pulsar::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

} // namespace talvor
