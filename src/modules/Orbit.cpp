/*
 * Orbit is a clocked stage sequencer. The constructor adds four inputs and two outputs and binds
 * the lane settings to parameters. prepare resets the track and sets the pulse length. process
 * first takes any pending restart request and reads the knobs once per block. It then works out
 * the rate, stage count and glide from the CV inputs for each sample and hands that sample to the
 * SequencerTrack. At the end of the block it publishes the stage reached.
 */
#include "modules/Orbit.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

Orbit::Orbit (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("clk", PortKind::gate);
    addInput ("rate", PortKind::cv);
    addInput ("glide", PortKind::cv);
    addInput ("stages", PortKind::cv);

    addOutput ("cv", PortKind::cv);
    addOutput ("pulse", PortKind::gate);

    // Each setting suffix is resolved through parameter(), so every id becomes this module's key
    // followed by the suffix. A missing one reads 0.
    settings.lookUp ({}, [&] (const juce::String& suffix) { return parameter (state, suffix); });
}

void Orbit::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);
    track.reset();
    // The output pulse lasts 5 ms and never less than one sample; at 48000 Hz that is 240 samples.
    pulseLength = std::max (1, static_cast<int> (0.005 * sampleRate));
}

void Orbit::process (int numSamples)
{
    // exchange clears the flag as it reads it, so a request set from another thread restarts the
    // track exactly once.
    if (restartRequest.exchange (false))
        track.reset();

    const auto load = SequencerLaneSettings<numStages>::load;

    const float rateKnob = load (settings.rate);
    const float stepsKnob = load (settings.steps);
    const float glideKnob = load (settings.glide);
    const float ratio = readTempoRatio (tempoRatio);

    SequencerBlock block;
    block.gate = std::max (load (settings.gate), 0.0f);
    block.run = load (settings.run) > 0.5f;
    settings.fillSteps (block);

    // The clock input and the pulse output are indexed alongside cv, so the block is also limited
    // to their buffer lengths.
    const int n = std::min ({ renderLength (numSamples), static_cast<int> (outputs[1].buffer.size()),
                              static_cast<int> (inputs[0].buffer.size()) });
    // Caps the samples-since-clock count at 120 s or 2e9, whichever is smaller, so it stays inside
    // int; at 48000 Hz the cap is 5,760,000.
    const int sinceClockLimit = static_cast<int> (std::min (120.0 * sampleRate, 2.0e9));

    const float* clock = inputs[0].buffer.data();
    const float* rateCv = inputs[1].buffer.data();
    const float* glideCv = inputs[2].buffer.data();
    const float* stagesCv = inputs[3].buffer.data();
    float* cv = outputs[0].buffer.data();
    float* pulse = outputs[1].buffer.data();

    // The exponential and the glide coefficient follow their inputs only when those
    // change, which gives the per-sample result at a fraction of the cost.
    float lastRateCv = 0.0f;
    bool haveRate = false;
    float lastGlideTime = -1.0f;

    for (int i = 0; i < n; ++i)
    {
        // The negated comparison is also true for a NaN sample, so a NaN CV is recomputed on every
        // sample rather than cached.
        if (! haveRate || ! (rateCv[i] == lastRateCv))
        {
            lastRateCv = rateCv[i];
            haveRate = true;
            const double hz = static_cast<double> (applyExponentialCv (rateKnob, rateCv[i], 1.2f, 0.01f, 100.0f)) * ratio;
            // increment is the phase advance per sample and internalPeriod the samples per cycle,
            // with hz floored at 0.01 to keep the division finite; 2 Hz at 48000 Hz gives 1/24000
            // and 24000.
            block.increment = hz / sampleRate;
            block.internalPeriod = sampleRate / std::max (hz, 0.01);
        }

        // The stage CV adds to the knob and is limited to 1..12 before rounding; knob 4 plus 2.6 V
        // gives 6.6, which rounds to 7 stages.
        const float stageCount = limitToRange (sanitiseCv (stagesCv[i]) + stepsKnob, 1.0f, static_cast<float> (numStages));
        block.steps = static_cast<int> (std::lround (stageCount));

        // Glide CV counts 0.05 per volt on top of the knob, within 0 to 0.5. lastGlideTime starts
        // at -1, so the coefficient is always computed on the first sample.
        const float glideTime = limitToRange (sanitiseCv (glideCv[i]) * 0.05f + glideKnob, 0.0f, 0.5f);
        if (glideTime != lastGlideTime)
        {
            lastGlideTime = glideTime;
            block.glide = glideCoefficient (glideTime, sampleRate);
        }

        // The stage count may shrink under CV: wrap at once.
        track.step %= block.steps;

        // The clock counts as high above 2.5 V.
        track.renderSample (block, clock[i] > 2.5f, pulseLength, sinceClockLimit, cv[i], pulse[i]);
    }

    // A relaxed store is enough because the stage index is only read for display.
    currentStage.store (track.step, std::memory_order_relaxed);
}

} // namespace talvor
