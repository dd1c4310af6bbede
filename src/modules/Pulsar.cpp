/*
 * Pulsar is a clock divider and ratchet generator. Each sample gets a clock event from a rising
 * edge on clkIn or a wrap of the swung internal clock. Each event starts the tick pulse, perhaps a
 * random tock accent, and steps both dividers. Ratchet triggers come from edges on ratIn, or from
 * clock events while that input is idle. Each trigger measures its interval and starts a burst of
 * evenly spaced pulses. Five pulse countdowns drive the outputs and lights. restart clears the
 * counters, and prepare also resets the ratchet state and reseeds the generator.
 */
#include "modules/Pulsar.h"

#include "modules/SequencerTrack.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvor
{

// Only the first count entries of each set are used; divisionFor never indexes past them.
const std::array<PulsarDivisionSet, 7> pulsarDivisionSets { {
    { "ALL", 16, { 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32, 48, 64, 96, 128 } },
    { "ODD", 14, { 1, 3, 5, 7, 9, 11, 13, 15, 17, 21, 25, 31, 63, 127 } },
    { "EVEN", 14, { 2, 4, 6, 8, 10, 12, 14, 16, 24, 32, 48, 64, 96, 128 } },
    { "PRIME", 14, { 2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43 } },
    { "TRIPLET", 14, { 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128 } },
    { "FIB", 10, { 1, 2, 3, 5, 8, 13, 21, 34, 55, 89 } },
    { "POW2", 8, { 1, 2, 4, 8, 16, 32, 64, 128 } },
} };

Pulsar::Pulsar (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("clkIn", PortKind::gate);
    addInput ("ratIn", PortKind::gate);

    addOutput ("tick", PortKind::gate);
    addOutput ("divA", PortKind::gate);
    addOutput ("divB", PortKind::gate);
    addOutput ("ratchet", PortKind::gate);
    addOutput ("tock", PortKind::gate);

    rate = parameter (state, ".rate");
    swing = parameter (state, ".swing");
    run = parameter (state, ".run");
    divA = parameter (state, ".divA");
    divB = parameter (state, ".divB");
    rule = parameter (state, ".rule");
    limit = parameter (state, ".limit");
    density = parameter (state, ".density");
    set = parameter (state, ".set");

    for (auto& light : lights)
        light.store (0.0f);
}

void Pulsar::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    restart();
    ratchetSize = 1;
    ratchetDirection = 1;
    // Until a trigger has been measured, the ratchet interval is one second of samples, capped so
    // it fits in int.
    ratchetInterval = static_cast<int> (std::min (sampleRate, 2.0e9));
    subPulseSpacing = 0;
    // A fixed seed makes the accent and ratchet random sequences repeat the same way after every
    // prepare.
    random.seed (0x243F6A8885A308D3ULL);
    // Pulses last 4 ms and never less than one sample; at 48000 Hz that is 192 samples.
    pulseLength = std::max (1, static_cast<int> (0.004 * sampleRate));

    for (auto& light : lights)
        light.store (0.0f);
}

void Pulsar::restart() noexcept
{
    clockPhase = swingPhase = 0.0;
    dividerCountA = dividerCountB = 0;
    pulseRemaining.fill (0);
    // A countdown of -1 means no burst is running.
    subPulseCountdown = -1;
    subPulsesRemaining = 0;
    samplesSinceTrigger = 0;
    previousClock = previousRatchet = externalRatchetActive = false;
}

int Pulsar::divisionFor (int setIndex, float knob) noexcept
{
    const auto& divisionSet = pulsarDivisionSets[static_cast<size_t> (std::clamp (setIndex, 0, 6))];
    // Spreads the 0..10 knob over the set's entries; in ALL, knob 5 gives floor(8) = 8, which
    // selects 12, and knob 10 gives 16, which is clamped to entry 15, 128. A NaN knob selects
    // entry 0.
    const double position = std::floor (static_cast<double> (knob) * 0.1 * divisionSet.count);
    const int i = std::isfinite (position) ? static_cast<int> (std::clamp (position, 0.0, divisionSet.count - 1.0)) : 0;
    return divisionSet.divisions[static_cast<size_t> (i)];
}

