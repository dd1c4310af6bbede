#include "AtlasModelTestSupport.h"

#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <set>

using namespace talvor;
using namespace atlas_model_test;

namespace
{

constexpr int filteredNoise = 41, twinPeaks = 42, clockedNoise = 43, cloud = 44, particles = 45, digitalMod = 46;

/** The symbol (0 to 3) sent during each symbol period of "Digital Mod", recovered by
    correlating the output with the carrier's two phases. The symbol clock and the carrier
    are followed with the model's own increments. */
std::vector<int> demodulate (const std::vector<int16_t>& out, int pitch, int timbre)
{
    const uint32_t carrierIncrement = AtlasDigitalOscillator::computePhaseIncrement (static_cast<int16_t> (pitch));
    const uint32_t symbolIncrement = AtlasDigitalOscillator::computePhaseIncrement (static_cast<int16_t> ((timbre - 32767) / 8 + pitch - 1536));

    std::vector<int> symbols;
    uint32_t clock = 0, carrier = 0;
    double inPhase = 0.0, quadrature = 0.0;
    const auto finish = [&] {
        // The sine of the engine starts at its minimum: it is -cos, so the output is
        // sin(x) I - cos(x) Q.
        const bool i = inPhase > 0.0, q = quadrature > 0.0;
        symbols.push_back (i ? (q ? 0 : 3) : (q ? 1 : 2));
        inPhase = quadrature = 0.0;
    };

    for (int16_t v : out)
    {
        const uint32_t next = clock + symbolIncrement;
        if (next < clock)
            finish();
        clock = next;

        const double x = 2.0 * M_PI * carrier / 4294967296.0;
        inPhase += v * std::sin (x);
        quadrature -= v * std::cos (x);
        carrier += carrierIncrement;
    }
    return symbols;
}

} // namespace

TEST (AtlasNoiseModels, DigitalModSendsItsFramePattern)
{
    // Colour 3520 settles on the data byte 27: symbols 3, 2, 1, 0 (two bits at a time, low first).
    const int pitch = 96 * 128, timbre = 32767; // 1046 symbols a second
    DigitalRig rig (digitalMod);
    rig.set (pitch, timbre, 3520);
    const auto out = rig.render (4 * 1088 * 2 + 400);
    const auto symbols = demodulate (out, pitch, timbre);
    ASSERT_GT (symbols.size(), 1088u + 64u);

    const auto expected = [] (size_t n) {
        const size_t c = n % 1088;
        if (c < 32)
            return 0; // idle
        if (c < 48)
            return c % 2 == 0 ? 1 : 2; // the byte 153
        if (c < 64)
            return c % 2 == 0 ? 0 : 3; // the byte 204
        return 3 - static_cast<int> (c % 4); // the data byte 27
    };

    // The symbol slot n follows the n-th clock; the data settle within 20 bytes.
    for (size_t n = 1; n < 1088 + 64; ++n)
        if (n < 64 || n >= 144)
            EXPECT_EQ (symbols[n], expected (n)) << "symbol " << n;
}

TEST (AtlasNoiseModels, DigitalModRestartsItsFrameOnAStrike)
{
    const int pitch = 96 * 128, timbre = 32767;
    DigitalRig rig (digitalMod);
    rig.set (pitch, timbre, 3520);
    const int strikeBlock = 2000; // well into the data
    const auto out = rig.render (3000, [&] (int b) { rig.osc.strike = b == strikeBlock; });
    const auto symbols = demodulate (out, pitch, timbre);

    // Find the first symbol after the strike: from it, 32 idle symbols, then the 153 pattern.
    const double samplesPerSymbol = 96000.0 / noteToHz (84.0);
    const auto first = static_cast<size_t> (strikeBlock * 24 / samplesPerSymbol) + 2;
    for (size_t n = first; n < first + 28; ++n)
        EXPECT_EQ (symbols[n], 0) << n;
    size_t k = first + 28;
    while (k < first + 40 && symbols[k] == 0)
        ++k;
    for (size_t n = k; n < k + 16; ++n)
        EXPECT_EQ (symbols[n], (n - k) % 2 == 0 ? 1 : 2) << n;
}

