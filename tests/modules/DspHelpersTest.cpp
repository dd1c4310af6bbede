/*
 * Unit tests for the free DSP helpers: CV scaling, the power-of-two delay line, a short allpass,
 * the half-band filter, the seeded random source and several filters. Each test builds its object
 * directly, drives it with constant, ramp or alternating samples, and compares the outputs with
 * values worked from the parameters.
 */
#include "modules/DspHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace talvor;

TEST (DspHelpers, ExponentialCvIgnoresZeroAndNonFiniteAndClampsToTenVolts)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Zero and NaN CV both return the base unchanged. With infinite CV, the base of 5000 comes
    // back clamped to the 1000 maximum rather than scaled.
    EXPECT_EQ (applyExponentialCv (100.0f, 0.0f, 1.2f, 1.0f, 1000.0f), 100.0f);
    EXPECT_EQ (applyExponentialCv (100.0f, nan, 1.2f, 1.0f, 1000.0f), 100.0f);
    EXPECT_EQ (applyExponentialCv (5000.0f, inf, 1.2f, 1.0f, 1000.0f), 1000.0f) << "clamped, no exponential";
    // 1.2 V of CV on a 1.2 V-per-doubling scale gives one doubling, so 100 becomes 200.
    EXPECT_FLOAT_EQ (applyExponentialCv (100.0f, 1.2f, 1.2f, 1.0f, 1000.0f), 200.0f);
    EXPECT_FLOAT_EQ (applyExponentialCv (1.0f, 20.0f, 10.0f, 0.0f, 100.0f), 2.0f) << "cv 20 acts as 10";
    // -10 V over a 1 V scale would give 1 / 1024, so the 0.5 minimum wins.
    EXPECT_EQ (applyExponentialCv (1.0f, -10.0f, 1.0f, 0.5f, 100.0f), 0.5f);
}

TEST (DspHelpers, LinearCvTreatsNonFiniteAsZero)
{
    // NaN CV leaves 3, which the upper limit of 2 clamps. 20 V clamps to 10 V, so 3 + 10 * 0.1 =
    // 4. Negative CV subtracts: 3 - 2 * 0.5 = 2.
    EXPECT_EQ (applyLinearCv (3.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f, 2.0f), 2.0f);
    EXPECT_FLOAT_EQ (applyLinearCv (3.0f, 20.0f, 0.1f, 0.0f, 10.0f), 4.0f);
    EXPECT_FLOAT_EQ (applyLinearCv (3.0f, -2.0f, 0.5f, 0.0f, 10.0f), 2.0f);
}

TEST (DspHelpers, DelayLineSizesToPowersOfTwoAndLimitsReads)
{
    DelayLine line;
    line.prepare (3.0, 44100.0);
    // 3 s at 44100 Hz is 132300 samples, rounded up to 2^18. The mask is size - 1, for wrapping
    // indices.
    EXPECT_EQ (line.getSize(), 262144);
    EXPECT_EQ (line.getMask(), 262143);

    DelayLine small;
    small.prepare (0.001, 8000.0); // 8 + 8 samples -> 16
    EXPECT_EQ (small.getSize(), 16);
    // Writing 0 to 15 fills the 16-sample line exactly once, so each read delay maps to a known
    // value.
    for (int i = 0; i < 16; ++i)
        small.write (static_cast<float> (i));
    // Last written sample is 15 at index writeIndex - 1; delay d reads 15 - d.
    EXPECT_FLOAT_EQ (small.read (3.0f), 12.0f);
    EXPECT_FLOAT_EQ (small.read (0.0f), 13.0f) << "delay 0 reads at 2";
    EXPECT_FLOAT_EQ (small.read (100.0f), 5.0f) << "long delays read at size - 6";
    EXPECT_FLOAT_EQ (small.read (3.5f), 11.5f) << "cubic reproduces a ramp";
}

TEST (DspHelpers, ReverbAllpassWithOneSampleLengthStillWorks)
{
    ReverbAllpass ap;
    ap.prepare (0.01, 48000.0);
    EXPECT_EQ (ap.getLength(), 1);
    // An impulse through gain 0.5 gives -0.5 first, and with silence in, 0.75 next.
    EXPECT_FLOAT_EQ (ap.process (1.0f, 0.5f), -0.5f);
    EXPECT_FLOAT_EQ (ap.process (0.0f, 0.5f), 0.75f);
}

