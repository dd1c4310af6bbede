/*
 * Tests of the Atlas module and its parts, from the lookup tables up through the basic oscillator
 * and the voice to the whole module run through the render harness. AtlasRig feeds the module's
 * six input buffers block by block from a callback indexed by absolute sample position and
 * collects output 0. steadyOscillator and renderOscillator drive a single AtlasBasicOscillator
 * directly in native blocks, and tableHarmonic reads one DFT bin of a 256-point table. A golden
 * run pins the integer output of models 0 to 12, and other tests check model boundaries by reading
 * the voice's oscillator state after whole native blocks.
 */
#include "modules/atlas/Atlas.h"
#include "modules/atlas/AtlasBasicOscillator.h"
#include "modules/atlas/AtlasDigitalOscillator.h"
#include "modules/atlas/AtlasTables.h"
#include "modules/atlas/AtlasVoice.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>

using namespace talvor;
using namespace marrowind::test;

namespace
{

// Middle C in hertz, the expected pitch at note 60, pitch 7680 and 0 V.
constexpr double middleC = 261.6256;

// Pitch is in 128ths of a semitone: 8832 is 69 × 128 (A at 440 Hz), and 1536 is one octave. For
// example, 7680 gives 440 × 2^(−1152/1536) ≈ 261.63 Hz.
double pitchToHz (double pitch) { return 440.0 * std::pow (2.0, (pitch - 8832.0) / 1536.0); }

/** Drives the first Atlas directly: its knobs through the parameter state, its inputs by
    filling the port buffers block by block. */
struct AtlasRig
{
    // The harness must be constructed before the reference to the module is taken, and the member
    // order (harness declared before atlas) guarantees that. The reference dynamic_cast throws if
    // "atlA" is not an Atlas. prepare is then called with this rig's rate and block size.
    explicit AtlasRig (double rate = 48000.0, int block = 256)
        : harness (rate, block), atlas (dynamic_cast<Atlas&> (harness.module ("atlA"))), blockSize (block), sampleRate (rate)
    {
        atlas.prepare (rate, block);
    }

    // The suffix is appended to the module id, so ".model" addresses the parameter "atlA.model".
    void set (const char* suffix, float value) { harness.setParameter (juce::String ("atlA") + suffix, value); }

    /** Renders n samples; input(port, i) gives the voltage of an input at sample i. */
    std::vector<float> render (int n, const std::function<float (int, int64_t)>& input = {})
    {
        // Reserving n up front avoids reallocation as each block's output is appended.
        std::vector<float> out;
        out.reserve (static_cast<size_t> (n));
        // Splits n into chunks of at most blockSize. For example, 480 samples at block 256 run as
        // 256 then 224.
        for (int done = 0; done < n;)
        {
            const int len = std::min (blockSize, n - done);
            // All six ports are rewritten every block, so a port the callback does not drive reads
            // 0 V. The tests use port 0 for pitch, 4 for model and 5 for trigger.
            for (int port = 0; port < 6; ++port)
                for (int i = 0; i < len; ++i)
                    atlas.inputs[static_cast<size_t> (port)].buffer[static_cast<size_t> (i)] = input ? input (port, position + i) : 0.0f;
            // Only len samples are processed, so a short final chunk is allowed.
            atlas.process (len);
            // Only the first len samples of output 0 are kept; the rest of the buffer may hold
            // stale data.
            out.insert (out.end(), atlas.outputs[0].buffer.begin(), atlas.outputs[0].buffer.begin() + len);
            done += len;
            // position is never reset, so callbacks see one continuous timeline across blocks and
            // across repeated render calls on the same rig.
            position += len;
        }
        return out;
    }

    // Builds an input callback that holds one port at a fixed voltage and leaves every other port
    // at 0.
    static std::function<float (int, int64_t)> constant (int port, float volts)
    {
        return [port, volts] (int p, int64_t) { return p == port ? volts : 0.0f; };
    }

    RenderHarness harness;
    Atlas& atlas;
    int blockSize;
    double sampleRate;
    // This is the absolute sample count passed to input callbacks. It grows with every render on
    // the same rig.
    int64_t position = 0;
};

/** A basic oscillator at a steady pitch (no glide left from a previous block). */
AtlasBasicOscillator steadyOscillator (int shape, int16_t pitch, int16_t parameter)
{
    // reset runs first so that only the fields below differ from the reset state.
    AtlasBasicOscillator o;
    o.reset();
    // Setting the previous shape, parameter and increment equal to the current ones leaves nothing
    // to interpolate from, so the first block is already steady.
    o.shape = o.previousShape = shape;
    o.pitch = pitch;
    o.parameter = parameter;
    o.previousParameter = parameter;
    o.previousIncrement = AtlasDigitalOscillator::computePhaseIncrement (pitch);
    return o;
}

// Renders contiguous native blocks with no sync input and no sync output.
std::vector<int16_t> renderOscillator (AtlasBasicOscillator& o, int blocks)
{
    std::vector<int16_t> out (static_cast<size_t> (blocks * atlasBlockSize));
    for (int b = 0; b < blocks; ++b)
        o.render (nullptr, out.data() + b * atlasBlockSize, nullptr, atlasBlockSize);
    return out;
}

/** Magnitude of harmonic h in one period of a 256-point table. */
double tableHarmonic (const int16_t* wave, int h)
{
    // Correlates the table with a complex exponential at harmonic h over 256 points.
    std::complex<double> sum;
    for (int i = 0; i < 256; ++i)
        sum += double (wave[i]) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * h * i / 256.0);
    // Dividing by 128 (half of 256) makes a sine of amplitude A at harmonic h return A. For
    // example, a full-scale sine at harmonic 1 returns about 32767.
    return std::abs (sum) / 128.0;
}

} // namespace

