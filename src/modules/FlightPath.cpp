#include "modules/FlightPath.h"

#include <algorithm>

namespace talvor
{

FlightPath::FlightPath (juce::AudioProcessorValueTreeState&, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("clkA", PortKind::gate);
    addInput ("clkB", PortKind::gate);

    addOutput ("cvA", PortKind::cv);
    addOutput ("pulseA", PortKind::gate);
    addOutput ("cvB", PortKind::cv);
    addOutput ("pulseB", PortKind::gate);
}

void FlightPath::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

} // namespace talvor
