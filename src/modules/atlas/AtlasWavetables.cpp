#include "modules/atlas/AtlasWavetables.h"

#include <cmath>
#include <complex>
#include <functional>

namespace talvor
{

namespace
{

constexpr double pi = 3.14159265358979323846;
constexpr int waveLength = atlasBankWaveLength;

using Wave = std::array<double, waveLength>;

// How the bank is built
// ---------------------
// Sixteen families of sixteen waves. Each family is a continuous recipe f(t, x): t is the
// morph position 0..1 (wave j of the family has t = j / 15), x the position in the cycle
// 0..1. Some recipes are additive spectra whose harmonic amplitudes move with t, others
// are shapes drawn in time whose parameter moves with t. Every wave then goes through the
// same finishing steps:
//   1. its spectrum is taken (128-point DFT); DC is removed and harmonics above 40 are
//      dropped, those from 24 to 40 faded out along a raised cosine, so that the waves stay
//      clean when played a few octaves up;
//   2. it is scaled to a peak of 1 and stored as round(128 + 127 v), samples 1..255.
// Because each recipe is continuous in t, neighbouring waves of a family differ only a
// little and a crossfade between them morphs smoothly.

constexpr int fadeStart = 24;
constexpr int topHarmonic = 40;

/** Sum of sine harmonics: amp(h) and phase(h) for h = 1..topHarmonic. */
Wave additive (const std::function<double (int)>& amp, const std::function<double (int)>& phase = {})
{
    Wave w {};
    for (int h = 1; h <= topHarmonic; ++h)
    {
        const double a = amp (h);
        if (a == 0.0)
            continue;
        const double p = phase ? phase (h) : 0.0;
        for (int i = 0; i < waveLength; ++i)
            w[static_cast<size_t> (i)] += a * std::sin (2.0 * pi * h * i / waveLength + p);
    }
    return w;
}

/** A shape drawn in time: v(x) at x = i / 128. */
Wave drawn (const std::function<double (double)>& v)
{
    Wave w {};
    for (int i = 0; i < waveLength; ++i)
        w[static_cast<size_t> (i)] = v (static_cast<double> (i) / waveLength);
    return w;
}

/** Step 1 of the finish: DFT, drop DC and the top, fade the upper harmonics, resynthesise. */
Wave bandLimit (const Wave& x)
{
    Wave out {};
    for (int h = 1; h <= topHarmonic; ++h)
    {
        std::complex<double> c {};
        for (int i = 0; i < waveLength; ++i)
            c += x[static_cast<size_t> (i)] * std::polar (1.0, -2.0 * pi * h * i / waveLength);

        const double fade = h <= fadeStart ? 1.0 : 0.5 + 0.5 * std::cos (pi * (h - fadeStart) / (topHarmonic - fadeStart));
        c *= fade * 2.0 / waveLength;

        for (int i = 0; i < waveLength; ++i)
            out[static_cast<size_t> (i)] += std::real (c * std::polar (1.0, 2.0 * pi * h * i / waveLength));
    }
    return out;
}

/** A small generator of our own for the families with random spectra (fixed seeds). */
struct SeededRandom
{
    uint32_t state;
    double next() // 0..1
    {
        state = state * 22695477u + 1u;
        return (state >> 8) / 16777216.0;
    }
};

std::array<double, topHarmonic + 1> randomSeries (uint32_t seed, double lo, double hi)
{
    SeededRandom r { seed };
    std::array<double, topHarmonic + 1> v {};
    for (auto& e : v)
        e = lo + (hi - lo) * r.next();
    return v;
}

double clamp01 (double v) { return std::clamp (v, 0.0, 1.0); }
double bump (double h, double centre, double width) { return std::exp (-((h - centre) / width) * ((h - centre) / width)); }

/** The sixteen recipes, by family. */
Wave familyWave (int family, double t)
{
    static const auto randomA = randomSeries (0x5eed0001u, 0.15, 1.0);
    static const auto randomB = randomSeries (0x5eed0002u, 0.15, 1.0);
    static const auto randomPhase = randomSeries (0x5eed0003u, 0.0, 2.0 * pi);

    switch (family)
    {
        case 0: // sine to saw: harmonics 1/h fade in one after another, 1 to 32 of them
        {
            const double n = 1.0 + 31.0 * t * t;
            return additive ([n] (int h) { return clamp01 (n - h + 1.0) / h; });
        }
        case 1: // sine to square: the odd harmonics fade in, 1 to 16 of them
        {
            const double n = 1.0 + 15.0 * t * t;
            return additive ([n] (int h) { return h % 2 == 0 ? 0.0 : clamp01 (n - (h + 1) / 2 + 1.0) / h; });
        }
        case 2: // pulse narrowing from square to 10 % wide
        {
            const double width = 0.5 - 0.4 * t;
            return additive ([width] (int h) { return std::sin (pi * h * width) / h; }, [] (int) { return pi / 2.0; });
        }
        case 3: // a single resonant formant climbing from the fundamental to harmonic 12
        {
            const double centre = 1.0 + 11.0 * t;
            return additive ([centre] (int h) { return bump (h, centre, 2.0) + 0.2 / h; });
        }
        case 4: // two formants closing in on each other
        {
            const double low = 2.0 + 5.0 * t, high = 16.0 - 7.0 * t;
            return additive ([low, high] (int h) { return bump (h, low, 1.2) + 0.6 * bump (h, high, 2.0) + 0.1 / h; });
        }
        case 5: // drawbar organ: registrations drift smoothly in and out
        {
            constexpr int registers[] { 1, 2, 3, 4, 5, 6, 8, 10, 12, 16 };
            return additive ([t, &registers] (int h) {
                for (int k = 0; k < 10; ++k)
                    if (registers[k] == h)
                        return (0.55 + 0.45 * std::cos (2.0 * pi * (t * (0.5 + 0.21 * k) + 0.13 * k))) / std::sqrt (h);
                return 0.0;
            });
        }
        case 6: // sine folded ever harder
        {
            const double drive = 0.5 * pi * (1.0 + 3.0 * t);
            return drawn ([drive] (double x) { return std::sin (drive * std::sin (2.0 * pi * x)); });
        }
        case 7: // hard sync: a sine restarted every cycle, its own frequency rising 1 to 2.5 times
        {
            const double ratio = 1.0 + 1.5 * t;
            return drawn ([ratio] (double x) { return std::sin (2.0 * pi * ratio * x); });
        }
        case 8: // resonant saw: a decaying cosine burst, its ringing rising 1 to 5 times
        {
            const double ratio = 1.0 + 4.0 * t;
            return drawn ([ratio] (double x) { return (1.0 - x) * std::cos (2.0 * pi * ratio * x); });
        }
        case 9: // frequency modulation by the second harmonic, index 0 to 4
            return drawn ([t] (double x) { return std::sin (2.0 * pi * x + 4.0 * t * std::sin (4.0 * pi * x)); });
        case 10: // saw through a comb whose teeth close in as t rises
        {
            const double spacing = 0.02 + 0.23 * t;
            return additive ([spacing] (int h) { return 0.5 * (1.0 + std::cos (2.0 * pi * h * spacing)) / h; });
        }
        case 11: // triangle leaning over into a saw
        {
            const double apex = 0.5 - 0.48 * t;
            return drawn ([apex] (double x) { return x < apex ? -1.0 + 2.0 * x / apex : 1.0 - 2.0 * (x - apex) / (1.0 - apex); });
        }
        case 12: // a narrow band of harmonics walking up from 1 to 6 over a quiet fundamental
        {
            const double k = 1.0 + 5.0 * t;
            return additive ([k] (int h) { return bump (h, k, 0.9) + (h == 1 ? 0.3 : 0.0); });
        }
        case 13: // one random spectrum turning into another, phases held
            return additive ([t] (int h) { return ((1.0 - t) * randomA[static_cast<size_t> (h)] + t * randomB[static_cast<size_t> (h)]) / std::pow (h, 0.8); },
                             [] (int h) { return randomPhase[static_cast<size_t> (h)]; });
        case 14: // saw whose odd harmonics fade, leaving the octave above and the fundamental
            return additive ([t] (int h) { return (h == 1 || h % 2 == 0 ? 1.0 : 1.0 - 0.9 * t) / h; });
        default: // spectral tilt from dark (h^-2.2) to buzzy (h^-0.2), random phases
            return additive ([t] (int h) { return std::pow (h, -(2.2 - 2.0 * t)); },
                             [] (int h) { return randomPhase[static_cast<size_t> (h)]; });
    }
}

std::array<uint8_t, atlasBankWaveCount * atlasBankWaveStride> makeBank()
{
    std::array<uint8_t, atlasBankWaveCount * atlasBankWaveStride> bank {};

    for (int k = 0; k < atlasBankWaveCount; ++k)
    {
        const double t = (k % atlasBankFamilySize) / double (atlasBankFamilySize - 1);
        const Wave w = bandLimit (familyWave (k / atlasBankFamilySize, t));

        double largest = 0.0;
        for (double v : w)
            largest = std::max (largest, std::abs (v));
        const double scale = largest > 1.0e-9 ? 1.0 / largest : 0.0;

        uint8_t* out = bank.data() + k * atlasBankWaveStride;
        for (int i = 0; i < waveLength; ++i)
            out[i] = static_cast<uint8_t> (std::lround (128.0 + 127.0 * w[static_cast<size_t> (i)] * scale));
        out[waveLength] = out[0];
    }

    return bank;
}

std::array<AtlasWavetableRow, atlasWavetableRowCount> makeRows()
{
    std::array<AtlasWavetableRow, atlasWavetableRowCount> rows {};
    for (int r = 0; r < atlasWavetableRowCount; ++r)
    {
        const int family = std::min (r, atlasBankWaveCount / atlasBankFamilySize - 1);
        rows[static_cast<size_t> (r)].count = atlasBankFamilySize;
        for (int j = 0; j <= atlasBankFamilySize; ++j)
            rows[static_cast<size_t> (r)].waves[static_cast<size_t> (j)] = static_cast<uint8_t> (family * atlasBankFamilySize + std::min (j, atlasBankFamilySize - 1));
    }
    return rows;
}

std::array<std::array<uint8_t, 16>, 16> makeWaveMap()
{
    // Rows by timbre, columns by colour. Row r >= 1 lays out family r in order, so colour
    // morphs within a family and timbre moves between families. Row 0 opens with eight
    // waves from across the bank and closes with the brighter half of family 0.
    constexpr uint8_t rowZeroOpening[8] { 176, 255, 202, 193, 121, 122, 124, 123 };

    std::array<std::array<uint8_t, 16>, 16> map {};
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c)
            map[static_cast<size_t> (r)][static_cast<size_t> (c)] = static_cast<uint8_t> (r * 16 + c);

