#include "modules/VoidChamber.h"

#include <algorithm>

namespace talvor
{

VoidChamber::VoidChamber (juce::AudioProcessorValueTreeState&, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("inL", PortKind::audio);
    addInput ("inR", PortKind::audio);

    addOutput ("outL", PortKind::audio);
    addOutput ("outR", PortKind::audio);
}

void VoidChamber::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

} // namespace talvor
