#include "modules/atlas/AtlasDigitalFilters.h"
#include "modules/atlas/AtlasDigitalOscillator.h"
#include "modules/atlas/AtlasDigitalTables.h"
#include "modules/atlas/AtlasNoise.h"
#include "modules/atlas/AtlasTables.h"
#include "modules/atlas/AtlasVoice.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

using namespace talvor;
using namespace marrowind::test;

namespace
{

constexpr double middleC = 261.6256;
constexpr double hostRate = 48000.0;

double pitchToHz (double pitch) { return 440.0 * std::pow (2.0, (pitch - 8832.0) / 1536.0); }

/** The module at 48 kHz through the render harness, at middle C, with the given knobs. */
std::vector<float> renderModel (int model, float timbre, float colour, int numSamples, float coarse = static_cast<float> (middleC))
{
    RenderHarness h (hostRate);
    h.clearCables();
    h.activate ("atlA");
    h.setParameter ("atlA.coarse", coarse);
    h.setParameter ("atlA.model", static_cast<float> (model));
    h.setParameter ("atlA.timbre", timbre);
    h.setParameter ("atlA.colour", colour);
    return h.renderOutput ("atlA", 0, numSamples);
}

/** Spectral peaks (frequency, level in dB below the strongest) between lo and hi Hz that
    rise within floorDb of the strongest peak of the whole spectrum. */
std::vector<std::pair<double, double>> spectralPeaks (const std::vector<float>& x, double rate, double floorDb, double lo, double hi, size_t start)
{
    constexpr int order = 16;
    const auto m = magnitudeSpectrum (x, order, start);
    const double binHz = rate / (1 << order);
    const double strongest = *std::max_element (m.begin() + 1, m.end());

    std::vector<std::pair<double, double>> peaks;
    for (size_t k = 2; k + 1 < m.size(); ++k)
    {
        const double hz = static_cast<double> (k) * binHz;
        if (hz < lo || hz > hi || m[k] < m[k - 1] || m[k] <= m[k + 1])
            continue;
        const double db = toDb (m[k] / strongest);
        if (db > floorDb)
            peaks.emplace_back (hz, db);
    }
    return peaks;
}

/** Renders `blocks` native blocks of the digital oscillator in one shape, zero input. */
std::vector<int16_t> renderDigital (AtlasDigitalOscillator& d, int blocks, const uint8_t* sync = nullptr)
{
    std::vector<int16_t> out (static_cast<size_t> (blocks * atlasBlockSize));
    for (int b = 0; b < blocks; ++b)
    {
        int16_t* block = out.data() + b * atlasBlockSize;
        std::fill_n (block, atlasBlockSize, int16_t { 0 });
        d.render (sync, block, atlasBlockSize);
    }
    return out;
}

} // namespace

//==============================================================================
// Tables

TEST (AtlasDigitalTables, SaturationCurveIsAScaledTanhWithAFlatTop)
{
    EXPECT_EQ (atlasSaturationCurve[128], 0);
    EXPECT_EQ (atlasSaturationCurve[0], -32767);
    EXPECT_EQ (atlasSaturationCurve[255], 32728);
    EXPECT_EQ (atlasSaturationCurve[256], 32728);
    for (int i = 1; i < 128; ++i)
        EXPECT_EQ (atlasSaturationCurve[static_cast<size_t> (128 + i)], -atlasSaturationCurve[static_cast<size_t> (128 - i)]) << i;
    EXPECT_EQ (atlasSaturate (0), 0);
    EXPECT_EQ (atlasSaturate (1000000), 32728); // held at the top, never wrapped round
    EXPECT_EQ (atlasSaturate (-1000000), -32767);
}

