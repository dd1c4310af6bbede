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
