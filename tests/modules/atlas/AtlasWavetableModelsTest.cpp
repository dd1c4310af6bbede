#include "AtlasModelTestSupport.h"

#include "modules/atlas/AtlasWavetables.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

using namespace talvor;
using namespace atlas_model_test;

namespace
{

constexpr int wavetable = 37, waveMap = 38, waveLine = 39, chords = 40;

/** RMS difference of two bank waves, as a fraction of full scale. */
double waveDistance (int a, int b)
{
    double sum = 0.0;
    for (uint32_t i = 0; i < atlasBankWaveLength; ++i)
    {
        const double d = atlasBankSample (atlasBankWave (a), i) - atlasBankSample (atlasBankWave (b), i);
        sum += d * d;
    }
    return std::sqrt (sum / atlasBankWaveLength) / 32768.0;
}

} // namespace

TEST (AtlasWavetables, GivenIndicesRowsAndChords)
{
    const uint8_t mapRowZero[] { 176, 255, 202, 193, 121, 122, 124, 123 };
    for (size_t c = 0; c < 8; ++c)
        EXPECT_EQ (atlasWaveMap[0][c], mapRowZero[c]) << c;

    const uint8_t lineStart[] { 187, 179, 154, 155, 135, 134, 137, 19 };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ (atlasWaveLineList[i], lineStart[i]) << i;

    const uint8_t chordWaves[] { 157, 161, 171, 188, 189, 191, 192, 193, 196, 198, 201, 234, 232, 229, 226, 224, 1,
                                 2, 3, 4, 5, 8, 12, 32, 36, 42, 47, 252, 254, 141, 139, 135, 174 };
    for (size_t i = 0; i < 33; ++i)
        EXPECT_EQ (atlasChordWaves[i], chordWaves[i]) << i;

    const int16_t chordTable[17][3] {
        { 2, 4, 6 }, { 16, 32, 48 }, { 256, 896, 1536 }, { 384, 896, 1280 }, { 384, 896, 1536 }, { 384, 896, 1792 },
        { 384, 896, 2176 }, { 896, 1536, 2432 }, { 896, 1539, 2437 }, { 512, 896, 2176 }, { 512, 896, 1792 },
        { 512, 896, 1536 }, { 512, 896, 1408 }, { 640, 896, 1536 }, { 4, 896, 1536 }, { 4, 1540, 1536 }, { 4, 1540, 1536 },
    };
    for (size_t r = 0; r < 17; ++r)
        for (size_t k = 0; k < 3; ++k)
            EXPECT_EQ (atlasChordTable[r][k], chordTable[r][k]) << r << "," << k;

    // Rows of "Wavetable": 16 waves each, row r holding waves 16 r to 16 r + 15 and the
    // last again; the rows past the bank repeat the last family.
    for (int r = 0; r < atlasWavetableRowCount; ++r)
    {
        const auto& row = atlasWavetableRows[static_cast<size_t> (r)];
        const int family = std::min (r, 15);
        EXPECT_EQ (row.count, 16);
        for (int j = 0; j < 16; ++j)
            EXPECT_EQ (row.waves[static_cast<size_t> (j)], 16 * family + j) << r << "," << j;
        EXPECT_EQ (row.waves[16], 16 * family + 15) << r;
    }
}

TEST (AtlasWavetables, BankWavesCloseTheirCycleAndMorphSmoothly)
{
    for (int w = 0; w < atlasBankWaveCount; ++w)
    {
        const uint8_t* wave = atlasBankWave (w);
        EXPECT_EQ (wave[128], wave[0]) << "wave " << w;

        // Every wave is scaled to full level.
        const auto [lo, hi] = std::minmax_element (wave, wave + 128);
        EXPECT_TRUE (*lo <= 2 || *hi >= 254) << "wave " << w;
    }

    // Within a family each wave is a small step from the last; across it the sound changes.
    for (int family = 0; family < 16; ++family)
    {
        for (int j = 0; j < 15; ++j)
            EXPECT_LT (waveDistance (16 * family + j, 16 * family + j + 1), 0.3) << "family " << family << " wave " << j;
        EXPECT_GT (waveDistance (16 * family, 16 * family + 15), 0.14) << "family " << family;
    }
}

TEST (AtlasWavetableModels, SoundAtTheirPitch)
{
    for (int model : { wavetable, waveMap, waveLine, chords })
        for (float note : { 48.0f, 60.0f, 72.0f })
        {
            const auto x = renderVoice (model, 48000, note, 0.4f, 0.5f);
            EXPECT_NEAR (marrowind::test::fundamentalFrequency (x, nativeRate, -30.0, 4800), noteToHz (note), noteToHz (note) * 0.01)
                << "model " << model << " note " << note;
        }
}

TEST (AtlasWavetableModels, WavetableIgnoresSmallColourChangesAndHoldsItsLastRow)
{
    const auto renderWith = [] (int firstColour, int secondColour) {
        DigitalRig rig (wavetable);
        rig.set (7680, 12000, firstColour);
        rig.render (10);
        rig.set (7680, 12000, secondColour);
        return rig.render (10);
    };

    // 1600 plays row 0; 1664 would be row 1, but a change of 64 does not count. 1665 does.
    EXPECT_EQ (renderWith (1600, 1664), renderWith (1600, 1600));
    EXPECT_NE (renderWith (1600, 1665), renderWith (1600, 1600));

    // Colour reaches past the bank's 16 rows from 0.8 up: those settings play the last row.
    EXPECT_EQ (renderWith (0, 26300), renderWith (0, 32767));
    EXPECT_EQ (renderWith (0, 24576), renderWith (0, 32767));
}

TEST (AtlasWavetableModels, WaveLineAtTheEndOfItsPathReadsTheLastWave)
{
    // With timbre at full the position settles at 65534, the list's last entry; the wave
    // after it is the same one.
    DigitalRig rig (waveLine);
    rig.set (7680, 32767, 12288); // second quarter: the smooth crossfades
    rig.render (200);

    const uint8_t* last = atlasBankWave (atlasWaveLineList[atlasWaveLineLength - 1]);
    uint32_t phase = rig.osc.phase;
    const uint32_t half = rig.osc.phaseIncrement >> 1;
    const auto block = rig.render (1);
    for (int i = 0; i < atlasBlockSize; ++i)
    {
        const int32_t a = atlasBankWaveAt (last, phase += half);
        const int32_t b = atlasBankWaveAt (last, phase += half);
        EXPECT_NEAR (block[static_cast<size_t> (i)], (a + b) >> 1, 1) << i;
    }
}

TEST (AtlasWavetableModels, ChordsSoundTheirIntervals)
{
    // Colour 8192 + 256 holds row 4: a minor third, a fifth and an octave over the root.
    const auto x = renderVoice (chords, 96000, 60.0f, 0.0f, 8448.0f / 32767.0f);
    const size_t start = 9600, length = 65536;
    const double reference = toneAmplitude (x, nativeRate, noteToHz (60), start, length);
    EXPECT_GT (reference, 0.01);
    for (double note : { 63.0, 67.0, 72.0 })
        EXPECT_GT (toneAmplitude (x, nativeRate, noteToHz (note), start, length), 0.2 * reference) << note;
    EXPECT_LT (toneAmplitude (x, nativeRate, noteToHz (62), start, length), 0.05 * reference);
    EXPECT_LT (toneAmplitude (x, nativeRate, noteToHz (64), start, length), 0.05 * reference);
}
