/*
 * Pans numSources audio inputs across four speaker outputs. Each source's position is a point on a
 * circle set by angle and radius and turned by rate and dir, plus its x and y CVs, limited to the
 * square ±1. speakerGains turns that position into four constant-power gains. The outputs are
 * cleared, then each source adds its scaled signal into all four. Each source's phase carries over
 * between blocks and restarts at 0 in prepare; its meter and last position are published after its
 * samples are done.
 */
#include "modules/VectorField.h"

#include "modules/DspHelpers.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

namespace
{
// Inputs are laid out as audio 0..N-1, x CVs N..2N-1 and y CVs 2N..3N-1, matching the
// constructor's order.
constexpr int xCvInput = VectorField::numSources;
constexpr int yCvInput = 2 * VectorField::numSources;

// Speaker positions in output order: frontL, frontR, rearL, rearR (+y is the front).
constexpr float speakerX[] { -1.0f, 1.0f, -1.0f, 1.0f };
constexpr float speakerY[] { 1.0f, 1.0f, -1.0f, -1.0f };
constexpr int numSpeakers = 4;

/** Constant-power speaker gains for a source at (x, y): each speaker's gain falls with the
    squared distance, and the four are scaled so their squares sum to 1. */
void speakerGains (float x, float y, float (&gains)[numSpeakers]) noexcept
{
    float sumOfSquares = 0.0f;
    for (int s = 0; s < numSpeakers; ++s)
    {
        const float dx = x - speakerX[s];
        const float dy = y - speakerY[s];
        // The 0.35 keeps the gain finite with a source right on a speaker; at (1, 1), front right
        // gets about 0.993, front left and rear right about 0.080 and rear left about 0.042 after
        // normalising, while the centre gives 0.5 to each.
        gains[s] = 1.0f / (dx * dx + dy * dy + 0.35f);
        sumOfSquares += gains[s] * gains[s];
    }

    // The floor keeps the division finite.
    const float norm = 1.0f / std::sqrt (std::max (sumOfSquares, 1.0e-6f));
    for (auto& g : gains)
        g *= norm;
}
} // namespace

VectorField::VectorField (juce::AudioProcessorValueTreeState& state, const juce::String& moduleKey) : Module (moduleKey)
{
    for (int n = 1; n <= numSources; ++n)
        addInput ("in" + juce::String (n), PortKind::audio);

    for (int n = 1; n <= numSources; ++n)
        addInput ("xcv" + juce::String (n), PortKind::cv);

    for (int n = 1; n <= numSources; ++n)
        addInput ("ycv" + juce::String (n), PortKind::cv);

    addOutput ("frontL", PortKind::audio);
    addOutput ("frontR", PortKind::audio);
    addOutput ("rearL", PortKind::audio);
    addOutput ("rearR", PortKind::audio);

    for (int n = 1; n <= numSources; ++n)
    {
        auto& source = sources[static_cast<size_t> (n - 1)];
        const auto channel = juce::String (n);
        source.level = parameter (state, channel + ".level");
        source.angle = parameter (state, channel + ".angle");
        source.radius = parameter (state, channel + ".radius");
        source.rate = parameter (state, channel + ".rate");
        source.reverse = parameter (state, channel + ".dir");
    }
}

void VectorField::prepare (double newSampleRate, int maxBlockSize)
{
    Module::prepare (newSampleRate, maxBlockSize);

    for (auto& source : sources)
        source.phase = 0.0f;
}

void VectorField::process (int numSamples)
{
    const int count = renderLength (numSamples);

    float* out[numSpeakers];
    for (int s = 0; s < numSpeakers; ++s)
    {
        out[s] = outputs[static_cast<size_t> (s)].buffer.data();
        std::fill_n (out[s], count, 0.0f);
    }

    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    for (size_t n = 0; n < numSources; ++n)
    {
        auto& source = sources[n];
        const float level = source.level->load (std::memory_order_relaxed) * 0.1f;
        // The angle is added to the phase in turns, so 2.5 is a quarter turn.
        const float angle = source.angle->load (std::memory_order_relaxed) * 0.1f;
        const float radius = source.radius->load (std::memory_order_relaxed) * 0.1f;
        const float direction = source.reverse->load (std::memory_order_relaxed) > 0.5f ? -1.0f : 1.0f;
        // The step is in turns per sample: a rate of 1 at 48 kHz advances 1/48000 per sample, one
        // turn a second; dir reverses the sign.
        const float phaseStep = source.rate->load (std::memory_order_relaxed) * direction / static_cast<float> (sampleRate);

        const float* in = inputs[n].buffer.data();
        const float* xCv = inputs[xCvInput + n].buffer.data();
        const float* yCv = inputs[yCvInput + n].buffer.data();

        // The circle point and the speaker gains only move when the phase or a CV does, so
        // both are cached; a still source (rate 0, no CV) costs one multiply-add per speaker.
        float lastPhase = -1.0f, circleX = 0.0f, circleY = 0.0f;
        // Starting values outside every reachable phase and position force the circle point and
        // gains to be computed on the first sample.
        float x = 0.0f, y = 0.0f, lastX = 2.0f, lastY = 2.0f;
        float gains[numSpeakers] {};
        float peak = 0.0f;

        for (int i = 0; i < count; ++i)
        {
            // A single wrap is enough only while the step is below one turn per sample.
            float phase = source.phase + phaseStep;
            if (phase >= 1.0f)
                phase -= 1.0f;
            else if (phase < 0.0f)
                phase += 1.0f;

            // A tiny negative phase plus 1 rounds to exactly 1 in float; keep it in [0, 1).
            source.phase = phase < 1.0f ? phase : 0.0f;

            if (source.phase != lastPhase)
            {
                lastPhase = source.phase;
                const float theta = (source.phase + angle) * twoPi;
                circleX = std::cos (theta) * radius;
                circleY = std::sin (theta) * radius;
            }

            // A CV of ±10 V shifts the position by ±1 before the limit.
            x = limitToRange (circleX + sanitiseCv (xCv[i]) * 0.1f, -1.0f, 1.0f);
            y = limitToRange (circleY + sanitiseCv (yCv[i]) * 0.1f, -1.0f, 1.0f);

            if (x != lastX || y != lastY)
            {
                lastX = x;
                lastY = y;
                speakerGains (x, y, gains);
            }

            const float a = level * sanitiseAudio (in[i]);
            peak = std::max (peak, std::abs (a));

            for (int s = 0; s < numSpeakers; ++s)
                out[s][i] += a * gains[s];
        }

        // With an empty block, x and y stay 0, so the published position is the centre.
        publishMeter (levelMeters[n], peak, 0.25f);
        positionX[n].exchange (x, std::memory_order_relaxed);
        positionY[n].exchange (y, std::memory_order_relaxed);
    }
}

} // namespace talvor
