#include "modules/WarpCore.h"

#include <algorithm>

namespace talvor
{

WarpCore::WarpCore (juce::AudioProcessorValueTreeState&, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("pitch", PortKind::cv);
    addInput ("twist", PortKind::cv);

    addOutput ("final", PortKind::audio);
    addOutput ("modosc", PortKind::audio);
}

void WarpCore::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

} // namespace talvor