//==============================================================================
TEST (AtlasTables, PitchTablesHoldTheirAnchorValues)
{
    // Entry 97 must be zero, so any lookup that reaches it reads padding rather than data.
    EXPECT_EQ (atlasPhaseIncrementTable[0], 594573364u);
    EXPECT_EQ (atlasPhaseIncrementTable[48], 840853716u);
    EXPECT_EQ (atlasPhaseIncrementTable[96], 1189146729u);
    EXPECT_EQ (atlasPhaseIncrementTable[97], 0u) << "padding";
    EXPECT_EQ (atlasDelayTable[0], 1939073583u);
    EXPECT_EQ (atlasDelayTable[96], 969536791u);

    EXPECT_EQ (atlasMorphCutoffTable[0], 17);
    EXPECT_EQ (atlasMorphCutoffTable[126], 24761);
    // Every entry from 127 through 256 holds the same value, so high indices all read one cutoff.
    for (size_t i = 127; i <= 256; ++i)
        ASSERT_EQ (atlasMorphCutoffTable[i], 25078) << i;

    // Each sampled entry must match a scaled tanh within 0.5. Entry 128 gives 0 and entry 0 gives
    // −32766 × tanh(8).
    for (int i : { 0, 64, 128, 140, 256 })
        EXPECT_NEAR (atlasMorphDriveCurve[static_cast<size_t> (i)], 32766.0 * std::tanh (8.0 * (i - 128) / 128.0), 0.5);
}

TEST (AtlasTables, FoldCurvesPassThroughTheirGivenPoints)
{
    const std::pair<int, int> sine[] = { { 0, -32766 }, { 128, 0 }, { 255, 32682 }, { 256, 32682 }, { 64, -25696 }, { 72, -27099 }, { 80, -20079 }, { 88, -8176 }, { 96, -12652 }, { 104, -23420 }, { 112, -5292 }, { 120, 18734 } };
    for (auto [i, v] : sine)
        EXPECT_EQ (atlasSineFoldCurve[static_cast<size_t> (i)], v) << "sine fold entry " << i;
    // The check runs over i from 1 to 127, with entry 128 being 0. This gives odd symmetry about
    // the middle entry.
    for (size_t i = 1; i < 128; ++i)
        ASSERT_EQ (atlasSineFoldCurve[256 - i], -atlasSineFoldCurve[i]) << "odd symmetry at " << i;

    const std::pair<int, int> triangle[] = { { 128, -78 }, { 0, -78 }, { 8, 31144 }, { 16, 1526 }, { 24, -24698 }, { 32, 30122 }, { 256, 19915 } };
    for (auto [i, v] : triangle)
        EXPECT_EQ (atlasTriangleFoldCurve[static_cast<size_t> (i)], v) << "triangle fold entry " << i;

    // "Many more folds": count the turning points of each curve.
    const auto turns = [] (const std::array<int16_t, 257>& c) {
        // Counts strict slope sign changes only: a flat step yields a product of 0 and is not
        // counted.
        int n = 0;
        for (size_t i = 1; i < 256; ++i)
            n += (c[i] - c[i - 1]) * (c[i + 1] - c[i]) < 0;
        return n;
    };
    EXPECT_GE (turns (atlasSineFoldCurve), 12);
    EXPECT_GE (turns (atlasTriangleFoldCurve), 18);
}

