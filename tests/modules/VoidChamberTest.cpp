/*
 * Checks the stereo reverb by feeding it impulses, a sine pair and noise through ReverbRig, then
 * measuring onset samples, the decay slope of a band, stereo balance and correlation, and
 * boundedness. ReverbRig keeps a running position, and impulse places its impulse at that
 * position, so every call starts its stream with the impulse. Parameters set before prepare take
 * effect at once, while a size set afterwards glides block by block, and the onset tests rely on
 * that order. Expected onsets are the pre-delay, floored at 2 samples, plus the first tapped
 * line's length scaled by size.
 */
#include "modules/ModuleRig.h"
#include "modules/VoidChamber.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>

namespace marrowind::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr int outL = 0, outR = 1;

struct ReverbRig : ModuleRig
{
    ReverbRig() : ModuleRig (instance<&TalvorProcessor::rev>(), rate) {}

    talvor::VoidChamber& reverb() { return static_cast<talvor::VoidChamber&> (module); }

    /** An impulse of `volts` into inL at the current position. */
    std::vector<std::vector<float>> impulse (int numSamples, float volts = 5.0f)
    {
        // Taken before render moves the position on, so the impulse lands on the first returned
        // sample.
        const int64_t start = position;
        return render (numSamples, [=] (int port, int64_t i) { return port == 0 && i == start ? volts : 0.0f; });
    }
};

TEST (VoidChamber, MixZeroPassesTheInputsUnchanged)
{
    ReverbRig rig;
    rig.set ("revA.mix", 0.0f);
    // Different amplitudes per channel mean that swapped outputs would also fail the exact
    // comparison.
    const auto input = [] (int port, int64_t i) { return (port == 0 ? 3.0f : -2.0f) * std::sin (0.013f * float (i)); };
    const auto out = rig.render (8192, input);
    for (size_t i = 0; i < out[outL].size(); ++i)
    {
        // Exact equality is required: at mix 0 the dry path must be bit-identical to the input.
        ASSERT_EQ (out[outL][i], input (0, int64_t (i)));
        ASSERT_EQ (out[outR][i], input (1, int64_t (i)));
    }
}

