#include "AtlasModelTestSupport.h"

#include <gtest/gtest.h>

using namespace talvor;
using namespace atlas_model_test;

TEST (AtlasModelSweep, EveryModelStaysFiniteAndBoundedOverPitchTimbreAndColour)
{
    // One voice carried through every model and setting in turn, so each model also starts
    // from whatever the one before left in the shared state and delay memory. A trigger
    // at the start of every setting strikes the excited models.
    const float notes[] { 0.0f, 24.0f, 48.0f, 60.0f, 84.0f, 108.0f, 127.99f };
    const float controls[] { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };
    constexpr int samplesPerSetting = 960; // forty native blocks at 96 kHz

    auto voice = AtlasVoice::create();
    voice->prepare (nativeRate);

    for (int model = 0; model < AtlasVoice::numModels; ++model)
    {
        float largest = 0.0f;
        for (float note : notes)
            for (float timbre : controls)
                for (float colour : controls)
                    for (int i = 0; i < samplesPerSetting; ++i)
                    {
                        const float y = voice->processSample (note, timbre, colour, model, i == 0);
                        ASSERT_TRUE (std::isfinite (y)) << "model " << model << " note " << note << " timbre " << timbre << " colour " << colour;
                        largest = std::max (largest, std::abs (y));
                    }

        // The engine's samples are 16-bit; the resampler rings past full scale on full-level
        // steps and on hard-clipped tones near the top of the pitch range.
        EXPECT_LE (largest, 1.5f) << "model " << model;
    }
}

TEST (AtlasModelSweep, GoldenRunOfThePhysicalWavetableAndAdditiveModels)
{
    // Every third native sample of block 200, at MIDI note 64.5, timbre 0.3 and colour 0.7,
    // with a trigger at the start of block 100. Integer DSP: a change to a table, a model
    // or the noise sequence shows here first. (The drums and the filtered noises, built on
    // the shared filter and clipper, are left to their own tests.)
    struct Golden
    {
        int model;
        int16_t samples[8];
    };
    const Golden golden[] {
        { 28, { 1331, -151, -3673, -5068, 3573, 7450, 386, 1028 } },
        { 29, { -4171, -4455, -4360, -3971, -3455, -3108, -3022, -3076 } },
        { 30, { -620, 1768, -2332, -1627, 1019, 3264, 3245, 5358 } },
        { 31, { -4534, 4200, 6017, -3072, -8427, 4800, -9472, -8246 } },
        { 32, { 9640, 9329, 8962, 8538, 8046, 7508, 6919, 6301 } },
        { 33, { -9156, -8150, -7104, -6040, -4959, -3871, -2784, -1707 } },
        { 37, { -9535, -3028, -6289, -12741, -11064, -5692, -11579, -22861 } },
        { 38, { 9988, 7915, 5231, 3173, 1275, -1592, -5415, -8208 } },
        { 39, { -15353, -6530, -5587, -5394, -8961, -7899, -8087, -17044 } },
        { 40, { 2576, 1126, -183, -1027, -1287, -878, -28, 752 } },
        { 43, { -5703, -5703, -5703, -5703, -5703, -5703, -5703, -5703 } },
        { 44, { -3058, -2895, -2744, -2560, -2509, -2384, -2218, -2179 } },
        { 45, { 1184, 1339, 1604, 1713, 1878, 1935, 1996, 1999 } },
        { 46, { -32349, -32214, -31936, -31518, -30960, -30259, -29425, -28463 } },
    };

    for (const auto& g : golden)
    {
        auto voice = AtlasVoice::create();
        voice->prepare (nativeRate);
        for (int i = 0; i < 24 * 200; ++i)
            voice->processSample (64.5f, 0.3f, 0.7f, g.model, i == 24 * 100);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (voice->blockSamples[static_cast<size_t> (3 * i)], g.samples[i]) << "model " << g.model << " sample " << 3 * i;
    }
}