TEST (AtlasTables, BandLimitedWavesHaveTheirHarmonicCounts)
{
    EXPECT_EQ (atlasBandLimitedWaves[0], -32512);
    EXPECT_EQ (atlasBandLimitedWaves[128], 32766);

    // The highest harmonic expected in each wave, by wave index. Index 0 is not checked by the
    // loop, which starts at 1.
    const int counts[] = { 1, 128, 128, 128, 128, 128, 128, 128, 81, 51, 32, 20, 12, 8, 5, 1 };
    for (int k = 1; k < atlasWaveCount; ++k)
    {
        // Waves sit atlasWaveStride apart. Each holds 256 points plus a closing point equal to the
        // first.
        const int16_t* w = atlasBandLimitedWaves.data() + k * atlasWaveStride;
        int16_t largest = 0;
        for (int i = 0; i < 256; ++i)
            largest = std::max<int16_t> (largest, static_cast<int16_t> (std::abs (w[i])));
        EXPECT_EQ (largest, 32767) << "wave " << k;
        EXPECT_EQ (w[256], w[0]) << "closing point";

        const int top = std::min (counts[k], 127); // harmonic 128 of a 256-point sine table is all zeros
        const double first = tableHarmonic (w, 1);
        // The highest expected harmonic matches the first within 1 %, so each wave's harmonics are
        // equal in amplitude up to its count.
        EXPECT_NEAR (tableHarmonic (w, top) / first, 1.0, 0.01) << "wave " << k;
        // The harmonic just past the count must fall below 0.001 of the first, which shows where
        // the band limit sits. Waves at or above 127 have no such bin to check.
        if (counts[k] < 127)
            EXPECT_LT (tableHarmonic (w, counts[k] + 1) / first, 0.001) << "wave " << k;
    }
    EXPECT_EQ (atlasBandLimitedWaves[15 * atlasWaveStride], 0) << "wave 15 is a sine starting at 0";
    EXPECT_EQ (atlasBandLimitedWaves[15 * atlasWaveStride + 64], 32767);
}

TEST (AtlasTables, TripleDetuneIsSymmetricAboutZero)
{
    // Entry i must be the negation of entry 64 − i. At i = 32 this forces entry 32 to 0, the
    // middle of the range.
    for (size_t i = 0; i <= 64; ++i)
        ASSERT_EQ (atlasTripleDetuneTable[i], -atlasTripleDetuneTable[64 - i]) << i;
    EXPECT_EQ (atlasTripleDetuneTable[0], -3072);
    EXPECT_EQ (atlasTripleDetuneTable[32], 0);
    EXPECT_EQ (atlasTripleDetuneTable[43], 900);
}

//==============================================================================
TEST (AtlasPitch, PhaseIncrementAndDelayFollowThePitch)
{
    // Pitches are sampled every 37 steps from 0 to 16383.
    for (int p = 0; p <= 16383; p += 37)
    {
        const double hz = pitchToHz (p);
        const double increment = AtlasDigitalOscillator::computePhaseIncrement (static_cast<int16_t> (p));
        // The increment should be 2^32 × hz / 96000 per native sample within 2e-4. For pitch 7680
        // that is about 11.7 million.
        ASSERT_NEAR (increment / (4294967296.0 * hz / 96000.0), 1.0, 2e-4) << p;

        const double delay = AtlasDigitalOscillator::computeDelay (static_cast<int16_t> (p));
        // The delay is one period in 16.16 fixed-point native samples. At middle C that is about
        // 366.9 samples, or roughly 24.05 million.
        ASSERT_NEAR (delay / (65536.0 * 96000.0 / hz), 1.0, 2e-4) << p;
    }
    // Pitches above 16383 give the same increment as 16383, so the increment is capped there.
    EXPECT_EQ (AtlasDigitalOscillator::computePhaseIncrement (16383), AtlasDigitalOscillator::computePhaseIncrement (20000));
    EXPECT_EQ (AtlasDigitalOscillator::computeDelay (16384), 1939073583u >> 12);
}

TEST (AtlasPitch, DelayBelowPitchMinus2048IsHeldNotShiftedNegatively)
{
    // Reachable from "Comb" at low timbre and low notes: the shift count would go negative.
    const uint32_t floor = AtlasDigitalOscillator::computeDelay (-2048);
    // At −2048 the delay equals the first entry of atlasDelayTable.
    EXPECT_EQ (floor, 1939073583u);
    // Every lower pitch, down to the int16 minimum, returns the same value as −2048.
    for (int p : { -2049, -3000, -10000, -32768 })
        EXPECT_EQ (AtlasDigitalOscillator::computeDelay (static_cast<int16_t> (p)), floor) << p;
    // The lowest pitch gives no phase motion at all.
    EXPECT_EQ (AtlasDigitalOscillator::computePhaseIncrement (-32768), 0u);
    EXPECT_GT (AtlasDigitalOscillator::computePhaseIncrement (-3072), 0u) << "the sub-oscillator's lowest pitch";
}