int Pulsar::nextRatchetSize (int ruleIndex, int size, int sizeLimit, int& direction, ModuleRandom& generator) noexcept
{
    switch (ruleIndex)
    {
        case 0: // up: 1, 2 ... limit, 1 ...
            // With limit 4: 1, 2, 3, 4, 1. A size left above a lowered limit also wraps into
            // range.
            return (size % sizeLimit) + 1;

        case 1: // down
            // Steps 3, 2, 1, then jumps to the limit.
            return size > 1 ? size - 1 : sizeLimit;

        case 2: // up and down, turning at both ends
            // From 1 with limit 3 the sizes run 2, 3, 2, 1, 2; a size above the limit turns down
            // and is clamped.
            if (size >= sizeLimit)
                direction = -1;
            if (size <= 1)
                direction = 1;
            return std::clamp (size + direction, 1, sizeLimit);

        case 3: // random
            // The modulo keeps a product equal to sizeLimit inside 1..sizeLimit.
            return (static_cast<int> (generator.next() * static_cast<float> (sizeLimit)) % sizeLimit) + 1;

        default: // a random walk
            return std::clamp (generator.next() < 0.5f ? size - 1 : size + 1, 1, sizeLimit);
    }
}

void Pulsar::process (int numSamples)
{
    if (restartRequest.exchange (false))
        restart();

    const auto load = [] (const std::atomic<float>* p) { return p->load (std::memory_order_relaxed); };

    // The internal rate is the rate knob times the shared tempo ratio.
    const double hz = static_cast<double> (load (rate)) * readTempoRatio (tempoRatio);
    const double increment = hz / sampleRate;
    const double swingDepth = static_cast<double> (load (swing)) * 0.1;
    const bool running = load (run) > 0.5f;
    const int ruleIndex = static_cast<int> (load (rule));
    // The ratchet limit is rounded and kept between 1 and 8 pulses.
    const int sizeLimit = std::clamp (static_cast<int> (std::lround (load (limit))), 1, 8);
    const float accentDensity = load (density) * 0.1f;
    const int setIndex = std::clamp (static_cast<int> (load (set)), 0, 6);
    const int divisionA = divisionFor (setIndex, load (divA));
    const int divisionB = divisionFor (setIndex, load (divB));

    // Measured ratchet intervals stay between 10 ms (at least one sample) and 10 s (capped to fit
    // in int).
    const int minimumInterval = std::max (1, static_cast<int> (0.01 * sampleRate));
    const int maximumInterval = static_cast<int> (std::min (10.0 * sampleRate, 1.0e9));

    const int n = std::min ({ renderLength (numSamples), static_cast<int> (inputs[0].buffer.size()),
                              static_cast<int> (inputs[1].buffer.size()) });
    const float* clockIn = inputs[0].buffer.data();
    const float* ratchetIn = inputs[1].buffer.data();

    for (int i = 0; i < n; ++i)
    {
        // 1. Clock: an edge on the input, or the internal clock with its swing.
        const bool clockHigh = clockIn[i] > 2.5f;
        // An external clock counts only on its rising edge above 2.5 V.
        bool clockEvent = clockHigh && ! previousClock;
        previousClock = clockHigh;

        if (running)
        {
            // The swing cycle spans two clock periods, so successive periods alternately
            // stretch and shorten by up to 60 % of the depth.
            swingPhase += increment * 0.5;
            // Only whole cycles are removed, so the swing phase stays in [0, 1).
            if (swingPhase >= 1.0)
                swingPhase -= std::floor (swingPhase);

            // The clock speed swings by ±0.6 * depth around its rate; the swing knob at 10
            // stretches and shortens by up to 60 %.
            clockPhase += (1.0 + std::sin (juce::MathConstants<double>::twoPi * swingPhase) * swingDepth * 0.6) * increment;
            if (phaseWrapped (clockPhase))
            {
                clockPhase -= 1.0;
                // Removes any further whole cycles left when the increment is at least a full
                // cycle.
                if (clockPhase >= 1.0)
                    clockPhase -= std::floor (clockPhase);
                // An external edge and an internal wrap in the same sample produce a single event.
                clockEvent = true;
            }
        }

        // 2. Tick, random accent and the two dividers.
        if (clockEvent)
        {
            pulseRemaining[tickPulse] = pulseLength;

            // Each clock event sounds the accent with probability density / 10.
            if (accentDensity > random.next())
                pulseRemaining[tockPulse] = pulseLength;

            // Division 1 fires on every event; division 4 fires on the 4th, 8th and so on.
            if (++dividerCountA >= divisionA)
            {
                dividerCountA = 0;
                pulseRemaining[divAPulse] = pulseLength;
            }

            if (++dividerCountB >= divisionB)
            {
                dividerCountB = 0;
                pulseRemaining[divBPulse] = pulseLength;
            }
        }

        // 3. Ratchet trigger: its own clock input while that runs, else the clock events.
        const bool ratchetHigh = ratchetIn[i] > 2.5f;
        const bool ratchetEdge = ratchetHigh && ! previousRatchet;
        previousRatchet = ratchetHigh;

        // A held-high ratchet input suppresses clock-driven triggers without making new ones.
        const bool trigger = ratchetEdge || (clockEvent && ! externalRatchetActive && ! ratchetHigh);
        if (ratchetEdge)
            externalRatchetActive = true;

        // The count saturates instead of overflowing.
        if (samplesSinceTrigger < std::numeric_limits<int>::max())
            ++samplesSinceTrigger;
        // The external ratchet is treated as stopped once more than twice its last interval passes
        // without an edge.
        if (externalRatchetActive && static_cast<int64_t> (samplesSinceTrigger) > 2 * static_cast<int64_t> (ratchetInterval))
            externalRatchetActive = false; // the ratchet clock stopped: clock events take over

        // 4. A trigger measures its interval and starts a burst of the next size.
        if (trigger)
        {
            // The first trigger after a restart measures from the restart, since restart zeroes
            // the count.
            ratchetInterval = samplesSinceTrigger < minimumInterval ? minimumInterval
                                                                    : std::min (samplesSinceTrigger, maximumInterval);
            samplesSinceTrigger = 0;

            ratchetSize = nextRatchetSize (ruleIndex, ratchetSize, sizeLimit, ratchetDirection, random);
            subPulsesRemaining = ratchetSize;
            // An interval of 24000 samples with size 3 gives pulses at 0, 8000 and 16000; a new
            // trigger replaces any burst still running.
            subPulseSpacing = ratchetInterval / std::max (ratchetSize, 1);
            // A countdown of 0 fires the first pulse on this same sample.
            subPulseCountdown = 0;
        }

        // 5. The burst: s pulses spaced evenly over the interval, the first at the trigger.
        if (subPulseCountdown >= 0 && subPulsesRemaining > 0)
        {
            if (subPulseCountdown == 0)
            {
                pulseRemaining[ratchetPulse] = pulseLength;
                --subPulsesRemaining;
                // Counting down from spacing - 1 puts the next pulse exactly `spacing`
                // samples after this one.
                subPulseCountdown = subPulsesRemaining > 0 ? std::max (subPulseSpacing - 1, 0) : -1;
            }
            else
            {
                --subPulseCountdown;
            }
        }

        // 6. Outputs.
        for (size_t p = 0; p < numPulses; ++p)
        {
            // pulseRemaining[p] drives outputs[p], so each pulse slot must match the order in
            // which the outputs were added. A retrigger during a pulse restarts its full length.
            outputs[p].buffer[static_cast<size_t> (i)] = pulseRemaining[p] > 0 ? 10.0f : 0.0f;
            if (pulseRemaining[p] > 0)
                --pulseRemaining[p];
        }
    }

    // Each light shows whether its pulse is still running at the end of the block.
    for (size_t l = 0; l < lights.size(); ++l)
        lights[l].exchange (pulseRemaining[l] > 0 ? 1.0f : 0.0f, std::memory_order_relaxed);
}

} // namespace talvor