TEST (AtlasDigitalTables, GeneratedCurvesPassThroughTheirAnchorPoints)
{
    const std::pair<int, int> damping[] = { { 0, 65534 }, { 16, 32893 }, { 32, 26717 }, { 80, 16725 }, { 144, 8999 }, { 224, 2396 }, { 256, 253 } };
    for (const auto& [i, v] : damping)
        EXPECT_EQ (atlasResonanceDampingTable[static_cast<size_t> (i)], v) << "damping " << i;
    for (size_t i = 1; i < 257; ++i)
        EXPECT_LT (atlasResonanceDampingTable[i], atlasResonanceDampingTable[i - 1]) << "damping falls at " << i;

    const std::pair<int, int> window[] = { { 0, 0 }, { 1, 670 }, { 8, 34427 }, { 15, 65366 }, { 16, 65534 }, { 64, 59124 }, { 128, 35879 }, { 192, 10566 }, { 256, 0 } };
    for (const auto& [i, v] : window)
        EXPECT_EQ (atlasVosimWindow[static_cast<size_t> (i)], v) << "window " << i;
    for (size_t i = 1; i <= 16; ++i)
        EXPECT_GT (atlasVosimWindow[i], atlasVosimWindow[i - 1]) << "window rises at " << i;
    for (size_t i = 17; i < 257; ++i)
    {
        if (i < 250)
            EXPECT_LT (atlasVosimWindow[i], atlasVosimWindow[i - 1]) << "window falls at " << i;
        else
            EXPECT_LE (atlasVosimWindow[i], atlasVosimWindow[i - 1]) << "window reaches 0 at " << i;
        const double cosSquared = 65535.0 * std::pow (std::cos (3.14159265358979 * (static_cast<double> (i) - 16.0) / 480.0), 2.0);
        EXPECT_NEAR (atlasVosimWindow[i], cosSquared, 400.0) << "window stays close to cos^2 at " << i;
    }
}

TEST (AtlasDigitalTables, FormantWavesFollowTheirLevels)
{
    // Step 4 is the sine's crest, step 12 its trough; the square flips at step 8.
    EXPECT_EQ (atlasFormantWaves[0][4 * 16 + 15], 63);
    EXPECT_EQ (atlasFormantWaves[0][12 * 16 + 15], -63);
    EXPECT_EQ (atlasFormantWaves[0][2 * 16 + 15], 45); // 63 sin (pi / 4)
    EXPECT_EQ (atlasFormantWaves[0][4 * 16 + 1], 5);
    EXPECT_EQ (atlasFormantWaves[0][0 * 16 + 15], 0);
    EXPECT_EQ (atlasFormantWaves[1][7 * 16 + 15], 16);
    EXPECT_EQ (atlasFormantWaves[1][8 * 16 + 15], -16);
    EXPECT_EQ (atlasFormantWaves[1][3 * 16 + 10], 6);
    for (int step = 0; step < 16; ++step)
    {
        EXPECT_EQ (atlasFormantWaves[0][static_cast<size_t> (step * 16)], 0);
        EXPECT_EQ (atlasFormantWaves[1][static_cast<size_t> (step * 16)], 0);
    }
}

TEST (AtlasDigitalTables, FofGridStartsOnASungBassA)
{
    const int16_t hz[] = { 9519, 10738, 12448, 12636, 12892 };
    const int16_t amp[] = { 16384, 7318, 5813, 5813, 1638 };
    for (size_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ (atlasFofFormants.frequency[k], hz[k]) << k;
        EXPECT_EQ (atlasFofFormants.amplitude[k], amp[k]) << k;
    }

    // Every point: five rising formants inside the audio band, the first at full level.
    for (size_t p = 0; p < 25; ++p)
    {
        const auto* f = atlasFofFormants.frequency.data() + p * 5;
        const auto* a = atlasFofFormants.amplitude.data() + p * 5;
        EXPECT_EQ (a[0], 16384) << p;
        for (size_t k = 1; k < 5; ++k)
        {
            EXPECT_GT (f[k], f[k - 1]) << p << " " << k;
            EXPECT_GT (a[k], 0) << p << " " << k;
            EXPECT_LE (a[k], 16384) << p << " " << k;
        }
        EXPECT_GT (pitchToHz (f[0]), 200.0);
        EXPECT_LT (pitchToHz (f[4]), 5000.0);
    }

    // /i/ (timbre row 2) has its second formant far above /u/'s (row 4) for every voice.
    for (size_t c = 0; c < 5; ++c)
        EXPECT_GT (atlasFofFormants.frequency[(2 * 5 + c) * 5 + 1], atlasFofFormants.frequency[(4 * 5 + c) * 5 + 1] + 1536) << c;
}

