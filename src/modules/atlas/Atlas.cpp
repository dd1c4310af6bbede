#include "modules/atlas/Atlas.h"

#include <algorithm>

namespace talvor
{

Atlas::Atlas (juce::AudioProcessorValueTreeState&, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("pitch", PortKind::cv);
    addInput ("timbre", PortKind::cv);
    addInput ("colour", PortKind::cv);
    addInput ("fm", PortKind::cv);
    addInput ("model", PortKind::cv);
    addInput ("trigger", PortKind::gate);

    addOutput ("out", PortKind::audio);
}

void Atlas::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

} // namespace talvor
