#pragma once

#include <cstdint>

namespace talvor
{

/** Band-limited integer oscillator of the macro oscillator's first sixteen models.

    Renders blocks at the native rate in one of nine shapes. Phases are 32-bit
    (2^32 = one cycle) and samples 16-bit. The increment glides from the previous
    block's value to the new one across each block. Sync input and output bytes carry
    resets between oscillators: 0 is nothing, s = 1..128 a reset (s - 1) / 128 of a
    sample before the sample's end. */
struct AtlasBasicOscillator
{
    enum Shape : int32_t
    {
        saw = 0,
        variableSaw,
        csSaw,
        square,
        triangle,
        sine,
        triangleFold,
        sineFold,
        buzz,
        numShapes
    };

    uint32_t phase = 0;
    uint32_t phaseIncrement = 1;    // target increment of this block
    uint32_t previousIncrement = 0; // increment reached at the end of the previous block
    bool segment = false;           // the shape's inner step has passed in this cycle
    int16_t parameter = 0;          // pulse width, second-step position, hold length, fold amount or harmonic shift
    int16_t previousParameter = 0;  // the fold shapes ramp from it
    int16_t auxParameter = 0;       // the CS saw's hold level source
    int16_t holdLevel = -16383;     // the CS saw's current hold level
    int16_t pitch = 7680;           // 1/128 semitone
    int32_t nextSample = 0;         // outputs are one sample late: the value carried into the next one
    int32_t shape = saw;
    int32_t previousShape = saw;

    /** Initial values of a shape change: everything but previousIncrement and the shapes. */
    void init() noexcept;

    /** init(), plus previousIncrement and both shapes back to 0, as after a voice reset. */
    void reset() noexcept;

    /** Renders count samples of the current shape. syncIn and syncOut may be null. */
    void render (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept;

    void renderSaw (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept;
    void renderVariableSaw (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept;
    void renderCsSaw (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept;
    void renderSquare (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept;
    void renderTriangle (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept;
    void renderSine (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept;
    void renderTriangleFold (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept;
    void renderSineFold (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept;
    void renderBuzz (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept;

private:
    struct IncrementRamp;
    IncrementRamp startRamp (int count) const noexcept;

    template <typename Policy>
    void renderStepped (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept;

    template <bool useSine>
    void renderFolded (const uint8_t* syncIn, int16_t* out, uint8_t* syncOut, int count) noexcept;
};

using AtlasShapeRenderer = void (AtlasBasicOscillator::*) (const uint8_t*, int16_t*, uint8_t*, int) noexcept;

} // namespace talvor