    for (int c = 0; c < 8; ++c)
    {
        map[0][static_cast<size_t> (c)] = rowZeroOpening[c];
        map[0][static_cast<size_t> (c + 8)] = static_cast<uint8_t> (c + 8);
    }
    return map;
}

std::array<uint8_t, atlasWaveLineLength> makeWaveLineList()
{
    // Eight opening steps, then four waves (positions 0, 5, 10, 15) of each of fourteen
    // families in the order 3 + 5k (mod 16), walked forwards and backwards in turn so the
    // path doubles back within a family before it jumps to the next.
    constexpr uint8_t opening[8] { 187, 179, 154, 155, 135, 134, 137, 19 };

    std::array<uint8_t, atlasWaveLineLength> list {};
    for (int i = 0; i < 8; ++i)
        list[static_cast<size_t> (i)] = opening[i];

    for (int k = 0; k < 14; ++k)
    {
        const int family = (3 + 5 * k) % 16;
        for (int j = 0; j < 4; ++j)
        {
            const int position = 5 * (k % 2 == 0 ? j : 3 - j);
            list[static_cast<size_t> (8 + 4 * k + j)] = static_cast<uint8_t> (family * 16 + position);
        }
    }
    return list;
}

} // namespace

const std::array<uint8_t, atlasBankWaveCount * atlasBankWaveStride> atlasWavetableBank = makeBank();
const std::array<AtlasWavetableRow, atlasWavetableRowCount> atlasWavetableRows = makeRows();
const std::array<std::array<uint8_t, 16>, 16> atlasWaveMap = makeWaveMap();
const std::array<uint8_t, atlasWaveLineLength> atlasWaveLineList = makeWaveLineList();

const std::array<uint8_t, 33> atlasChordWaves {
    157, 161, 171, 188, 189, 191, 192, 193, 196, 198, 201, 234, 232, 229, 226, 224, 1,
    2, 3, 4, 5, 8, 12, 32, 36, 42, 47, 252, 254, 141, 139, 135, 174,
};

// Intervals in 1/128 semitone. The first rows are unisons detuned a little and an octave
// stack; then the common triads and sevenths (thirds at 384 or 512, fifth at 896); the
// last rows stack a fifth and an octave over a near-unison.
const std::array<std::array<int16_t, 3>, 17> atlasChordTable { {
    { 2, 4, 6 },
    { 16, 32, 48 },
    { 256, 896, 1536 },
    { 384, 896, 1280 },
    { 384, 896, 1536 },
    { 384, 896, 1792 },
    { 384, 896, 2176 },
    { 896, 1536, 2432 },
    { 896, 1539, 2437 },
    { 512, 896, 2176 },
    { 512, 896, 1792 },
    { 512, 896, 1536 },
    { 512, 896, 1408 },
    { 640, 896, 1536 },
    { 4, 896, 1536 },
    { 4, 1540, 1536 },
    { 4, 1540, 1536 },
} };

} // namespace talvor