TEST (AtlasDigitalTables, FmRatioTablePlateausSitOnTheirRatios)
{
    const auto ratioOf = [] (int value) { return std::pow (2.0, (value / 2.0 - 6656.0 - 1536.0) / 1536.0); };

    // The plateau between 3.14 and 4 is 2 sqrt 3 (3.464), a fifth above sqrt 3 octaves.
    for (const double ratio : { 0.125, 0.25, 0.5, 0.505, 0.707, 0.785, 1.0, 1.009, 1.414, 1.571, 1.75, 2.0, 2.02, 2.25,
                                2.75, 2.83, 3.0, 3.14, 3.464, 4.0, 4.25, 4.71, 5.0, 5.66, 8.0 })
    {
        // A plateau: two equal neighbours whose ratio is the listed one.
        bool found = false;
        for (size_t i = 0; i + 1 < atlasFmRatioTable.size(); ++i)
            found = found || (atlasFmRatioTable[i] == atlasFmRatioTable[i + 1] && std::abs (ratioOf (atlasFmRatioTable[i]) / ratio - 1.0) < 0.002);
        EXPECT_TRUE (found) << ratio;
    }

    for (int colour = 13824; colour <= 14336; colour += 64)
        EXPECT_EQ (atlasFmRatioAt (colour), 16384) << colour;
    EXPECT_EQ (atlasFmRatioAt (0), 7168);
    EXPECT_EQ (atlasFmRatioAt (32767), 25600);
}

//==============================================================================
// Shared building blocks

TEST (AtlasExcitation, FiresAfterItsDelayThenDecays)
{
    AtlasExcitation e;
    e.delay = 3;
    e.decay = 2048; // halves each step
    e.level = -8000;
    EXPECT_TRUE (atlasExcitationFired (e)); // idle reads as spent
    atlasExcitationTrigger (e);
    EXPECT_FALSE (atlasExcitationFired (e));

    const int32_t expected[] = { 0, 0, 0, -8000, -4000, -2000, -1000 };
    for (const int32_t v : expected)
        EXPECT_EQ (atlasExcitationStep (e), v);
    EXPECT_TRUE (atlasExcitationFired (e));

    // A second trigger adds to what is still ringing.
    e.delay = 0;
    atlasExcitationTrigger (e);
    EXPECT_EQ (atlasExcitationStep (e), -(500 + 8000));
}

TEST (AtlasStateVariableFilter, LowPassPassesAStepAndHighPassRemovesIt)
{
    AtlasStateVariableFilter low, high;
    low.mode = 0;
    high.mode = 2;
    for (auto* f : { &low, &high })
    {
        atlasFilterSetFrequency (*f, 96 * 128); // 2093 Hz: high enough that rounding leaves little offset
        atlasFilterSetResonance (*f, 0);        // fully damped
    }

    int32_t l = 0, h = 0;
    for (int i = 0; i < 20000; ++i)
    {
        l = atlasFilterStep (low, 10000);
        h = atlasFilterStep (high, 10000);
    }
    EXPECT_NEAR (l, 10000, 50); // the integer loop settles within a small dead band
    EXPECT_NEAR (h, 0, 10);
    EXPECT_FALSE (low.dirty);
    EXPECT_EQ (low.coefficient, atlasMorphCutoffTable[96]);
    EXPECT_EQ (low.damping, 65534);
}

TEST (AtlasStateVariableFilter, ResonantBandPassRingsAtItsFrequency)
{
    for (const int note : { 57, 69, 81 })
    {
        AtlasStateVariableFilter f; // band-pass by default
        atlasFilterSetFrequency (f, note * 128);
        atlasFilterSetResonance (f, 32000);

        std::vector<float> ring;
        for (int i = 0; i < 48000; ++i)
            ring.push_back (static_cast<float> (atlasFilterStep (f, i == 0 ? 30000 : 0)));

        const double hz = 440.0 * std::pow (2.0, (note - 69) / 12.0);
        EXPECT_NEAR (strongestFrequency (ring, atlasNativeRate, 20.0, 20000.0), hz, hz * 0.02) << note;
        EXPECT_GT (peak (std::vector<float> (ring.begin() + 3840, ring.begin() + 4320)), 0.01f * peak (ring)) << "still ringing after 40 ms";
    }
}

//==============================================================================
// Models

TEST (AtlasDigitalModels, FmPartialsSitOnMultiplesOfTheModulatorAndCarrier)
{
    struct Case
    {
        float colour;
        double spacing; // the lowest common frequency of carrier and modulator
    };
    const Case cases[] = { { 4.3f, middleC }, { 0.0f, middleC / 8.0 } };

    for (const auto& c : cases)
    {
        const auto out = renderModel (25, 3.0f, c.colour, 8192 + 65536);
        const auto peaks = spectralPeaks (out, hostRate, -60.0, 10.0, 20000.0, 8192);
        ASSERT_GT (peaks.size(), 2u) << c.colour;

        for (const auto& [hz, db] : peaks)
        {
            const double multiple = std::round (hz / c.spacing);
            EXPECT_NEAR (hz, multiple * c.spacing, 1.5 + hz * 0.0005) << "colour " << c.colour << ": a partial at " << hz << " Hz, " << db << " dB";
        }
    }
}

