#include "modules/IrisGate.h"

#include <algorithm>

namespace talvor
{

IrisGate::IrisGate (juce::AudioProcessorValueTreeState&, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("in1", PortKind::audio);
    addInput ("in2", PortKind::audio);
    addInput ("in3", PortKind::audio);
    addInput ("in4", PortKind::audio);
    addInput ("cv1", PortKind::cv);
    addInput ("cv2", PortKind::cv);
    addInput ("cv3", PortKind::cv);
    addInput ("cv4", PortKind::cv);

    addOutput ("out1", PortKind::audio);
    addOutput ("out2", PortKind::audio);
    addOutput ("out3", PortKind::audio);
    addOutput ("out4", PortKind::audio);
}

void IrisGate::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

} // namespace talvor
