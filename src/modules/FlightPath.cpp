/*
 * Runs two independent step-sequencer tracks that share one rendering path. The constructor binds
 * each track's settings to parameters named with the letter A or B. Each block, process first
 * takes any pending restart request, then renders track A and track B into their own outputs, and
 * publishes both current steps for display. prepare resets both tracks and sets the pulse length
 * from the sample rate.
 */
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

    // Letter order matches the track order: track 0 is A and uses clkA, cvA and pulseA; track 1 is
    // B.
    const char* letters[] = { "A", "B" };
    for (size_t t = 0; t < tracks.size(); ++t)
        tracks[t].settings.lookUp (letters[t], [&] (const juce::String& suffix) { return parameter (state, suffix); });
}

void FlightPath::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    for (auto& track : tracks)
        track.state.reset();

    // 5 ms pulses, so 240 samples at 48 kHz.
    pulseLength = std::max (1, static_cast<int> (0.005 * sampleRate));
}

void FlightPath::process (int numSamples)
{
    // exchange clears the flag as it reads it, so each request resets the tracks once.
    if (restartRequest.exchange (false))
        for (auto& track : tracks)
            track.state.reset();

    const int n = renderLength (numSamples);
    // Port indices follow the order in the constructor: inputs clkA 0 and clkB 1, outputs cvA 0,
    // pulseA 1, cvB 2, pulseB 3.
    renderTrack (tracks[0], 0, 0, 1, n);
    renderTrack (tracks[1], 1, 2, 3, n);

    currentStepA.store (tracks[0].state.step, std::memory_order_relaxed);
    currentStepB.store (tracks[1].state.step, std::memory_order_relaxed);
}

void FlightPath::renderTrack (Track& track, int clockInput, int cvOutput, int pulseOutput, int n) noexcept
{
    const auto& settings = track.settings;
    const auto load = SequencerLaneSettings<numSteps>::load;

    const double rate = static_cast<double> (load (settings.rate)) * readTempoRatio (tempoRatio);
    const float glideSeconds = load (settings.glide);

    SequencerBlock block;
    block.increment = rate / sampleRate;
    // The 0.01 floor only keeps this period finite when the rate is zero; the increment above is
    // not floored.
    block.internalPeriod = sampleRate / std::max (rate, 0.01);
    // The step count is rounded and held to 1..16, so 0 plays one step.
    block.steps = std::clamp (static_cast<int> (std::lround (load (settings.steps))), 1, numSteps);
    block.gate = std::max (load (settings.gate), 0.0f);
    block.run = load (settings.run) > 0.5f;
    block.glide = glideCoefficient (glideSeconds, sampleRate);
    settings.fillSteps (block);

    // 120 seconds of samples, capped at 2e9 so it fits an int; at 48 kHz it is 5,760,000.
    const int sinceClockLimit = static_cast<int> (std::min (120.0 * sampleRate, 2.0e9));
    const float* clock = inputs[static_cast<size_t> (clockInput)].buffer.data();
    float* cv = outputs[static_cast<size_t> (cvOutput)].buffer.data();
    float* pulse = outputs[static_cast<size_t> (pulseOutput)].buffer.data();
    // The smallest of all three buffers bounds the loop, so no buffer is read or written past its
    // end.
    const int count = std::min ({ n, static_cast<int> (outputs[static_cast<size_t> (cvOutput)].buffer.size()),
                                  static_cast<int> (outputs[static_cast<size_t> (pulseOutput)].buffer.size()),
                                  static_cast<int> (inputs[static_cast<size_t> (clockInput)].buffer.size()) });

    for (int i = 0; i < count; ++i)
        track.state.renderSample (block, clock[i] > 2.5f, pulseLength, sinceClockLimit, cv[i], pulse[i]);
}

} // namespace talvor
