#include "modules/Prism.h"

#include <algorithm>

namespace talvor
{

Prism::Prism (juce::AudioProcessorValueTreeState&, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("in1", PortKind::audio);
    addInput ("in2", PortKind::audio);
    addInput ("in3", PortKind::audio);
    addInput ("cv1", PortKind::cv);
    addInput ("cv2", PortKind::cv);
    addInput ("cv3", PortKind::cv);

    addOutput ("out1", PortKind::audio);
    addOutput ("out2", PortKind::audio);
    addOutput ("out3", PortKind::audio);
}

void Prism::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

} // namespace talvor