//==============================================================================
TEST (AtlasBasicOscillator, ShapesHaveTheirPitchAndParametersTheirLimits)
{
    // Each shape is paired with a parameter value to test it at.
    const std::pair<int, int16_t> shapesAndParameters[] = {
        { AtlasBasicOscillator::saw, 0 }, { AtlasBasicOscillator::variableSaw, 12000 }, { AtlasBasicOscillator::csSaw, 8000 },
        { AtlasBasicOscillator::square, 0 }, { AtlasBasicOscillator::triangle, 0 }, { AtlasBasicOscillator::sine, 0 },
        { AtlasBasicOscillator::triangleFold, 6000 }, { AtlasBasicOscillator::sineFold, 6000 }, { AtlasBasicOscillator::buzz, 16000 },
    };

    for (auto [shape, parameter] : shapesAndParameters)
    {
        // Pitch 7680 is note 60, middle C.
        auto o = steadyOscillator (shape, 7680, parameter);
        o.auxParameter = 16384;
        // 4000 blocks of 24 samples is one second at 96 kHz.
        const auto samples = renderOscillator (o, 4000);
        std::vector<float> x (samples.begin(), samples.end());
        // The fundamental must land within 0.15 Hz of middle C for every shape.
        EXPECT_NEAR (fundamentalFrequency (x, 96000.0, -30.0, 4800), middleC, 0.15) << "shape " << shape;
    }

    // A width of 32767 acts as 32000; a variable-saw step of 0 acts as 1024.
    const auto same = [] (int shape, int16_t a, int16_t b) {
        // Two fresh oscillators that differ only in parameter are rendered for 50 blocks, and
        // their outputs are compared bit for bit.
        auto x = steadyOscillator (shape, 6000, a);
        auto y = steadyOscillator (shape, 6000, b);
        return renderOscillator (x, 50) == renderOscillator (y, 50);
    };
    EXPECT_TRUE (same (AtlasBasicOscillator::square, 32767, 32000));
    EXPECT_TRUE (same (AtlasBasicOscillator::variableSaw, 0, 1024));
    // The output at 1100 differs from the output at 0, so the floor that 0 is raised to lies below
    // 1100.
    EXPECT_FALSE (same (AtlasBasicOscillator::variableSaw, 0, 1100));
}

TEST (AtlasBasicOscillator, SyncRestartsThePhaseAtTheStatedPoint)
{
    for (int shape : { AtlasBasicOscillator::saw, AtlasBasicOscillator::square, AtlasBasicOscillator::sine, AtlasBasicOscillator::triangle })
    {
        auto o = steadyOscillator (shape, 7680, 0);
        // An arbitrary nonzero starting phase, so a restart is visible in the final phase.
        o.phase = 0x12345678u;
        std::array<uint8_t, atlasBlockSize> sync {};
        sync[0] = 1; // a trigger: the phase starts over at the end of the first sample
        std::array<int16_t, atlasBlockSize> out {};
        o.render (sync.data(), out.data(), nullptr, atlasBlockSize);

        // The increment is read after rendering, because render computes it from the pitch.
        const uint32_t increment = o.phaseIncrement;
        // After the restart at the end of sample 0, the remaining 23 samples each add one
        // increment. The triangle is instead expected to have advanced 48 half increments.
        const uint32_t expected = shape == AtlasBasicOscillator::triangle ? 48 * (increment >> 1) : 23 * increment;
        EXPECT_EQ (o.phase, expected) << "shape " << shape;
    }

    // A sync output byte marks the wrap's position within its sample, in 128ths plus one.
    auto master = steadyOscillator (AtlasBasicOscillator::saw, 12000, 0);
    // Nonzero sync-out bytes gathered over all blocks.
    std::vector<uint8_t> bytes;
    // At pitch 12000 (about 1838 Hz), 40 blocks (960 samples, 10 ms) contain about 18 wraps, so
    // bytes cannot stay empty.
    for (int b = 0; b < 40; ++b)
    {
        std::array<int16_t, atlasBlockSize> out {};
        std::array<uint8_t, atlasBlockSize> syncOut {};
        master.render (nullptr, out.data(), syncOut.data(), atlasBlockSize);
        for (int i = 0; i < atlasBlockSize; ++i)
            if (syncOut[static_cast<size_t> (i)] != 0)
                bytes.push_back (syncOut[static_cast<size_t> (i)]);
    }
    ASSERT_FALSE (bytes.empty());
    // A byte of 0 means no wrap in that sample, so every recorded byte must lie between 1 and 128.
    for (auto s : bytes)
        EXPECT_TRUE (s >= 1 && s <= 128);
}

TEST (AtlasBasicOscillator, BuzzBlendsNeighbouringWavesHalfAndHalf)
{
    // At parameter 32767 the buzz blends waves 8 and 9 half and half.
    auto o = steadyOscillator (AtlasBasicOscillator::buzz, 7680, 32767);
    std::array<int16_t, atlasBlockSize> out {};
    o.render (nullptr, out.data(), nullptr, atlasBlockSize);

    // The oscillator starts from phase 0 after reset. The phase is advanced before each lookup,
    // matching the rendered samples.
    uint32_t phase = 0;
    for (int i = 0; i < atlasBlockSize; ++i)
    {
        phase += o.phaseIncrement;
        const int32_t w8 = atlasWaveAt (8, phase), w9 = atlasWaveAt (9, phase);
        // The expected sample is the midpoint of the two waves. For example, w8 = 1000 and w9 =
        // 3000 give 1000 + (2000 × 32768 >> 16) = 2000.
        EXPECT_EQ (out[static_cast<size_t> (i)], w8 + ((w9 - w8) * 32768 >> 16)) << i;
    }
}

