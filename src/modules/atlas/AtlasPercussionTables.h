#pragma once

#include <array>
#include <cstdint>

// Read-only tables of the macro oscillator's percussion and noise models (32 to 46, apart
// from the wave bank in AtlasWavetables.h). Generated tables carry their rule in
// AtlasPercussionTables.cpp.

namespace talvor
{

/** One partial of an additive percussion model: pitch offset (1/128 semitone), initial
    amplitude, and for "Bell" the decay base and slope. */
struct AtlasPartial
{
    int16_t offset;
    uint16_t amplitude;
    uint16_t decayBase;
    uint16_t decaySlope;
};

constexpr int atlasBellPartialCount = 11;
extern const std::array<AtlasPartial, atlasBellPartialCount> atlasBellPartials;

constexpr int atlasMetalDrumPartialCount = 6;
extern const std::array<AtlasPartial, atlasMetalDrumPartialCount> atlasMetalDrumPartials;

/** Two-pole resonator settings by MIDI note (f = 440 * 2^((i - 69) / 12) Hz at 48 kHz):
    the pole coefficient 65536 cos(2 pi f / 48000) and an input gain that rises with the
    frequency to keep high and low peaks at a similar loudness. */
struct AtlasPeakTables
{
    static constexpr int size = 129;
    std::array<uint16_t, size> coefficient;
    std::array<uint16_t, size> gain;
};
extern const AtlasPeakTables atlasPeakTables;

/** Gain of "Filtered Noise" by resonance / 128: the filter's peak grows as its damping
    falls, so the make-up gain falls with it (32767 at 0 to 2038 at 256). */
extern const std::array<uint16_t, 257> atlasGainCompensationTable;

/** Grain envelope rate of "Cloud": 2048 * 2^(i / 64). */
extern const std::array<uint16_t, 257> atlasGrainRateTable;

/** Raised-cosine grain envelope over entries 0 to 256 (peak 32767 at 128, 0 at both ends). */
extern const std::array<uint16_t, 257> atlasGrainWindow;

/** In-phase and quadrature weights of the four symbols of "Digital Mod". */
struct AtlasQpskPhases
{
    std::array<int16_t, 4> i;
    std::array<int16_t, 4> q;
};
extern const AtlasQpskPhases atlasQpskPhases;

} // namespace talvor
