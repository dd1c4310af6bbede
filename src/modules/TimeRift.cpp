/*
 * Stereo delay with two lines, A and B, each read at a smoothed time that a time CV scales and a
 * sine or cosine LFO moves. Times come from the knobs, or in sync mode from a note division of a
 * tempo: the outside tempo slot when it is above 1 BPM, otherwise the tempo knob. Each sample
 * reads both lines, routes the wet signals by cross-feed or ping-pong, and passes the feedback
 * through a damping low-pass and a 55 Hz high-pass. It then writes tanh of feedback plus input
 * back into the lines. prepare must run first: it sizes the lines, seeds the smoothed times and
 * sets the smoothing coefficient.
 */
#include "modules/TimeRift.h"

#include "engine/ChoiceLists.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

namespace
{
constexpr float twoPi = 6.283185307179586f;
// This stops the LFO's negative swing from reading too close to the write position at very short
// times.
constexpr float shortestRead = 0.002f; // seconds; the modulation never reads closer than this
} // namespace

TimeRift::TimeRift (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    // Input order fixes the indices process reads: audio at 0 and 1, time CVs at 2 and 3.
    addInput ("inA", PortKind::audio);
    addInput ("inB", PortKind::audio);
    addInput ("tcvA", PortKind::cv);
    addInput ("tcvB", PortKind::cv);

    addOutput ("outA", PortKind::audio);
    addOutput ("outB", PortKind::audio);

    timeA = parameter (state, ".timeA");
    timeB = parameter (state, ".timeB");
    feedback = parameter (state, ".fb");
    crossFeed = parameter (state, ".xfeed");
    damp = parameter (state, ".damp");
    modRate = parameter (state, ".modrate");
    modDepth = parameter (state, ".moddepth");
    mix = parameter (state, ".mix");
    sync = parameter (state, ".sync");
    divisionA = parameter (state, ".divA");
    divisionB = parameter (state, ".divB");
    tempo = parameter (state, ".tempo");
    pingPong = parameter (state, ".pingpong");
}

void TimeRift::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    lineA.prepare (lineSeconds, newSampleRate);
    lineB.prepare (lineSeconds, newSampleRate);
    // Start at the knob times so a fresh delay does not glide in from elsewhere.
    smoothedTimeA = timeA->load (std::memory_order_relaxed);
    smoothedTimeB = timeB->load (std::memory_order_relaxed);
    dampA = dampB = highpassA = highpassB = 0.0f;
    lfoPhase = 0.0f;
    // One-pole coefficient with an 80 ms time constant; at 48 kHz this is 1 - e^(-1/3840), about
    // 0.00026 per sample.
    timeSmoothing = 1.0 - std::exp (-1.0 / (0.08 * newSampleRate)); // 80 ms
}

std::pair<float, float> TimeRift::requestedTimes() const noexcept
{
    // With sync off the knob times are used directly, in seconds, since process multiplies them by
    // the sample rate.
    if (sync->load (std::memory_order_relaxed) <= 0.5f)
        return { timeA->load (std::memory_order_relaxed), timeB->load (std::memory_order_relaxed) };

    // A slot tempo of 1 BPM or less means "no tempo from outside": the knob's own counts.
    const double slot = tempoSlot.load (std::memory_order_relaxed);
    const double bpm = slot > 1.0 ? slot : static_cast<double> (tempo->load (std::memory_order_relaxed));
    // The tempo is clamped to 20-300 BPM; at 120 BPM a beat is 0.5 s, so a division of 0.75 beats
    // gives 0.375 s.
    const auto secondsPerBeat = static_cast<float> (60.0 / juce::jlimit (20.0, 300.0, bpm));

    const auto beats = [] (const std::atomic<float>* division) {
        // An out-of-range division choice is clamped to the first or last entry.
        const auto index = juce::jlimit (0, static_cast<int> (delayDivisions.size()) - 1,
                                         static_cast<int> (division->load (std::memory_order_relaxed)));
        return delayDivisions[static_cast<size_t> (index)].beats;
    };

    return { beats (divisionA) * secondsPerBeat, beats (divisionB) * secondsPerBeat };
}