//==============================================================================
TEST (AtlasVoice, ResamplerRowsSumToOneAndMeetTheirResponseAt44k)
{
    // A fresh voice prepared for a 44.1 kHz host.
    auto voice = AtlasVoice::create();
    voice->prepare (44100.0);
    // The ratio is native samples per host sample.
    EXPECT_DOUBLE_EQ (voice->ratio, 96000.0 / 44100.0);

    double aliasPower = 0.0;
    // Each row of resamplerTable is one FIR kernel.
    for (const auto& row : voice->resamplerTable)
    {
        double sum = 0.0;
        for (float t : row)
            sum += t;
        // Each row sums to 1, so DC passes at unity gain whatever the fractional position.
        ASSERT_NEAR (sum, 1.0, 1e-6);

        // Frequency response of one row, evaluated against the 96 kHz native rate.
        const auto response = [&row] (double hz) {
            std::complex<double> h;
            for (size_t k = 0; k < row.size(); ++k)
                h += double (row[k]) * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / 96000.0 * double (k));
            return std::abs (h);
        };
        // The passband must stay within 0.4 dB at 15 kHz.
        ASSERT_GE (toDb (response (15000.0)), -0.4);
        // A 30 kHz native tone lies above the 22.05 kHz host Nyquist frequency and would alias, so
        // every row must reject it by about 80 dB.
        ASSERT_LE (toDb (response (30000.0)), -79.5);
        aliasPower += response (30000.0) * response (30000.0);
    }
    // Power is averaged over 256 rows.
    EXPECT_LE (10.0 * std::log10 (aliasPower / 256.0), -80.0) << "a 30 kHz native tone, averaged over the fractional positions";
}

TEST (AtlasVoice, NativeSamplesAreConsumedAtTheRateRatio)
{
    // 100 host samples should consume 100 × 96000 / rate native samples: 200 at 48 kHz and 50 at
    // 192 kHz.
    const std::pair<double, int> rates[] = { { 96000.0, 100 }, { 48000.0, 200 }, { 192000.0, 50 } };
    for (auto [rate, expected] : rates)
    {
        auto voice = AtlasVoice::create();
        voice->prepare (rate);
        // Consumption is counted from the ring index's starting value.
        int consumed = 0, previous = voice->ringIndex;
        for (int i = 0; i < 100; ++i)
        {
            voice->processSample (60.0f, 0.5f, 0.5f, 1, false);
            // The ring index wraps at 64. Masking the difference with 63 counts forward steps
            // across the wrap: from 62 to 2 gives (2 − 62) & 63 = 4.
            consumed += (voice->ringIndex - previous) & 63;
            previous = voice->ringIndex;
        }
        EXPECT_EQ (consumed, expected) << rate;
    }

    // A voice that was never prepared outputs only zeros.
    auto unprepared = AtlasVoice::create();
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ (unprepared->processSample (60.0f, 0.5f, 0.5f, 1, false), 0.0f);

    auto slow = AtlasVoice::create();
    slow->prepare (1000.0);
    // 96000 / 8000 = 12.
    EXPECT_DOUBLE_EQ (slow->ratio, 12.0) << "rates below 8000 Hz count as 8000 Hz";
}

TEST (AtlasVoice, ModelChangeStrikesWithoutRestartingTheOscillators)
{
    auto voice = AtlasVoice::create();
    voice->prepare (96000.0);
    // 240 samples is ten native blocks of model 9.
    for (int i = 0; i < 240; ++i)
        voice->processSample (60.0f, 0.5f, 0.5f, 9, false);
    // Clearing the strike flag means the assertion below can only pass if the model change sets it
    // again.
    voice->digital.strike = false;
    const uint32_t phase = voice->oscillators[0].phase;

    // One native block of model 10.
    for (int i = 0; i < 24; ++i)
        voice->processSample (60.0f, 0.5f, 0.5f, 10, false);
    EXPECT_TRUE (voice->digital.strike);
    // The phase must keep running through the change rather than reset to 0.
    EXPECT_NE (voice->oscillators[0].phase, 0u);
    EXPECT_NE (voice->oscillators[0].phase, phase);
    EXPECT_EQ (voice->model, 10);
}

//==============================================================================
TEST (Atlas, DefaultsSoundMiddleCWithinLevel)
{
    // A harness with default knobs and nothing patched.
    RenderHarness h;
    h.activate ("atlA");
    // 65536 samples give enough periods for a fine frequency estimate.
    const auto x = h.renderOutput ("atlA", 0, 1 << 16);
    EXPECT_NEAR (fundamentalFrequency (x, h.sampleRate(), -20.0, 4800), 261.63, 0.15);

    // Full scale at level 7 is 3.5 V. The default sound drives half of itself into a
    // tanh square whose edges are not band-limited, and the windowed-sinc resampler rings
    // on them by up to about 15 % of full scale.
    EXPECT_LE (peak (x, 4800), 3.5f * 1.2f);
    // The peak must also exceed 3.0 V, so the level is not far below full scale.
    EXPECT_GT (peak (x, 4800), 3.0f);
}