TEST (DspHelpers, HalfBandCoefficientsAreTheStatedFloatBitsAndPassLowFrequencies)
{
    const uint32_t bits[] = { 0x3DA39103u, 0x3F0B9C4Cu, 0x3E915214u, 0x3F559C05u };
    const auto coefficients = HalfBandFilter().coefficients();
    for (int i = 0; i < 4; ++i)
    {
        uint32_t b;
        // Copying the four bytes compares the exact bit pattern, which a float comparison with
        // tolerance would not.
        std::memcpy (&b, &coefficients[static_cast<size_t> (i)], 4);
        EXPECT_EQ (b, bits[i]);
    }

    HalfBandFilter hb;
    float y = 0.0f;
    // Both inputs of each call are 1, a constant at the oversampled rate, and 2000 calls let the
    // output settle.
    for (int i = 0; i < 2000; ++i)
        y = hb.process (1.0f, 1.0f);
    EXPECT_NEAR (y, 1.0f, 1e-4) << "unity at DC";

    // Nyquist of the oversampled rate (alternating samples) is rejected.
    HalfBandFilter hb2;
    float worst = 0.0f;
    for (int i = 0; i < 2000; ++i)
    {
        const float out = hb2.process (1.0f, -1.0f);
        // The first hundred outputs are skipped as settling time.
        if (i > 100)
            worst = std::max (worst, std::abs (out));
    }
    EXPECT_LT (worst, 1e-3f);
}

TEST (DspHelpers, ModuleRandomIsTheXorshiftStarSequence)
{
    // Two generators from one seed must give equal values, each in [0, 1).
    ModuleRandom a (0x9E3779B97F4A7C15ULL), b (0x9E3779B97F4A7C15ULL);
    for (int i = 0; i < 100; ++i)
    {
        const float x = a.next();
        EXPECT_EQ (x, b.next());
        EXPECT_GE (x, 0.0f);
        EXPECT_LT (x, 1.0f);
    }

    // First value from seed 1, worked by hand from the shifts and the multiplier.
    ModuleRandom r (1);
    // From seed 1, s >> 12 is 0, so s stays 1. s << 25 then makes it 2^25 + 1 = 33554433, and that
    // shifted right by 27 is 0, so it stays. The output is that state times the multiplier,
    // wrapping modulo 2^64.
    uint64_t s = 1;
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    EXPECT_EQ (r.nextBits(), s * 0x2545F4914F6CDD1DULL);
    EXPECT_EQ (s, 33554433ULL);
}

TEST (DspHelpers, FiltersHaveUnityLowPassGainAtDcAndOnePoleFollows)
{
    TptOnePole lp;
    lp.setCutoff (1000.0f, 48000.0);
    StateVariableFilter svf;
    svf.setCoefficients (1000.0f, 1.0f, 48000.0);
    float a = 0.0f;
    // 5000 samples of DC settle both filters: the low-pass outputs reach 1 and the SVF high-pass
    // falls to 0.
    for (int i = 0; i < 5000; ++i)
    {
        a = lp.process (1.0f);
        svf.process (1.0f);
    }
    EXPECT_NEAR (a, 1.0f, 1e-5);
    EXPECT_NEAR (svf.lp, 1.0f, 1e-4);
    EXPECT_NEAR (svf.hp, 0.0f, 1e-4);

    // A 1 ms time constant at 48 kHz spans 48 samples, so the coefficient is 1 - e^(-1/48).
    EXPECT_NEAR (onePoleCoefficient (0.001, 48000.0), 1.0 - std::exp (-1.0 / 48.0), 1e-7);

    DcBlocker dc;
    dc.prepare (48000.0);
    float y = 0.0f;
    // After one second of constant input, the blocker must have removed it to under 1 mV.
    for (int i = 0; i < 48000; ++i)
        y = dc.process (1.0f);
    EXPECT_LT (std::abs (y), 1e-3f);
}
