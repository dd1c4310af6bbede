#include "modules/atlas/AtlasPercussionTables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace talvor
{

namespace
{

constexpr double pi = 3.14159265358979323846;

double noteToHz (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}

AtlasPeakTables makePeakTables()
{
    // The resonators run at half the native rate. The gain grows as f^1.5: a two-pole
    // resonator of fixed radius passes white noise with a level that falls with its
    // frequency, and the gain makes up for it up to its limit of 256.
    AtlasPeakTables t {};
    for (int i = 0; i < AtlasPeakTables::size; ++i)
    {
        const double f = noteToHz (i);
        const double c = 65536.0 * std::cos (2.0 * pi * f / 48000.0);
        const double g = 128.0 * std::pow (f / 440.0, 1.5);
        t.coefficient[static_cast<size_t> (i)] = static_cast<uint16_t> (std::clamp (c, 0.0, 65535.0));
        t.gain[static_cast<size_t> (i)] = static_cast<uint16_t> (std::clamp (g, 1.0, 256.0));
    }
    return t;
}

/** Monotone piecewise-cubic (Fritsch-Carlson) interpolation through knots: it passes
    exactly through every knot and never overshoots between them. */
double monotoneCubic (const std::vector<double>& xs, const std::vector<double>& ys, double x)
{
    const size_t n = xs.size();
    std::vector<double> slope (n - 1), tangent (n);

    for (size_t k = 0; k + 1 < n; ++k)
        slope[k] = (ys[k + 1] - ys[k]) / (xs[k + 1] - xs[k]);

    tangent[0] = slope[0];
    tangent[n - 1] = slope[n - 2];
    for (size_t k = 1; k + 1 < n; ++k)
        tangent[k] = slope[k - 1] * slope[k] <= 0.0 ? 0.0 : 2.0 / (1.0 / slope[k - 1] + 1.0 / slope[k]); // harmonic mean keeps it monotone

    size_t k = 0;
    while (k + 2 < n && x > xs[k + 1])
        ++k;

    const double h = xs[k + 1] - xs[k];
    const double t = (x - xs[k]) / h;
    const double t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * ys[k] + (t3 - 2 * t2 + t) * h * tangent[k]
         + (-2 * t3 + 3 * t2) * ys[k + 1] + (t3 - t2) * h * tangent[k + 1];
}

std::array<uint16_t, 257> makeGainCompensationTable()
{
    // The make-up gain follows the square root of the filter's damping, 32767 sqrt(d /
    // 65536): a resonant band-pass on noise stands about sqrt(Q) above a damped one. The
    // knots at 0, 16, 80, 176 and 256 are the anchor values; those at 32, 144 and 224 are
    // that rule at damping values of 26717, 8999 and 2396.
    const std::vector<double> xs { 0, 16, 32, 80, 144, 176, 224, 256 };
    const std::vector<double> ys { 32767, 23214, 20922, 16553, 12142, 9989, 6265, 2038 };

    std::array<uint16_t, 257> t {};
    for (int i = 0; i <= 256; ++i)
        t[static_cast<size_t> (i)] = static_cast<uint16_t> (std::lround (monotoneCubic (xs, ys, i)));
    return t;
}

std::array<uint16_t, 257> makeGrainRateTable()
{
    std::array<uint16_t, 257> t {};
    for (int i = 0; i <= 256; ++i)
        t[static_cast<size_t> (i)] = static_cast<uint16_t> (std::min (std::lround (2048.0 * std::pow (2.0, i / 64.0)), 65535L));
    return t;
}

std::array<uint16_t, 257> makeGrainWindow()
{
    std::array<uint16_t, 257> t {};
    for (int i = 0; i <= 256; ++i)
        t[static_cast<size_t> (i)] = static_cast<uint16_t> (std::lround (32767.0 * (1.0 - std::cos (2.0 * pi * i / 256.0)) / 2.0));
    return t;
}

} // namespace

// Pitch offset (1/128 semitone), amplitude, decay base, decay slope. The pairs of nearly
// equal offsets beat slowly against each other, as the split modes of a real bell do.
const std::array<AtlasPartial, atlasBellPartialCount> atlasBellPartials { {
    { -1284, 8192, 65533, 225 },
    { -1283, 5488, 65533, 250 },
    { -184, 8192, 65533, 347 },
    { -183, 14745, 65532, 409 },
    { 385, 21872, 65531, 692 },
    { 1175, 13680, 65531, 642 },
    { 1536, 11960, 65530, 898 },
    { 2233, 10895, 65529, 1120 },
    { 2434, 10895, 65527, 1489 },
    { 2934, 6144, 65523, 2221 },
    { 3110, 10895, 65519, 2944 },
} };

// Metal drum partials: offset and amplitude (their decays are set by the model).
const std::array<AtlasPartial, atlasMetalDrumPartialCount> atlasMetalDrumPartials { {
    { 0, 16986, 0, 0 },
    { 0, 2654, 0, 0 },
    { 1041, 3981, 0, 0 },
    { 1747, 5308, 0, 0 },
    { 1846, 3981, 0, 0 },
    { 3072, 2985, 0, 0 },
} };

const AtlasPeakTables atlasPeakTables = makePeakTables();
const std::array<uint16_t, 257> atlasGainCompensationTable = makeGainCompensationTable();
const std::array<uint16_t, 257> atlasGrainRateTable = makeGrainRateTable();
const std::array<uint16_t, 257> atlasGrainWindow = makeGrainWindow();

// Symbols 0 to 3 sit on the four diagonals of the I/Q plane.
const AtlasQpskPhases atlasQpskPhases {
    { 23100, -23100, -23100, 23100 },
    { 23100, 23100, -23100, -23100 },
};

} // namespace talvor
