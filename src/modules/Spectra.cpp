#include "modules/Spectra.h"

#include <algorithm>

namespace talvor
{

Spectra::Spectra (juce::AudioProcessorValueTreeState&, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("in", PortKind::audio);
    addInput ("mod", PortKind::audio);
    addInput ("tiltCv", PortKind::cv);

    addOutput ("odd", PortKind::audio);
    addOutput ("even", PortKind::audio);
    addOutput ("all", PortKind::audio);
}

void Spectra::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

} // namespace talvor
