#include "modules/Orbit.h"

#include <algorithm>

namespace talvor
{

Orbit::Orbit (juce::AudioProcessorValueTreeState&, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("clk", PortKind::gate);
    addInput ("rate", PortKind::cv);
    addInput ("glide", PortKind::cv);
    addInput ("stages", PortKind::cv);

    addOutput ("cv", PortKind::cv);
    addOutput ("pulse", PortKind::gate);
}

void Orbit::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

} // namespace talvor
