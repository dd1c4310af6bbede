#include "modules/FlightPath.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

FlightPath::FlightPath (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("clkA", PortKind::gate);
    addInput ("clkB", PortKind::gate);

    addOutput ("cvA", PortKind::cv);
    addOutput ("pulseA", PortKind::gate);
    addOutput ("cvB", PortKind::cv);
    addOutput ("pulseB", PortKind::gate);

    const char* letters[] = { "A", "B" };
    for (size_t t = 0; t < tracks.size(); ++t)
    {
        auto& track = tracks[t];
        const juce::String lane (letters[t]);
        track.rate = parameter (state, lane + ".rate");
        track.gate = parameter (state, lane + ".gate");
        track.steps = parameter (state, lane + ".steps");
        track.glide = parameter (state, lane + ".glide");
        track.run = parameter (state, lane + ".run");
        track.root = parameter (state, lane + ".root");
        track.scale = parameter (state, lane + ".scale");
        track.quant = parameter (state, lane + ".quant");

        for (int s = 0; s < numSteps; ++s)
        {
            track.values[static_cast<size_t> (s)] = parameter (state, lane + ".s" + juce::String (s + 1));
            track.play[static_cast<size_t> (s)] = parameter (state, lane + ".play" + juce::String (s + 1));
        }
    }
}

void FlightPath::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    for (auto& track : tracks)
        track.state.reset();

    pulseLength = std::max (1, static_cast<int> (0.005 * sampleRate));
}

void FlightPath::process (int numSamples)
{
    if (restartRequest.exchange (false))
        for (auto& track : tracks)
            track.state.reset();

    const int n = renderLength (numSamples);
    renderTrack (tracks[0], 0, 0, 1, n);
    renderTrack (tracks[1], 1, 2, 3, n);

    currentStepA.store (tracks[0].state.step, std::memory_order_relaxed);
    currentStepB.store (tracks[1].state.step, std::memory_order_relaxed);
}

void FlightPath::renderTrack (Track& track, int clockInput, int cvOutput, int pulseOutput, int n) noexcept
{
    const auto load = [] (const std::atomic<float>* p) { return p->load (std::memory_order_relaxed); };

    const double rate = static_cast<double> (load (track.rate)) * readTempoRatio (tempoRatio);
    const float glideSeconds = load (track.glide);

    SequencerBlock block;
    block.increment = rate / sampleRate;
    block.internalPeriod = sampleRate / std::max (rate, 0.01);
    block.steps = std::clamp (static_cast<int> (std::lround (load (track.steps))), 1, numSteps);
    block.gate = std::max (load (track.gate), 0.0f);
    block.run = load (track.run) > 0.5f;
    block.glide = glideCoefficient (glideSeconds, sampleRate);
    block.numSlots = numSteps;

    // Every step's target is fixed for the block, so the quantiser runs once per step here.
    const bool quantise = load (track.quant) > 0.5f;
    const int scale = static_cast<int> (load (track.scale));
    const float root = load (track.root);
    for (size_t s = 0; s < static_cast<size_t> (numSteps); ++s)
    {
        const float value = load (track.values[s]);
        block.target[s] = quantise ? quantisedStepVoltage (value, scale, root) : value;
        block.enabled[s] = load (track.play[s]) > 0.5f;
    }

    const int sinceClockLimit = static_cast<int> (std::min (120.0 * sampleRate, 2.0e9));
    const float* clock = inputs[static_cast<size_t> (clockInput)].buffer.data();
    float* cv = outputs[static_cast<size_t> (cvOutput)].buffer.data();
    float* pulse = outputs[static_cast<size_t> (pulseOutput)].buffer.data();
    const int count = std::min ({ n, static_cast<int> (outputs[static_cast<size_t> (cvOutput)].buffer.size()),
                                  static_cast<int> (outputs[static_cast<size_t> (pulseOutput)].buffer.size()),
                                  static_cast<int> (inputs[static_cast<size_t> (clockInput)].buffer.size()) });

    for (int i = 0; i < count; ++i)
        track.state.renderSample (block, clock[i] > 2.5f, pulseLength, sinceClockLimit, cv[i], pulse[i]);
}

} // namespace talvor