TEST (Atlas, PitchCvFollowsTenthOfAVoltPerSemitone)
{
    // At 0.1 V per semitone, 1.2 V is an octave above middle C (523.25 Hz), −2.4 V is two octaves
    // below (65.41 Hz), and 0.1 V is one semitone up (277.18 Hz).
    const std::pair<float, double> cases[] = { { 1.2f, 523.25 }, { -2.4f, 65.41 }, { 0.1f, 277.18 } };
    for (auto [volts, hz] : cases)
    {
        AtlasRig rig;
        const auto x = rig.render (1 << 16, AtlasRig::constant (0, volts));
        // The tolerance is 5e-4 of the target, about 0.13 Hz at middle C.
        EXPECT_NEAR (fundamentalFrequency (x, rig.sampleRate, -20.0, 4800), hz, hz * 5e-4) << volts << " V";
    }
}

TEST (Atlas, ModelCvStepsBy4Point6ModelsPerVolt)
{
    // The cases fit knob + 4.6 × volts, dropped to the whole model below and clamped to 0 to 46.
    // For example, 1 + 0.2 × 4.6 = 1.92 gives 1, 1 + 0.25 × 4.6 = 2.15 gives 2, and 40 + 23 is
    // capped at 46. NaN volts leave the knob's model.
    const std::tuple<float, float, int> cases[] = {
        { 1.0f, 0.2f, 1 }, { 1.0f, 0.25f, 2 }, { 1.0f, 1.0f, 5 }, { 1.0f, -0.3f, 0 },
        { 0.0f, -5.0f, 0 }, { 40.0f, 5.0f, 46 }, { 46.0f, 0.2f, 46 }, { 3.0f, std::numeric_limits<float>::quiet_NaN(), 3 },
    };
    for (auto [knob, volts, expected] : cases)
    {
        AtlasRig rig;
        rig.set (".model", knob);
        // 480 samples (a 256-sample block then a 224-sample block) give the model input time to
        // take effect.
        rig.render (480, AtlasRig::constant (4, volts));
        EXPECT_EQ (rig.atlas.getVoice().model, expected) << knob << " + " << volts << " V";
    }
}

TEST (Atlas, TriggerRestartsWithinABlockAndTheResamplerDelay)
{
    // At 96 kHz one host sample is one native sample: a trigger acts at the next block
    // start (at most 24 samples on) and reaches the interpolation centre 15 samples later.
    const auto run = [] (std::function<float (int, int64_t)> input) {
        // Each run uses a fresh rig, so runs with equal inputs give equal outputs, and any
        // difference is caused by the trigger.
        AtlasRig rig (96000.0, 256);
        rig.set (".model", 8); // "Saw Sync": a hard restart of both saws
        return rig.render (4000, input);
    };

    // The untriggered output is the baseline that each triggered run is compared against.
    const auto reference = run ({});
    for (int64_t at : { 1001, 1013, 1024 })
    {
        // A 5 V pulse on the trigger port lasting 50 samples, starting at `at`.
        const auto triggered = run ([at] (int port, int64_t i) { return port == 5 && i >= at && i < at + 50 ? 5.0f : 0.0f; });
        int64_t first = -1;
        // Finds the first sample where the triggered output departs from the reference by more
        // than 0.05 V.
        for (size_t i = 0; i < reference.size() && first < 0; ++i)
            if (std::abs (triggered[i] - reference[i]) > 0.05f)
                first = static_cast<int64_t> (i);
        ASSERT_GE (first, at) << "nothing changes before the trigger";
        EXPECT_LE (first, at + 24 + 15) << "trigger at " << at;
    }

    // A gate held high triggers once, like a short pulse; exactly 1 V is not high.
    const auto pulse = run ([] (int port, int64_t i) { return port == 5 && i >= 500 && i < 510 ? 2.0f : 0.0f; });
    const auto held = run ([] (int port, int64_t i) { return port == 5 && i >= 500 ? 2.0f : 0.0f; });
    // The held gate and the 10-sample pulse must produce identical output, so only the rising edge
    // acts.
    EXPECT_EQ (pulse, held);
    // A constant 1 V on the trigger port must match no input at all.
    EXPECT_EQ (run (AtlasRig::constant (5, 1.0f)), reference);
}

