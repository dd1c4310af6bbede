#include "modules/MemoryCore.h"

#include <algorithm>

namespace talvor
{

MemoryCore::MemoryCore (juce::AudioProcessorValueTreeState&, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("pitchIn", PortKind::cv);
    addInput ("gateIn", PortKind::gate);
    addInput ("clkIn", PortKind::gate);

    addOutput ("pitch", PortKind::cv);
    addOutput ("gate", PortKind::gate);
    addOutput ("bar", PortKind::gate);
}

void MemoryCore::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

} // namespace talvor
