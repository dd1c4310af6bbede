#pragma once

#include "modules/atlas/AtlasBasicOscillator.h"
#include "modules/atlas/AtlasDigitalOscillator.h"
#include "modules/atlas/AtlasTables.h"

#include <array>
#include <cstdint>
#include <memory>

namespace talvor
{

/** The macro oscillator's voice: an integer engine that renders 16-bit blocks of 24
    samples at a fixed 96 kHz through one of 47 model renderers, and a 32-tap windowed-sinc
    resampler that brings them to the host rate.

    One fixed-size record; nothing here allocates after create(). */
struct AtlasVoice
{
    static constexpr int numModels = 47;
    static constexpr int ringSize = 64;
    static constexpr int resamplerTaps = 32;
    static constexpr int resamplerPhases = 256;

    using ModelRenderer = void (*) (AtlasVoice&, const uint8_t* triggerFlags, int16_t* out, int count) noexcept;

    // Controls of the block being rendered.
    int16_t timbre = 0;         // 0..32767
    int16_t colour = 0;         // 0..32767
    int16_t previousColour = 0; // colour at the end of the previous block, for crossfades ramped over a block
    int16_t pitch = 0;          // 1/128 semitone, 0..16383; 7680 is MIDI note 60
    std::array<uint8_t, atlasBlockSize> syncBuffer {}; // resets passed from one oscillator to another
    std::array<int16_t, atlasBlockSize> auxBuffer {};  // the second oscillator's samples
    int32_t filterState = 0;                           // "Wave Morph" low-pass
    std::array<AtlasBasicOscillator, 3> oscillators {};
    AtlasDigitalOscillator digital {};
    int32_t model = 0;

    // Block engine and resampler.
    std::array<int16_t, atlasBlockSize> blockSamples {};
    std::array<uint8_t, atlasBlockSize> triggerFlags {}; // nonzero: restart the oscillators at that sample
    std::array<float, 2 * ringSize> ring {};             // native samples scaled to +-1, stored mirrored and twice over (see stageBlock)
    std::array<std::array<float, resamplerTaps>, resamplerPhases> resamplerTable {};
    int32_t blockIndex = atlasBlockSize; // next sample of blockSamples to play
    int32_t ringIndex = 0;               // position of the latest native sample in the ring
    double phase = 0.0;                  // host sample position between native samples, 0..1
    double ratio = 1.0;                  // native samples per host sample
    uint32_t noiseState = 0x19790521u;
    bool pendingTrigger = false;

    /** A zeroed voice in its initial state; outputs 0 until prepared. */
    static std::unique_ptr<AtlasVoice> create();

    /** Resets the voice for a host rate (at least 8000 Hz). */
    void prepare (double sampleRate) noexcept;
    void reset (double sampleRate) noexcept;

    /** One host-rate sample in roughly -1..1. pitch in semitones (MIDI note numbers),
        timbre and colour 0..1, model 0..46. */
    float processSample (float pitchSemitones, float timbreAmount, float colourAmount, int newModel, bool trigger) noexcept;

    /** Renders one native block with the current model. */
    void renderBlock (const uint8_t* flags, int16_t* out, int count) noexcept;

    void initOscillators() noexcept;

    // Model renderers (the entries of the dispatch table).
    static void renderCsSaw (AtlasVoice&, const uint8_t*, int16_t*, int) noexcept;
    static void renderWaveMorph (AtlasVoice&, const uint8_t*, int16_t*, int) noexcept;
    static void renderSawSquare (AtlasVoice&, const uint8_t*, int16_t*, int) noexcept;
    static void renderFold (AtlasVoice&, const uint8_t*, int16_t*, int) noexcept;
    static void renderBuzz (AtlasVoice&, const uint8_t*, int16_t*, int) noexcept;
    static void renderSubOscillator (AtlasVoice&, const uint8_t*, int16_t*, int) noexcept;
    static void renderHardSync (AtlasVoice&, const uint8_t*, int16_t*, int) noexcept;
    static void renderTriple (AtlasVoice&, const uint8_t*, int16_t*, int) noexcept;
    static void renderComb (AtlasVoice&, const uint8_t*, int16_t*, int) noexcept;
    static void renderDigital (AtlasVoice&, const uint8_t*, int16_t*, int) noexcept;

    /** The colour ramped across the block from previousColour, for sample i. */
    int32_t rampedColour (int i, int count) const noexcept;

private:
    void renderNextBlock (float pitchSemitones, float timbreAmount, float colourAmount, int newModel) noexcept;
    void stageBlock() noexcept;
    void buildResamplerTable (double sampleRate) noexcept;
};

/** Model index to block renderer; entry 47 is never reached. */
extern const std::array<AtlasVoice::ModelRenderer, 48> atlasModelRenderers;

} // namespace talvor