TEST (Atlas, OscillatorModelsSoundAtTheirPitch)
{
    // Settings that keep each model's partials on the note's harmonic series: the Triple
    // models need timbre and colour just above the middle (no detune), "Buzz" colour 0.
    struct Case
    {
        int model;
        float timbre, colour;
    };
    // Knob values run from 0 to 10. 5.001 sits just above the middle.
    const Case cases[] = {
        { 0, 4.0f, 5.0f }, { 1, 4.0f, 5.0f }, { 1, 1.0f, 2.0f }, { 1, 9.0f, 5.0f }, { 2, 4.0f, 5.0f },
        { 3, 4.0f, 5.0f }, { 4, 4.0f, 0.0f }, { 5, 4.0f, 5.0f }, { 6, 4.0f, 5.0f }, { 7, 4.0f, 5.0f },
        { 8, 4.0f, 5.0f }, { 9, 5.001f, 5.001f }, { 10, 5.001f, 5.001f }, { 11, 5.001f, 5.001f }, { 12, 5.001f, 5.001f },
    };

    for (const auto& c : cases)
    {
        AtlasRig rig;
        rig.set (".model", static_cast<float> (c.model));
        rig.set (".timbre", c.timbre);
        rig.set (".colour", c.colour);
        const auto x = rig.render (1 << 16);
        EXPECT_NEAR (fundamentalFrequency (x, rig.sampleRate, -20.0, 4800), 261.63, 0.2) << "model " << c.model << " timbre " << c.timbre;
        // Every case must also be loud (RMS above 0.3 V) and stay within 5 V.
        EXPECT_GT (rms (x, 4800), 0.3f) << "model " << c.model;
        EXPECT_LE (peak (x, 4800), 5.0f);
    }
}

TEST (Atlas, SquarePlusSubAddsItsSubOctaveByColour)
{
    struct Case
    {
        float colour;
        bool twoDown, oneDown;
    };
    // Colour 0 adds the sub two octaves down, colour 10 adds it one octave down, and colour 5 adds
    // neither.
    const Case cases[] = { { 0.0f, true, false }, { 5.0f, false, false }, { 10.0f, false, true } };

    for (const auto& c : cases)
    {
        AtlasRig rig;
        rig.set (".model", 5.0f);
        rig.set (".timbre", 0.0f);
        rig.set (".colour", c.colour);
        const auto x = rig.render (1 << 16);
        const double fundamental = amplitudeAt (x, rig.sampleRate, middleC, 4800);
        const double quarter = amplitudeAt (x, rig.sampleRate, middleC / 4, 4800) / fundamental;
        const double half = amplitudeAt (x, rig.sampleRate, middleC / 2, 4800) / fundamental;
        EXPECT_EQ (quarter > 0.2, c.twoDown) << "colour " << c.colour << ": " << quarter;
        EXPECT_EQ (half > 0.2, c.oneDown) << "colour " << c.colour << ": " << half;
        // In every case at least one of the two sub bins stays below 1 % of the fundamental, so
        // both subs never sound together.
        EXPECT_LT (std::min (quarter, half), 0.01) << "colour " << c.colour;
    }
}

TEST (Atlas, BuzzAtTimbreZeroIsAPureSine)
{
    AtlasRig rig;
    rig.set (".model", 4.0f);
    rig.set (".timbre", 0.0f);
    rig.set (".colour", 0.0f);
    const auto x = rig.render (1 << 16);
    const double fundamental = amplitudeAt (x, rig.sampleRate, middleC, 4800);
    // The fundamental must exceed 1 V, so the harmonic checks below are made against a real
    // signal.
    EXPECT_GT (fundamental, 1.0);
    for (int h = 2; h <= 8; ++h)
        EXPECT_LT (toDb (amplitudeAt (x, rig.sampleRate, middleC * h, 4800) / fundamental), -60.0) << "harmonic " << h;

    // The same rig continues without a reset, so the new timbre is heard after whatever state the
    // first render left.
    rig.set (".timbre", 10.0f);
    const auto bright = rig.render (1 << 16);
    EXPECT_GT (toDb (amplitudeAt (bright, rig.sampleRate, middleC * 8, 4800) / amplitudeAt (bright, rig.sampleRate, middleC, 4800)), -3.0)
        << "full timbre: equal-amplitude harmonics";
}

