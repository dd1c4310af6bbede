#include "modules/Paradox.h"

#include <algorithm>

namespace talvor
{

Paradox::Paradox (juce::AudioProcessorValueTreeState&, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("pitch", PortKind::cv);
    addInput ("warp", PortKind::cv);
    addInput ("morph", PortKind::cv);
    addInput ("mod pitch", PortKind::cv);
    addInput ("index", PortKind::cv);
    addInput ("FM / scan A", PortKind::audio);
    addInput ("mod FM / scan B", PortKind::audio);
    addInput ("sync", PortKind::gate);

    addOutput ("final", PortKind::audio);
    addOutput ("sine", PortKind::audio);
    addOutput ("modulator", PortKind::audio);
}

void Paradox::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

} // namespace talvor
