#include "modules/ContactPlate.h"

#include <algorithm>

namespace talvor
{

ContactPlate::ContactPlate (juce::AudioProcessorValueTreeState&, const juce::String& moduleKey) : Module (moduleKey)
{
    addOutput ("pitch", PortKind::cv);
    addOutput ("pulse", PortKind::gate);
    addOutput ("press", PortKind::cv);
}

void ContactPlate::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

} // namespace talvor
