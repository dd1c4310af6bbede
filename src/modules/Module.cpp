/*
 * The base shared by the modules: named input and output ports whose buffers are sized in prepare,
 * parameter lookup by module key plus suffix, the per-block render length and meter publishing.
 * Subclasses add their ports in their constructors and call this prepare before their own reset.
 */
#include "modules/Module.h"

namespace talvor
{

Module::Module (juce::String moduleKey) : key (std::move (moduleKey)) {}

Module::~Module() = default;

void Module::prepare (double newSampleRate, int maxBlockSize)
{
    sampleRate = newSampleRate;
    // A negative block size leaves every buffer empty.
    const auto size = static_cast<size_t> (juce::jmax (0, maxBlockSize));

    for (auto& port : inputs)
        port.buffer.assign (size, 0.0f);

    for (auto& port : outputs)
        port.buffer.assign (size, 0.0f);
}

void Module::addInput (const juce::String& name, PortKind kind)
{
    // The port kind is stored as an int.
    inputs.push_back ({ name, static_cast<int> (kind), {} });
}

void Module::addOutput (const juce::String& name, PortKind kind)
{
    outputs.push_back ({ name, static_cast<int> (kind), {} });
}

std::atomic<float>* Module::parameter (juce::AudioProcessorValueTreeState& state, const juce::String& suffix)
{
    if (auto* value = state.getRawParameterValue (key + suffix))
        return value;

    // The assertion fires in debug builds. Otherwise a zero-valued atomic owned by the module is
    // returned, so callers never get null.
    jassertfalse;
    missingParameters.push_back (std::make_unique<std::atomic<float>> (0.0f));
    return missingParameters.back().get();
}

int Module::renderLength (int numSamples) const noexcept
{
    if (outputs.empty())
        return 0;

    // Bounded by the first output's buffer, so a module with no outputs renders nothing.
    return juce::jlimit (0, static_cast<int> (outputs.front().buffer.size()), numSamples);
}

void Module::publishMeter (std::atomic<float>& meter, float peak, float scale) noexcept
{
    // Scaled peak capped at 1; values below zero are not clamped.
    meter.exchange (std::min (peak * scale, 1.0f), std::memory_order_relaxed);
}

} // namespace talvor
