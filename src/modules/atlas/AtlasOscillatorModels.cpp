// Block renderers of the macro oscillator's models 0 to 12 and 15, built from the three
// basic oscillators, and the hand-over to the digital oscillator for the other models.

#include "modules/atlas/AtlasVoice.h"

#include <algorithm>

namespace talvor
{

namespace
{

using Osc = AtlasBasicOscillator;

inline int16_t saturate16 (int64_t v) noexcept
{
    return static_cast<int16_t> (std::clamp<int64_t> (v, -32768, 32767));
}

void setUp (Osc& o, int32_t shape, int32_t pitch, int32_t parameter) noexcept
{
    o.shape = shape;
    o.pitch = saturate16 (pitch);
    o.parameter = saturate16 (parameter);
}

/** out = (a * (65535 - b) + other * b) >> 16: a crossfade by a 16-bit balance. */
inline int64_t crossfade (int64_t a, int64_t other, int64_t balance) noexcept
{
    return (other * balance + (65535 - balance) * a) >> 16;
}

/** Detune of the "Triple" models: each 512-wide cell holds its interval for the first half
    and glides to the next one over the second half. */
int32_t tripleDetune (int32_t control) noexcept
{
    const auto i = static_cast<size_t> (std::clamp (control, 0, 32767) >> 9);
    const int32_t held = atlasTripleDetuneTable[i];
    if ((control & 256) == 0)
        return held;
    const int32_t next = atlasTripleDetuneTable[i + 1];
    return held + (((next - held) * ((control & 255) << 8)) >> 16);
}

/** Hands a block to the digital oscillator with the voice's controls. Above pitch 11520
    the digital pitch moves halfway toward the voice pitch each block, smoothing glides. */
void runDigital (AtlasVoice& v, const uint8_t* flags, int16_t* out, int count, int32_t shape) noexcept
{
    auto& d = v.digital;
    d.timbre = v.timbre;
    d.colour = v.colour;
    d.pitch = (d.pitch > 11520 && v.pitch > 11520) ? static_cast<int16_t> ((v.pitch + d.pitch) >> 1) : v.pitch;
    d.shape = shape;
    d.render (flags, out, count);
}

} // namespace

int32_t AtlasVoice::rampedColour (int i, int count) const noexcept
{
    return previousColour + (((i + 1) * (32767 / count) * (colour - previousColour)) >> 15);
}

void AtlasVoice::renderCsSaw (AtlasVoice& v, const uint8_t* flags, int16_t* out, int count) noexcept
{
    auto& o = v.oscillators[0];
    setUp (o, Osc::csSaw, v.pitch, v.timbre);
    o.auxParameter = v.colour;
    o.render (flags, out, nullptr, count);

    // Colour sets the hold level; the offset recentres the wave as the hold drops, and
    // 13/8 brings the narrower swing back up to full level.
    const int32_t offset = (32767 - v.colour) >> 4;
    for (int i = 0; i < count; ++i)
        out[i] = saturate16 (((offset + out[i]) * 13) >> 3);
}

void AtlasVoice::renderWaveMorph (AtlasVoice& v, const uint8_t* flags, int16_t* out, int count) noexcept
{
    // Timbre sweeps triangle -> saw -> square -> narrowing pulse with a sine under it.
    const int32_t t = v.timbre;
    int32_t shape0 = Osc::triangle, shape1 = Osc::saw, width = 0, balance = 0;

    if (t <= 10922)
    {
        balance = 6 * t;
    }
    else if (t <= 21845)
    {
        shape0 = Osc::square;
        balance = (1 - 6 * t) & 0xFFFF; // 65535 at the start of the range, falling toward 0
    }
    else
    {
        shape0 = Osc::square;
        shape1 = Osc::sine;
        width = (3 * t - 2) & 0xFFFF; // 0 rising to 32763
    }

    auto& o0 = v.oscillators[0];
    auto& o1 = v.oscillators[1];
    setUp (o0, shape0, v.pitch, width);
    setUp (o1, shape1, v.pitch, 0);
    o0.render (flags, out, nullptr, count);
    o1.render (flags, v.auxBuffer.data(), nullptr, count);

    // Colour lowers the low-pass cutoff below the pitch and raises the drive; the drive
    // also fades in toward the top of the pitch range.
    const auto u = static_cast<uint32_t> (std::clamp (v.pitch - v.colour / 2 + 16384, 0, 32767) * 2);
    const int64_t k = atlasCurveAt (atlasMorphCutoffTable, u);
    int32_t drive = v.colour * 2;
    if (v.pitch > 10240)
        drive = std::max (drive + 163840 - 16 * v.pitch, 0);
    const int64_t a = drive & 0xFFFF;

    for (int i = 0; i < count; ++i)
    {
        const int64_t mix = crossfade (out[i], v.auxBuffer[static_cast<size_t> (i)], balance);
        v.filterState = static_cast<int32_t> (std::clamp<int64_t> (v.filterState + (((mix - v.filterState) * k) >> 15), -32767, 32767));
        const int64_t driven = atlasCurveAt (atlasMorphDriveCurve, static_cast<uint32_t> (v.filterState + 32768));
        out[i] = saturate16 ((driven * a + mix * (65535 - a)) >> 16);
    }
}

void AtlasVoice::renderSawSquare (AtlasVoice& v, const uint8_t* flags, int16_t* out, int count) noexcept
{
    auto& o0 = v.oscillators[0];
    auto& o1 = v.oscillators[1];
    setUp (o0, Osc::variableSaw, v.pitch, v.timbre);
    setUp (o1, Osc::square, v.pitch, v.timbre);
    o0.render (flags, out, nullptr, count);
    o1.render (flags, v.auxBuffer.data(), nullptr, count);

    for (int i = 0; i < count; ++i)
    {
        const int64_t square = (static_cast<int64_t> (v.auxBuffer[static_cast<size_t> (i)]) * 148) >> 8;
        out[i] = saturate16 (crossfade (out[i], square, (2 * v.rampedColour (i, count)) & 0xFFFF));
    }
}

void AtlasVoice::renderFold (AtlasVoice& v, const uint8_t* flags, int16_t* out, int count) noexcept
{
    // The fold amounts shrink toward high pitches, where folding would only alias.
    const int32_t sineScale = std::clamp (103423 - 6 * v.pitch, 0, 32767);
    const int32_t triangleScale = std::clamp (104447 - 7 * v.pitch, 0, 32767);

    auto& o0 = v.oscillators[0];
    auto& o1 = v.oscillators[1];
    setUp (o0, Osc::sineFold, v.pitch, (v.timbre * sineScale) >> 15);
    setUp (o1, Osc::triangleFold, v.pitch, (v.timbre * triangleScale) >> 15);
    o0.render (flags, out, nullptr, count);
    o1.render (flags, v.auxBuffer.data(), nullptr, count);

    for (int i = 0; i < count; ++i)
        out[i] = saturate16 (crossfade (out[i], v.auxBuffer[static_cast<size_t> (i)], 2 * v.rampedColour (i, count)));
}

void AtlasVoice::renderBuzz (AtlasVoice& v, const uint8_t* flags, int16_t* out, int count) noexcept
{
    auto& o0 = v.oscillators[0];
    auto& o1 = v.oscillators[1];
    setUp (o0, Osc::buzz, v.pitch, v.timbre);
    setUp (o1, Osc::buzz, v.pitch + (v.colour >> 8), v.timbre); // colour detunes the second by up to a semitone
    o0.render (flags, out, nullptr, count);
    o1.render (flags, v.auxBuffer.data(), nullptr, count);

    for (int i = 0; i < count; ++i)
        out[i] = static_cast<int16_t> ((out[i] >> 1) + (v.auxBuffer[static_cast<size_t> (i)] >> 1));
}

void AtlasVoice::renderSubOscillator (AtlasVoice& v, const uint8_t* flags, int16_t* out, int count) noexcept
{
    auto& o0 = v.oscillators[0];
    auto& o1 = v.oscillators[1];
    setUp (o0, v.model == 5 ? Osc::square : Osc::variableSaw, v.pitch, v.timbre);
    // Colour below the middle brings in a square two octaves down, above it one octave down.
    setUp (o1, Osc::square, v.pitch - (v.colour < 16384 ? 3072 : 1536), 0);
    o0.render (flags, out, nullptr, count);
    o1.render (flags, v.auxBuffer.data(), nullptr, count);

    for (int i = 0; i < count; ++i)
    {
        const int32_t c = v.rampedColour (i, count);
        const int32_t sub = c < 16384 ? 2 * (16383 - c) : 2 * (c - 16384);
        out[i] = saturate16 (crossfade (out[i], v.auxBuffer[static_cast<size_t> (i)], sub));
    }
}

void AtlasVoice::renderHardSync (AtlasVoice& v, const uint8_t* flags, int16_t* out, int count) noexcept
{
    const int32_t shape = v.model == 7 ? Osc::square : Osc::saw;
    auto& master = v.oscillators[0];
    auto& slave = v.oscillators[1];
    setUp (master, shape, v.pitch, 0);
    setUp (slave, shape, v.pitch + (v.timbre >> 2), 0); // timbre sets the slave up to 64 semitones higher
    master.render (flags, out, v.syncBuffer.data(), count);
    slave.render (v.syncBuffer.data(), v.auxBuffer.data(), nullptr, count);

    for (int i = 0; i < count; ++i)
    {
        const int64_t balance = 2 * v.rampedColour (i, count);
        const int64_t mix = (v.auxBuffer[static_cast<size_t> (i)] * balance + (65535 - balance) * out[i]) >> 18;
        out[i] = saturate16 (mix * 3);
    }
}

void AtlasVoice::renderTriple (AtlasVoice& v, const uint8_t* flags, int16_t* out, int count) noexcept
{
    static constexpr int32_t shapes[] = { Osc::saw, Osc::square, Osc::triangle, Osc::sine };
    const int32_t shape = shapes[std::clamp (v.model - 9, 0, 3)];
    const int32_t pitches[] = { v.pitch, v.pitch + tripleDetune (v.timbre), v.pitch + tripleDetune (v.colour) };

    std::fill_n (out, count, int16_t { 0 });

    for (size_t j = 0; j < 3; ++j)
    {
        auto& o = v.oscillators[j];
        setUp (o, shape, pitches[j], 0);
        o.render (flags, v.auxBuffer.data(), nullptr, count);

        for (int i = 0; i < count; ++i)
            out[i] = static_cast<int16_t> (out[i] + ((v.auxBuffer[static_cast<size_t> (i)] * 21) >> 6));
    }
}

void AtlasVoice::renderComb (AtlasVoice& v, const uint8_t* flags, int16_t* out, int count) noexcept
{
    auto& o = v.oscillators[0];
    setUp (o, Osc::saw, v.pitch, 0);
    o.render (flags, out, nullptr, count);
    runDigital (v, flags, out, count, 2); // the comb filter stage
}

void AtlasVoice::renderDigital (AtlasVoice& v, const uint8_t* flags, int16_t* out, int count) noexcept
{
    runDigital (v, flags, out, count, v.model - 13);
}

} // namespace talvor
