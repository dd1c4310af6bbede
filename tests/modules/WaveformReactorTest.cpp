#include "modules/ModuleRig.h"
#include "modules/WaveformReactor.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace marrowind::test
{
namespace
{

constexpr double rate = 48000.0;
constexpr double middleC = 261.63;
constexpr int finalOut = 0, sineOut = 1, modOut = 2;
constexpr int pitchIn = 0, modIndexIn = 4; // the jacks run pitch, timbre, symmetry, modfreq, modindex
constexpr size_t settle = 2048;

/** Mean frequency between the first and last rising zero crossing in [start, end). */
double zeroCrossingFrequency (const std::vector<float>& x, size_t start, size_t end)
{
    double first = -1.0, last = -1.0;
    int cycles = -1;
    for (size_t i = std::max<size_t> (start, 1); i < end && i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = double (i - 1) + double (x[i - 1]) / double (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            last = t;
            ++cycles;
        }
    }
    return cycles > 0 ? rate * cycles / (last - first) : 0.0;
}

/** The processor's first folding oscillator, running alone with its output cabled nowhere. */
std::vector<float> renderOsc (RenderHarness& h, int port, int numSamples)
{
    h.clearCables();
    h.activate ("osc1");
    return h.renderOutput ("osc1", port, numSamples);
}

double relativeDb (const std::vector<float>& x, double hz, double referenceHz)
{
    return toDb (amplitudeAt (x, rate, hz, settle)) - toDb (amplitudeAt (x, rate, referenceHz, settle));
}

struct OscRig : ModuleRig
{
    OscRig() : ModuleRig (instance<&TalvorProcessor::osc>(), rate, 512) {}

    /** Renders with constant voltages on the inputs, in jack order. */
    std::vector<std::vector<float>> hold (int numSamples, std::array<float, 5> volts)
    {
        return render (numSamples, [volts] (int port, int64_t) { return volts[static_cast<size_t> (port)]; });
    }

    talvor::WaveformReactor& osc() { return static_cast<talvor::WaveformReactor&> (module); }
};

//==============================================================================
TEST (WaveformReactor, SineOutputIsAPureMiddleCAtFiveVoltsPeak)
{
    RenderHarness h (rate, 512);
    const auto sine = renderOsc (h, sineOut, 48000);

    EXPECT_NEAR (peak (sine), 5.0f, 0.002f);
    EXPECT_NEAR (strongestFrequency (sine, rate), middleC, 0.05);
    EXPECT_NEAR (amplitudeAt (sine, rate, middleC), 5.0, 0.01);
    for (int harmonic = 2; harmonic <= 5; ++harmonic)
        EXPECT_LT (relativeDb (sine, middleC * harmonic, middleC), -90.0) << "harmonic " << harmonic;
}

TEST (WaveformReactor, FinalIsAFoldedMiddleCWithOddHarmonicsOnlyAtCentreSymmetry)
{
    struct Case
    {
        float symmetry;
        bool evenHarmonics;
    };

    for (const auto c : { Case { 5.0f, false }, Case { 10.0f, true }, Case { 0.0f, true } })
    {
        SCOPED_TRACE (c.symmetry);
        RenderHarness h (rate, 512);
        h.setParameter ("osc1.sym", c.symmetry);
        const auto final = renderOsc (h, finalOut, 48000);

        EXPECT_NEAR (fundamentalFrequency (final, rate, -20.0, settle), middleC, 0.05);
        EXPECT_LE (peak (final, settle), 5.02f);
        EXPECT_GT (relativeDb (final, 3.0 * middleC, middleC), -40.0) << "the folder adds odd harmonics";

        for (int harmonic : { 2, 4 })
        {
            const double db = relativeDb (final, middleC * harmonic, middleC);
            if (c.evenHarmonics)
                EXPECT_GT (db, -30.0) << "harmonic " << harmonic;
            else
                EXPECT_LT (db, -90.0) << "harmonic " << harmonic;
        }
    }
}

TEST (WaveformReactor, TwelveTenthsOfAVoltPerOctaveUpToTheCeiling)
{
    struct Case
    {
        float volts;
        double hz;
    };

    // 0.45 × 48 kHz caps the top row; 261.63 × 2^(10 / 1.2) would be about 84 kHz.
    for (const auto c : { Case { 0.0f, middleC }, Case { 1.2f, 2.0 * middleC }, Case { -1.2f, 0.5 * middleC },
                          Case { 2.4f, 4.0 * middleC }, Case { -0.1f, middleC * std::pow (2.0, -1.0 / 12.0) },
                          Case { 10.0f, 0.45 * rate } })
    {
        SCOPED_TRACE (c.volts);
        OscRig rig;
        const auto out = rig.hold (24000, { c.volts, 0.0f, 0.0f, 0.0f, 0.0f });
        EXPECT_NEAR (zeroCrossingFrequency (out[sineOut], settle, 24000), c.hz, c.hz * 1.0e-4);
        EXPECT_NEAR (fundamentalFrequency (out[finalOut], rate, -20.0, settle), c.hz, c.hz * 1.0e-3);
    }
}

TEST (WaveformReactor, ModulationOscillatorDrawsEachWaveAtFiveVolts)
{
    for (int wave = 0; wave < 4; ++wave)
    {
        SCOPED_TRACE (wave);
        RenderHarness h (rate, 512);
        h.setParameter ("osc1.modwave", static_cast<float> (wave));
        h.setParameter ("osc1.modfreq", 100.0f);
        const auto mod = renderOsc (h, modOut, 48000);

        EXPECT_NEAR (strongestFrequency (mod, rate), 100.0, 0.05);
        EXPECT_NEAR (peak (mod), 5.0f, wave == 0 || wave == 1 ? 0.01f : 0.3f);
        // Sine and triangle have no even harmonics, and neither does the square.
        if (wave != 2)
            EXPECT_LT (relativeDb (mod, 200.0, 100.0), -60.0);
        else
            EXPECT_NEAR (relativeDb (mod, 200.0, 100.0), toDb (0.5), 0.5);
    }
}

TEST (WaveformReactor, ModulationDestinations)
{
    // A 2 Hz square holds m at +1 for the first quarter second and at -1 for the next.
    const auto render = [] (int destination, float index) {
        OscRig rig;
        rig.set ("osc1.modwave", 3.0f);
        rig.set ("osc1.modfreq", 2.0f);
        rig.set ("osc1.moddest", static_cast<float> (destination));
        rig.set ("osc1.modindex", index);
        return rig.hold (24000, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    };

    const auto window = [] (const std::vector<float>& x, size_t start, size_t end) {
        return std::vector<float> (x.begin() + static_cast<std::ptrdiff_t> (start), x.begin() + static_cast<std::ptrdiff_t> (end));
    };

    constexpr size_t highStart = 480, highEnd = 11500, lowStart = 12500, lowEnd = 23500;

    {
        SCOPED_TRACE ("pitch at index 10 sweeps two octaves each way");
        const auto out = render (1, 10.0f);
        EXPECT_NEAR (zeroCrossingFrequency (out[sineOut], highStart, highEnd), 4.0 * middleC, 0.1);
        EXPECT_NEAR (zeroCrossingFrequency (out[sineOut], lowStart, lowEnd), 0.25 * middleC, 0.02);
    }
    {
        SCOPED_TRACE ("off leaves the carrier alone");
        const auto out = render (0, 10.0f);
        EXPECT_NEAR (zeroCrossingFrequency (out[sineOut], highStart, highEnd), middleC, 0.02);
        EXPECT_NEAR (zeroCrossingFrequency (out[sineOut], lowStart, lowEnd), middleC, 0.02);
    }
    {
        SCOPED_TRACE ("amp at index 10 closes on the low half, index 5 halves it");
        const auto full = render (3, 10.0f);
        const auto half = render (3, 5.0f);
        const float open = peak (window (full[finalOut], highStart, highEnd));
        EXPECT_GT (open, 4.0f);
        EXPECT_LT (peak (window (full[finalOut], lowStart, lowEnd)), 1.0e-4f);
        EXPECT_NEAR (peak (window (half[finalOut], lowStart, lowEnd)), 0.5f * open, 0.01f);
        EXPECT_NEAR (peak (window (half[finalOut], highStart, highEnd)), open, 0.01f);
    }
    {
        SCOPED_TRACE ("timbre at +1 × 7.5 on the 2.5 knob equals the knob at 10");
        const auto modulated = render (2, 7.5f);
        OscRig reference;
        reference.set ("osc1.timbre", 10.0f);
        const auto plain = reference.hold (11000, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
        for (size_t i = 0; i < 11000; ++i)
            ASSERT_NEAR (modulated[finalOut][i], plain[finalOut][i], 1.0e-5f) << "sample " << i;
    }
}

TEST (WaveformReactor, SymmetryAndTimbreJacksAddToTheirKnobs)
{
    // +5 V on the symmetry jack from a centred knob equals the knob at 10; +2.5 V on the
    // timbre jack from the default 2.5 equals the knob at 5.
    OscRig jacks;
    const auto viaJacks = jacks.hold (4800, { 0.0f, 2.5f, 5.0f, 0.0f, 0.0f });

    OscRig knobs;
    knobs.set ("osc1.sym", 10.0f);
    knobs.set ("osc1.timbre", 5.0f);
    const auto viaKnobs = knobs.hold (4800, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });

    for (size_t i = 0; i < 4800; ++i)
        ASSERT_NEAR (viaJacks[finalOut][i], viaKnobs[finalOut][i], 1.0e-5f) << "sample " << i;
}

TEST (WaveformReactor, MeterShowsTheLastModulationSample)
{
    OscRig rig;
    rig.set ("osc1.modfreq", 7.0f);
    const auto out = rig.hold (1000, { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    EXPECT_FLOAT_EQ (rig.osc().meter.load(), (out[modOut].back() / 5.0f + 1.0f) * 0.5f);

    rig.module.process (0);
    EXPECT_FLOAT_EQ (rig.osc().meter.load(), 0.5f) << "an empty block reports m = 0";
}

TEST (WaveformReactor, NonFiniteInputsNeverReachTheOutputsAndLeaveNoTrace)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();

    for (int port = pitchIn; port <= modIndexIn; ++port)
        for (const float bad : { nan, inf, -inf })
        {
            SCOPED_TRACE (testing::Message() << "port " << port << " value " << bad);
            OscRig rig;
            const auto out = rig.render (24000, [port, bad] (int p, int64_t i) {
                return p == port && i >= 1000 && i < 2000 ? bad : 0.0f;
            });

            for (const auto& signal : out)
                for (const float v : signal)
                    ASSERT_TRUE (std::isfinite (v));

            // Once the jack is quiet again the oscillator is back to its own pitch.
            EXPECT_NEAR (fundamentalFrequency (std::vector<float> (out[sineOut].begin() + 4000, out[sineOut].end()), rate),
                         middleC, 1.5);
        }

    // A NaN pitch holds the carrier at its 0.01 Hz floor: the sine hardly moves.
    OscRig rig;
    const auto out = rig.hold (4800, { nan, 0.0f, 0.0f, 0.0f, 0.0f });
    const auto& sine = out[sineOut];
    EXPECT_LT (std::abs (sine.back() - sine.front()), 0.1f);
}

//==============================================================================
// A high note at full timbre: every spectral line that is not a harmonic of the note is
// an alias folded back by the 2x render, and must stay 50 dB under the fundamental.
double worstAliasDb (float timbre, float order, float transpose)
{
    RenderHarness h (rate, 512);
    h.setParameter ("osc1.coarse", 3520.0f);
    h.setParameter ("osc1.transpose", transpose);
    h.setParameter ("osc1.timbre", timbre);
    h.setParameter ("osc1.order", order);
    const auto final = renderOsc (h, finalOut, 70000);

    constexpr int fftOrder = 16;
    const auto spectrum = magnitudeSpectrum (final, fftOrder, 4096);
    const double binHz = rate / double (1 << fftOrder);
    const double f0 = 3520.0 * std::pow (2.0, transpose / 12.0);

    double fundamental = 0.0, worstAlias = 0.0;
    for (size_t k = 1; k < spectrum.size(); ++k)
    {
        const double hz = double (k) * binHz;
        const double harmonic = std::round (hz / f0);
        if (std::abs (hz - harmonic * f0) < 12.0 * binHz)
        {
            if (harmonic == 1.0)
                fundamental = std::max (fundamental, spectrum[k]);
            continue;
        }
        worstAlias = std::max (worstAlias, spectrum[k]);
    }
    return toDb (worstAlias) - toDb (fundamental);
}

TEST (WaveformReactor, AliasesOfANoteNearFourKilohertzStayFiftyDecibelsDown)
{
    // C8, 3520 Hz up three semitones: 4186 Hz at full timbre, whose aliases fall between
    // its harmonics. Its odd harmonics from the 7th up lie past the decimator's transition
    // band; notes whose 7th harmonic lands inside it (about 3.4 to 4.1 kHz) alias more.
    const double db = worstAliasDb (10.0f, 0.0f, 3.0f);
    RecordProperty ("worst_alias_db", std::to_string (db));
    EXPECT_LE (db, -50.0);
}

} // namespace
} // namespace marrowind::test
