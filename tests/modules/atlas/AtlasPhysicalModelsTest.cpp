#include "AtlasModelTestSupport.h"

#include "modules/atlas/AtlasPhysicalTables.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

using namespace talvor;
using namespace atlas_model_test;

namespace
{

constexpr int plucked = 28, bowed = 29, blown = 30, flute = 31;

} // namespace

TEST (AtlasPhysicalTables, HoldTheirAnchorValues)
{
    struct Anchor
    {
        const char* table;
        int entry;
        int value;
    };
    const Anchor anchors[] {
        { "bow", 0, 32768 }, { "bow", 16, 32768 }, { "bow", 32, 13421 }, { "bow", 80, 2048 }, { "bow", 208, 128 }, { "bow", 256, 64 },
        { "bowEnvelope", 0, 0 }, { "bowEnvelope", 599, 6553 }, { "bowEnvelope", 719, 5242 }, { "bowEnvelope", 720, 5242 },
        { "fluteEnvelope", 0, 0 }, { "fluteEnvelope", 119, 21299 }, { "fluteEnvelope", 359, 17039 }, { "fluteEnvelope", 391, 17039 },
        { "jet", 0, 0 }, { "jet", 64, -12287 }, { "jet", 128, 0 }, { "jet", 160, 23039 }, { "jet", 170, 32767 }, { "jet", 256, 32767 },
        { "blown", 0, 30 }, { "blown", 60, 974 }, { "blown", 72, 1948 }, { "blown", 79, 2867 }, { "blown", 127, 2867 },
    };

    for (const auto& a : anchors)
    {
        const std::string name = a.table;
        const auto i = static_cast<size_t> (a.entry);
        const int value = name == "bow" ? atlasBowTable[i]
                        : name == "bowEnvelope" ? atlasBowEnvelope[i]
                        : name == "fluteEnvelope" ? atlasFluteEnvelope[i]
                        : name == "jet" ? atlasJetCurve[i]
                                        : atlasBlownFilterTable[i];
        EXPECT_EQ (value, a.value) << a.table << "[" << a.entry << "]";
    }

    // The shapes between the anchors: the jet curve only reaches full scale at entry 170,
    // the blown filter stays under its cap until entry 79, the envelopes are straight lines.
    EXPECT_LT (atlasJetCurve[169], 32767);
    EXPECT_LT (atlasBlownFilterTable[78], 2867);
    EXPECT_EQ (atlasBowEnvelope[300], 6553 * 300 / 599);
    EXPECT_EQ (atlasFluteEnvelope[239], 21299 + (17039 - 21299) * 120 / 240);
    for (size_t i = 1; i < atlasBowTable.size(); ++i)
        EXPECT_LE (atlasBowTable[i], atlasBowTable[i - 1]);
}

TEST (AtlasPhysicalModels, SoundAtMiddleCAtZeroVolts)
{
    // The module at 48 kHz with its default knobs and nothing patched: 0 V is middle C.
    for (int model : { plucked, bowed, blown, flute })
    {
        marrowind::test::RenderHarness h;
        h.activate ("atlA");
        h.setParameter ("atlA.model", static_cast<float> (model));
        const auto x = h.renderOutput ("atlA", 0, 24000);

        const double hz = autocorrelationPitch (x, 48000.0, 4800, 9600);
        EXPECT_NEAR (hz, middleC, middleC * 0.004) << "model " << model;
    }
}

TEST (AtlasPhysicalModels, PitchFollowsTheNoteOverTheirRange)
{
    struct Case
    {
        int model;
        float note;
    };
    const Case cases[] {
        { plucked, 36 }, { plucked, 48 }, { plucked, 72 }, { plucked, 84 }, { plucked, 96 },
        { bowed, 36 }, { bowed, 48 }, { bowed, 72 },
        { blown, 36 }, { blown, 48 }, { blown, 72 }, { blown, 84 }, { blown, 96 },
        { flute, 36 }, { flute, 48 }, { flute, 72 }, { flute, 84 }, { flute, 96 },
    };

    for (const auto& c : cases)
    {
        const auto x = renderVoice (c.model, 40000, c.note, 0.4f, 0.5f);
        const double expected = noteToHz (c.note);
        EXPECT_NEAR (autocorrelationPitch (x, nativeRate, 9600, 24000, 30.0, 4000.0), expected, expected * 0.01)
            << "model " << c.model << " note " << c.note;
    }
}

