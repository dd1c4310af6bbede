#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

// The macro oscillator's wave bank and the tables that index it ("Wavetable", "Wave Map",
// "Wave Line", "Chords"). The bank is generated at start-up by the rule documented in
// AtlasWavetables.cpp.

namespace talvor
{

constexpr int atlasBankWaveLength = 128; // samples per single-cycle wave
constexpr int atlasBankWaveStride = 129; // each wave is followed by a copy of its first sample
constexpr int atlasBankWaveCount = 256;
constexpr int atlasBankFamilySize = 16; // the bank is 16 families of 16 waves

/** 256 single-cycle waves of unsigned 8-bit samples; a sample b stands for b * 256 - 32768.
    Wave k is family k / 16 at morph position k % 16, so neighbours within a family differ
    only a little and crossfade smoothly. */
extern const std::array<uint8_t, atlasBankWaveCount * atlasBankWaveStride> atlasWavetableBank;

/** One row of "Wavetable": a wave count and count + 1 wave indices (the last repeated). */
struct AtlasWavetableRow
{
    uint8_t count;
    std::array<uint8_t, 17> waves;
};

/** 20 rows reached by colour; rows 0 to 15 walk the 16 families in bank order. The bank
    holds only 16 families, so rows 16 to 19 repeat row 15. */
constexpr int atlasWavetableRowCount = 20;
extern const std::array<AtlasWavetableRow, atlasWavetableRowCount> atlasWavetableRows;

/** "Wave Map": 16 x 16 wave indices, row by timbre, column by colour. */
extern const std::array<std::array<uint8_t, 16>, 16> atlasWaveMap;

/** "Wave Line": a 64-step path through the bank. */
constexpr int atlasWaveLineLength = 64;
extern const std::array<uint8_t, atlasWaveLineLength> atlasWaveLineList;

/** "Chords": 33 waves chosen by timbre, neighbours crossfaded. */
extern const std::array<uint8_t, 33> atlasChordWaves;

/** "Chords": 17 rows of three intervals (1/128 semitone) above the root, by colour. */
extern const std::array<std::array<int16_t, 3>, 17> atlasChordTable;

/** The first sample of a wave of the bank (indices outside the bank are held to it). */
inline const uint8_t* atlasBankWave (int index) noexcept
{
    return atlasWavetableBank.data() + std::clamp (index, 0, atlasBankWaveCount - 1) * atlasBankWaveStride;
}

/** A bank sample as a signed 16-bit value. */
inline int32_t atlasBankSample (const uint8_t* wave, uint32_t index) noexcept
{
    return wave[index] * 256 - 32768;
}

/** A wave read at a 32-bit phase: index phase >> 25, interpolated by the 24 bits below. */
inline int32_t atlasBankWaveAt (const uint8_t* wave, uint32_t phase) noexcept
{
    const uint32_t i = phase >> 25;
    const int64_t a = atlasBankSample (wave, i);
    const int64_t b = atlasBankSample (wave, i + 1);
    return static_cast<int32_t> (a + (((b - a) * ((phase >> 1) & 0xFFFFFFu)) >> 24));
}

/** Crossfade of two values by a 16-bit weight on the second. */
inline int32_t atlasCrossfade (int32_t a, int32_t b, uint32_t weight) noexcept
{
    return a + static_cast<int32_t> ((static_cast<int64_t> (b - a) * (weight & 65535u)) >> 16);
}

} // namespace talvor
