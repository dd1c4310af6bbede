#include "AtlasModelTestSupport.h"

#include "modules/atlas/AtlasPercussionTables.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

using namespace talvor;
using namespace atlas_model_test;
using marrowind::test::toDb;

namespace
{

constexpr int bell = 32, metalDrum = 33, kick = 34, cymbal = 35, snare = 36;

/** Zero crossings per second of x over [start, start + length). */
double zeroCrossingRate (const std::vector<float>& x, double rate, size_t start, size_t length)
{
    int crossings = 0;
    for (size_t i = start + 1; i < start + length; ++i)
        crossings += (x[i - 1] < 0.0f) != (x[i] < 0.0f);
    return crossings * rate / (2.0 * double (length));
}

} // namespace

TEST (AtlasPercussionTables, HoldTheirGivenValues)
{
    EXPECT_EQ (atlasBellPartials[0].offset, -1284);
    EXPECT_EQ (atlasBellPartials[10].offset, 3110);
    EXPECT_EQ (atlasBellPartials[4].amplitude, 21872);
    EXPECT_EQ (atlasBellPartials[3].decayBase, 65532);
    EXPECT_EQ (atlasBellPartials[10].decaySlope, 2944);
    EXPECT_EQ (atlasMetalDrumPartials[3].offset, 1747);
    EXPECT_EQ (atlasMetalDrumPartials[0].amplitude, 16986);

    // Peak tables by note: the pole coefficient and the rising gain.
    EXPECT_EQ (atlasPeakTables.coefficient[0], 65535);
    EXPECT_EQ (atlasPeakTables.coefficient[96], 63091);
    EXPECT_EQ (atlasPeakTables.coefficient[120], 29966);
    for (size_t i = 127; i < AtlasPeakTables::size; ++i)
        EXPECT_EQ (atlasPeakTables.coefficient[i], 0) << i;
    EXPECT_EQ (atlasPeakTables.gain[0], 1);
    EXPECT_EQ (atlasPeakTables.gain[60], 58);
    EXPECT_EQ (atlasPeakTables.gain[69], 128);
    for (size_t i = 78; i < AtlasPeakTables::size; ++i)
        EXPECT_EQ (atlasPeakTables.gain[i], 256) << i;

    // Gain compensation: the anchors, falling all the way.
    const std::pair<size_t, int> compensation[] { { 0, 32767 }, { 16, 23214 }, { 80, 16553 }, { 176, 9989 }, { 256, 2038 } };
    for (const auto& [i, v] : compensation)
        EXPECT_EQ (atlasGainCompensationTable[i], v) << i;
    for (size_t i = 1; i < atlasGainCompensationTable.size(); ++i)
        EXPECT_LT (atlasGainCompensationTable[i], atlasGainCompensationTable[i - 1]) << i;

    EXPECT_EQ (atlasGrainRateTable[0], 2048);
    EXPECT_EQ (atlasGrainRateTable[64], 4096);
    EXPECT_EQ (atlasGrainRateTable[256], 32768);
    EXPECT_EQ (atlasGrainWindow[0], 0);
    EXPECT_EQ (atlasGrainWindow[128], 32767);
    EXPECT_EQ (atlasGrainWindow[256], 0);
    EXPECT_NEAR (atlasGrainWindow[64], 16384, 1);

    const int16_t i[] { 23100, -23100, -23100, 23100 }, q[] { 23100, 23100, -23100, -23100 };
    for (size_t s = 0; s < 4; ++s)
    {
        EXPECT_EQ (atlasQpskPhases.i[s], i[s]);
        EXPECT_EQ (atlasQpskPhases.q[s], q[s]);
    }
}

TEST (AtlasPercussionModels, BellsLongestPartialFallsSixtyDecibelsInHalfASecond)
{
    // Full colour spreads the partial pairs apart; the lowest partial (offset -1284, moved
    // down by colour >> 7) has the slowest decay.
    const double lowest = noteToHz (60.0 + (-1284 - 255) / 128.0);
    const auto x = renderVoice (bell, 96000, 60.0f, 0.0f, 1.0f);

    // Its level in 0.25 s windows (the next partial is 34 Hz away) every 50 ms; a straight
    // line through the levels in dB gives the time to fall 60 dB. Output quantisation blurs
    // the last few decibels, so the line is fitted over the first 45.
    const size_t window = 24000;
    const double reference = toneAmplitude (x, nativeRate, lowest, 0, window);
    double st = 0.0, sd = 0.0, stt = 0.0, std = 0.0;
    int n = 0;
    for (size_t start = 0; start <= 40000; start += 4800, ++n)
    {
        const double t = double (start) / nativeRate;
        const double db = toDb (toneAmplitude (x, nativeRate, lowest, start, window) / reference);
        st += t;
        sd += db;
        stt += t * t;
        std += t * db;
    }
    const double slope = (n * std - st * sd) / (n * stt - st * st); // dB per second
    EXPECT_NEAR (-60.0 / slope, 0.50, 0.03);
}

