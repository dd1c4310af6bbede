#include "modules/atlas/AtlasTables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace talvor
{

namespace
{

constexpr double pi = 3.14159265358979323846;

/** Frequency in Hz of a pitch in 1/128 semitone: 440 Hz at MIDI note 69 (8832). */
double pitchToHz (double pitch)
{
    return 440.0 * std::pow (2.0, (pitch - 8832.0) / 1536.0);
}

int16_t toInt16 (double v)
{
    return static_cast<int16_t> (std::clamp (std::lround (v), -32768L, 32767L));
}

/** Natural cubic spline through (x, y) knots with increasing x. */
class NaturalSpline
{
public:
    NaturalSpline (std::vector<double> knotsX, std::vector<double> knotsY)
        : x (std::move (knotsX)), y (std::move (knotsY)), m (x.size(), 0.0)
    {
        // Second derivatives from the tridiagonal system, ends held at zero curvature.
        const size_t n = x.size();
        std::vector<double> diag (n, 1.0), upper (n, 0.0), rhs (n, 0.0);

        for (size_t i = 1; i + 1 < n; ++i)
        {
            const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
            const double lower = h0;
            diag[i] = 2.0 * (h0 + h1);
            upper[i] = h1;
            rhs[i] = 6.0 * ((y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0);

            const double factor = lower / diag[i - 1];
            diag[i] -= factor * upper[i - 1];
            rhs[i] -= factor * rhs[i - 1];
        }

        for (size_t i = n - 1; i-- > 1;)
            m[i] = (rhs[i] - upper[i] * m[i + 1]) / diag[i];
    }

    double operator() (double at) const
    {
        size_t j = 0;
        while (j + 2 < x.size() && at > x[j + 1])
            ++j;

        const double h = x[j + 1] - x[j];
        const double a = (x[j + 1] - at) / h, b = (at - x[j]) / h;
        return a * y[j] + b * y[j + 1] + ((a * a * a - a) * m[j] + (b * b * b - b) * m[j + 1]) * h * h / 6.0;
    }

private:
    std::vector<double> x, y, m;
};

//==============================================================================
std::array<uint32_t, 100> makePhaseIncrementTable()
{
    // 2^32 * f / 96000 for the top 97 pitches; lower octaves are these shifted right.
    std::array<uint32_t, 100> t {};
    for (int j = 0; j <= 96; ++j)
        t[static_cast<size_t> (j)] = static_cast<uint32_t> (4294967296.0 * pitchToHz (16384 + 16 * j) / atlasNativeRate);
    return t;
}

std::array<uint32_t, 97> makeDelayTable()
{
    // 2^28 * 96000 / f: the period in samples with 28 fraction bits, shifted per octave.
    std::array<uint32_t, 97> t {};
    for (int j = 0; j <= 96; ++j)
        t[static_cast<size_t> (j)] = static_cast<uint32_t> (268435456.0 * atlasNativeRate / pitchToHz (16384 + 16 * j));
    return t;
}

std::array<int16_t, atlasWaveCount * atlasWaveStride> makeBandLimitedWaves()
{
    std::array<int16_t, atlasWaveCount * atlasWaveStride> t {};

    // Wave 0: a sine raised by 127 so its trough is -32512 and its crest 32766.
    for (int i = 0; i <= 256; ++i)
        t[static_cast<size_t> (i)] = toInt16 (127.0 - 32639.0 * std::cos (2.0 * pi * i / 256.0));

    // Buzz waves: N equal-amplitude sine harmonics, scaled so the largest sample is 32767.
    // Each wave serves a band 8 semitones wide; N keeps the top harmonic under the native
    // Nyquist frequency at the top of that band.
    constexpr int harmonics[atlasWaveCount] = { 0, 128, 128, 128, 128, 128, 128, 128, 81, 51, 32, 20, 12, 8, 5, 1 };

    for (int k = 1; k < atlasWaveCount; ++k)
    {
        std::array<double, 256> wave {};
        double largest = 0.0;

        for (int i = 0; i < 256; ++i)
        {
            for (int h = 1; h <= harmonics[k]; ++h)
                wave[static_cast<size_t> (i)] += std::sin (2.0 * pi * h * i / 256.0);
            largest = std::max (largest, std::abs (wave[static_cast<size_t> (i)]));
        }

        auto* out = t.data() + k * atlasWaveStride;
        for (int i = 0; i <= 256; ++i)
            out[i] = toInt16 (wave[static_cast<size_t> (i & 255)] * 32767.0 / largest);
    }

    return t;
}

std::array<int16_t, 257> makeSineFoldCurve()
{
    // A natural cubic spline through knots on the lower half, mirrored for odd symmetry.
    // The knots from entry 64 inwards set the folds that small inputs reach; the outer
    // knots add two slower folds before the curve settles at full scale.
    struct Knot
    {
        int entry;
        double value;
    };
    constexpr Knot lowerHalf[] {
        { 0, -32766 }, { 1, -32682 }, { 16, -30000 }, { 32, -21000 }, { 48, -30000 },
        { 64, -25696 }, { 72, -27099 }, { 80, -20079 }, { 88, -8176 }, { 96, -12652 },
        { 104, -23420 }, { 112, -5292 }, { 120, 18734 }, { 128, 0 },
    };

    std::vector<double> xs, ys;
    for (const auto& k : lowerHalf)
    {
        xs.push_back (k.entry);
        ys.push_back (k.value);
    }
    for (int i = static_cast<int> (std::size (lowerHalf)) - 2; i >= 0; --i)
    {
        xs.push_back (256 - lowerHalf[i].entry);
        ys.push_back (-lowerHalf[i].value);
    }

    const NaturalSpline curve (xs, ys);
    std::array<int16_t, 257> t {};
    for (int i = 0; i < 256; ++i)
        t[static_cast<size_t> (i)] = toInt16 (curve (i));
    t[256] = t[255]; // the closing point repeats the last one rather than jumping to +32766
    return t;
}

std::array<int16_t, 257> makeTriangleFoldCurve()
{
    // 32767 sin(phase(i)), where phase is a natural cubic spline through phase knots.
    // Each knot is (entry, value, half-turns): the phase there is half-turns * pi plus or
    // minus asin(value / 32767), so the curve passes through value on the chosen lobe.
    // The phase climbs about a quarter radian per entry: some twenty folds in all.
    struct Knot
    {
        int entry;
        double value;
        int halfTurns;
    };
    constexpr Knot knots[] {
        { 0, -78, 0 }, { 8, 31144, 0 }, { 16, 1526, 1 }, { 24, -24698, 2 }, { 32, 30122, 2 },
        { 128, -78, 10 }, { 256, 19915, 20 },
    };

    std::vector<double> xs, phases;
    for (const auto& k : knots)
    {
        const double sign = (k.halfTurns % 2 == 0) ? 1.0 : -1.0;
        xs.push_back (k.entry);
        phases.push_back (k.halfTurns * pi + sign * std::asin (k.value / 32767.0));
    }

    const NaturalSpline phase (xs, phases);
    std::array<int16_t, 257> t {};
    for (int i = 0; i <= 256; ++i)
        t[static_cast<size_t> (i)] = toInt16 (32767.0 * std::sin (phase (i)));
    return t;
}

std::array<uint16_t, 257> makeMorphCutoffTable()
{
    // One-pole coefficient 65536 sin(pi f / 96000) for MIDI note i. The frequency is held
    // at 11999.5 Hz, which leaves the plateau at 25078.
    std::array<uint16_t, 257> t {};
    for (int i = 0; i <= 256; ++i)
    {
        const double f = std::min (440.0 * std::pow (2.0, (i - 69) / 12.0), 11999.5);
        t[static_cast<size_t> (i)] = static_cast<uint16_t> (65536.0 * std::sin (pi * f / atlasNativeRate));
    }
    return t;
}

std::array<int16_t, 257> makeMorphDriveCurve()
{
    std::array<int16_t, 257> t {};
    for (int i = 0; i <= 256; ++i)
        t[static_cast<size_t> (i)] = toInt16 (32766.0 * std::tanh (8.0 * (i - 128) / 128.0));
    return t;
}

} // namespace

//==============================================================================
const std::array<uint32_t, 100> atlasPhaseIncrementTable = makePhaseIncrementTable();
const std::array<uint32_t, 97> atlasDelayTable = makeDelayTable();
const std::array<int16_t, atlasWaveCount * atlasWaveStride> atlasBandLimitedWaves = makeBandLimitedWaves();
const std::array<int16_t, 257> atlasSineFoldCurve = makeSineFoldCurve();
const std::array<int16_t, 257> atlasTriangleFoldCurve = makeTriangleFoldCurve();
const std::array<uint16_t, 257> atlasMorphCutoffTable = makeMorphCutoffTable();
const std::array<int16_t, 257> atlasMorphDriveCurve = makeMorphDriveCurve();

// Pitch offsets in 1/128 semitone, symmetric about 0, from two octaves down to two octaves
// up in semitone steps; the small offsets around the middle give a gentle chorus.
const std::array<int16_t, 65> atlasTripleDetuneTable {
    -3072, -3072, -3068, -2944, -2816, -2688, -2560, -2432, -2304, -2180, -2176, -2048, -1920,
    -1792, -1664, -1540, -1536, -1408, -1280, -1152, -1024, -900, -896, -768, -640, -512,
    -384, -256, -128, -24, -8, -4, 0, 4, 8, 24, 128, 256, 384, 512, 640,
    768, 896, 900, 1024, 1152, 1280, 1408, 1536, 1540, 1664, 1792, 1920, 2048,
    2176, 2180, 2304, 2432, 2560, 2688, 2816, 2944, 3068, 3072, 3072,
};

} // namespace talvor