TEST (AtlasDigitalModels, HarmonicsHaveNoPartialAbove12kHz)
{
    struct Case
    {
        double note;
        int highestHarmonic; // the last one at or below 12 kHz
    };
    const Case cases[] = { { 84.0, 11 }, { 96.0, 5 }, { 100.0, 4 }, { 105.0, 3 } };

    for (const auto& c : cases)
    {
        const double f = 440.0 * std::pow (2.0, (c.note - 69.0) / 12.0);
        const auto out = renderModel (24, 10.0f, 5.0f, 8192 + 65536, static_cast<float> (f));

        for (const auto& [hz, db] : spectralPeaks (out, hostRate, -70.0, 12100.0, 22000.0, 8192))
            ADD_FAILURE() << "note " << c.note << ": a partial at " << hz << " Hz, " << db << " dB";

        // The harmonic just under the limit still sounds.
        EXPECT_GT (amplitudeAt (out, hostRate, f * c.highestHarmonic, 8192), 0.002) << c.note;
    }
}

TEST (AtlasDigitalModels, SawSwarmSpreadsAboutEightTenthsOfASemitone)
{
    const auto out = renderModel (14, 10.0f, 0.0f, 8192 + 65536 * 2);
    const double semitone = std::pow (2.0, 1.0 / 12.0);
    const auto peaks = spectralPeaks (out, hostRate, -30.0, middleC / semitone / semitone, middleC * semitone * semitone, 8192);
    ASSERT_FALSE (peaks.empty());

    double lowest = 1e9, highest = 0.0;
    for (const auto& [hz, db] : peaks)
    {
        lowest = std::min (lowest, hz);
        highest = std::max (highest, hz);
    }
    EXPECT_NEAR (12.0 * std::log2 (middleC / lowest), 0.8, 0.12);
    EXPECT_NEAR (12.0 * std::log2 (highest / middleC), 0.8, 0.12);

    // With no timbre the seven saws are one pitch.
    const auto unison = renderModel (14, 0.0f, 0.0f, 8192 + 65536);
    EXPECT_NEAR (fundamentalFrequency (unison, hostRate, -20.0, 8192), middleC, 1.0);
}

TEST (AtlasDigitalModels, CombAtMiddleTimbreDelaysOnePeriod)
{
    AtlasDigitalOscillator d;
    d.reset();
    d.shape = 2;
    d.pitch = 7680;
    d.timbre = 16383; // knob at 5
    d.colour = 16384; // no feedback
    renderDigital (d, 400); // the delay's pitch settles

    // An impulse through the stage: half of it at once, half one period later, no more.
    std::vector<int16_t> out;
    for (int b = 0; b < 40; ++b)
    {
        int16_t block[atlasBlockSize] {};
        if (b == 0)
            block[0] = 16384;
        d.render (nullptr, block, atlasBlockSize);
        out.insert (out.end(), block, block + atlasBlockSize);
    }

    EXPECT_EQ (out[0], 8192);
    double sum = 0.0, weighted = 0.0;
    for (size_t i = 1; i < out.size(); ++i)
    {
        sum += out[i];
        weighted += out[i] * static_cast<double> (i);
    }
    EXPECT_NEAR (sum, 8192.0, 2.0);
    EXPECT_NEAR (weighted / sum, atlasNativeRate / pitchToHz (7680), 0.05);
}

TEST (AtlasDigitalModels, CombFeedbackFollowsColour)
{
    // Colour 0 feeds back inverted, the middle not at all, full colour in phase.
    for (const auto& [colour, sign] : { std::pair { 0, -1 }, std::pair { 16384, 0 }, std::pair { 32767, 1 } })
    {
        AtlasDigitalOscillator d;
        d.reset();
        d.shape = 2;
        d.pitch = 7680;
        d.timbre = 16383;
        d.colour = static_cast<int16_t> (colour);
        renderDigital (d, 400);

        std::vector<int16_t> out;
        for (int b = 0; b < 40; ++b)
        {
            int16_t block[atlasBlockSize] {};
            if (b == 0)
                block[0] = 16384;
            d.render (nullptr, block, atlasBlockSize);
            out.insert (out.end(), block, block + atlasBlockSize);
        }

        // The second echo, two periods on.
        const auto period = static_cast<size_t> (std::lround (atlasNativeRate / pitchToHz (7680)));
        int32_t second = 0;
        for (size_t i = 2 * period - 3; i <= 2 * period + 3; ++i)
            second += out[i];
        if (sign == 0)
            EXPECT_EQ (second, 0) << colour;
        else
            EXPECT_NEAR (second, sign * 8192, 200) << colour;
    }
}

