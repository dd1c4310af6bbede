// Formant and additive models of the macro oscillator: "Vowel", "Vowel FOF" and
// "Harmonics" (shapes 9 to 11 of the digital oscillator). The last two compute one value
// per pair of native samples and fill the pair by linear interpolation.

#include "modules/atlas/AtlasDigitalFilters.h"
#include "modules/atlas/AtlasModelHelpers.h"
#include "modules/atlas/AtlasNoise.h"

#include <algorithm>

namespace talvor
{

namespace
{

using Osc = AtlasDigitalOscillator;

constexpr int harmonicCount = 12;
constexpr int fofFormants = AtlasFofFormants::formants;

// The FOF resonators ring with Q = 64, so where a harmonic lands on a formant their
// band-pass state grows to many times the full-scale saw that drives them. Their states
// are therefore held at +-2^24 rather than 16 bits: the output's 1/8 scaling (an amplitude
// of 16384 times the state, >> 17) then reaches full level on the strong formants instead
// of clipping the resonators themselves.
constexpr int64_t fofStateLimit = 1 << 24;

/** A half-rate pair may end past the block: only samples inside it can carry a reset. */
inline bool syncAt (const uint8_t* sync, int i, int count) noexcept
{
    return i < count && atlasSyncAt (sync, i);
}

/** Writes one half-rate value as a pair: the midpoint from the previous value, then it. */
inline void writePair (int16_t* buffer, int i, int count, int16_t& previous, int16_t value) noexcept
{
    buffer[i] = static_cast<int16_t> ((previous + value) / 2);
    if (i + 1 < count)
        buffer[i + 1] = value;
    previous = value;
}

struct VowelState
{
    uint32_t formantPhases[3];
    int32_t consonantBlocks; // blocks of consonant left after a strike
    int32_t consonantRow;
    uint32_t jitter; // randomises the cycle restarts of the noisy consonants
};

struct FofState
{
    int32_t lowPass[fofFormants];
    int32_t bandPass[fofFormants];
    uint32_t sawPhase;
    int32_t sawNext; // the band-limited saw is one step late: the level carried into the next
    int16_t previousValue;
};

struct HarmonicsState
{
    int32_t amplitudes[harmonicCount]; // each glides toward its target
    int16_t previousValue;
};

/** The band-limited saw of the FOF excitation, stepped by `increment`; returns -32768..32767. */
int32_t stepSaw (FofState& s, uint32_t increment) noexcept
{
    s.sawPhase += increment;
    int32_t emitted = s.sawNext;
    s.sawNext = static_cast<int32_t> (s.sawPhase >> 17);

    if (s.sawPhase < increment)
    {
        // The wrap fell the fraction t of a step before its end: round the falling edge
        // off over the two samples around it.
        const uint32_t unit = increment >> 16;
        const uint64_t t = unit != 0 ? s.sawPhase / unit : 65536u;
        if (t < 65536u)
        {
            emitted -= static_cast<int32_t> ((t * t) >> 18);
            s.sawNext += static_cast<int32_t> (((65535u - t) * (65535u - t)) >> 18);
        }
        else
        {
            emitted -= 16383;
        }
    }

    return 2 * emitted - 32768;
}

/** Bilinear read of one formant's value on the FOF grid. */
int32_t fofAt (const std::array<int16_t, AtlasFofFormants::entries>& values, int t, int c, int k, int64_t tFraction, int64_t cFraction) noexcept
{
    const auto at = [&] (int row, int column) -> int64_t {
        return values[static_cast<size_t> ((row * AtlasFofFormants::gridSize + column) * fofFormants + k)];
    };

    const int64_t low = at (t, c) + (((at (t, c + 1) - at (t, c)) * cFraction) >> 16);
    const int64_t high = at (t + 1, c) + (((at (t + 1, c + 1) - at (t + 1, c)) * cFraction) >> 16);
    return static_cast<int32_t> (low + (((high - low) * tFraction) >> 16));
}

} // namespace

//==============================================================================
void AtlasDigitalOscillator::renderVowel (const uint8_t*, int16_t* buffer, int count) noexcept
{
    auto& s = atlasModelState<VowelState> (*this);
    const auto& vowels = atlasVowelTable;

    // Colour scales every formant together (a longer or shorter vocal tract).
    const uint32_t scale = static_cast<uint32_t> (colour >> 6) + 200u;

    // A strike opens with one of the consonants for 40 ms; the last two are noisy.
    if (strike)
    {
        s.consonantBlocks = 160;
        s.consonantRow = static_cast<int32_t> (((atlasNoiseNext() >> 16) + 1) & 7);
        s.jitter = s.consonantRow >= 6 ? 4095u : 0u;
        strike = false;
    }

    uint32_t increments[3];
    int amplitudes[3];

    if (s.consonantBlocks > 0)
    {
        --s.consonantBlocks;
        const auto& row = vowels[static_cast<size_t> (atlasVowelCount + s.consonantRow)];
        for (size_t k = 0; k < 3; ++k)
        {
            increments[k] = (scale * row[k]) << 12;
            amplitudes[k] = row[k + 3];
        }
    }
    else
    {
        // Timbre glides through the nine vowels.
        s.jitter = 0;
        const int32_t position = std::clamp<int32_t> (timbre, 0, 32767);
        const auto index = static_cast<size_t> (position >> 12);
        const uint32_t e = static_cast<uint32_t> (position) & 4095u;
        const auto& row = vowels[index];
        const auto& next = vowels[index + 1];
        for (size_t k = 0; k < 3; ++k)
        {
            increments[k] = scale * (e * next[k] + row[k] * (4096u - e));
            amplitudes[k] = static_cast<int> ((e * next[k + 3] + row[k + 3] * (4096u - e)) >> 12);
        }
    }

    const int16_t* sine = atlasFormantWaves[0].data();
    const int16_t* square = atlasFormantWaves[1].data();

    for (int i = 0; i < count; ++i)
    {
        phase += phaseIncrement;
        for (size_t k = 0; k < 3; ++k)
            s.formantPhases[k] += increments[k];

        // Two sine formants and a buzzier square one, faded out across each pitch cycle.
        const int32_t sum = sine[((s.formantPhases[0] >> 28) << 4) + static_cast<uint32_t> (amplitudes[0])]
                          + sine[((s.formantPhases[1] >> 28) << 4) + static_cast<uint32_t> (amplitudes[1])]
                          + square[((s.formantPhases[2] >> 28) << 4) + static_cast<uint32_t> (amplitudes[2])];
        int32_t value = sum * (255 - static_cast<int32_t> (phase >> 24));

        // The formants restart with each pitch cycle; for the noisy consonants a random
        // offset moves the restart, so the cycle dissolves into noise.
        const uint32_t offset = s.jitter != 0 ? s.jitter * (atlasNoiseNext() >> 16) : 0u;
        if (offset + phase < phaseIncrement)
        {
            for (auto& p : s.formantPhases)
                p = 0;
            value = 0;
        }

        buffer[i] = static_cast<int16_t> (atlasSaturate (value));
    }
}

//==============================================================================
void AtlasDigitalOscillator::renderVowelFof (const uint8_t* sync, int16_t* buffer, int count) noexcept
{
    // Five resonant formants over a band-limited saw, placed by the FOF grid: timbre
    // picks the vowel, colour the voice.
    auto& s = atlasModelState<FofState> (*this);
    if (init)
    {
        s = FofState {}; // the resonators start at rest
        init = false;
    }

    const int32_t vowel = std::clamp<int32_t> (timbre, 0, 32767);
    const int32_t voice = std::clamp<int32_t> (colour, 0, 32767);
    const int t = vowel >> 13;
    const int c = voice >> 13;
    const int64_t tFraction = (static_cast<uint32_t> (vowel) << 3) & 0xFFFFu;
    const int64_t cFraction = (static_cast<uint32_t> (voice) << 3) & 0xFFFFu;

    int64_t coefficients[fofFormants];
    int64_t amplitudes[fofFormants];
    for (int k = 0; k < fofFormants; ++k)
    {
        const int32_t frequency = std::max (fofAt (atlasFofFormants.frequency, t, c, k, tFraction, cFraction), 0);
        amplitudes[k] = fofAt (atlasFofFormants.amplitude, t, c, k, tFraction, cFraction);

        // At half rate a resonator tunes with the coefficient of the note an octave up
        // (0x0C000000 adds 12 semitones to the table index).
        const uint32_t at = static_cast<uint32_t> (frequency) * 131072u + 0x0C000000u;
        const int32_t a = atlasMorphCutoffTable[at >> 24];
        const int32_t b = atlasMorphCutoffTable[(at >> 24) + 1];
        coefficients[k] = a + (((b - a) * static_cast<int32_t> ((at >> 8) & 65535u)) >> 16);
    }

    // Twice the increment, stepped once per pair. The doubled increment can exceed 32 bits
    // only far above the pitches the voice sends; it is held just below a full cycle.
    const uint32_t increment = static_cast<uint32_t> (std::min<uint64_t> (2ull * phaseIncrement, 0x7FFFFFFFull));

    for (int i = 0; i < count; i += 2)
    {
        if (syncAt (sync, i, count) || syncAt (sync, i + 1, count))
            s.sawPhase = 0;

        const int64_t x = stepSaw (s, increment);

        int64_t sum = 0;
        for (int k = 0; k < fofFormants; ++k)
        {
            const int64_t g = coefficients[k];
            const int64_t lp = std::clamp<int64_t> (s.lowPass[k] + ((g * s.bandPass[k]) >> 15), -fofStateLimit, fofStateLimit);
            const int64_t hp = x - lp - (s.bandPass[k] >> 6);
            const int64_t bp = std::clamp<int64_t> (s.bandPass[k] + ((g * hp) >> 15), -fofStateLimit, fofStateLimit);
            s.lowPass[k] = static_cast<int32_t> (lp);
            s.bandPass[k] = static_cast<int32_t> (bp);
            sum += bp * amplitudes[k];
        }

        writePair (buffer, i, count, s.previousValue, atlasClip16 (sum >> 17));
    }
}

//==============================================================================
void AtlasDigitalOscillator::renderHarmonics (const uint8_t* sync, int16_t* buffer, int count) noexcept
{
    // Twelve harmonics under two bell-shaped humps: timbre moves the main hump's centre up
    // the series, colour sets the humps' width (narrowest at the middle) and brings in a
    // second hump at half the centre, five harmonics higher.
    auto& s = atlasModelState<HarmonicsState> (*this);

    int64_t width = colour < 16384 ? (colour >> 6) : 511 - (colour >> 6);
    width = ((width * width) >> 10);
    width = width * width + 4;

    const int64_t centre = (static_cast<int64_t> (timbre) * 3) >> 5;
    const int64_t second = (static_cast<int64_t> (colour) * colour >> 15) << 7;

    int64_t targets[harmonicCount];
    int64_t sum = 0;
    for (int i = 0; i < harmonicCount; ++i)
    {
        const int64_t a = centre - 256 * i;
        const int64_t b = 256 * i - centre / 2 - 1536;
        targets[i] = 0x400000 / (a * a / width + 128) + second / (b * b / width + 128);
        sum += targets[i];
    }

    // Normalised to a total of 1 (32768), then every harmonic above 12 kHz silenced.
    const int64_t gain = 0x7FFFFFFF / std::max<int64_t> (sum, 1);
    const uint32_t increment = static_cast<uint32_t> (std::min<uint64_t> (2ull * phaseIncrement, 0xFFFFFFFFull));
    const int64_t limitStep = increment >> 16;
    for (int i = 0; i < harmonicCount; ++i)
    {
        targets[i] = (targets[i] * gain) >> 16;
        if ((i + 1) * limitStep > 16384)
            targets[i] = 0;
    }

    for (int i = 0; i < count; i += 2)
    {
        phase += increment;
        if (syncAt (sync, i, count) || syncAt (sync, i + 1, count))
            phase = 0;

        int64_t value = 0;
        for (int k = 0; k < harmonicCount; ++k)
        {
            // k + 1 times the phase, wrapping as a phase should.
            value += static_cast<int64_t> (s.amplitudes[k]) * atlasSine (phase * static_cast<uint32_t> (k + 1));
            s.amplitudes[k] += static_cast<int32_t> ((targets[k] - s.amplitudes[k]) >> 8);
        }

        writePair (buffer, i, count, s.previousValue, atlasClip16 (value >> 15));
    }
}

} // namespace talvor