void TimeRift::process (int numSamples)
{
    const int n = renderLength (numSamples);
    const auto fs = static_cast<float> (sampleRate);

    const auto [knobTimeA, knobTimeB] = requestedTimes();
    const bool pingPongOn = pingPong->load (std::memory_order_relaxed) > 0.5f;
    // Scaling by 0.001 turns the depth knob into seconds, so it is read as milliseconds.
    const float depth = modDepth->load (std::memory_order_relaxed) * 0.001f;
    const float lfoStep = modRate->load (std::memory_order_relaxed) / fs;
    const float fb = feedback->load (std::memory_order_relaxed);
    const float xfeed = crossFeed->load (std::memory_order_relaxed);
    const float wetGain = mix->load (std::memory_order_relaxed);
    const float dryGain = 1.0f - wetGain;

    // The damping cutoff is capped at 0.4 × sample rate before becoming a one-pole low-pass
    // coefficient.
    const float dampCoefficient = 1.0f - std::exp (-twoPi * juce::jmin (damp->load (std::memory_order_relaxed), 0.4f * fs) / fs);
    const float highpassCoefficient = 1.0f - std::exp (-345.5752f / fs); // 55 Hz

    const float* inA = inputs[0].buffer.data();
    const float* inB = inputs[1].buffer.data();
    const float* tcvA = inputs[2].buffer.data();
    const float* tcvB = inputs[3].buffer.data();
    float* outA = outputs[0].buffer.data();
    float* outB = outputs[1].buffer.data();

    // A non-finite time CV counts as 0 V: a NaN in the smoothed time would stay there and
    // turn into a garbage read index.
    const auto target = [] (float cv, float time) {
        const float volts = std::isfinite (cv) ? cv : 0.0f;
        // Volts × 0.1 + 1 scales the time: 0 V keeps it, +5 V makes 0.5 s into 0.75 s, and -10 V
        // drops to shortestTime.
        return static_cast<double> (limitToRange ((volts * 0.1f + 1.0f) * time, shortestTime, longestTime));
    };

    float peakA = 0.0f, peakB = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        lfoPhase += lfoStep;
        smoothedTimeA += (target (tcvA[i], knobTimeA) - smoothedTimeA) * timeSmoothing;
        smoothedTimeB += (target (tcvB[i], knobTimeB) - smoothedTimeB) * timeSmoothing;
        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;

        // Reads come before this sample's writes: a time of d samples echoes after d + 1.
        const float angle = twoPi * lfoPhase;
        // A follows the sine and B the cosine, so the two sides are modulated a quarter cycle
        // apart.
        const float readA = juce::jmax (std::sin (angle) * depth + static_cast<float> (smoothedTimeA), shortestRead);
        const float readB = juce::jmax (std::cos (angle) * depth + static_cast<float> (smoothedTimeB), shortestRead);
        const float wetA = lineA.read (readA * fs);
        const float wetB = lineB.read (readB * fs);

        // A cross-feed of 0 keeps the lines apart and 1 swaps them; ping-pong ignores the knob and
        // always swaps.
        const float toA = pingPongOn ? wetB : (1.0f - xfeed) * wetA + xfeed * wetB;
        const float toB = pingPongOn ? wetA : (1.0f - xfeed) * wetB + xfeed * wetA;

        dampA += (fb * toA - dampA) * dampCoefficient;
        // highpassA follows dampA slowly, so dampA - highpassA is the damped feedback with content
        // below about 55 Hz removed.
        highpassA += (dampA - highpassA) * highpassCoefficient;
        dampB += (fb * toB - dampB) * dampCoefficient;
        highpassB += (dampB - highpassB) * highpassCoefficient;

        // Ping-pong feeds both inputs into line A only, so echoes alternate A, B, A ...
        const float feedA = pingPongOn ? (inA[i] + inB[i]) * 0.2f : inA[i] * 0.2f;
        const float feedB = pingPongOn ? 0.0f : inB[i] * 0.2f;
        // tanh keeps every stored value within ±1 whatever the feedback, so a loop gain above 1
        // saturates instead of growing.
        lineA.write (std::tanh (dampA - highpassA + feedA));
        lineB.write (std::tanh (dampB - highpassB + feedB));

        // The 0.2 input scale is undone here by × 5, returning the wet signal to the dry signal's
        // level.
        outA[i] = wetA * 5.0f * wetGain + dryGain * inA[i];
        outB[i] = wetB * 5.0f * wetGain + dryGain * inB[i];

        peakA = juce::jmax (peakA, std::abs (wetA));
        peakB = juce::jmax (peakB, std::abs (wetB));
    }

    // The meters receive each block's wet peak in line units, before the × 5 output gain.
    publishMeter (meterA, peakA, 1.5f);
    publishMeter (meterB, peakB, 1.5f);
}

} // namespace talvor