TEST (AtlasNoiseModels, ClockedNoiseRepeatsItsSequenceEachLoop)
{
    const int pitch = 60 * 128, timbre = 29000, colour = 32767;
    DigitalRig rig (clockedNoise);
    rig.set (pitch, timbre, colour);
    const auto out = rig.render (2000);

    // The step clock (the pitch raised three octaves while below half a cycle) and the
    // loop phase, followed as the model does.
    uint32_t clockIncrement = AtlasDigitalOscillator::computePhaseIncrement (static_cast<int16_t> (pitch));
    for (int k = 0; k < 3; ++k)
        if (clockIncrement < 0x80000000u)
            clockIncrement <<= 1;
    const uint32_t loopIncrement = AtlasDigitalOscillator::computePhaseIncrement (static_cast<int16_t> (timbre - 16384)) << 1;

    std::vector<std::vector<int16_t>> loops (1);
    uint32_t clock = 0, loop = 0;
    for (int16_t v : out)
    {
        const uint32_t next = clock + clockIncrement;
        if (next < clock)
        {
            const uint32_t nextLoop = loop + loopIncrement;
            if (nextLoop < loop)
                loops.emplace_back();
            loop = nextLoop;
            loops.back().push_back (v);
        }
        clock = next;
    }

    ASSERT_GT (loops.size(), 5u);
    const size_t shortest = loops[1].size() - 1;
    ASSERT_GT (shortest, 4u);
    for (size_t l = 2; l + 1 < loops.size(); ++l)
        for (size_t i = 0; i < shortest; ++i)
            EXPECT_EQ (loops[l][i], loops[1][i]) << "loop " << l << " step " << i;

    // The values are not all the same: 32 levels at full colour.
    std::set<int16_t> levels (out.begin(), out.end());
    EXPECT_GT (levels.size(), 4u);
}

TEST (AtlasNoiseModels, ClockedNoiseHasTwoLevelsBelowColour1024)
{
    DigitalRig rig (clockedNoise);
    rig.set (60 * 128, 16384, 1000);
    const auto out = rig.render (500);
    const std::set<int16_t> levels (out.begin() + 240, out.end());
    EXPECT_EQ (levels, (std::set<int16_t> { -16384, 16384 }));
}

TEST (AtlasNoiseModels, ResonantNoisesPeakAtTheirPitches)
{
    using marrowind::test::strongestFrequency;
    const double c5 = noteToHz (72);

    // "Filtered Noise" as a resonant band-pass at the pitch.
    const auto band = renderVoice (filteredNoise, 96000, 72.0f, 1.0f, 0.5f);
    EXPECT_NEAR (strongestFrequency (band, nativeRate, 100.0, 5000.0, 9600), c5, c5 * 0.03);

    // "Twin Peaks": one peak at the pitch, the other an octave up at colour 16384 + 3072.
    const auto peaks = renderVoice (twinPeaks, 96000, 72.0f, 0.8f, 19456.0f / 32767.0f);
    EXPECT_NEAR (strongestFrequency (peaks, nativeRate, 0.8 * c5, 1.2 * c5, 9600), c5, c5 * 0.03);
    EXPECT_NEAR (strongestFrequency (peaks, nativeRate, 1.6 * c5, 2.4 * c5, 9600), 2.0 * c5, c5 * 0.06);

    // "Cloud" without spread: grains at the pitch.
    const auto grains = renderVoice (cloud, 96000, 72.0f, 0.5f, 0.0f);
    EXPECT_NEAR (strongestFrequency (grains, nativeRate, 100.0, 5000.0, 9600), c5, c5 * 0.02);
}

TEST (AtlasNoiseModels, ParticlesGrowDenserWithTimbre)
{
    const auto sparse = renderVoice (particles, 192000, 60.0f, 0.0f, 0.5f);
    const auto dense = renderVoice (particles, 192000, 60.0f, 1.0f, 0.5f);
    EXPECT_GT (rmsOver (dense, 0, 192000), 1.5 * rmsOver (sparse, 0, 192000));
    EXPECT_GT (marrowind::test::peak (sparse), 0.02f);
    EXPECT_LE (marrowind::test::peak (dense), 1.1f);
}