TEST (AtlasPhysicalModels, PluckedRingsThreeStringsAndTheFourthStrikeTakesTheFirst)
{
    // Notes 48, 55 and 62 plucked in turn (the first by the switch to the model), then 69.
    const int gap = 28800; // 0.3 s
    const float notes[] { 48.0f, 55.0f, 62.0f, 69.0f };
    const auto x = renderVoice (plucked, 4 * gap, [&] (int i, VoiceControls& c) {
        c.note = notes[std::min (i / gap, 3)];
        c.timbre = 1.0f; // long ring
        c.trigger = i > 0 && i % gap == 0;
    });

    const size_t window = 8192;
    const auto before = static_cast<size_t> (3 * gap - window - 200);
    const auto after = static_cast<size_t> (3 * gap + 2400);

    // Just before the fourth pluck all three strings ring.
    for (int k = 0; k < 3; ++k)
        EXPECT_GT (toneAmplitude (x, nativeRate, noteToHz (notes[k]), before, window), 0.003) << "string " << k;

    // After it the first string's note has gone; the other two ring on, and the new note sounds.
    EXPECT_LT (toneAmplitude (x, nativeRate, noteToHz (notes[0]), after, window),
               0.1 * toneAmplitude (x, nativeRate, noteToHz (notes[0]), before, window));
    for (int k = 1; k < 3; ++k)
        EXPECT_GT (toneAmplitude (x, nativeRate, noteToHz (notes[k]), after, window),
                   0.3 * toneAmplitude (x, nativeRate, noteToHz (notes[k]), before, window))
            << "string " << k;
    EXPECT_GT (toneAmplitude (x, nativeRate, noteToHz (notes[3]), after, window), 0.01);
}

TEST (AtlasPhysicalModels, BowedAndFluteBuildUpFromSilenceAfterAStrike)
{
    for (int model : { bowed, flute })
    {
        // Play a while, then strike again: the lines are cleared and the bow or breath
        // envelope starts again from zero.
        const int strikeAt = 48000;
        const auto x = renderVoice (model, strikeAt + 48000, [&] (int i, VoiceControls& c) { c.trigger = i == strikeAt; });

        // The strike acts at the next native block; the resampler adds about 16 samples.
        const auto start = static_cast<size_t> (strikeAt + 48);
        EXPECT_LT (rmsOver (x, start, 96), 0.05 * rmsOver (x, static_cast<size_t> (strikeAt + 19200), 9600)) << "model " << model;
        EXPECT_GT (rmsOver (x, static_cast<size_t> (strikeAt - 9600), 9600), 0.05) << "model " << model;
    }
}

TEST (AtlasPhysicalModels, BlownIsBreathiestAtTimbreZero)
{
    const double period = nativeRate / middleC;
    const auto periodicity = [&] (float timbre) {
        const auto x = renderVoice (blown, 40000, 60.0f, timbre, 0.5f);
        return autocorrelation (x, 9600, 24000, static_cast<int> (std::lround (period)));
    };
    EXPECT_LT (periodicity (0.0f), periodicity (1.0f) - 0.02);
}

TEST (AtlasPhysicalModels, LinesLeftByAnotherModelDoNotLeak)
{
    // Each model starts from its own clean lines after a switch, whatever the one before
    // left in the shared delay memory.
    const int models[] { bowed, plucked, flute, blown, plucked, bowed };
    const int each = 9600;
    auto voice = AtlasVoice::create();
    voice->prepare (nativeRate);
    for (int k = 0; k < 6; ++k)
    {
        float largest = 0.0f;
        for (int i = 0; i < each; ++i)
            largest = std::max (largest, std::abs (voice->processSample (60.0f, 0.4f, 0.5f, models[k], false)));
        EXPECT_LE (largest, 1.1f) << "model " << models[k] << " after a switch";
        EXPECT_GT (largest, 0.01f) << "model " << models[k] << " after a switch";
    }
}
