#include "modules/WaveformReactor.h"

#include <algorithm>

namespace talvor
{

WaveformReactor::WaveformReactor (juce::AudioProcessorValueTreeState&, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("pitch", PortKind::cv);
    addInput ("timbre", PortKind::cv);
    addInput ("symmetry", PortKind::cv);
    addInput ("modfreq", PortKind::cv);
    addInput ("modindex", PortKind::cv);

    addOutput ("final", PortKind::audio);
    addOutput ("sine", PortKind::audio);
    addOutput ("modosc", PortKind::audio);
}

void WaveformReactor::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

} // namespace talvor
