/*
 * Tests the ContactPlate keyboard module by storing into its atomics (keyIndex, pressure, keyDown,
 * newPress), calling process directly, and reading its output buffers. Port 0 is pitch, port 1 the
 * gate and port 2 pressure. PlateRig keeps a RenderHarness for its parameter state, which the
 * plate reads under the "kbd3" prefix. Going by the expected values, pitch is 0.1 V per key and
 * pressure 10 V at full pressure.
 */
#include "modules/ContactPlate.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using marrowind::test::RenderHarness;
using namespace talvor;

namespace
{
struct PlateRig
{
    RenderHarness h;
    // Declared after h, so the harness and its parameter state already exist when the plate is
    // constructed.
    ContactPlate plate { h.processor().getParameterState(), "kbd3" };

    // The tests then call process with this same block size.
    explicit PlateRig (int block = 512) { plate.prepare (48000.0, block); }

    void touch (int key, float pressure)
    {
        plate.keyIndex.store (key);
        plate.pressure.store (pressure);
        plate.keyDown.store (true);
        // Each touch raises newPress, so a press released before the next process call still
        // yields a gate pulse. process clears the flag, as the tap test checks.
        plate.newPress.store (true);
    }

    void release()
    {
        plate.keyDown.store (false);
        plate.pressure.store (0.0f);
    }

    const std::vector<float>& out (int port) const { return plate.outputs[static_cast<size_t> (port)].buffer; }
};
} // namespace

TEST (ContactPlate, Key12GlidesTo1Point2VoltsWithAQuarterOfTheGlideTimeAsTimeConstant)
{
    PlateRig rig (240);
    // A glide of 0.02 s gives a time constant of 0.005 s, which is 240 samples, exactly one block
    // here.
    rig.h.setParameter ("kbd3.glide", 0.02f); // time constant 0.005 s = 240 samples
    rig.h.processor().getParameterState().getRawParameterValue ("kbd3.glide")->store (0.02f);

    rig.touch (12, 1.0f);
    rig.plate.process (240);
    // After one block, one time constant, the pitch has covered 1 − 1/e ≈ 63.2 % of the way to 1.2
    // V.
    EXPECT_NEAR (rig.out (0)[239], 1.2f * (1.0f - std::exp (-1.0f)), 1e-3f);

    for (int b = 0; b < 20; ++b)
        rig.plate.process (240);
    EXPECT_NEAR (rig.out (0)[239], 1.2f, 1e-4f);
    EXPECT_EQ (rig.plate.keyLight.load(), 1.0f);
}

TEST (ContactPlate, TransposeAndNoGlideJumpAtOnce)
{
    PlateRig rig;
    rig.h.setParameter ("kbd3.glide", 0.0f);
    rig.h.setParameter ("kbd3.transpose", -12.0f);
    rig.touch (14, 0.5f);
    rig.plate.process (512);
    // Key 14 transposed by −12 is key 2, or 0.2 V. With glide 0 it is reached on the very first
    // sample.
    EXPECT_NEAR (rig.out (0)[0], 0.2f, 1e-6f);

    // A key index from outside the plate is held to its last key.
    rig.touch (99, 0.5f);
    rig.plate.process (512);
    EXPECT_NEAR (rig.out (0)[0], 0.2f, 1e-6f);
}

TEST (ContactPlate, ANewPressOpensWithAGapAndATapWithinOneBlockStillPulses)
{
    PlateRig rig;

    rig.touch (3, 0.5f);
    rig.plate.process (512);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (rig.out (1)[static_cast<size_t> (i)], 0.0f) << i;
    for (int i = 32; i < 512; ++i)
        ASSERT_EQ (rig.out (1)[static_cast<size_t> (i)], 10.0f) << i;

    // Held: high throughout the next block.
    rig.plate.process (512);
    EXPECT_EQ (rig.out (1)[0], 10.0f);

    // Touched and released between two blocks.
    rig.release();
    rig.plate.process (512);
    rig.touch (5, 0.5f);
    rig.release();
    rig.plate.process (512);
    // A tap gives the same 32-sample gap, then 10 V up to sample 256, then low again, even though
    // keyDown was already false.
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (rig.out (1)[static_cast<size_t> (i)], 0.0f) << i;
    for (int i = 32; i < 256; ++i)
        ASSERT_EQ (rig.out (1)[static_cast<size_t> (i)], 10.0f) << i;
    for (int i = 256; i < 512; ++i)
        ASSERT_EQ (rig.out (1)[static_cast<size_t> (i)], 0.0f) << i;
    EXPECT_EQ (rig.plate.keyLight.load(), 0.0f);
    EXPECT_FALSE (rig.plate.newPress.load());
}

TEST (ContactPlate, PressureFollowsWithATimeConstantOf500Samples)
{
    PlateRig rig (500);
    rig.touch (0, 0.1f);
    for (int b = 0; b < 40; ++b)
        rig.plate.process (500);
    // Pressure 0.1 settles at 1 V after 40 blocks, 40 time constants.
    EXPECT_NEAR (rig.out (2)[499], 1.0f, 1e-4f);

    rig.touch (0, 1.0f);
    rig.plate.process (500);
    // 1 V + 9 V * (1 - 0.998^500): the one-pole reaches 63 % after about 500 samples.
    EXPECT_NEAR (rig.out (2)[499], 1.0f + 9.0f * (1.0f - std::pow (0.998f, 500.0f)), 1e-3f);
    EXPECT_NEAR (rig.out (2)[499], 1.0f + 9.0f * (1.0f - std::exp (-1.0f)), 0.05f);
}