TEST (Atlas, EveryModelStaysFiniteAndBoundedAcrossItsControls)
{
    // A single rig is reused across every model and setting, so state carries from one combination
    // into the next.
    AtlasRig rig (48000.0, 128);
    for (int model = 0; model < AtlasVoice::numModels; ++model)
    {
        rig.set (".model", static_cast<float> (model));
        // Timbre and colour each step through 0, 2.5, 5, 7.5 and 10.
        for (float timbre = 0.0f; timbre <= 10.0f; timbre += 2.5f)
            for (float colour = 0.0f; colour <= 10.0f; colour += 2.5f)
            {
                rig.set (".timbre", timbre);
                rig.set (".colour", colour);
                for (float volts = -5.0f; volts <= 5.0f; volts += 1.0f)
                {
                    // Each render starts at a position that is a multiple of 192. The trigger is
                    // high for the first 8 of every 96 samples, so each render contains two rising
                    // edges.
                    const auto x = rig.render (192, [volts] (int port, int64_t i) {
                        return port == 0 ? volts : (port == 5 ? (i % 96 < 8 ? 5.0f : 0.0f) : 0.0f);
                    });
                    for (float v : x)
                        ASSERT_TRUE (std::isfinite (v) && std::abs (v) <= 5.0f)
                            << "model " << model << " timbre " << timbre << " colour " << colour << " pitch " << volts << " V";
                }
            }
    }

    // Non-finite and huge inputs behave as clamped values.
    const auto x = rig.render (512, [] (int port, int64_t) {
        // Even ports get NaN and odd ports get infinity, so every input is non-finite.
        return port % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
    });
    for (float v : x)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (AtlasVoice, GoldenRunOfTheOscillatorModels)
{
    // Every third native sample of the 40th block, at MIDI note 64.5, timbre 0.3 and
    // colour 0.7, with a trigger at the start of block 21. Integer DSP: any change to a
    // table, a shape or a mix shows here first.
    const int16_t golden[13][8] = {
        { 6750, 7315, 7881, 8443, 9009, 9574, 10136, 10702 },         // 0
        { 24238, 24621, 24956, 25251, 25516, 25755, 25975, 26180 },   // 1
        { 13908, 14116, 14325, 14533, 14742, 14950, 15158, 15367 },   // 2
        { -2504, -10920, -15853, -16205, -12211, -5088, 3431, 11379 }, // 3
        { -25290, -26563, -27713, -28734, -29620, -30370, -30979, -31444 }, // 4
        { 32765, 32765, 32765, 32765, 32765, 32765, 32765, 32765 },   // 5
        { 8284, 8839, 9396, 9951, 10508, 11063, 11619, 12175 },       // 6
        { 24573, 24573, 24573, 24573, 24573, -1935, -9831, -9831 },   // 7
        { 13386, 14646, 15909, 17172, 18432, -6816, -13449, -12186 }, // 8
        { 15178, 15917, 16656, 17393, 18131, 18869, 19608, 6747 },    // 9
        { 32253, 32253, 32253, 32253, 32253, 32253, 32253, 18655 },   // 10
        { 1029, -447, -1923, -3399, -4875, -6351, -7827, -8963 },     // 11
        { 4389, 2836, 1199, -507, -2264, -4059, -5873, -7690 },       // 12
    };

    // Each model gets a fresh voice, so the golden values depend only on that model's own run.
    for (int model = 0; model <= 12; ++model)
    {
        auto v = AtlasVoice::create();
        v->prepare (96000.0);
        // 960 samples make 40 native blocks. The trigger at sample 480 falls on the first sample
        // of the 21st block.
        for (int i = 0; i < 24 * 40; ++i)
            v->processSample (64.5f, 0.3f, 0.7f, model, i == 24 * 20);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (v->blockSamples[static_cast<size_t> (3 * i)], golden[model][i]) << "model " << model << " sample " << 3 * i;
    }
}

TEST (AtlasVoice, ModelsKeepTheirStatedBoundaries)
{
    // Feeds exactly one native block. Adding 0.5 centres the value within its integer step, so the
    // intended integer survives the scaling back.
    const auto block = [] (AtlasVoice& v, float note, int timbre, int colour, int model) {
        for (int i = 0; i < 24; ++i)
            v.processSample (note, (timbre + 0.5f) / 32767.0f, (colour + 0.5f) / 32767.0f, model, false);
    };

    // "Fold" loses its triangle fold from pitch 14921 up.
    auto v = AtlasVoice::create();
    v->prepare (96000.0);
    // Each setting is run for two blocks before its state is read.
    block (*v, 14920.0f / 128.0f, 32767, 0, 3);
    block (*v, 14920.0f / 128.0f, 32767, 0, 3);
    EXPECT_GT (v->oscillators[1].parameter, 0);
    block (*v, 14921.0f / 128.0f, 32767, 0, 3);
    // At pitch 14921 the triangle fold's parameter drops to 0.
    EXPECT_EQ (v->oscillators[1].parameter, 0);
    block (*v, 16383.0f / 128.0f, 32767, 0, 3);
    // (32767 × 5125) >> 15 = 5124.
    EXPECT_EQ (v->oscillators[0].parameter, (32767 * 5125) >> 15) << "the sine fold keeps 5125 / 32767";

    // "Triple Sine" at 16384 leaves both extra oscillators at the voice pitch.
    block (*v, 60.0f, 16384, 16384, 12);
    block (*v, 60.0f, 16384, 16384, 12);
    // 7680 is note 60 × 128, the voice pitch itself.
    EXPECT_EQ (v->oscillators[1].pitch, 7680);
    EXPECT_EQ (v->oscillators[2].pitch, 7680);

    // "Wave Morph" crossing timbre 10922 restarts oscillator 0 as a square.
    block (*v, 60.0f, 10922, 0, 1);
    block (*v, 60.0f, 10922, 0, 1);
    // At timbre 10922 oscillator 0 is still a triangle.
    EXPECT_EQ (v->oscillators[0].shape, AtlasBasicOscillator::triangle);
    block (*v, 60.0f, 10923, 0, 1);
    EXPECT_EQ (v->oscillators[0].shape, AtlasBasicOscillator::square);
    // A phase no larger than 24 increments means it counted up from 0 within this block.
    EXPECT_LT (v->oscillators[0].phase, 24u * AtlasDigitalOscillator::computePhaseIncrement (7680) + 1u) << "restarted at phase 0";
}
