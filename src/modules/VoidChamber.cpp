/*
 * Implements a stereo reverb module. The constructor registers two audio inputs, two audio outputs
 * and seven parameters. prepare sizes the memory of the pre-delay, the eight lines and the four
 * diffusers for the sample rate, and clears the damping and LFO state, so it must run before
 * process. For each sample, process sums the inputs to mono, passes the sum through the pre-delay
 * and the diffusers, and injects it into the feedback network. It then builds each output from
 * four line taps mixed with the dry input, and publishes a meter once per block.
 */
#include "modules/VoidChamber.h"

#include <cmath>

namespace talvor
{

namespace
{
constexpr float twoPi = 6.283185307179586f;
constexpr double predelayMemorySeconds = 0.3;
constexpr double lineMemorySeconds = 0.25; // room for the longest line at size 1.5
constexpr float injectionGain = 0.7f;
constexpr float tapGain = 0.35f;
} // namespace

VoidChamber::VoidChamber (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    addInput ("inL", PortKind::audio);
    addInput ("inR", PortKind::audio);

    addOutput ("outL", PortKind::audio);
    addOutput ("outR", PortKind::audio);

    preDelay = parameter (state, ".pre");
    size = parameter (state, ".size");
    decay = parameter (state, ".decay");
    damp = parameter (state, ".damp");
    diffusion = parameter (state, ".diff");
    modulation = parameter (state, ".mod");
    mix = parameter (state, ".mix");
}

void VoidChamber::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    predelay.prepare (predelayMemorySeconds, newSampleRate);
    for (auto& line : lines)
        line.prepare (lineMemorySeconds, newSampleRate);
    for (size_t k = 0; k < diffusers.size(); ++k)
        diffusers[k].prepare (diffuserMilliseconds[k], newSampleRate);

    damping.fill (0.0f);
    lfoPhase = 0.0f;
    // Starting at the current knob value stops the first block from gliding in from a stale size.
    smoothedSize = size->load (std::memory_order_relaxed);
}

void VoidChamber::process (int numSamples)
{
    const int n = renderLength (numSamples);
    const auto fs = static_cast<float> (sampleRate);

    // The 0.2 s floor keeps the decay division finite. For example, decay 2 s on the 0.0297 s line
    // at size 1 gives a per-pass gain of 10^(-0.0446), about 0.90.
    const float decaySeconds = juce::jmax (decay->load (std::memory_order_relaxed), 0.2f);
    // This is a one-pole lowpass coefficient, with the cutoff in Hz capped at 0.4 fs. At 48 kHz a
    // 5000 Hz cutoff gives 1 - e^(-0.654), about 0.48.
    const float dampCoefficient = 1.0f - std::exp (-twoPi * juce::jmin (damp->load (std::memory_order_relaxed), 0.4f * fs) / fs);
    const float preSamples = juce::jmax (preDelay->load (std::memory_order_relaxed) * fs, 2.0f);
    const float diffuserGain = diffusion->load (std::memory_order_relaxed);
    const float modDepth = modulation->load (std::memory_order_relaxed);
    const float wetGain = mix->load (std::memory_order_relaxed);
    // The dry gain complements the wet gain, so mix 0.3 leaves 0.7 dry.
    const float dryGain = 1.0f - wetGain;

    // Size glides by 5 % of the remaining distance per block.
    smoothedSize += (size->load (std::memory_order_relaxed) - smoothedSize) * 0.05f;

    // Each line loses 60 dB over the decay time: its gain per pass is 10^(-3 * seconds / decay).
    std::array<float, numLines> length {}, gain {};
    for (size_t k = 0; k < lines.size(); ++k)
    {
        const float seconds = smoothedSize * lineSeconds[k];
        length[k] = seconds * fs;
        gain[k] = std::pow (10.0f, -3.0f * seconds / decaySeconds);
    }

    // The LFO turns at 0.9 Hz.
    const float lfoStep = 0.9f / fs;

    const float* inL = inputs[0].buffer.data();
    const float* inR = inputs[1].buffer.data();
    float* outL = outputs[0].buffer.data();
    float* outR = outputs[1].buffer.data();

    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        // Both inputs are summed and scaled by 0.1; the wet taps are scaled back up by 5 at the
        // output.
        predelay.write ((inL[i] + inR[i]) * 0.1f);
        float d = predelay.read (preSamples);
        for (auto& diffuser : diffusers)
            d = diffuser.process (d, diffuserGain);

        lfoPhase += lfoStep;
        if (lfoPhase >= 1.0f)
            lfoPhase -= 1.0f;
        const float angle = twoPi * lfoPhase;
        const float sineOffset = std::sin (angle) * modDepth * 14.0f;
        const float cosineOffset = std::cos (angle) * modDepth * 10.0f;

        // Every line is read before any is written, so the mixing sees one moment.
        // Lines 1 and 4 are modulated in quadrature; the others read their plain length.
        std::array<float, numLines> o;
        for (size_t k = 0; k < lines.size(); ++k)
        {
            const float offset = k == 0 ? sineOffset : (k == 3 ? cosineOffset : 0.0f);
            o[k] = lines[k].read (length[k] + offset);
        }

        // Householder reflection: each line gets its own output minus twice the average.
        float sum = 0.0f;
        for (float v : o)
            sum += v;
        // 2/numLines is 0.25, so mean holds twice the average, and o[k] - mean is the reflected
        // value.
        const float mean = sum * (2.0f / numLines);

        for (size_t k = 0; k < lines.size(); ++k)
        {
            // Each line keeps its own lowpass state, which smooths the reflected signal before the
            // decay gain is applied.
            damping[k] += (o[k] - mean - damping[k]) * dampCoefficient;
            // Even lines take +0.7 d and odd lines -0.7 d, so the input enters the network with
            // alternating signs.
            const float injection = (k % 2 == 0 ? injectionGain : -injectionGain) * d;
            lines[k].write (damping[k] * gain[k] + injection);
        }

        // Left takes only the even lines and right only the odd ones, each with alternating signs.
        const float left = (o[0] - o[2] + o[4] - o[6]) * tapGain;
        const float right = (o[1] - o[3] + o[5] - o[7]) * tapGain;

        outL[i] = left * 5.0f * wetGain + dryGain * inL[i];
        outR[i] = right * 5.0f * wetGain + dryGain * inR[i];

        // The peak is taken on the wet taps before the ×5 gain and the mix are applied.
        peak = juce::jmax (peak, std::abs (left), std::abs (right));
    }

    publishMeter (meter, peak, 2.0f);
}

} // namespace talvor
