#pragma once

#include <array>
#include <cstdint>

// Read-only tables of the macro oscillator's waveguide models ("Plucked", "Bowed", "Blown",
// "Flute"). Each is generated at start-up by the rule written beside it in
// AtlasPhysicalTables.cpp.

namespace talvor
{

/** One-pole low-pass coefficients in 1/4096 by MIDI note: the output filter of "Blown"
    and the bore loss of "Flute". Rises an octave per octave, capped at 2867. */
extern const std::array<uint16_t, 128> atlasBlownFilterTable;

/** Bow friction by bow-string velocity / 512: full grip (32768) up to entry 16, then
    falling as the fourth power of the velocity. */
extern const std::array<uint16_t, 257> atlasBowTable;

/** Bow velocity over time (one entry per two half-rate steps): a rise to 6553 at entry
    599, a gentle settle to 5242 at entry 719, held there to the last entry. */
constexpr int atlasBowEnvelopeLast = 720;
extern const std::array<uint16_t, atlasBowEnvelopeLast + 1> atlasBowEnvelope;

/** Breath pressure of "Flute": a rise to 21299 at entry 119, a settle to 17039 at entry
    359, held to the end. */
extern const std::array<int16_t, 392> atlasFluteEnvelope;

/** The flute jet's cubic nonlinearity over x = -1..1, read at an unsigned 8-bit index. */
extern const std::array<int16_t, 257> atlasJetCurve;

} // namespace talvor
