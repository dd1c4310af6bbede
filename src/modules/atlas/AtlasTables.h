#pragma once

#include <array>
#include <cstdint>

// Read-only tables of the macro oscillator's integer engine, shared by every voice.
// Each one is generated at start-up by the rule written beside it in AtlasTables.cpp.
// Pitches are in 1/128 semitone (MIDI note * 128); phases are 32-bit (2^32 = one cycle);
// the native rate is 96 kHz.

namespace talvor
{

constexpr int atlasNativeRate = 96000;
constexpr int atlasBlockSize = 24;

/** Phase increment per native sample of the pitches 16384 + 16 j (j = 0..96), padded with zeros. */
extern const std::array<uint32_t, 100> atlasPhaseIncrementTable;

/** Period of the pitches 16384 + 16 j in native samples, as a 4.28 fixed-point number. */
extern const std::array<uint32_t, 97> atlasDelayTable;

/** Single-cycle waves of 257 points, one every atlasWaveStride entries. Wave 0 is a sine
    starting at its minimum; waves 1 to 15 are band-limited buzz waves, fewer harmonics
    as the index rises (wave 15 is a plain sine starting at 0). */
constexpr int atlasWaveStride = 264;
constexpr int atlasWaveCount = 16;
extern const std::array<int16_t, atlasWaveCount * atlasWaveStride> atlasBandLimitedWaves;

/** Odd-symmetric wave-folding transfer curve over input -1..1 (257 points). */
extern const std::array<int16_t, 257> atlasSineFoldCurve;

/** A second folding curve with about twenty folds across its range (257 points). */
extern const std::array<int16_t, 257> atlasTriangleFoldCurve;

/** One-pole coefficient (in 1/65536) per MIDI note, flat above 12 kHz (257 points). */
extern const std::array<uint16_t, 257> atlasMorphCutoffTable;

/** tanh drive curve of "Wave Morph" (257 points). */
extern const std::array<int16_t, 257> atlasMorphDriveCurve;

/** Pitch offsets of the "Triple" models, indexed by a control / 512. */
extern const std::array<int16_t, 65> atlasTripleDetuneTable;

/** A 257-point curve read at a 16-bit input with linear interpolation. */
template <typename T>
inline int32_t atlasCurveAt (const std::array<T, 257>& curve, uint32_t u) noexcept
{
    u &= 65535u;
    const int32_t a = curve[u >> 8];
    const int32_t b = curve[(u >> 8) + 1];
    return a + (((b - a) * static_cast<int32_t> (u & 255u)) >> 8);
}

/** One wave of atlasBandLimitedWaves read at a 32-bit phase with linear interpolation. */
inline int32_t atlasWaveAt (int wave, uint32_t phase) noexcept
{
    const int16_t* w = atlasBandLimitedWaves.data() + wave * atlasWaveStride;
    const int32_t a = w[phase >> 24];
    const int32_t b = w[(phase >> 24) + 1];
    // The difference times a 16-bit fraction can exceed 32 bits for the buzz waves.
    return a + static_cast<int32_t> ((static_cast<int64_t> (b - a) * ((phase >> 8) & 65535u)) >> 16);
}

} // namespace talvor
