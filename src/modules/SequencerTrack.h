#pragma once

#include "engine/ChoiceLists.h"
#include "modules/DspHelpers.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

// The stepping, gate and quantiser rules that the step sequencer (FlightPath) and the
// circular sequencer (Orbit) share, plus the tempo-ratio read the clocks use too.

namespace talvor
{

/** The shared MIDI-clock tempo ratio, or 1 when there is none. The ratio is a quotient
    of two outside values, so anything not finite and positive counts as "no ratio". */
inline float readTempoRatio (const std::atomic<float>* ratio) noexcept
{
    if (ratio == nullptr)
        return 1.0f;

    const float r = ratio->load (std::memory_order_relaxed);
    return std::isfinite (r) && r > 0.0f ? r : 1.0f;
}

/** A phase counts as having reached 1 this close below it. Summing a period's worth of
    increments in double can land a hair under 1 (100 Hz at 48 kHz: 480 steps of 1/480);
    without the tolerance such a clock would tick one sample late. */
constexpr double phaseWrapTolerance = 1.0e-9;

inline bool phaseWrapped (double phase) noexcept { return phase >= 1.0 - phaseWrapTolerance; }

/** One-pole glide whose time constant is a quarter of the glide time; none below 1 ms. */
inline float glideCoefficient (double glideSeconds, double sampleRate) noexcept
{
    if (! (glideSeconds >= 0.001))
        return 1.0f;
    return onePoleCoefficient (glideSeconds * 0.25, sampleRate);
}

/** A step value 0..10 quantised to three octaves of scale degrees above root - 1 octave,
    in volts at 0.1 V per semitone. */
inline float quantisedStepVoltage (float value, int scaleIndex, float root) noexcept
{
    const auto& scale = scaleTable[static_cast<size_t> (std::clamp (scaleIndex, 0, static_cast<int> (scaleTable.size()) - 1))];
    const int size = std::clamp (scale.size, 1, 12);
    const int degrees = 3 * size;

    const float scaled = std::floor (value * 0.1f * static_cast<float> (degrees));
    const int n = std::isfinite (scaled) ? static_cast<int> (std::clamp (scaled, 0.0f, static_cast<float> (degrees - 1))) : 0;
    const int rootSemitones = std::isfinite (root) ? static_cast<int> (std::floor (std::clamp (root, -128.0f, 128.0f))) : 0;

    return static_cast<float> (scale.semitones[static_cast<size_t> (n % size)] + 12 * (n / size) + rootSemitones - 12) * 0.1f;
}

/** What a track plays during one block: timing, gate and the per-step targets.
    Orbit rewrites the first fields every sample from its control inputs. */
struct SequencerBlock
{
    static constexpr int maxSteps = 16;

    double increment = 0.0;      // rate / sample rate: phase gained per sample
    double internalPeriod = 1.0; // sample rate / max(rate, 0.01): the step length in samples
    int steps = 1;               // 1..number of step slots
    float gate = 0.0f;           // percent of the step period; 0 = fixed-length pulses
    bool run = false;
    float glide = 1.0f;          // glide coefficient

    std::array<float, maxSteps> target {};   // the voltage each step aims for
    std::array<bool, maxSteps> enabled {};   // the step's play switch
    int numSlots = maxSteps;                 // step slots that exist (16 or 12)
};

/** One track's running state and its per-sample stepping. */
struct SequencerTrack
{
    double phase = 0.0; // double: a float phase drifts by whole samples over a slow step
    float output = 0.0f;
    bool restartPending = true;
    int step = 0;
    int pulseRemaining = 0;
    bool previousClock = false;
    int samplesSinceClock = 0;
    bool intervalKnown = false;

    /** Back to step 0 with the first tick due at once (when running with a gate length). */
    void reset() noexcept { *this = SequencerTrack {}; }

