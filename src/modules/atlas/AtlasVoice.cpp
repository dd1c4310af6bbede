#include "modules/atlas/AtlasVoice.h"

#include "modules/atlas/AtlasNoise.h"

#include <algorithm>
#include <cmath>

namespace talvor
{

namespace
{

constexpr double pi = 3.14159265358979323846;

/** Clamp that also sends NaN to the low end, so nothing undefined reaches an integer cast. */
inline float clampOrLow (float v, float lo, float hi) noexcept
{
    return v > hi ? hi : (v >= lo ? v : lo);
}

using V = AtlasVoice;

} // namespace

const std::array<AtlasVoice::ModelRenderer, 48> atlasModelRenderers {
    &V::renderCsSaw,         // 0 "CS Saw"
    &V::renderWaveMorph,     // 1 "Wave Morph"
    &V::renderSawSquare,     // 2 "Saw + Square"
    &V::renderFold,          // 3 "Fold"
    &V::renderBuzz,          // 4 "Buzz"
    &V::renderSubOscillator, // 5 "Square + Sub"
    &V::renderSubOscillator, // 6 "Saw + Sub"
    &V::renderHardSync,      // 7 "Square Sync"
    &V::renderHardSync,      // 8 "Saw Sync"
    &V::renderTriple,        // 9 "Triple Saw"
    &V::renderTriple,        // 10 "Triple Square"
    &V::renderTriple,        // 11 "Triple Triangle"
    &V::renderTriple,        // 12 "Triple Sine"
    &V::renderDigital,       // 13 "Ring"
    &V::renderDigital,       // 14 "Saw Swarm"
    &V::renderComb,          // 15 "Comb"
    // 16 "Circuit Toy" to 46 "Digital Mod", and the unreachable 47.
    &V::renderDigital, &V::renderDigital, &V::renderDigital, &V::renderDigital, &V::renderDigital,
    &V::renderDigital, &V::renderDigital, &V::renderDigital, &V::renderDigital, &V::renderDigital,
    &V::renderDigital, &V::renderDigital, &V::renderDigital, &V::renderDigital, &V::renderDigital,
    &V::renderDigital, &V::renderDigital, &V::renderDigital, &V::renderDigital, &V::renderDigital,
    &V::renderDigital, &V::renderDigital, &V::renderDigital, &V::renderDigital, &V::renderDigital,
    &V::renderDigital, &V::renderDigital, &V::renderDigital, &V::renderDigital, &V::renderDigital,
    &V::renderDigital, &V::renderDigital,
};

std::unique_ptr<AtlasVoice> AtlasVoice::create()
{
    // The member initialisers give the fresh state: block used up, ratio 1, the noise
    // seed, and a zero resampler table so that an unprepared voice outputs silence.
    return std::make_unique<AtlasVoice>();
}

void AtlasVoice::prepare (double sampleRate) noexcept
{
    reset (sampleRate >= 8000.0 ? sampleRate : 8000.0); // also catches a NaN rate
}

void AtlasVoice::reset (double sampleRate) noexcept
{
    timbre = 0;
    colour = 0;
    previousColour = 0;
    pitch = 0;
    syncBuffer.fill (0);
    auxBuffer.fill (0);
    filterState = 0;
    initOscillators();

    model = 1; // "Wave Morph"
    timbre = 16384;
    colour = 16384;
    pitch = 7680;
    blockIndex = atlasBlockSize; // forces a fresh block first
    ringIndex = 0;
    phase = 0.0;
    pendingTrigger = false;
    noiseState = 0x19790521u;
    ratio = atlasNativeRate / sampleRate;
    ring.fill (0.0f);
    buildResamplerTable (sampleRate);
}

void AtlasVoice::initOscillators() noexcept
{
    for (auto& o : oscillators)
        o.reset();
    digital.reset();
}

void AtlasVoice::buildResamplerTable (double sampleRate) noexcept
{
    // Blackman-windowed sinc, cut off at 0.9 of the lower Nyquist frequency, one row per
    // 1/256 of a native sample. Rows sum to 1 so a constant passes at unit gain.
    const double cutoff = 0.9 * std::min (sampleRate / atlasNativeRate, 1.0);

    for (int r = 0; r < resamplerPhases; ++r)
    {
        std::array<double, resamplerTaps> taps {};
        double sum = 0.0;

        for (int k = 0; k < resamplerTaps; ++k)
        {
            const double x = k - 15 + r / 256.0;
            const double h = std::abs (x) < 1e-9 ? cutoff : std::sin (pi * cutoff * x) / (pi * x);
            const double w = 0.42 - 0.5 * std::cos (2.0 * pi * k / 31.0) + 0.08 * std::cos (4.0 * pi * k / 31.0);
            taps[static_cast<size_t> (k)] = w * h;
            sum += w * h;
        }

        for (int k = 0; k < resamplerTaps; ++k)
            resamplerTable[static_cast<size_t> (r)][static_cast<size_t> (k)] = static_cast<float> (taps[static_cast<size_t> (k)] / sum);
    }
}

float AtlasVoice::processSample (float pitchSemitones, float timbreAmount, float colourAmount, int newModel, bool trigger) noexcept
{
    pendingTrigger = pendingTrigger || trigger;
    phase += ratio;

    while (phase >= 1.0)
    {
        phase -= 1.0;
        if (blockIndex >= atlasBlockSize)
        {
            renderNextBlock (pitchSemitones, timbreAmount, colourAmount, newModel);
            blockIndex = 0;
            stageBlock();
        }

        ringIndex = (ringIndex + 1) & (ringSize - 1);
        ++blockIndex;
    }

    // Tap k weighs the native sample k places behind the latest; the ring's layout puts
    // those 32 samples in one run, latest first, so the dot product reads both arrays forward.
    const int row = std::clamp (static_cast<int> (phase * resamplerPhases), 0, resamplerPhases - 1);
    const float* taps = resamplerTable[static_cast<size_t> (row)].data();
    const float* history = ring.data() + (ringSize - 1 - ringIndex);

    float sum[8] = {};
    for (int k = 0; k < resamplerTaps; k += 8)
        for (int j = 0; j < 8; ++j)
            sum[j] += history[k + j] * taps[k + j];

    return ((sum[0] + sum[1]) + (sum[2] + sum[3])) + ((sum[4] + sum[5]) + (sum[6] + sum[7]));
}

void AtlasVoice::stageBlock() noexcept
{
    // The ring is stored mirrored (ring index q at ringSize - 1 - q) and twice over, 64
    // apart. The new block's samples go in at once, ahead of the ring index: those slots
    // are more than 32 samples old, past the taps. Writing them here rather than one by
    // one as they are played also keeps fresh stores away from the vector loads below.
    for (int j = 0; j < atlasBlockSize; ++j)
    {
        const int q = (ringIndex + 1 + j) & (ringSize - 1);
        const float sample = blockSamples[static_cast<size_t> (j)] * (1.0f / 32768.0f);
        ring[static_cast<size_t> (ringSize - 1 - q)] = sample;
        ring[static_cast<size_t> (2 * ringSize - 1 - q)] = sample;
    }
}

void AtlasVoice::renderNextBlock (float pitchSemitones, float timbreAmount, float colourAmount, int newModel) noexcept
{
    // The controls are sampled once per native block.
    pitch = static_cast<int16_t> (clampOrLow (pitchSemitones * 128.0f, 0.0f, 16383.0f));
    colour = static_cast<int16_t> (clampOrLow (colourAmount, 0.0f, 1.0f) * 32767.0f);
    timbre = static_cast<int16_t> (clampOrLow (timbreAmount, 0.0f, 1.0f) * 32767.0f);

    const int m = std::clamp (newModel, 0, numModels - 1);
    if (m != model)
        digital.strike = true;
    model = m;

    // A trigger acts at the start of the block after it arrived.
    triggerFlags.fill (0);
    if (pendingTrigger)
    {
        digital.strike = true;
        triggerFlags[0] = 1;
        pendingTrigger = false;
    }

    atlasNoiseState = noiseState;
    renderBlock (triggerFlags.data(), blockSamples.data(), atlasBlockSize);
    noiseState = atlasNoiseState;
}

void AtlasVoice::renderBlock (const uint8_t* flags, int16_t* out, int count) noexcept
{
    atlasModelRenderers[static_cast<size_t> (std::clamp (model, 0, numModels - 1))] (*this, flags, out, count);
    previousColour = colour;
}

} // namespace talvor