TEST (AtlasDigitalModels, SwitchingModelsStrikesTheNewModel)
{
    // Through the voice: a model change sets the strike flag and the excited model takes
    // it in its first block.
    auto voice = AtlasVoice::create();
    voice->prepare (atlasNativeRate);
    const auto run = [&] (int model, int samples) {
        std::vector<float> out;
        for (int i = 0; i < samples; ++i)
            out.push_back (voice->processSample (60.0f, 0.0f, 0.5f, model, false));
        return out;
    };

    const auto steadyVowel = run (22, 96000);
    EXPECT_FALSE (voice->digital.strike);
    run (13, 4800);
    EXPECT_TRUE (voice->digital.strike); // "Ring" has no use for it
    const auto switched = run (22, 9600);
    EXPECT_FALSE (voice->digital.strike);

    // The vowel opens with a consonant for 40 ms: its spectrum differs from the steady
    // vowel's at first and matches it afterwards.
    const auto difference = [&] (size_t start) {
        const auto a = magnitudeSpectrum (switched, 11, start);
        const auto b = magnitudeSpectrum (steadyVowel, 11, 96000 - 4096);
        double diff = 0.0, total = 0.0;
        for (size_t k = 1; k < a.size(); ++k)
        {
            diff += std::abs (a[k] - b[k]);
            total += b[k];
        }
        return diff / total;
    };
    EXPECT_GT (rms (std::vector<float> (switched.begin() + 20, switched.begin() + 200)), 0.02f) << "sounds at once";
    EXPECT_GT (difference (100), 0.5);
    EXPECT_LT (difference (9600 - 2048 - 1), 0.2);
}

TEST (AtlasDigitalModels, EveryModelSoundsAtItsPitch)
{
    // "Chaotic FM" has a pitch only while the modulation is light; there the carrier is
    // its strongest partial. The others are harmonic tones on middle C.
    struct Case
    {
        int model;
        float timbre, colour;
        bool byStrongest;
    };
    const Case cases[] = {
        { 13, 5.0f, 5.0f, false }, { 14, 0.0f, 0.0f, false }, { 15, 5.0f, 5.0f, false }, { 16, 10.0f, 0.0f, false },
        { 17, 1.0f, 2.0f, false }, { 18, 1.0f, 2.0f, false }, { 19, 1.0f, 2.0f, false }, { 20, 1.0f, 2.0f, false },
        { 21, 5.0f, 5.0f, false }, { 22, 0.0f, 5.0f, false }, { 23, 0.0f, 0.0f, false }, { 24, 2.0f, 5.0f, false },
        { 25, 3.0f, 4.3f, false }, { 26, 2.0f, 4.3f, false }, { 27, 1.0f, 4.3f, true },
    };

    for (const auto& c : cases)
    {
        const auto out = renderModel (c.model, c.timbre, c.colour, 8192 + 32768);
        EXPECT_GT (rms (out, 8192), 0.05f) << c.model;
        const double hz = c.byStrongest ? strongestFrequency (out, hostRate, 20.0, 20000.0, 8192)
                                        : fundamentalFrequency (out, hostRate, -30.0, 8192);
        EXPECT_NEAR (hz, middleC, 2.0) << c.model;
    }
}

