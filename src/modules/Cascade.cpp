#include "modules/Cascade.h"

#include <algorithm>

namespace talvor
{

Cascade::Cascade (juce::AudioProcessorValueTreeState&, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("inA", PortKind::audio);
    addInput ("inB", PortKind::audio);
    addInput ("cutoffA", PortKind::cv);
    addInput ("cutoffB", PortKind::cv);
    addInput ("resonanceA", PortKind::cv);
    addInput ("resonanceB", PortKind::cv);
    addInput ("driveA", PortKind::cv);
    addInput ("driveB", PortKind::cv);

    addOutput ("outA", PortKind::audio);
    addOutput ("outB", PortKind::audio);
}

void Cascade::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

} // namespace talvor
