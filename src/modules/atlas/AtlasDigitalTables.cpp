#include "modules/atlas/AtlasDigitalTables.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace talvor
{

namespace
{

constexpr double pi = 3.14159265358979323846;

/** Monotone piecewise-cubic interpolation (Fritsch-Carlson): passes through every knot and
    never overshoots between them, so a falling set of knots gives a falling curve. */
class MonotoneCurve
{
public:
    MonotoneCurve (std::vector<double> knotsX, std::vector<double> knotsY)
        : x (std::move (knotsX)), y (std::move (knotsY)), slope (x.size(), 0.0)
    {
        const size_t n = x.size();
        std::vector<double> secant (n - 1);
        for (size_t i = 0; i + 1 < n; ++i)
            secant[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);

        slope[0] = secant[0];
        slope[n - 1] = secant[n - 2];
        for (size_t i = 1; i + 1 < n; ++i)
        {
            // Harmonic mean of the neighbouring secants, weighted by interval length; flat
            // at a local extremum so the curve never swings past a knot.
            if (secant[i - 1] * secant[i] <= 0.0)
                continue;
            const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
            const double w0 = 2.0 * h1 + h0, w1 = h1 + 2.0 * h0;
            slope[i] = (w0 + w1) / (w0 / secant[i - 1] + w1 / secant[i]);
        }
    }

    double operator() (double at) const
    {
        size_t j = 0;
        while (j + 2 < x.size() && at > x[j + 1])
            ++j;

        const double h = x[j + 1] - x[j];
        const double t = (at - x[j]) / h;
        const double t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * y[j] + (t3 - 2 * t2 + t) * h * slope[j]
             + (-2 * t3 + 3 * t2) * y[j + 1] + (t3 - t2) * h * slope[j + 1];
    }

private:
    std::vector<double> x, y, slope;
};

struct Knot
{
    int entry;
    double value;
};

//==============================================================================
std::array<int16_t, 257> makeSaturationCurve()
{
    // tanh(2x) scaled to reach 32767 at x = 1, truncated toward zero. The closing point
    // repeats entry 255 so the curve's top segment is flat.
    std::array<int16_t, 257> t {};
    for (int i = 0; i < 256; ++i)
        t[static_cast<size_t> (i)] = static_cast<int16_t> (32767.0 * std::tanh (2.0 * (i - 128) / 128.0) / std::tanh (2.0));
    t[256] = t[255];
    return t;
}

std::array<uint16_t, 257> makeResonanceDampingTable()
{
    // Damping against resonance, interpolated through these anchor points on a log scale
    // (the filter's Q is 2^15 / damping, so equal steps in log damping are equal steps in
    // Q): a steep fall over the first sixteenth, a long steady middle, and a last drop to
    // a ringing filter at the top.
    constexpr Knot anchors[] {
        { 0, 65534 }, { 16, 32893 }, { 32, 26717 }, { 80, 16725 }, { 144, 8999 }, { 224, 2396 }, { 256, 253 },
    };

    std::vector<double> xs, logs;
    for (const auto& k : anchors)
    {
        xs.push_back (k.entry);
        logs.push_back (std::log (k.value));
    }

    const MonotoneCurve curve (xs, logs);
    std::array<uint16_t, 257> t {};
    for (int i = 0; i <= 256; ++i)
        t[static_cast<size_t> (i)] = static_cast<uint16_t> (std::lround (std::exp (curve (i))));
    return t;
}

std::array<uint16_t, 257> makeVosimWindow()
{
    // A raised-cosine rise over entries 0 to 16 and a cos^2 fall over entries 16 to 256,
    // plus a smooth correction through these points: the rise a little quicker than a
    // plain raised cosine, the fall slightly below cos^2 in its middle.
    const auto base = [] (int i) {
        if (i < 16)
            return 65534.0 * std::pow (std::sin (pi * i / 32.0), 2.0);
        return 65535.0 * std::pow (std::cos (pi * (i - 16) / 480.0), 2.0);
    };

    constexpr Knot targets[] {
        { 0, 0 }, { 1, 670 }, { 8, 34427 }, { 15, 65366 }, { 16, 65534 },
        { 64, 59124 }, { 128, 35879 }, { 192, 10566 }, { 256, 0 },
    };

    std::vector<double> xs, corrections;
    for (const auto& k : targets)
    {
        xs.push_back (k.entry);
        corrections.push_back (k.value - base (k.entry));
    }

    const MonotoneCurve correction (xs, corrections);
    std::array<uint16_t, 257> t {};
    for (int i = 0; i <= 256; ++i)
        t[static_cast<size_t> (i)] = static_cast<uint16_t> (std::clamp (std::lround (base (i) + correction (i)), 0L, 65535L));
    return t;
}

std::array<std::array<int16_t, 256>, 2> makeFormantWaves()
{
    // Amplitude levels rise about 1.7 dB a step above the first few, so the 4-bit
    // amplitudes of the vowel rows act roughly as a decibel scale.
    constexpr int sineLevels[16] = { 0, 5, 6, 7, 8, 10, 12, 15, 17, 21, 25, 30, 36, 44, 53, 63 };
    constexpr int squareLevels[16] = { 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 6, 8, 9, 11, 13, 16 };

    std::array<std::array<int16_t, 256>, 2> t {};
    for (int step = 0; step < 16; ++step)
    {
        for (int a = 0; a < 16; ++a)
        {
            const auto i = static_cast<size_t> (step * 16 + a);
            t[0][i] = static_cast<int16_t> (std::lround (sineLevels[a] * std::sin (2.0 * pi * step / 16.0)));
            t[1][i] = static_cast<int16_t> (step < 8 ? squareLevels[a] : -squareLevels[a]);
        }
    }
    return t;
}

//==============================================================================
// "Vowel FOF" formant grid.
//
// Formant frequencies of the spoken vowels come from the averages measured by
// G. E. Peterson and H. L. Barney, "Control methods used in a study of the vowels",
// J. Acoust. Soc. Am. 24 (1952), pp. 175-184 (Table II: F1, F2 and F3 of 76 speakers,
// averaged separately for men, women and children). The grid's first point is a sung bass
// /a/ (600, 1040, 2250, 2450 and 2750 Hz at 0, -7, -9, -9 and -20 dB), a darker,
// lower-larynx version of the spoken one; every other point is derived from it and the
// measurements by the rules in makeFofFormants.

struct VowelFormants
{
    double f1, f2, f3;
};

// Rows: /a/ (as in "father"), /e/ ("bed"), /i/ ("heed"), /o/ ("law"), /u/ ("who'd").
constexpr VowelFormants men[5] { { 730, 1090, 2440 }, { 530, 1840, 2480 }, { 270, 2290, 3010 }, { 570, 840, 2410 }, { 300, 870, 2240 } };
constexpr VowelFormants women[5] { { 850, 1220, 2810 }, { 610, 2330, 2990 }, { 310, 2790, 3310 }, { 590, 920, 2710 }, { 370, 950, 2670 } };
constexpr VowelFormants children[5] { { 1030, 1370, 3170 }, { 690, 2610, 3570 }, { 370, 3200, 3730 }, { 680, 1060, 3180 }, { 430, 1170, 3260 } };

constexpr double anchorHz[5] = { 600, 1040, 2250, 2450, 2750 };
constexpr double anchorDb[5] = { 0, -7, -9, -9, -20 };

AtlasFofFormants makeFofFormants()
{
    // Timbre walks the vowels a, e, i, o, u; colour walks the voice from men through
    // women to children, the odd columns halfway between their neighbours (geometric
    // mean, as formants scale with vocal-tract length).
    //   F4 and F5: 200 and 500 Hz above F3, scaled by the voice (1 to 1.3): the cluster
    //     that gives a sung tone its ring.
    //   Levels: the anchor's, tilted by 9 dB per octave that a formant lies further from
    //     F1 than in the anchor, F1 at 0 dB, nothing below -50 dB.
    //   Pitch units: 8832 + 1536 log2 (f / 440), truncated.
    AtlasFofFormants table {};

    const auto voiceAt = [] (int vowel, int column) {
        const VowelFormants* voices[3] = { men, women, children };
        const auto& lo = voices[column / 2][vowel];
        const auto& hi = voices[std::min (column / 2 + 1, 2)][vowel];
        if (column % 2 == 0)
            return lo;
        return VowelFormants { std::sqrt (lo.f1 * hi.f1), std::sqrt (lo.f2 * hi.f2), std::sqrt (lo.f3 * hi.f3) };
    };

    for (int t = 0; t < AtlasFofFormants::gridSize; ++t)
    {
        for (int c = 0; c < AtlasFofFormants::gridSize; ++c)
        {
            const double scale = 1.0 + 0.075 * c;
            double hz[5];
            if (t == 0 && c == 0)
            {
                std::copy (std::begin (anchorHz), std::end (anchorHz), hz);
            }
            else
            {
                const auto v = voiceAt (t, c);
                hz[0] = v.f1;
                hz[1] = v.f2;
                hz[2] = v.f3;
                hz[3] = v.f3 + 200.0 * scale;
                hz[4] = v.f3 + 500.0 * scale;
            }

            for (int k = 0; k < AtlasFofFormants::formants; ++k)
            {
                const double spread = std::log2 ((hz[k] / hz[0]) / (anchorHz[k] / anchorHz[0]));
                const double db = std::clamp (anchorDb[k] - 9.0 * spread, -50.0, 0.0);
                const auto i = static_cast<size_t> ((t * AtlasFofFormants::gridSize + c) * AtlasFofFormants::formants + k);
                table.frequency[i] = static_cast<int16_t> (8832.0 + 1536.0 * std::log2 (hz[k] / 440.0));
                table.amplitude[i] = static_cast<int16_t> (std::lround (16384.0 * std::pow (10.0, db / 20.0)));
            }
        }
    }

    return table;
}

} // namespace

//==============================================================================
const std::array<int16_t, 257> atlasSaturationCurve = makeSaturationCurve();
const std::array<uint16_t, 257> atlasResonanceDampingTable = makeResonanceDampingTable();
const std::array<uint16_t, 257> atlasVosimWindow = makeVosimWindow();
const std::array<std::array<int16_t, 256>, 2> atlasFormantWaves = makeFormantWaves();
const AtlasFofFormants atlasFofFormants = makeFofFormants();

// Modulator pitch offsets of the FM models (value / 2 - 6656, then half the increment):
// ramps between plateaus at the ratios 1/8, 1/4, 1/2, 0.505, 0.707, 0.785, 1, 1.009,
// 1.414, 1.571, 1.75, 2, 2.02, 2.25, 2.75, 2.83, 3, 3.14, 3.5, 4, 4.25, 4.71, 5, 5.66, 8.
// The slightly detuned neighbours (0.505, 1.009, 2.02) beat slowly against the plain ones.
const std::array<int16_t, 129> atlasFmRatioTable {
    7168, 7168, 7168, 7360, 7552, 7744, 7936, 8128, 8320, 8512, 8704, 8896, 9088,
    9280, 9472, 9664, 9856, 10048, 10240, 10240, 10240, 10432, 10624, 10816, 11008, 11200,
    11392, 11584, 11776, 11968, 12160, 12352, 12544, 12736, 12928, 13312, 13312, 13312, 13352,
    13352, 13352, 13726, 14100, 14474, 14848, 14848, 14848, 15080, 15313, 15313, 15313, 15581,
    15848, 16116, 16384, 16384, 16384, 16424, 16424, 16424, 16798, 17172, 17546, 17920, 17920,
    17920, 18152, 18385, 18385, 18385, 18624, 18864, 18864, 18864, 19160, 19456, 19456, 19456,
    19496, 19496, 19496, 19737, 19978, 19978, 19978, 20200, 20422, 20645, 20867, 20867, 20867,
    20992, 20992, 20992, 21253, 21253, 21253, 21457, 21457, 21457, 21673, 21890, 21890, 21890,
    22209, 22528, 22528, 22528, 22789, 22789, 22789, 23021, 23254, 23254, 23254, 23516, 23516,
    23516, 23790, 24064, 24064, 24064, 24448, 24832, 25216, 25600, 25600, 25600, 25600,
};

// Shapes 4 to 7 (low-pass, peak, band-pass, high-pass): where the resonance starts each
// cycle, then where it restarts each half cycle for the even and the odd shapes.
const std::array<uint32_t, 6> atlasDigitalFilterPhases {
    0x00000000u, 0x80000000u, 0x40000000u, 0x80000000u,
    0x40000000u, 0x80000000u,
};

// Formant frequencies (multiples of the colour-dependent scale) and 4-bit amplitudes:
// nine vowels, then eight short consonant colourings played for 40 ms after a strike.
const std::array<std::array<uint8_t, 6>, atlasVowelCount + atlasConsonantCount> atlasVowelTable { {
    { 27, 40, 89, 15, 13, 1 },
    { 18, 51, 62, 13, 12, 6 },
    { 15, 69, 93, 14, 12, 7 },
    { 10, 84, 110, 13, 10, 8 },
    { 23, 44, 87, 15, 12, 1 },
    { 13, 29, 80, 13, 8, 0 },
    { 6, 46, 81, 12, 3, 0 },
    { 9, 51, 95, 15, 3, 0 },
    { 6, 73, 99, 7, 3, 14 },
    // Consonants.
    { 6, 54, 121, 9, 9, 0 },
    { 18, 50, 51, 12, 10, 5 },
    { 11, 24, 70, 13, 8, 0 },
    { 15, 69, 74, 14, 12, 7 },
    { 16, 37, 111, 14, 8, 1 },
    { 18, 51, 62, 14, 12, 6 },
    { 6, 26, 81, 5, 5, 5 },
    { 6, 73, 99, 7, 10, 14 },
} };

} // namespace talvor
