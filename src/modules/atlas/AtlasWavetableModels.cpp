// Models 37 to 40 of the macro oscillator, all reading the 8-bit wave bank: "Wavetable",
// "Wave Map", "Wave Line" and "Chords".

#include "modules/atlas/AtlasDigitalOscillator.h"
#include "modules/atlas/AtlasModelHelpers.h"
#include "modules/atlas/AtlasWavetables.h"

#include <algorithm>
#include <cstdlib>

namespace talvor
{

namespace
{

struct ChordsState
{
    uint32_t phase[4];
};

/** Bank wave read without interpolation, at index (phase >> 25) with its low bits cleared:
    mask 1 repeats every second sample (64 steps a cycle), mask 7 holds eight (16 steps). */
inline int32_t steppedAt (const uint8_t* wave, uint32_t phase, uint32_t mask) noexcept
{
    return atlasBankSample (wave, (phase >> 25) & ~mask);
}

} // namespace

void AtlasDigitalOscillator::renderWavetable (const uint8_t* sync, int16_t* buffer, int count) noexcept
{
    // Small colour wobbles do not change the row.
    if (std::abs (colour - previousColour) > 64)
        previousColour = colour;

    // Colour reaches 20 rows; the bank fills 16, and the rows past it repeat the last.
    const auto& row = atlasWavetableRows[static_cast<size_t> (std::min ((previousColour * 20) >> 15, atlasWavetableRowCount - 1))];
    const int32_t d = timbre * 2 * row.count;
    const int first = std::min (d >> 16, 15);
    const uint8_t* a = atlasBankWave (row.waves[static_cast<size_t> (first)]);
    const uint8_t* b = atlasBankWave (row.waves[static_cast<size_t> (first + 1)]);
    const auto fade = static_cast<uint32_t> (d & 65535);
    const uint32_t half = phaseIncrement >> 1;

    for (int i = 0; i < count; ++i)
    {
        if (atlasSyncAt (sync, i))
            phase = 0;

        // Two half steps a sample, averaged: a gentle low-pass against the 8-bit waves' aliasing.
        int32_t sum = 0;
        for (int h = 0; h < 2; ++h)
        {
            phase += half;
            sum += atlasCrossfade (atlasBankWaveAt (a, phase), atlasBankWaveAt (b, phase), fade);
        }
        buffer[i] = atlasClip16 (sum >> 1);
    }
}

void AtlasDigitalOscillator::renderWaveMap (const uint8_t* sync, int16_t* buffer, int count) noexcept
{
    const int32_t x = (colour * 15) >> 4;
    const int32_t y = (timbre * 15) >> 4;
    const auto column = static_cast<size_t> (x >> 11);
    const auto row = static_cast<size_t> (y >> 11);
    const auto fadeX = static_cast<uint32_t> ((x << 5) & 65535);
    const auto fadeY = static_cast<uint32_t> ((y << 5) & 65535);

    const uint8_t* w00 = atlasBankWave (atlasWaveMap[row][column]);
    const uint8_t* w01 = atlasBankWave (atlasWaveMap[row][column + 1]);
    const uint8_t* w10 = atlasBankWave (atlasWaveMap[row + 1][column]);
    const uint8_t* w11 = atlasBankWave (atlasWaveMap[row + 1][column + 1]);
    const uint32_t half = phaseIncrement >> 1;

    for (int i = 0; i < count; ++i)
    {
        if (atlasSyncAt (sync, i))
            phase = 0;

        int32_t sum = 0;
        for (int h = 0; h < 2; ++h)
        {
            phase += half;
            const int32_t top = atlasCrossfade (atlasBankWaveAt (w00, phase), atlasBankWaveAt (w01, phase), fadeX);
            const int32_t bottom = atlasCrossfade (atlasBankWaveAt (w10, phase), atlasBankWaveAt (w11, phase), fadeX);
            sum += atlasCrossfade (top, bottom, fadeY);
        }
        buffer[i] = atlasClip16 (sum >> 1);
    }
}

void AtlasDigitalOscillator::renderWaveLine (const uint8_t* sync, int16_t* buffer, int count) noexcept
{
    // The position glides toward 2 * timbre; the list has 64 entries, so the wave after
    // the last one is the last one again.
    smoothedTimbre = std::clamp ((3 * smoothedTimbre + 2 * timbre) >> 2, 0, 65534);
    const int32_t s = smoothedTimbre;
    const int last = atlasWaveLineLength - 1;
    const uint8_t* waveA = atlasBankWave (atlasWaveLineList[static_cast<size_t> (std::min (s >> 10, last))]);
    const uint8_t* waveB = atlasBankWave (atlasWaveLineList[static_cast<size_t> (std::min ((s >> 10) + 1, last))]);
    const uint8_t* waveP = atlasBankWave (atlasWaveLineList[static_cast<size_t> (std::clamp (previousTimbre >> 9, 0, last))]);
    const auto fadeAB = static_cast<uint32_t> ((s << 6) & 65535);
    previousTimbre = static_cast<int16_t> (s >> 1);

    const int quarter = colour >> 13;                             // which pair of renderings
    const auto blend = static_cast<uint32_t> ((colour * 8) & 65535); // weight of the second of the pair
    const uint32_t half = phaseIncrement >> 1;

    for (int i = 0; i < count; ++i)
    {
        if (atlasSyncAt (sync, i))
            phase = 0;

        // The previous block's wave fades into this one's across the block.
        const auto fadePA = static_cast<uint32_t> (count > 1 ? i * 65535 / (count - 1) : 65535);

        int32_t sum = 0;
        for (int h = 0; h < 2; ++h)
        {
            phase += half;
            const uint32_t ph = phase;
            const auto smoothPA = [&] { return atlasCrossfade (atlasBankWaveAt (waveP, ph), atlasBankWaveAt (waveA, ph), fadePA); };
            const auto smoothAB = [&] { return atlasCrossfade (atlasBankWaveAt (waveA, ph), atlasBankWaveAt (waveB, ph), fadeAB); };
            const auto steppedPA = [&] (uint32_t m) { return atlasCrossfade (steppedAt (waveP, ph, m), steppedAt (waveA, ph, m), fadePA); };
            const auto steppedAB = [&] (uint32_t m) { return atlasCrossfade (steppedAt (waveA, ph, m), steppedAt (waveB, ph, m), fadeAB); };

            int32_t first = 0, second = 0;
            switch (quarter)
            {
                case 0: first = steppedPA (1); second = smoothPA(); break;
                case 1: first = smoothPA(); second = smoothAB(); break;
                case 2: first = smoothAB(); second = steppedAB (1); break;
                default: first = steppedAB (1); second = steppedAB (7); break;
            }
            sum += atlasCrossfade (first, second, blend);
        }
        buffer[i] = atlasClip16 (sum >> 1);
    }
}

void AtlasDigitalOscillator::renderChords (const uint8_t*, int16_t* buffer, int count) noexcept
{
    auto& st = atlasModelState<ChordsState> (*this);

    if (strike)
    {
        // Random starting phases keep the four voices from adding into one spike.
        for (auto& p : st.phase)
            p = atlasNoiseNext();
        strike = false;
    }

    // Colour picks a chord; within each step it holds, then glides to the next.
    const auto r = static_cast<size_t> (colour >> 11);
    const auto u = static_cast<uint32_t> ((colour << 5) & 65535);
    const int64_t glide = u <= 30719 ? 0 : (u >= 34816 ? 65535 : ((u * 16 - 32768) & 65535));

    uint32_t increment[4] { phaseIncrement };
    for (size_t k = 0; k < 3; ++k)
    {
        const int32_t from = atlasChordTable[r][k];
        const int32_t to = atlasChordTable[r + 1][k];
        const auto interval = static_cast<int32_t> (from + (((to - from) * glide) >> 16));
        increment[k + 1] = computePhaseIncrement (static_cast<int16_t> (std::min (pitch + interval, 16383)));
    }

    const auto w = static_cast<size_t> (timbre >> 10);
    const uint8_t* waveA = atlasBankWave (atlasChordWaves[w]);
    const uint8_t* waveB = atlasBankWave (atlasChordWaves[w + 1]);
    const auto fade = static_cast<uint32_t> ((timbre << 6) & 65535);

    for (int i = 0; i < count; ++i)
    {
        int32_t sum = 0;
        for (int k = 0; k < 4; ++k)
        {
            sum += atlasCrossfade (atlasBankWaveAt (waveA, st.phase[k]), atlasBankWaveAt (waveB, st.phase[k]), fade);
            st.phase[k] += increment[k];
        }
        buffer[i] = atlasClip16 (sum >> 2);
    }
}

} // namespace talvor