    /** Renders one sample into cv and pulse. sinceClockLimit caps the external interval
        count (120 s); pulseLength is the fixed pulse used when the gate length is 0. */
    void renderSample (const SequencerBlock& b, bool clockHigh, int pulseLength, int sinceClockLimit,
                       float& cv, float& pulse) noexcept
    {
        if (restartPending)
        {
            // With a gate length the first sample ticks straight to step 0, so the
            // sequence starts with a pulse; fixed pulses wait one period for step 1.
            if (b.run && b.gate > 0.0f)
            {
                phase = 1.0;
                step = b.steps - 1;
            }
            restartPending = false;
        }

        // The phase is tested before it advances: a restart's tick lands on this very
        // sample and leaves the phase at 0, so every step, the first included, lasts
        // exactly one period, and a sequence started from phase 0 ticks one period later.
        bool tick = false;
        if (b.run)
        {
            if (phaseWrapped (phase))
            {
                phase -= 1.0;
                if (phase >= 1.0) // a rate above the sample rate: one tick per sample at most
                    phase -= std::floor (phase);
                tick = true;
            }
            phase += b.increment;
        }

        const bool externalTick = clockHigh && ! previousClock;
        previousClock = clockHigh;
        samplesSinceClock = std::min (samplesSinceClock + 1, sinceClockLimit);

        if (tick || externalTick)
        {
            double period = b.internalPeriod;
            if (externalTick)
            {
                if (intervalKnown)
                    period = static_cast<double> (samplesSinceClock);
                intervalKnown = true;
                samplesSinceClock = 0;
            }

            step = (step + 1) % std::max (b.steps, 1);

            if (b.enabled[static_cast<size_t> (slotOf (b))])
                pulseRemaining = b.gate > 0.0f
                                     ? std::max (static_cast<int> (std::min (std::floor (b.gate * period * 0.01), 2.0e9)), 1)
                                     : pulseLength;
            else
                pulseRemaining = 0;
        }

        const int slot = slotOf (b);
        if (b.enabled[static_cast<size_t> (slot)])
            output += (b.target[static_cast<size_t> (slot)] - output) * b.glide;

        cv = output;
        pulse = pulseRemaining > 0 ? 10.0f : 0.0f;
        if (pulseRemaining > 0)
            --pulseRemaining;
    }

private:
    int slotOf (const SequencerBlock& b) const noexcept { return std::clamp (step, 0, b.numSlots - 1); }
};

/** The knobs of one sequencer lane, looked up once. `find` maps an id suffix such as
    "A.rate" or ".s3" to the parameter's value; the lane prefix is "A"/"B" for a FlightPath
    track and empty for an Orbit. */
template <int NumSteps>
struct SequencerLaneSettings
{
    std::atomic<float>* rate = nullptr;
    std::atomic<float>* gate = nullptr;
    std::atomic<float>* steps = nullptr;
    std::atomic<float>* glide = nullptr;
    std::atomic<float>* run = nullptr;
    std::atomic<float>* root = nullptr;
    std::atomic<float>* scale = nullptr;
    std::atomic<float>* quant = nullptr;
    std::array<std::atomic<float>*, NumSteps> values {};
    std::array<std::atomic<float>*, NumSteps> play {};

    template <typename Find>
    void lookUp (const juce::String& lane, Find&& find)
    {
        rate = find (lane + ".rate");
        gate = find (lane + ".gate");
        steps = find (lane + ".steps");
        glide = find (lane + ".glide");
        run = find (lane + ".run");
        root = find (lane + ".root");
        scale = find (lane + ".scale");
        quant = find (lane + ".quant");

        for (int s = 0; s < NumSteps; ++s)
        {
            values[static_cast<size_t> (s)] = find (lane + ".s" + juce::String (s + 1));
            play[static_cast<size_t> (s)] = find (lane + ".play" + juce::String (s + 1));
        }
    }

    static float load (const std::atomic<float>* p) noexcept { return p->load (std::memory_order_relaxed); }

    /** The block's step targets and play switches. Every target is fixed for the block,
        so the quantiser runs once per step here rather than per sample. */
    void fillSteps (SequencerBlock& block) const noexcept
    {
        const bool quantise = load (quant) > 0.5f;
        const int scaleIndex = static_cast<int> (load (scale));
        const float rootNote = load (root);
        for (size_t s = 0; s < static_cast<size_t> (NumSteps); ++s)
        {
            const float value = load (values[s]);
            block.target[s] = quantise ? quantisedStepVoltage (value, scaleIndex, rootNote) : value;
            block.enabled[s] = load (play[s]) > 0.5f;
        }
        block.numSlots = NumSteps;
    }
};

} // namespace talvor
