#include "modules/VectorField.h"

#include <algorithm>

namespace talvor
{

VectorField::VectorField (juce::AudioProcessorValueTreeState&, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("in1", PortKind::audio);
    addInput ("in2", PortKind::audio);
    addInput ("in3", PortKind::audio);
    addInput ("in4", PortKind::audio);
    addInput ("xcv1", PortKind::cv);
    addInput ("xcv2", PortKind::cv);
    addInput ("xcv3", PortKind::cv);
    addInput ("xcv4", PortKind::cv);
    addInput ("ycv1", PortKind::cv);
    addInput ("ycv2", PortKind::cv);
    addInput ("ycv3", PortKind::cv);
    addInput ("ycv4", PortKind::cv);

    addOutput ("frontL", PortKind::audio);
    addOutput ("frontR", PortKind::audio);
    addOutput ("rearL", PortKind::audio);
    addOutput ("rearR", PortKind::audio);
}

void VectorField::process (int numSamples)
{
    // Silent until this module's signal processing is built.
    const auto n = renderLength (numSamples);

    for (auto& port : outputs)
        std::fill_n (port.buffer.begin(), n, 0.0f);
}

} // namespace talvor