// Returns the vector's size when every sample is zero, which then fails any expected onset.
size_t firstNonZero (const std::vector<float>& x)
{
    for (size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return i;
    return x.size();
}

TEST (VoidChamber, ImpulseIsSilentUntilPreDelayPlusTheFirstLine)
{
    // Left taps lines 1, 3, 5, 7 (the shortest 29.7 ms); right taps 2, 4, 6, 8 (37.1 ms).
    struct Case { float pre; float size; float mod; double marginSamples; const char* what; };
    const Case cases[] {
        { 0.02f, 1.0f, 0.0f, 2.0, "defaults without modulation" },
        { 0.0f, 1.0f, 0.0f, 2.0, "no pre-delay reads 2 samples behind" },
        { 0.1f, 1.0f, 1.0f, 16.0, "line 1 modulated by 14 samples" },
        { 0.02f, 1.5f, 0.0f, 2.0, "largest size" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ReverbRig rig;
        rig.set ("revA.pre", c.pre);
        rig.set ("revA.mod", c.mod);
        rig.set ("revA.size", c.size);
        // Preparing after setting the knobs makes the size jump straight to its value instead of
        // gliding.
        rig.prepare();
        const auto out = rig.impulse (12000);

        // For 0.02 s this is 960 samples; 0 s falls to the 2-sample floor.
        const double pre = std::max (double (c.pre) * rate, 2.0);
        // For the defaults the left onset is 960 + 1425.6 = 2385.6 samples and the right one is
        // 960 + 1780.8 = 2740.8 samples.
        const double left = pre + c.size * 0.0297 * rate;
        const double right = pre + c.size * 0.0371 * rate;
        EXPECT_NEAR (double (firstNonZero (out[outL])), left, c.marginSamples);
        EXPECT_NEAR (double (firstNonZero (out[outR])), right, c.marginSamples);
    }
}

TEST (VoidChamber, SizeGlidesFivePercentPerBlock)
{
    ReverbRig rig;
    rig.set ("revA.mod", 0.0f);
    rig.set ("revA.pre", 0.0f);
    rig.set ("revA.size", 1.5f); // after prepare: the size starts at 1 and glides

    // Block b renders with size 1 + 0.5 (1 - 0.95^(b + 1)); the first echo leaves line 1
    // in the first block whose line length it has outlived.
    const auto early = rig.impulse (rig.blockSize * 16);
    double expectedOnset = 0.0;
    for (int t = 0; expectedOnset == 0.0; ++t)
    {
        const double size = 1.0 + 0.5 * (1.0 - std::pow (0.95, t / rig.blockSize + 1));
        if (t >= 2.0 + size * 0.0297 * rate)
            expectedOnset = t;
    }
    // The bounds are about 1570 and 1857 samples, so the onset must fall strictly between a barely
    // moved size and the target.
    EXPECT_GT (expectedOnset, 2.0 + 1.1 * 0.0297 * rate) << "the size has moved on, but not all the way";
    EXPECT_LT (expectedOnset, 2.0 + 1.3 * 0.0297 * rate);
    EXPECT_NEAR (double (firstNonZero (early[outL])), expectedOnset, 3.0);

    // After 300 blocks it has arrived.

    rig.render (rig.blockSize * 300);
    // Calling prepare directly clears the tail and takes the size that has by now glided to 1.5.
    rig.module.prepare (rate, rig.blockSize); // clears the tail, takes the knob size at once
    rig.position = 0;
    const auto late = rig.impulse (rig.blockSize * 16);
    // 2 + 1.5 × 1425.6 = 2140.4 samples.
    EXPECT_NEAR (double (firstNonZero (late[outL])), 2.0 + 1.5 * 0.0297 * rate, 2.0);
}

/** Reverberation time (seconds to fall 60 dB) of the 200-1000 Hz band of x, fitted to the
    band's short-time energy between 5 and 35 dB below its peak. */
double bandDecayTime (const std::vector<float>& x)
{
    // 2048-sample frames hop by 1024, so successive frames overlap by half.
    constexpr int order = 11, size = 1 << order, hop = size / 2;
    std::vector<double> times, levels;
    for (size_t start = 0; start + size <= x.size(); start += hop)
    {
        const auto spectrum = magnitudeSpectrum (x, order, start);
        double energy = 0.0;
        for (size_t k = 0; k < spectrum.size(); ++k)
        {
            // Bins are 48000 / 2048 ≈ 23.4 Hz wide, so the band covers bins 9 to 42.
            const double hz = double (k) * rate / size;
            if (hz >= 200.0 && hz <= 1000.0)
                energy += spectrum[k] * spectrum[k];
        }
        times.push_back ((double (start) + size / 2) / rate);
        // The floor keeps a silent frame at −300 dB instead of taking the log of zero.
        levels.push_back (10.0 * std::log10 (std::max (energy, 1.0e-30)));
    }

    // The fit starts at the loudest frame, which leaves the build-up out of the slope.
    const auto loudest = std::max_element (levels.begin(), levels.end());
    const double top = *loudest;
    double n = 0, st = 0, sl = 0, stt = 0, stl = 0;
    for (auto it = loudest; it != levels.end(); ++it)
    {
        const double level = *it - top;
        if (level > -5.0 || level < -35.0)
            continue;
        const double t = times[size_t (it - levels.begin())];
        n += 1;
        st += t;
        sl += level;
        stt += t * t;
        stl += t * level;
    }
    // A least-squares line through (time, level); a slope of −30 dB/s gives a reverberation time
    // of 2 s.
    const double slope = (n * stl - st * sl) / (n * stt - st * st); // dB per second
    return -60.0 / slope;
}

TEST (VoidChamber, BandFallsSixtyDecibelsInAboutTheDecayTime)
{
    for (float decay : { 1.0f, 2.4f, 6.0f })
    {
        SCOPED_TRACE (decay);
        ReverbRig rig;
        rig.set ("revA.decay", decay);
        rig.prepare();
        // A fall of 35 dB takes about 0.58 of the decay time, so 0.9 × decay + 0.5 s holds the
        // whole fitted range, for example 127680 samples at decay 2.4.
        const auto out = rig.impulse (static_cast<int> ((0.9 * decay + 0.5) * rate));
        std::vector<float> sum (out[outL].size());
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] = out[outL][i] + out[outR][i];
        EXPECT_NEAR (bandDecayTime (sum), decay, 0.2 * decay);
    }
}

TEST (VoidChamber, OutputsDifferButCarryEqualTails)
{
    ReverbRig rig;
    const auto out = rig.impulse (96000);
    // Skipping the first 0.1 s leaves only the tail in the energy and correlation sums.
    const size_t tail = 4800;
    double ll = 0, rr = 0, lr = 0;
    for (size_t i = tail; i < out[outL].size(); ++i)
    {
        ll += double (out[outL][i]) * out[outL][i];
        rr += double (out[outR][i]) * out[outR][i];
        lr += double (out[outL][i]) * out[outR][i];
    }
    EXPECT_GT (ll, 0.0);
    EXPECT_GT (rr, 0.0);
    EXPECT_NEAR (10.0 * std::log10 (ll / rr), 0.0, 3.0) << "both sides carry a tail of similar energy";
    // A normalised cross-correlation below 0.3 shows the two sides are largely independent.
    EXPECT_LT (std::abs (lr) / std::sqrt (ll * rr), 0.3) << "the two sides are built from disjoint lines";
    EXPECT_GT (rig.reverb().meter.load(), 0.0f);
}

TEST (VoidChamber, LongestDecayWithNoiseStaysBounded)
{
    ReverbRig rig;
    rig.set ("revA.decay", 20.0f);
    rig.set ("revA.damp", 16000.0f);
    rig.set ("revA.diff", 0.7f);
    rig.set ("revA.mod", 1.0f);
    // A fixed seed makes the noise, and with it the measured levels, the same on every run.
    juce::Random random (3);
    const int noiseSeconds = 10;
    const auto out = rig.render (static_cast<int> ((noiseSeconds + 2) * rate), [&] (int, int64_t i) {
        // Uniform noise of ±5 V for 10 s, then 2 s of silence to watch the fall.
        return i < noiseSeconds * 48000 ? random.nextFloat() * 10.0f - 5.0f : 0.0f;
    });

    const auto secondRms = [&] (int channel, int second) {
        const std::vector<float> slice (out[size_t (channel)].begin() + second * 48000, out[size_t (channel)].begin() + (second + 1) * 48000);
        return rms (slice);
    };
    for (int channel : { outL, outR })
    {
        for (float v : out[size_t (channel)])
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 100.0f) << v;
        // Level settles while the noise plays, and falls once it stops.
        EXPECT_LT (secondRms (channel, noiseSeconds - 1), 1.3f * secondRms (channel, noiseSeconds - 3));
        // Second 11, after the noise has stopped, must be quieter than the last second of noise.
        EXPECT_LT (secondRms (channel, noiseSeconds + 1), secondRms (channel, noiseSeconds - 1));
    }
}

} // namespace
} // namespace marrowind::test