TEST (AtlasDigitalModels, SweepStaysFiniteAndInRange)
{
    // Every model at every pitch, timbre and colour corner, with a trigger now and then;
    // the voice runs on from one setting to the next so every switch is exercised too.
    auto voice = AtlasVoice::create();
    voice->prepare (atlasNativeRate);
    int64_t n = 0;

    for (int model = 13; model <= 27; ++model)
        for (const float note : { -5.0f, 0.0f, 24.0f, 48.0f, 60.0f, 84.0f, 108.0f, 120.0f, 127.99f, 140.0f })
            for (const float timbre : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
                for (const float colour : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
                    for (int i = 0; i < 240; ++i, ++n)
                    {
                        const float s = voice->processSample (note, timbre, colour, model, n % 1000 == 0);
                        ASSERT_TRUE (std::isfinite (s) && std::abs (s) < 1.5f) << model << " " << note << " " << timbre << " " << colour << ": " << s;
                    }
}

TEST (AtlasDigitalModels, OscillatorSweepBeyondTheVoiceRange)
{
    // The dispatcher allows pitches to 17920; drive every shape there, with full-range
    // controls and a sync byte on every fifth sample.
    uint8_t sync[atlasBlockSize] {};
    for (int i = 0; i < atlasBlockSize; i += 5)
        sync[i] = static_cast<uint8_t> (1 + i * 5);

    AtlasDigitalOscillator d;
    d.reset();
    for (int shape = 0; shape <= 14; ++shape)
        for (int pitch = 0; pitch <= 17920; pitch += 1280)
            for (const int16_t timbre : { int16_t { 0 }, int16_t { 8191 }, int16_t { 16384 }, int16_t { 32767 } })
                for (const int16_t colour : { int16_t { 0 }, int16_t { 10922 }, int16_t { 16383 }, int16_t { 32767 } })
                {
                    d.shape = shape;
                    d.pitch = static_cast<int16_t> (pitch);
                    d.timbre = timbre;
                    d.colour = colour;
                    d.strike = (pitch / 1280) % 3 == 0;
                    int16_t block[atlasBlockSize] {};
                    for (int b = 0; b < 4; ++b)
                        d.render (b == 0 ? sync : nullptr, block, atlasBlockSize);
                    EXPECT_LE (d.pitch, 17920);
                }
}

TEST (AtlasDigitalModels, GoldenRuns)
{
    // A short run of every model from a fresh oscillator (pitch 7680, timbre 12000,
    // colour 20000, one sync byte at the first sample): samples 200 to 205. The models are
    // exact integer arithmetic, so any change here is a change of sound.
    const std::array<std::array<int16_t, 6>, 15> expected { {
        { 1038, 1177, 1326, 1484, 1651, 1827 }, // 13 "Ring"
        { 64, 54, 46, 37, 29, 22 }, // 14 "Saw Swarm"
        { -3900, -3344, -2789, -2233, -1678, -1122 }, // 15 "Comb" (the delay still long: half the input)
        { 15867, 15867, 15867, 15867, 15867, 15867 }, // 16 "Circuit Toy"
        { 20219, 19534, 18997, 18617, 18194, 17572 }, // 17 "Digital LP"
        { -10647, -13210, -15390, -17139, -18417, -19196 }, // 18 "Digital Peak"
        { 7598, 3571, -497, -4500, -8335, -11903 }, // 19 "Digital BP"
        { -24253, -26476, -27977, -28730, -28724, -27967 }, // 20 "Digital HP"
        { -9027, -9180, -9342, -9513, -9690, -9875 }, // 21 "VOSIM"
        { -11673, -11673, -9876, -9795, -7539, -7539 }, // 22 "Vowel"
        { 924, 822, 733, 645, 568, 492 }, // 23 "Vowel FOF"
        { 221, 214, 200, 186, 166, 147 }, // 24 "Harmonics"
        { -1914, 69, 2123, 4242, 6405, 8611 }, // 25 "FM"
        { 32730, 32599, 32382, 32091, 31737, 31326 }, // 26 "Feedback FM"
        { 4618, 4047, 3485, 2938, 2401, 1874 }, // 27 "Chaotic FM"
    } };

    uint8_t sync[atlasBlockSize] {};
    sync[0] = 1;

    for (int shape = 0; shape < 15; ++shape)
    {
        AtlasDigitalOscillator d;
        d.reset();
        atlasNoiseState = 0x19790521u;
        d.shape = shape;
        d.pitch = 7680;
        d.timbre = 12000;
        d.colour = 20000;

        std::vector<int16_t> out;
        for (int b = 0; b < 10; ++b)
        {
            // A rising ramp as the input, which only the comb stage reads.
            int16_t block[atlasBlockSize] {};
            for (int i = 0; i < atlasBlockSize; ++i)
                block[i] = static_cast<int16_t> (((b * atlasBlockSize + i) * 1111) % 20000 - 10000);
            d.render (b == 0 ? sync : nullptr, block, atlasBlockSize);
            out.insert (out.end(), block, block + atlasBlockSize);
        }

        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ (out[200 + i], expected[static_cast<size_t> (shape)][i]) << "model " << shape + 13 << " sample " << 200 + i;
    }
}