TEST (AtlasPercussionModels, BellAndMetalDrumSustainAtFullTimbre)
{
    for (int model : { bell, metalDrum })
        for (float timbre : { 0.977f, 1.0f })
        {
            const auto x = renderVoice (model, 192000, 60.0f, timbre, 0.3f);
            const double early = rmsOver (x, 9600, 19200);
            const double late = rmsOver (x, 172800, 19200);
            EXPECT_GT (early, 0.02) << "model " << model;
            EXPECT_NEAR (toDb (late / early), 0.0, 1.0) << "model " << model << " timbre " << timbre;
        }

    // Below the threshold both decay.
    for (int model : { bell, metalDrum })
    {
        const auto x = renderVoice (model, 192000, 60.0f, 0.9f, 0.3f);
        EXPECT_LT (rmsOver (x, 172800, 19200), 0.7 * rmsOver (x, 9600, 19200)) << "model " << model;
    }
}

TEST (AtlasPercussionModels, KickSweepsFromSeventeenSemitonesUpForFourMilliseconds)
{
    // At -2.4 V (MIDI note 36, 65.41 Hz) the filter rings at note 53 (174.6 Hz) until the
    // third excitation fires, 192 steps of two samples (4 ms) after the strike.
    DigitalRig rig (kick);
    rig.set (36 * 128, 16384, 16384);
    rig.render (32, [&] (int b) {
        const int16_t f = rig.osc.filters[0].frequency;
        if (b >= 1 && b <= 16)
            EXPECT_EQ (f, 53 * 128) << "block " << b;
        if (b >= 17)
            EXPECT_EQ (f, 36 * 128) << "block " << b;
    });

    // The module at -2.4 V: after the sweep the body rings near 65.41 Hz, far from the
    // 174.6 Hz of the sweep. The filter's punch raises its cutoff a little with the level
    // (about a semitone while it is loud), so the ring is measured late and allowed above.
    marrowind::test::RenderHarness h;
    h.activate ("atlA");
    h.setParameter ("atlA.model", static_cast<float> (kick));
    h.setParameter ("atlA.timbre", 10.0f); // the longest ring
    auto& atlas = h.module ("atlA");
    std::vector<float> x;
    for (int b = 0; b < 60; ++b)
    {
        std::fill (atlas.inputs[0].buffer.begin(), atlas.inputs[0].buffer.end(), -2.4f);
        atlas.process (h.blockSize());
        x.insert (x.end(), atlas.outputs[0].buffer.begin(), atlas.outputs[0].buffer.begin() + h.blockSize());
    }
    const double ring = zeroCrossingRate (x, 48000.0, 19200, 9600);
    EXPECT_GT (ring, 64.5);
    EXPECT_LT (ring, 72.0);
}

TEST (AtlasPercussionModels, KickStruckTwiceRestartsItsExcitations)
{
    // A second strike 2 ms after the first, inside the sweep: all three excitations fire
    // again, so the sweep lasts its full 4 ms from the second strike and the thump returns.
    DigitalRig rig (kick);
    rig.set (36 * 128, 16384, 16384);
    const auto x = rig.render (400, [&] (int b) {
        rig.osc.strike = b == 8;
        if (b >= 10 && b <= 24)
            EXPECT_EQ (rig.osc.filters[0].frequency, 53 * 128) << "block " << b;
        if (b >= 26)
            EXPECT_EQ (rig.osc.filters[0].frequency, 36 * 128) << "block " << b;
        if (b == 9) // the delayed two are waiting to fire again
            for (size_t e = 1; e < 3; ++e)
                EXPECT_GT (rig.osc.excitations[e].counter, 0) << "excitation " << e;
    });
    EXPECT_GT (*std::max_element (x.begin() + 8 * 24, x.begin() + 40 * 24), 8000);
}

TEST (AtlasPercussionModels, SnareDecaysAndCymbalBrightensWithColour)
{
    const auto snareHit = renderVoice (snare, 96000, 60.0f, 0.5f, 0.5f);
    EXPECT_GT (rmsOver (snareHit, 480, 4800), 0.05);
    EXPECT_LT (rmsOver (snareHit, 76800, 9600), 0.25 * rmsOver (snareHit, 480, 4800));

    // Colour crossfades the metallic squares into high-passed noise: more zero crossings.
    const auto metal = renderVoice (cymbal, 48000, 60.0f, 0.5f, 0.0f);
    const auto noise = renderVoice (cymbal, 48000, 60.0f, 0.5f, 1.0f);
    EXPECT_GT (zeroCrossingRate (noise, nativeRate, 9600, 19200), 1.5 * zeroCrossingRate (metal, nativeRate, 9600, 19200));
    EXPECT_GT (rmsOver (metal, 9600, 19200), 0.01);
}
