// Models 41 to 46 of the macro oscillator: filtered and resonant noises ("Filtered Noise",
// "Twin Peaks"), random steps ("Clocked Noise"), grains and particles ("Cloud",
// "Particles") and a digitally modulated carrier ("Digital Mod").

#include "modules/atlas/AtlasDigitalOscillator.h"
#include "modules/atlas/AtlasModelHelpers.h"
#include "modules/atlas/AtlasPercussionTables.h"

#include <algorithm>
#include <cstdlib>

namespace talvor
{

namespace
{

struct FilteredNoiseState
{
    int32_t lowPass;
    int32_t bandPass;
};

struct TwinPeaksState
{
    int32_t y1[2];
    int32_t y2[2];
};

struct ClockedNoiseState
{
    uint32_t clock;
    uint32_t loop;
    uint32_t seed;
    uint32_t state;
    int32_t held;
};

struct Grain
{
    uint32_t phase;
    uint32_t increment;
    uint32_t envelope;          // 0 .. 0x1000000 over the grain
    uint32_t envelopeIncrement; // 0: the grain has never started
};

struct CloudState
{
    Grain grains[4];
};

struct ParticlesState
{
    int32_t y1[3];
    int32_t y2[3];
    int32_t coefficient[3];
    int32_t gain[3];
    int32_t envelope;
};

struct DigitalModState
{
    uint32_t clock;
    int32_t counter;
    int32_t smoothedColour;
    uint32_t symbols; // the byte being sent, two bits a symbol
};

constexpr uint32_t grainLength = 0x1000000; // envelope phase at the end of a grain

// The noise resonators keep 4 fraction bits in their states; the limit is +-32767 at the
// output's scale.
constexpr int resonatorFractionBits = 4;
constexpr int64_t resonatorLimit = int64_t { 32767 } << resonatorFractionBits;

/** A 129-entry peak table read at a pitch 0..16383 with 7-bit interpolation. */
inline int32_t peakTableAt (const std::array<uint16_t, AtlasPeakTables::size>& table, int32_t pitch) noexcept
{
    pitch = std::clamp (pitch, 0, 16383);
    const int32_t a = table[static_cast<size_t> (pitch >> 7)];
    const int32_t b = table[static_cast<size_t> (pitch >> 7) + 1];
    return a + (((b - a) * (pitch & 127)) >> 7);
}

/** The morph filter coefficient at a pitch, with 7-bit interpolation. */
inline int32_t cutoffAt (int32_t pitch) noexcept
{
    pitch = std::clamp (pitch, 0, 32767);
    const int32_t a = atlasMorphCutoffTable[static_cast<size_t> (pitch >> 7)];
    const int32_t b = atlasMorphCutoffTable[static_cast<size_t> (pitch >> 7) + 1];
    return a + (((b - a) * (pitch & 127)) >> 7);
}

} // namespace

void AtlasDigitalOscillator::renderFilteredNoise (const uint8_t*, int16_t* buffer, int count) noexcept
{
    auto& st = atlasModelState<FilteredNoiseState> (*this);

    const int64_t f = cutoffAt (pitch);
    const int64_t damping = atlasCurveAt (atlasResonanceDampingTable, static_cast<uint32_t> (timbre) << 1);
    const int64_t compensation = atlasCurveAt (atlasGainCompensationTable, static_cast<uint32_t> (timbre) << 1);
    // A resonant filter tuned high passes far more of the noise than a damped or low one:
    // once the compensation for its resonance falls below its coefficient, the gain follows.
    const int64_t gain = compensation < f ? 32767 * compensation / f : 32767;

    for (int i = 0; i < count; ++i)
    {
        const int64_t x = static_cast<int32_t> (atlasNoiseNext()) >> 17;

        st.lowPass = static_cast<int32_t> (std::clamp<int64_t> (st.lowPass + ((f * st.bandPass) >> 15), -32767, 32767));
        const int64_t highPass = x - st.lowPass - ((damping * st.bandPass) >> 15);
        st.bandPass = static_cast<int32_t> (std::clamp<int64_t> (st.bandPass + ((f * highPass) >> 15), -32767, 32767));

        // Colour sweeps low-pass, band-pass, high-pass.
        const int64_t c = colour;
        const int64_t mixed = c < 16384 ? (c * st.bandPass + (16384 - c) * st.lowPass) >> 14
                                        : ((c - 16384) * highPass + (32767 - c) * st.bandPass) >> 14;
        buffer[i] = static_cast<int16_t> (atlasSaturate ((gain * std::clamp<int64_t> (mixed, -32767, 32767)) >> 15));
    }
}

void AtlasDigitalOscillator::renderTwinPeaks (const uint8_t*, int16_t* buffer, int count) noexcept
{
    auto& st = atlasModelState<TwinPeaksState> (*this);

    const int32_t peakPitch[2] { std::clamp<int32_t> (pitch, 0, 16383), std::clamp (pitch + (colour - 16384) / 2, 0, 16383) };
    const int64_t radius = (timbre >> 7) + 65240; // pole radius in 1/65536

    int64_t a1[2], gain[2];
    for (int k = 0; k < 2; ++k)
    {
        a1[k] = (radius * peakTableAt (atlasPeakTables.coefficient, peakPitch[k])) >> 16;
        gain[k] = peakTableAt (atlasPeakTables.gain, peakPitch[k]);
    }
    const int64_t a2 = (radius * radius) >> 17;
    const int64_t boost = 8191 - timbre / 4; // narrower peaks are louder: lift the wide ones

    for (int i = 0; i < count; i += 2)
    {
        const int64_t noise = atlasNoiseSigned16();
        int64_t s = 0;
        for (int k = 0; k < 2; ++k)
        {
            // The states carry four bits below the output's, and the recursion rounds: a
            // low, narrow peak would otherwise lose its faint input in the truncation, or
            // gain the truncation's bias some 10^4 times. The input is scaled so that the
            // peaks' sum stays mostly clear of the clipper at the middle of timbre.
            // Products of a 16-bit coefficient and a 20-bit state: 64 bits wide.
            const int64_t y = std::clamp<int64_t> ((noise * gain[k] * 4 + a1[k] * st.y1[k] - a2 * st.y2[k] + 16384) >> 15,
                                                   -resonatorLimit, resonatorLimit);
            st.y2[k] = st.y1[k];
            st.y1[k] = static_cast<int32_t> (y);
            s += y >> resonatorFractionBits;
        }
        s += (s * boost) >> 13;
        atlasWriteHeldPair (buffer, i, count, atlasSaturate (s));
    }
}

void AtlasDigitalOscillator::renderClockedNoise (const uint8_t*, int16_t* buffer, int count) noexcept
{
    auto& st = atlasModelState<ClockedNoiseState> (*this);

    // Hysteresis: the stored controls move only when the knobs move clearly.
    if (std::abs (colour - previousColour) > 64)
        previousColour = colour;
    if (std::abs (timbre - previousTimbre) > 16)
        previousTimbre = timbre;

    if (strike)
    {
        st.seed = atlasNoiseNext();
        st.state = st.seed;
        st.loop = 0;
        strike = false;
    }

    // The clock runs up to three octaves above the pitch, staying below half a cycle a step.
    uint32_t clockIncrement = phaseIncrement;
    for (int k = 0; k < 3; ++k)
        if (clockIncrement < 0x80000000u)
            clockIncrement <<= 1;

    const uint32_t loopIncrement = computePhaseIncrement (static_cast<int16_t> (previousTimbre - 16384)) << 1;
    const uint32_t step = 65536u / (previousColour < 1024 ? 2u : static_cast<uint32_t> (previousColour >> 10) + 1u);

    for (int i = 0; i < count; ++i)
    {
        const uint32_t clock = st.clock + clockIncrement;
        if (clock < st.clock)
        {
            const uint32_t loop = st.loop + loopIncrement;
            if (loop < st.loop)
                st.state = st.seed; // the loop closes: the same steps again
            st.loop = loop;
            st.state = st.state * 1664525u + 1013904223u;

            // Quantised to the middle of its step; the top step may be partial, so hold
            // the result to 16 bits.
            const uint32_t w = st.state & 0xFFFFu;
            st.held = static_cast<int32_t> (std::min (w + step / 2 - w % step, 65535u)) - 32768;
        }
        st.clock = clock;
        buffer[i] = static_cast<int16_t> (st.held);
    }
}

void AtlasDigitalOscillator::renderCloud (const uint8_t*, int16_t* buffer, int count) noexcept
{
    auto& st = atlasModelState<CloudState> (*this);

    for (auto& g : st.grains)
    {
        const bool idle = g.envelopeIncrement == 0 || g.envelope >= grainLength;
        if (! idle || atlasNoiseUnsigned16() >= 16384) // a free grain starts one time in four
            continue;

        // Spread around the pitch: up to 63/256 higher or 128/256 lower by colour.
        const int32_t n = atlasNoiseSigned16() * colour;
        const int64_t detune = n >= 0 ? (n >> 24) : (n >> 23);
        const int64_t increment = phaseIncrement + static_cast<int64_t> (phaseIncrement >> 8) * detune;
        g.increment = static_cast<uint32_t> (std::clamp<int64_t> (increment, 0, UINT32_MAX));
        g.envelopeIncrement = static_cast<uint32_t> (atlasGrainRateTable[static_cast<size_t> (timbre >> 7)]) * 8;
        g.envelope = 0;
    }

    for (int i = 0; i < count; ++i)
    {
        int32_t sum = 0;
        for (auto& g : st.grains)
        {
            // A finished grain reads the window's closing zero and stops there.
            const int32_t window = atlasGrainWindow[static_cast<size_t> (std::min (g.envelope >> 16, grainLength >> 16))];
            sum += (atlasSine (g.phase) * window) >> 17;
            g.phase += g.increment;
            if (g.envelope < grainLength)
                g.envelope += g.envelopeIncrement;
        }
        buffer[i] = atlasClip16 (sum);
    }
}

void AtlasDigitalOscillator::renderParticles (const uint8_t*, int16_t* buffer, int count) noexcept
{
    auto& st = atlasModelState<ParticlesState> (*this);
    static constexpr int32_t centres[3] { 1536, 2432, 1936 };
    static constexpr int deviationBits[3] { 12, 12, 13 };
    constexpr int64_t particleInputScale = 512; // one particle rings the resonators to about half scale

    for (int i = 0; i < count; i += 2)
    {
        if ((atlasNoiseNext() >> 9) < static_cast<uint32_t> (timbre + 1024))
        {
            // A new particle: three resonators re-tuned at random around their centres.
            for (int k = 0; k < 3; ++k)
            {
                const int32_t deviation = static_cast<int32_t> (atlasNoiseNext()) >> (32 - deviationBits[k]);
                const int32_t p = std::clamp (pitch + centres[k] + ((deviation * colour) >> 15), 0, 16383);
                st.coefficient[k] = (peakTableAt (atlasPeakTables.coefficient, p) * 32636) >> 15;
                st.gain[k] = peakTableAt (atlasPeakTables.gain, p);
            }
            st.envelope = 65535;
        }

        // A particle is a click of decaying noise a few milliseconds long; the resonators
        // keep fraction bits as in "Twin Peaks".
        st.envelope = static_cast<int32_t> ((static_cast<uint32_t> (st.envelope) * 64763u) >> 16);
        const int64_t excitation = (static_cast<int64_t> (st.envelope) * atlasNoiseSigned16()) >> 16;

        int64_t sum = 0;
        for (int k = 0; k < 3; ++k)
        {
            const int64_t y = std::clamp<int64_t> ((excitation * st.gain[k] * particleInputScale + static_cast<int64_t> (st.y1[k]) * st.coefficient[k]
                                                    - static_cast<int64_t> (st.y2[k]) * 32506 + 16384) >> 15,
                                                   -resonatorLimit, resonatorLimit);
            st.y2[k] = st.y1[k];
            st.y1[k] = static_cast<int32_t> (y);
            sum += y >> resonatorFractionBits;
        }
        atlasWriteHeldPair (buffer, i, count, atlasClip16 (sum));
    }
}

void AtlasDigitalOscillator::renderDigitalMod (const uint8_t*, int16_t* buffer, int count) noexcept
{
    auto& st = atlasModelState<DigitalModState> (*this);

    if (strike)
    {
        st.counter = 0;
        strike = false;
    }

    // The symbol rate sits an octave below the carrier at full timbre and falls by up to
    // 32 semitones more as timbre goes down.
    const uint32_t symbolIncrement = computePhaseIncrement (static_cast<int16_t> ((timbre - 32767) / 8 + pitch - 1536));

    for (int i = 0; i < count; ++i)
    {
        const uint32_t clock = st.clock + symbolIncrement;
        if (clock < st.clock)
        {
            // A frame: 32 idle symbols, 16 of the pattern 153 and 16 of 204 to lock on to,
            // then 1024 data symbols (256 bytes) taken from colour.
            ++st.counter;
            if (st.counter % 4 != 0)
                st.symbols >>= 2;
            else if (st.counter >= 1088)
            {
                st.counter = 0;
                st.symbols = 0;
            }
            else if (st.counter < 32)
                st.symbols = 0;
            else if (st.counter < 48)
                st.symbols = 153;
            else if (st.counter < 64)
                st.symbols = 204;
            else
            {
                st.smoothedColour = (colour + 3 * st.smoothedColour) >> 2;
                st.symbols = static_cast<uint32_t> (st.smoothedColour >> 7);
            }
        }
        st.clock = clock;

        const size_t s = st.symbols & 3u;
        const int32_t inPhase = (atlasSine (phase + 0x40000000u) * atlasQpskPhases.i[s]) >> 15;
        const int32_t quadrature = (atlasSine (phase) * atlasQpskPhases.q[s]) >> 15;
        buffer[i] = atlasClip16 (inPhase + quadrature);
        phase += phaseIncrement;
    }
}

} // namespace talvor
