#pragma once

#include <array>
#include <cstdint>

namespace talvor
{

/** A delayed, decaying impulse used by the excited models. */
struct AtlasExcitation
{
    int32_t delay = 0;    // samples before it fires
    int32_t decay = 4093; // multiplier in 1/4096 per step
    int32_t counter = 0;
    int32_t state = 0;
    int32_t level = 0; // its sign gives the polarity
};

/** Integer state-variable filter of the digital models. */
struct AtlasStateVariableFilter
{
    bool dirty = true;
    int16_t frequency = 4224; // pitch units
    int16_t resonance = 16384;
    int32_t punch = 0;
    int32_t coefficient = 0;
    int32_t damping = 0;
    int32_t lowPass = 0;
    int32_t bandPass = 0;
    int32_t mode = 1; // 1 band-pass, 2 high-pass, anything else low-pass
};

/** The macro oscillator's second engine: models 13, 14 and 16 to 46, and the comb stage
    of model 15, selected by shape = model - 13. Renders integer blocks at 96 kHz. */
struct AtlasDigitalOscillator
{
    static constexpr int numShapes = 36;
    static constexpr int delayMemoryBytes = 16384;
    static constexpr int modelStateBytes = 256;

    uint32_t phase = 0;
    uint32_t phaseIncrement = 0;
    uint32_t delay = 0; // 16.16 period in native samples
    int16_t timbre = 0;
    int16_t colour = 0;
    int16_t previousTimbre = 0;
    int16_t previousColour = 0;
    int32_t smoothedTimbre = 0;
    int16_t pitch = 0;
    uint8_t stringCursor = 0;
    bool init = false;   // set when the shape changes
    bool strike = false; // set by a model change or a trigger; the model that reacts clears it
    int32_t shape = 0;
    int32_t previousShape = -1; // no shape yet: the first block of any model starts it afresh
    alignas (8) std::array<uint8_t, modelStateBytes> modelState {};
    std::array<AtlasExcitation, 4> excitations {};
    std::array<AtlasStateVariableFilter, 3> filters {};
    alignas (8) std::array<uint8_t, delayMemoryBytes> delayMemory {};

    /** Initial state after a voice reset; sets the strike flag. */
    void reset() noexcept;

    /** Renders one block in place: the block holds the input of the comb stage and
        receives the output. A shape whose model is not built yet renders silence. */
    void render (const uint8_t* sync, int16_t* buffer, int count) noexcept;

    /** 32-bit phase increment per native sample of a pitch in 1/128 semitone. */
    static uint32_t computePhaseIncrement (int16_t pitch) noexcept;

    /** Period of a pitch in native samples as a 16.16 fixed-point number. */
    static uint32_t computeDelay (int16_t pitch) noexcept;

    // Digital, formant and FM models (13 to 27)
    // Shapes 0 to 14 of atlasDigitalRenderers; each takes the sync bytes (a non-zero byte
    // restarts the model's phases at that sample), the block and its length.
    void renderRing (const uint8_t* sync, int16_t* buffer, int count) noexcept;          // 0 "Ring"
    void renderSawSwarm (const uint8_t* sync, int16_t* buffer, int count) noexcept;      // 1 "Saw Swarm"
    void renderComb (const uint8_t* sync, int16_t* buffer, int count) noexcept;          // 2 "Comb" stage, filters the block in place
    void renderCircuitToy (const uint8_t* sync, int16_t* buffer, int count) noexcept;    // 3 "Circuit Toy"
    void renderDigitalFilter (const uint8_t* sync, int16_t* buffer, int count) noexcept; // 4 to 7 "Digital LP/Peak/BP/HP"
    void renderVosim (const uint8_t* sync, int16_t* buffer, int count) noexcept;         // 8 "VOSIM"
    void renderVowel (const uint8_t* sync, int16_t* buffer, int count) noexcept;         // 9 "Vowel"
    void renderVowelFof (const uint8_t* sync, int16_t* buffer, int count) noexcept;      // 10 "Vowel FOF", half rate
    void renderHarmonics (const uint8_t* sync, int16_t* buffer, int count) noexcept;     // 11 "Harmonics", half rate
    void renderFm (const uint8_t* sync, int16_t* buffer, int count) noexcept;            // 12 "FM"
    void renderFeedbackFm (const uint8_t* sync, int16_t* buffer, int count) noexcept;    // 13 "Feedback FM"
    void renderChaoticFm (const uint8_t* sync, int16_t* buffer, int count) noexcept;     // 14 "Chaotic FM"

    // Percussion, wavetable, noise and physical models (28 to 46)
    // Shapes 15 to 33. The strike flag re-excites the struck models; the wavetable models
    // restart their phase on a sync byte.
    void renderPlucked (const uint8_t* sync, int16_t* buffer, int count) noexcept;       // 15 "Plucked", half rate
    void renderBowed (const uint8_t* sync, int16_t* buffer, int count) noexcept;         // 16 "Bowed", half rate
    void renderBlown (const uint8_t* sync, int16_t* buffer, int count) noexcept;         // 17 "Blown"
    void renderFlute (const uint8_t* sync, int16_t* buffer, int count) noexcept;         // 18 "Flute"
    void renderBell (const uint8_t* sync, int16_t* buffer, int count) noexcept;          // 19 "Bell", half rate
    void renderMetalDrum (const uint8_t* sync, int16_t* buffer, int count) noexcept;     // 20 "Metal Drum", half rate
    void renderKick (const uint8_t* sync, int16_t* buffer, int count) noexcept;          // 21 "Kick"
    void renderCymbal (const uint8_t* sync, int16_t* buffer, int count) noexcept;        // 22 "Cymbal"
    void renderSnare (const uint8_t* sync, int16_t* buffer, int count) noexcept;         // 23 "Snare"
    void renderWavetable (const uint8_t* sync, int16_t* buffer, int count) noexcept;     // 24 "Wavetable"
    void renderWaveMap (const uint8_t* sync, int16_t* buffer, int count) noexcept;       // 25 "Wave Map"
    void renderWaveLine (const uint8_t* sync, int16_t* buffer, int count) noexcept;      // 26 "Wave Line"
    void renderChords (const uint8_t* sync, int16_t* buffer, int count) noexcept;        // 27 "Chords"
    void renderFilteredNoise (const uint8_t* sync, int16_t* buffer, int count) noexcept; // 28 "Filtered Noise"
    void renderTwinPeaks (const uint8_t* sync, int16_t* buffer, int count) noexcept;     // 29 "Twin Peaks"
    void renderClockedNoise (const uint8_t* sync, int16_t* buffer, int count) noexcept;  // 30 "Clocked Noise"
    void renderCloud (const uint8_t* sync, int16_t* buffer, int count) noexcept;         // 31 "Cloud"
    void renderParticles (const uint8_t* sync, int16_t* buffer, int count) noexcept;     // 32 "Particles"
    void renderDigitalMod (const uint8_t* sync, int16_t* buffer, int count) noexcept;    // 33 "Digital Mod"
};

using AtlasDigitalRenderer = void (AtlasDigitalOscillator::*) (const uint8_t*, int16_t*, int) noexcept;

} // namespace talvor
