#include "modules/atlas/AtlasDigitalOscillator.h"

#include "modules/atlas/AtlasDigitalTables.h"
#include "modules/atlas/AtlasTables.h"

#include <algorithm>
#include <cstring>

namespace talvor
{

namespace
{

// One renderer per shape (model - 13), filled in as the models are built. A null entry
// renders silence, so every model index is safe to select at any time.
using D = AtlasDigitalOscillator;
const std::array<AtlasDigitalRenderer, AtlasDigitalOscillator::numShapes> atlasDigitalRenderers {
    &D::renderRing,          // 0, model 13 "Ring"
    &D::renderSawSwarm,      // 1, model 14 "Saw Swarm"
    &D::renderComb,          // 2, model 15 "Comb" (the stage after the saw)
    &D::renderCircuitToy,    // 3, model 16 "Circuit Toy"
    &D::renderDigitalFilter, // 4, model 17 "Digital LP"
    &D::renderDigitalFilter, // 5, model 18 "Digital Peak"
    &D::renderDigitalFilter, // 6, model 19 "Digital BP"
    &D::renderDigitalFilter, // 7, model 20 "Digital HP"
    &D::renderVosim,         // 8, model 21 "VOSIM"
    &D::renderVowel,         // 9, model 22 "Vowel"
    &D::renderVowelFof,      // 10, model 23 "Vowel FOF"
    &D::renderHarmonics,     // 11, model 24 "Harmonics"
    &D::renderFm,            // 12, model 25 "FM"
    &D::renderFeedbackFm,    // 13, model 26 "Feedback FM"
    &D::renderChaoticFm,     // 14, model 27 "Chaotic FM"
    &D::renderPlucked,       // 15, model 28 "Plucked"
    &D::renderBowed,         // 16, model 29 "Bowed"
    &D::renderBlown,         // 17, model 30 "Blown"
    &D::renderFlute,         // 18, model 31 "Flute"
    &D::renderBell,          // 19, model 32 "Bell"
    &D::renderMetalDrum,     // 20, model 33 "Metal Drum"
    &D::renderKick,          // 21, model 34 "Kick"
    &D::renderCymbal,        // 22, model 35 "Cymbal"
    &D::renderSnare,         // 23, model 36 "Snare"
    &D::renderWavetable,     // 24, model 37 "Wavetable"
    &D::renderWaveMap,       // 25, model 38 "Wave Map"
    &D::renderWaveLine,      // 26, model 39 "Wave Line"
    &D::renderChords,        // 27, model 40 "Chords"
    &D::renderFilteredNoise, // 28, model 41 "Filtered Noise"
    &D::renderTwinPeaks,     // 29, model 42 "Twin Peaks"
    &D::renderClockedNoise,  // 30, model 43 "Clocked Noise"
    &D::renderCloud,         // 31, model 44 "Cloud"
    &D::renderParticles,     // 32, model 45 "Particles"
    &D::renderDigitalMod,    // 33, model 46 "Digital Mod"
};

/** Linear read between two of a table's entries: r is 0..1535 within an octave, 16 units a step. */
template <size_t N>
int64_t interpolateOctave (const std::array<uint32_t, N>& table, int32_t r) noexcept
{
    const int64_t a = table[static_cast<size_t> (r >> 4)];
    const int64_t b = table[static_cast<size_t> (r >> 4) + 1];
    return a + (((b - a) * (r & 15)) >> 4);
}

} // namespace

void AtlasDigitalOscillator::reset() noexcept
{
    *this = AtlasDigitalOscillator {};
    strike = true;
}

void AtlasDigitalOscillator::render (const uint8_t* sync, int16_t* buffer, int count) noexcept
{
    shape = std::clamp (shape, 0, numShapes - 1);

    // The FM models read colour through the ratio table, whose plateaus hold the
    // modulator on musically useful frequency ratios.
    if (shape >= 12 && shape <= 14)
        colour = atlasFmRatioAt (colour);

    if (shape != previousShape)
    {
        modelState.fill (0);
        excitations.fill (AtlasExcitation {});
        filters.fill (AtlasStateVariableFilter {});
        phase = 0;
        init = true;
        strike = true;
        previousShape = shape;
    }

    phaseIncrement = computePhaseIncrement (pitch);
    delay = computeDelay (pitch);
    pitch = std::clamp<int16_t> (pitch, 0, 17920);

    if (const auto renderer = atlasDigitalRenderers[static_cast<size_t> (shape)])
        (this->*renderer) (sync, buffer, count);
    else
        std::memset (buffer, 0, sizeof (int16_t) * static_cast<size_t> (std::max (count, 0)));
}

uint32_t AtlasDigitalOscillator::computePhaseIncrement (int16_t pitch) noexcept
{
    // The table spans the octave above pitch 16384; a pitch k octaves below reads the same
    // place in it and shifts the result right by k.
    int32_t r = std::min<int32_t> (pitch, 16383) - 16384;
    const int32_t octaves = (-r - 1) / 1536 + 1;
    r += 1536 * octaves;

    // Pitches more than 31 octaves down (only reachable from far below MIDI note 0) stop.
    if (octaves > 31)
        return 0;

    return static_cast<uint32_t> (interpolateOctave (atlasPhaseIncrementTable, r)) >> octaves;
}

uint32_t AtlasDigitalOscillator::computeDelay (int16_t pitch) noexcept
{
    // The table holds 2^28 * periods, so a pitch k octaves down shifts right by 12 - k.
    // Below pitch -2048 that count would turn negative: hold the pitch there, which caps
    // the delay at 12 octaves below 13.3 kHz (about 29,600 samples).
    int32_t r = std::clamp<int32_t> (pitch, -2048, 16384) - 16384;
    int32_t octaves = 0;
    if (r != 0)
    {
        octaves = (-r - 1) / 1536 + 1;
        r += 1536 * octaves;
    }

    return static_cast<uint32_t> (interpolateOctave (atlasDelayTable, r)) >> (12 - octaves);
}

} // namespace talvor
