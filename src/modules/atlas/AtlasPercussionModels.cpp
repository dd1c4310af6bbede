// Models 32 to 36 of the macro oscillator: two additive percussion models ("Bell",
// "Metal Drum") and three drums built from excitations and state-variable filters
// ("Kick", "Cymbal", "Snare").

#include "modules/atlas/AtlasDigitalOscillator.h"
#include "modules/atlas/AtlasModelHelpers.h"
#include "modules/atlas/AtlasPercussionTables.h"

#include <algorithm>

namespace talvor
{

namespace
{

// The additive models keep their partial amplitudes with 8 fraction bits: a block's decay
// is a fraction of a percent, and truncating it to whole units would shorten the tails
// (a 60 dB decay would take about half its time).
constexpr int amplitudeFractionBits = 8;

struct BellState
{
    uint32_t phase[atlasBellPartialCount];
    uint32_t increment[atlasBellPartialCount];
    int32_t amplitude[atlasBellPartialCount]; // with amplitudeFractionBits
    int32_t cursor; // next partial to re-tune
    int32_t previous;
};

struct MetalDrumState
{
    uint32_t phase[atlasMetalDrumPartialCount];
    int32_t amplitude[atlasMetalDrumPartialCount]; // with amplitudeFractionBits
    int32_t noise[3]; // three cascaded one-pole low-passes
    int32_t previous;
};

struct KickState
{
    int32_t smoothed;
};

struct CymbalState
{
    uint32_t phase[6];
    uint32_t clock;
    uint32_t noise;
};

/** The decay amount of the additive models: 0 near full timbre, 126 at timbre 0. */
inline int32_t percussionDecay (int32_t timbre) noexcept
{
    const int32_t d = (32767 - timbre) >> 8;
    return (d * d) >> 7;
}

/** A partial's amplitude after one block of decay, base and slope in 1/65536. */
inline int32_t decayed (int32_t amplitude, int32_t base, int32_t slope, int32_t d) noexcept
{
    return static_cast<int32_t> ((static_cast<int64_t> (base - ((d * slope) >> 7)) * amplitude) >> 16);
}

/** Twice the phase increment of a pitch held to the top of the table (half-rate). */
inline uint32_t halfRateIncrement (int32_t pitch) noexcept
{
    return AtlasDigitalOscillator::computePhaseIncrement (static_cast<int16_t> (std::clamp (pitch, -16384, 16383))) << 1;
}

} // namespace

//==============================================================================
void AtlasDigitalOscillator::renderBell (const uint8_t*, int16_t* buffer, int count) noexcept
{
    auto& st = atlasModelState<BellState> (*this);
    const int32_t spread = colour >> 7; // odd partials up, even ones down

    auto partialIncrement = [&] (int k) {
        const int32_t offset = atlasBellPartials[static_cast<size_t> (k)].offset + ((k & 1) ? spread : -spread);
        return halfRateIncrement (pitch + offset);
    };

    if (strike)
    {
        for (int k = 0; k < atlasBellPartialCount; ++k)
        {
            st.amplitude[k] = atlasBellPartials[static_cast<size_t> (k)].amplitude << amplitudeFractionBits;
            st.phase[k] = 0x40000000u; // the sine's zero crossing
            st.increment[k] = partialIncrement (k);
        }
        strike = false;
    }
    else
    {
        // Three partials follow the pitch each block, in rotation.
        for (int j = 0; j < 3; ++j)
        {
            st.increment[st.cursor] = partialIncrement (st.cursor);
            st.cursor = (st.cursor + 1) % atlasBellPartialCount;
        }
    }

    if (timbre <= 31999)
    {
        const int32_t d = percussionDecay (timbre);
        for (int k = 0; k < atlasBellPartialCount; ++k)
        {
            const auto& p = atlasBellPartials[static_cast<size_t> (k)];
            st.amplitude[k] = decayed (st.amplitude[k], p.decayBase, p.decaySlope, d);
        }
    }

    for (int i = 0; i < count; i += 2)
    {
        int64_t sum = 0;
        for (int k = 0; k < atlasBellPartialCount; ++k)
        {
            sum += static_cast<int64_t> (atlasSine (st.phase[k])) * st.amplitude[k];
            st.phase[k] += st.increment[k];
        }
        atlasWritePair (buffer, i, count, st.previous, atlasClip16 (sum >> (17 + amplitudeFractionBits)));
    }
}

void AtlasDigitalOscillator::renderMetalDrum (const uint8_t*, int16_t* buffer, int count) noexcept
{
    auto& st = atlasModelState<MetalDrumState> (*this);
    constexpr int n = atlasMetalDrumPartialCount;

    int32_t target[n];
    if (strike)
    {
        // A drum struck while still ringing keeps its phases; a quiet one restarts them.
        if ((st.amplitude[0] >> amplitudeFractionBits) <= 1023)
            for (auto& p : st.phase)
                p = 0x40000000u;
        for (int k = 0; k < n; ++k)
            target[k] = atlasMetalDrumPartials[static_cast<size_t> (k)].amplitude << amplitudeFractionBits;
        strike = false;
    }
    else if (timbre < 32000)
    {
        const int32_t d = percussionDecay (timbre);
        target[0] = decayed (st.amplitude[0], 65533, 450, d);
        for (int k = 1; k < 5; ++k)
            target[k] = decayed (st.amplitude[k], 65531, 816, d);
        target[5] = decayed (st.amplitude[5], 65516, 3204, d);
    }
    else
    {
        std::copy (st.amplitude, st.amplitude + n, target);
    }

    uint32_t increment[n];
    for (int k = 0; k < n; ++k)
        increment[k] = halfRateIncrement (pitch + atlasMetalDrumPartials[static_cast<size_t> (k)].offset);

    const int32_t noiseCoefficient = atlasMorphCutoffTable[static_cast<size_t> (std::clamp (pitch + colour / 4 - 1536, 0, 32767) >> 8)];
    const int32_t body = colour > 12887 ? 16384 : colour + 4096;
    const int32_t bright = colour < 16384 ? 0 : (12888 * (colour - 16384)) >> 14;

    int32_t start[n];
    std::copy (st.amplitude, st.amplitude + n, start);
    const int steps = (count + 1) / 2;

    for (int i = 0, step = 1; i < count; i += 2, ++step)
    {
        int32_t p[n];
        int32_t sum = 0;
        for (int k = 0; k < n; ++k)
        {
            // Amplitudes glide to their targets across the block.
            st.amplitude[k] = start[k] + static_cast<int32_t> (static_cast<int64_t> (target[k] - start[k]) * step / steps);
            p[k] = static_cast<int32_t> ((static_cast<int64_t> (atlasSine (st.phase[k])) * st.amplitude[k]) >> (16 + amplitudeFractionBits));
            sum += p[k];
            st.phase[k] += increment[k];
        }

        int32_t x = std::clamp (atlasNoiseSigned16(), -16384, 16384);
        for (auto& f : st.noise)
        {
            f += ((x - f) * noiseCoefficient) >> 15;
            x = f;
        }

        const int64_t value = ((static_cast<int64_t> (body) * sum) >> 14) + p[0]
                            + ((((static_cast<int64_t> (x) * p[1]) >> 8) * (12288 - bright)) >> 14)
                            + ((((static_cast<int64_t> (x) * p[3]) >> 9) * bright) >> 14);
        atlasWritePair (buffer, i, count, st.previous, atlasClip16 (value));
    }
}

void AtlasDigitalOscillator::renderKick (const uint8_t*, int16_t* buffer, int count) noexcept
{
    auto& st = atlasModelState<KickState> (*this);
    auto& body = excitations[0];  // the thump
    auto& click = excitations[1]; // a short negative kick after 48 steps
    auto& sweep = excitations[2]; // only its pending period matters: the pitch drop
    auto& filter = filters[0];

    if (init)
    {
        body.decay = 3340;
        click.delay = 48;
        click.decay = 3072;
        sweep.delay = 192;
        sweep.decay = 4093;
        filter.punch = 64;
        filter.mode = 1;
        init = false;
    }

    if (strike)
    {
        body.level = 275251;
        click.level = -13763;
        sweep.level = 18000;
        atlasExcitationTrigger (body);
        atlasExcitationTrigger (click);
        atlasExcitationTrigger (sweep);
        filter.punch = 34;
        strike = false;
    }

    // b * b reaches 2^32: the products are taken 64 bits wide.
    const int64_t b = 65535 - 2 * timbre;
    atlasFilterSetResonance (filter, static_cast<int32_t> (32640 - ((((b * b) >> 16) * b) >> 18)));
    const int64_t c2 = (static_cast<int64_t> (colour) * colour) / 32768;
    const int64_t smoothing = 3 * ((c2 * c2) >> 16) + 128;

    for (int i = 0; i < count; i += 2)
    {
        const int32_t thump = atlasExcitationStep (body);
        const int32_t snap = atlasExcitationStep (click);
        atlasExcitationStep (sweep);

        const int32_t x = thump + snap + (atlasExcitationFired (click) ? 0 : 16384);
        atlasFilterSetFrequency (filter, atlasExcitationFired (sweep) ? pitch : pitch + 2176);

        for (int j = i; j < std::min (i + 2, count); ++j)
        {
            const int64_t y = static_cast<int64_t> (atlasFilterStep (filter, x)) + x / 16;
            st.smoothed = static_cast<int32_t> (std::clamp<int64_t> (st.smoothed + (((y - st.smoothed) * smoothing) >> 15), -32767, 32767));
            buffer[j] = static_cast<int16_t> (st.smoothed);
        }
    }
}

void AtlasDigitalOscillator::renderCymbal (const uint8_t*, int16_t* buffer, int count) noexcept
{
    auto& st = atlasModelState<CymbalState> (*this);
    auto& metalFilter = filters[0];
    auto& noiseFilter = filters[1];

    if (init)
    {
        metalFilter.mode = 1;
        atlasFilterSetResonance (metalFilter, 12000);
        noiseFilter.mode = 2;
        atlasFilterSetResonance (noiseFilter, 2000);
        init = false;
    }
    atlasFilterSetFrequency (metalFilter, timbre / 2);
    atlasFilterSetFrequency (noiseFilter, timbre / 2);

    // Six squares at inharmonic ratios to the first (in 1/16384ths); 64-bit products keep
    // the ratios exact at the top of the pitch range.
    static constexpr uint32_t ratios[5] { 31858, 24273, 22452, 18417, 12561 };
    const uint32_t base = computePhaseIncrement (static_cast<int16_t> (pitch / 2 + 5120));
    uint32_t increment[6] { base };
    for (int k = 0; k < 5; ++k)
        increment[k + 1] = static_cast<uint32_t> ((static_cast<uint64_t> (base >> 10) * ratios[k]) >> 4);
    const uint64_t clockIncrement = static_cast<uint64_t> (base) * 24;

    for (int i = 0; i < count; ++i)
    {
        int high = 0;
        for (int k = 0; k < 6; ++k)
        {
            st.phase[k] += increment[k];
            high += static_cast<int> (st.phase[k] >> 31);
        }
        const int32_t metallic = (high - 3) * 5461;

        // The noise is a sample-and-hold clocked well above the squares.
        const uint64_t clock = static_cast<uint64_t> (st.clock) + clockIncrement;
        for (uint64_t wraps = clock >> 32; wraps > 0; --wraps)
            st.noise = st.noise * 1664525u + 1013904223u;
        st.clock = static_cast<uint32_t> (clock);

        const int64_t m = atlasFilterStep (metalFilter, metallic);
        const int64_t n = atlasFilterStep (noiseFilter, static_cast<int32_t> (st.noise >> 16) / 2 - 16384);
        buffer[i] = atlasClip16 (m + (((n - m) * colour) >> 15));
    }
}

void AtlasDigitalOscillator::renderSnare (const uint8_t*, int16_t* buffer, int count) noexcept
{
    auto& body = excitations[0];   // the head's strike
    auto& bounce = excitations[1]; // its negative rebound
    auto& shell = excitations[2];  // the second, higher mode
    auto& wires = excitations[3];  // the envelope of the snare wires' noise

    if (init)
    {
        static constexpr int32_t settings[4][2] { { 0, 1536 }, { 48, 3072 }, { 48, 1200 }, { 0, 4093 } };
        for (size_t k = 0; k < 4; ++k)
        {
            excitations[k].delay = settings[k][0];
            excitations[k].decay = settings[k][1];
        }
        filters[0].mode = 1;
        filters[1].mode = 1;
        filters[2].mode = 1;
        atlasFilterSetResonance (filters[2], 2000);
        init = false;
    }

    if (strike)
    {
        body.level = 491520;
        bounce.level = -32768;
        shell.level = 13107;

        // Higher notes ring shorter; colour above the middle tightens the heads.
        const int32_t b = std::min ((colour < 16384 ? 49152 : colour + 32768) - pitch, 65535);
        atlasFilterSetResonance (filters[0], (b >> 5) + 29000);
        atlasFilterSetResonance (filters[1], (b >> 5) + 26500);
        wires.decay = (b >> 14) + 4092;
        wires.level = 2 * std::min<int32_t> (timbre, 14336) + 512;

        for (auto& e : excitations)
            atlasExcitationTrigger (e);
        strike = false;
    }

    atlasFilterSetFrequency (filters[0], pitch + 1536);
    atlasFilterSetFrequency (filters[1], pitch + 3072);
    atlasFilterSetFrequency (filters[2], pitch + 7680);

    const int64_t headMix = 22000 - timbre / 2;
    const int64_t shellMix = timbre / 2 + 22000;

    for (int i = 0; i < count; i += 2)
    {
        const int32_t a = atlasExcitationStep (body) + atlasExcitationStep (bounce) + (atlasExcitationFired (bounce) ? 0 : 2621);
        const int32_t head = atlasFilterStep (filters[0], a);
        int64_t e = (((a >> 4) + static_cast<int64_t> (head)) * headMix) >> 15;

        const int32_t c = atlasExcitationStep (shell) + (atlasExcitationFired (shell) ? 0 : 13107);
        const int32_t ring = atlasFilterStep (filters[1], c);
        e += (shellMix * ((c >> 4) + static_cast<int64_t> (ring))) >> 15;

        const int32_t noise = static_cast<int32_t> ((static_cast<int64_t> (atlasNoiseSigned16()) * atlasExcitationStep (wires)) >> 15);
        atlasWriteHeldPair (buffer, i, count, atlasClip16 (e + atlasFilterStep (filters[2], noise)));
    }
}

} // namespace talvor
