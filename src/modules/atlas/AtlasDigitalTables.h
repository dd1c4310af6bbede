#pragma once

#include <array>
#include <cstdint>

// Read-only tables of the macro oscillator's digital models (13 to 27) and of the integer
// state-variable filter they share. Curves of 257 points are read with atlasCurveAt
// (AtlasTables.h) at a 16-bit input. Generated tables carry their rule in
// AtlasDigitalTables.cpp.

namespace talvor
{

/** Soft clipper: 32767 tanh(2 x) / tanh(2) over x = -1..1. A signed value s is read at
    s + 32768 (atlasSaturate). */
extern const std::array<int16_t, 257> atlasSaturationCurve;

/** State-variable filter damping (32768 / Q) by resonance / 128: 65534 at 0 (Q of 1/2,
    no resonance) falling to 253 at the top (Q near 130, a ringing filter). */
extern const std::array<uint16_t, 257> atlasResonanceDampingTable;

/** Colour warp of the FM models: 129 pitch offsets (times two, plus 6656) read at
    colour >> 8. Its plateaus sit on musically useful modulator-to-carrier ratios. */
extern const std::array<int16_t, 129> atlasFmRatioTable;

/** The FM models' colour: atlasFmRatioTable read at colour 0..32767 with interpolation. */
inline int16_t atlasFmRatioAt (int32_t colour) noexcept
{
    const auto c = static_cast<uint32_t> (colour < 0 ? 0 : (colour > 32767 ? 32767 : colour));
    const int32_t a = atlasFmRatioTable[c >> 8];
    const int32_t b = atlasFmRatioTable[(c >> 8) + 1];
    return static_cast<int16_t> (a + (((b - a) * static_cast<int32_t> (c & 255u)) >> 8));
}

/** Phases of the digital filter models: the resonance phase loaded at each cycle start by
    shapes 4 to 7, then the half-cycle phase of the even and of the odd shapes. */
extern const std::array<uint32_t, 6> atlasDigitalFilterPhases;

/** VOSIM pulse window: a fast rise over entries 0 to 16, then a cos^2-like fall to 0. */
extern const std::array<uint16_t, 257> atlasVosimWindow;

/** "Vowel": 9 vowel rows then 8 consonant rows of three formant frequencies and three
    4-bit amplitudes. */
constexpr int atlasVowelCount = 9;
constexpr int atlasConsonantCount = 8;
extern const std::array<std::array<uint8_t, 6>, atlasVowelCount + atlasConsonantCount> atlasVowelTable;

/** "Vowel": a 16-step cycle at 16 amplitude levels, entry (phase >> 28) * 16 + amplitude.
    Table 0 is a sine, table 1 a square. */
extern const std::array<std::array<int16_t, 256>, 2> atlasFormantWaves;

/** "Vowel FOF": five formants (pitch units and linear amplitude, 16384 = 0 dB) at each
    point of a 5 x 5 grid, index ((t * 5 + c) * 5 + formant) for timbre quarter t and
    colour quarter c. */
struct AtlasFofFormants
{
    static constexpr int gridSize = 5;
    static constexpr int formants = 5;
    static constexpr int entries = gridSize * gridSize * formants;

    std::array<int16_t, entries> frequency;
    std::array<int16_t, entries> amplitude;
};
extern const AtlasFofFormants atlasFofFormants;

} // namespace talvor
