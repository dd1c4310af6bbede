// Digital models of the macro oscillator: "Ring", "Saw Swarm", the "Comb" stage,
// "Circuit Toy", the four "Digital" filters and "VOSIM" (shapes 0 to 8 of the digital
// oscillator). Integer arithmetic on 24-sample blocks at 96 kHz.

#include "modules/atlas/AtlasDigitalFilters.h"
#include "modules/atlas/AtlasModelHelpers.h"
#include "modules/atlas/AtlasNoise.h"

#include <algorithm>

namespace talvor
{

namespace
{

using Osc = AtlasDigitalOscillator;

/** A triangle of the phase from 0 at the cycle's start to 65535 at its middle and back. */
inline uint32_t triangleWindow (uint32_t phase) noexcept
{
    return ((phase >> 15) & 0xFFFFu) ^ ((phase >> 31) != 0 ? 0xFFFFu : 0u);
}

struct RingState
{
    uint32_t secondPhase, thirdPhase;
};

struct SawSwarmState
{
    uint32_t phases[6];
};

struct CombState
{
    int32_t smoothedPitch16; // the delay's pitch with four extra fraction bits
    uint32_t writeIndex;
};

struct CircuitToyState
{
    uint32_t counter; // sub-steps since the held value was last recomputed
    uint8_t held;     // the 8-bit logic value
};

struct DigitalFilterState
{
    uint32_t resonancePhase;     // restarted at every cycle
    uint32_t halfPhase;          // restarted at every half cycle
    uint32_t resonanceIncrement; // glides to its target over each block
    int32_t integrator;
    bool negative; // polarity of the half-cycle ringing
};

struct VosimState
{
    uint32_t formantPhases[2];
};

} // namespace

//==============================================================================
void AtlasDigitalOscillator::renderRing (const uint8_t* sync, int16_t* buffer, int count) noexcept
{
    // Three sines multiplied together: timbre and colour detune the second and third by
    // up to 32 semitones either way of the pitch.
    auto& s = atlasModelState<RingState> (*this);
    const uint32_t secondIncrement = atlasIncrementAt (pitch + (timbre - 16384) / 4);
    const uint32_t thirdIncrement = atlasIncrementAt (pitch + (colour - 16384) / 4);

    for (int i = 0; i < count; ++i)
    {
        if (atlasSyncAt (sync, i))
        {
            phase = 0;
            s.secondPhase = secondIncrement;
            s.thirdPhase = thirdIncrement;
        }
        else
        {
            phase += phaseIncrement;
            s.secondPhase += secondIncrement;
            s.thirdPhase += thirdIncrement;
        }

        // A quarter cycle ahead, the first sine starts at 0 rather than at its trough.
        const int32_t first = atlasSine (phase + 0x40000000u);
        const int32_t product = ((first * atlasSine (s.secondPhase)) >> 16) * atlasSine (s.thirdPhase);
        buffer[i] = static_cast<int16_t> (atlasSaturate (product >> 16));
    }
}

//==============================================================================
void AtlasDigitalOscillator::renderSawSwarm (const uint8_t* sync, int16_t* buffer, int count) noexcept
{
    auto& s = atlasModelState<SawSwarmState> (*this);

    // A strike scatters the six extra saws so the swarm never starts as one loud saw.
    if (strike)
    {
        for (auto& p : s.phases)
            p = atlasNoiseNext();
        strike = false;
    }

    // Seven saws spread evenly around the pitch; the spread grows with the square of timbre
    // to about 0.8 semitone each way. Each detune is c / 65536 pitch units, read between
    // two neighbouring pitches so the spread moves smoothly.
    const int64_t spread = (static_cast<int64_t> (timbre + 1024) * (timbre + 1024)) >> 9;
    uint32_t increments[7];
    for (int k = 0; k < 7; ++k)
    {
        const int64_t c = spread * (k - 3);
        const auto whole = static_cast<int32_t> (c >> 16);
        const int64_t lower = atlasIncrementAt (pitch + whole);
        const int64_t upper = atlasIncrementAt (pitch + whole + 1);
        increments[k] = static_cast<uint32_t> (lower + (((upper - lower) * (c & 65535)) >> 16));
    }

    // A high-pass after the saturation; colour moves its cutoff from 64 semitones below the
    // pitch (at 0) through the pitch (at a third) to 64 semitones above.
    const int32_t offset = colour <= 10921 ? 3 * (colour - 10922) * 8 : 3 * (colour - 10922) * 4;
    auto& highPass = filters[0];
    highPass.mode = 2;
    atlasFilterSetResonance (highPass, 0);
    atlasFilterSetFrequency (highPass, std::clamp (pitch + offset / 32, 0, 32767));

    for (int i = 0; i < count; ++i)
    {
        if (atlasSyncAt (sync, i))
            std::fill (std::begin (s.phases), std::end (s.phases), 0u);

        phase += increments[0];
        uint32_t sum = (phase >> 19) + 4096;
        for (int k = 0; k < 6; ++k)
        {
            s.phases[k] += increments[k + 1];
            sum += s.phases[k] >> 19;
        }

        // Seven 13-bit saws plus the offset centre the sum on the curve's middle.
        const int32_t saturated = atlasCurveAt (atlasSaturationCurve, sum & 0xFFFFu);
        buffer[i] = atlasClip16 (atlasFilterStep (highPass, saturated));
    }
}

//==============================================================================
void AtlasDigitalOscillator::renderComb (const uint8_t*, int16_t* buffer, int count) noexcept
{
    auto& s = atlasModelState<CombState> (*this);
    int16_t* line = atlasLine16 (*this, 0);
    constexpr uint32_t mask = delayMemoryBytes / 2 - 1;

    // The delay tunes to the pitch, shifted by timbre up to 64 semitones either way. The
    // one-pole smoothing (1/16 per block) keeps four extra bits so it settles exactly on
    // its target instead of stopping up to 15 units short.
    const int32_t target = (timbre - 16384) / 2 + pitch;
    s.smoothedPitch16 += target - (s.smoothedPitch16 >> 4);
    const int32_t delayPitch = std::clamp (s.smoothedPitch16 >> 4, -32768, 32767);
    const uint32_t d = std::min (computeDelay (static_cast<int16_t> (delayPitch)), 0x20000000u);

    // Feedback from -1 (colour 0) through 0 (the middle) to +1 (full colour). The curve is
    // read at twice the colour as an unsigned 16-bit index, so full colour reaches the top.
    const int64_t feedback = atlasCurveAt (atlasSaturationCurve, (2u * static_cast<uint32_t> (colour)) & 0xFFFFu);

    const uint32_t whole = d >> 16;
    const int64_t fraction = (d & 65535u) >> 1;

    for (int i = 0; i < count; ++i)
    {
        const int64_t x = buffer[i];
        const int64_t a = line[(s.writeIndex - whole) & mask];
        const int64_t b = line[(s.writeIndex - whole - 1) & mask];
        const int64_t delayed = a + (((b - a) * fraction) >> 15);

        line[s.writeIndex & mask] = atlasClip16 (((feedback * delayed) >> 15) + (x >> 1));
        buffer[i] = atlasClip16 (delayed + x / 2);
        s.writeIndex = (s.writeIndex + 1) & mask;
    }
}

//==============================================================================
void AtlasDigitalOscillator::renderCircuitToy (const uint8_t* sync, int16_t* buffer, int count) noexcept
{
    // 8-bit logic noise: at every period the held byte is recomputed from the top byte of
    // the phase, XORed and masked by a pattern from colour. Timbre shortens the period
    // from 512 sub-steps to 1, from a slow crunch to a tone at the pitch.
    auto& s = atlasModelState<CircuitToyState> (*this);
    const uint32_t period = 512u - static_cast<uint32_t> (timbre >> 6);
    const uint32_t pattern = static_cast<uint32_t> (colour >> 8);
    const uint32_t subIncrement = phaseIncrement / 4;

    for (int i = 0; i < count; ++i)
    {
        if (atlasSyncAt (sync, i))
            phase = 0;

        int32_t sub[4];
        for (auto& value : sub)
        {
            phase += subIncrement;

            // Unsigned, and >= rather than ==: a period that shrinks below the count
            // restarts at once instead of counting on until it wraps.
            if (++s.counter >= period)
            {
                s.counter = 0;
                s.held = static_cast<uint8_t> (pattern / 2 + (((phase >> 24) ^ (2 * pattern)) & ~pattern));
            }
            value = s.held;
        }

        // Four sub-steps decimated by a short symmetric filter; the weights sum to 56416,
        // so 0..255 maps to -28208..27988.
        const int32_t mixed = (((sub[1] + sub[3]) * 14751 + sub[0] * 10530 + sub[2] * 16384) >> 8) - 28208;
        buffer[i] = atlasClip16 (mixed);
    }
}

//==============================================================================
void AtlasDigitalOscillator::renderDigitalFilter (const uint8_t* sync, int16_t* buffer, int count) noexcept
{
    // A resonant filter's response to a pulse wave, synthesised directly: a sine at the
    // resonance frequency restarted each cycle (or half cycle) and faded by a window.
    auto& s = atlasModelState<DigitalFilterState> (*this);
    const int filterShape = std::clamp (shape - 4, 0, 3);
    const uint32_t cyclePhase = atlasDigitalFilterPhases[static_cast<size_t> (filterShape)];
    const uint32_t halfCyclePhase = atlasDigitalFilterPhases[4 + static_cast<size_t> (filterShape & 1)];
    const bool lowPassFamily = filterShape < 2;

    // The resonance sits (timbre - 2048) / 256 semitones above the pitch: 8 below it at
    // timbre 0, 120 above at full timbre (held at the top of the pitch range).
    const uint32_t target = atlasIncrementAt (std::min ((timbre - 2048) / 2 + pitch, 16383));
    const int64_t rampStep = (static_cast<int64_t> (target) - s.resonanceIncrement) / std::max (count, 1);

    // Colour fades from the windowed resonance (C) to the half-cycle ringing (D) at the
    // middle and back, with a falling window below the middle and a triangle above.
    const uint32_t mask = colour > 16383 ? 0xFFFFFFFFu : 0u;
    const int64_t fade = ((static_cast<uint32_t> (colour) ^ mask) << 2) & 0xFFFFu;
    const bool triangle = colour >= 16384;

    for (int i = 0; i < count; ++i)
    {
        s.resonanceIncrement = i == count - 1 ? target : static_cast<uint32_t> (s.resonanceIncrement + rampStep);
        const uint32_t r = s.resonanceIncrement;

        if (atlasSyncAt (sync, i))
        {
            phase = 0;
            s.resonancePhase = 0;
            s.halfPhase = 0;
            s.negative = true;
        }
        else
        {
            const uint32_t previous = phase;
            phase += phaseIncrement;

            if (phase < previous)
                s.resonancePhase = cyclePhase;
            else
                s.resonancePhase += r;

            if ((phase & 0x7FFFFFFFu) < (previous & 0x7FFFFFFFu))
            {
                s.halfPhase = halfCyclePhase;
                s.negative = ! s.negative;
            }
            else
            {
                s.halfPhase += r;
            }
        }

        // Half-cycle ringing, faded over each half cycle, alternating in sign: the band
        // and high-pass sound. Its integral, scaled by the resonance rate, is the low-pass.
        const int64_t halfWindow = 65535 - ((phase >> 15) & 0xFFFFu);
        int64_t w = (atlasSine (s.halfPhase) * halfWindow) >> 16;
        if (s.negative)
            w = -w;
        s.integrator = static_cast<int32_t> (std::clamp<int64_t> (s.integrator + ((w * (r >> 14)) >> 16), -32767, 32767));

        const int64_t a = atlasSine (s.resonancePhase);
        const int64_t window = triangle ? triangleWindow (phase) : (~(phase >> 16) & 0xFFFFu);
        int64_t c, d;
        if (lowPassFamily)
        {
            c = ((window * (a + 32768)) >> 16) - 32768;
            d = filterShape == 1 ? (w + s.integrator) / 2 : s.integrator;
        }
        else
        {
            c = (a * window) >> 16;
            d = w;
        }

        buffer[i] = atlasClip16 (((65535 - fade) * c + d * fade) >> 16);
    }
}

//==============================================================================
void AtlasDigitalOscillator::renderVosim (const uint8_t* sync, int16_t* buffer, int count) noexcept
{
    // Two formant sines (at timbre / 2 and colour / 2 in pitch units) restarted every
    // cycle and shaped by a pulse window: the classic voice-simulation buzz.
    auto& s = atlasModelState<VosimState> (*this);
    const uint32_t firstIncrement = atlasIncrementAt (std::min (timbre / 2, 16383));
    const uint32_t secondIncrement = atlasIncrementAt (std::min (colour / 2, 16383));

    for (int i = 0; i < count; ++i)
    {
        const uint32_t previous = phase;
        phase += phaseIncrement;

        if (phase < previous || atlasSyncAt (sync, i))
        {
            if (atlasSyncAt (sync, i))
                phase = 0;
            s.formantPhases[0] = 0;
            s.formantPhases[1] = 0;
            buffer[i] = 0;
            continue;
        }

        s.formantPhases[0] += firstIncrement;
        s.formantPhases[1] += secondIncrement;

        // The formants ride on an offset so the window fades the sum to a floor of -24576.
        // The window (65534 at most) is halved to a 15-bit gain; worked out wide so the
        // product never overflows.
        const int64_t formants = (atlasSine (s.formantPhases[0]) >> 1) + (atlasSine (s.formantPhases[1]) >> 2) + 24576;
        const int64_t window = atlasCurveAt (atlasVosimWindow, phase >> 16) / 2;
        buffer[i] = atlasClip16 (((formants * window) >> 15) - 24576);
    }
}

} // namespace talvor
