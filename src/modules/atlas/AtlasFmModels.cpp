// The two-operator FM models of the macro oscillator: "FM", "Feedback FM" and "Chaotic FM"
// (shapes 12 to 14 of the digital oscillator). Colour reaches them already warped by
// atlasFmRatioTable, so the modulator pitch holds on useful ratios; timbre is the
// modulation index, ramped across each block so index sweeps stay smooth.

#include "modules/atlas/AtlasDigitalFilters.h"
#include "modules/atlas/AtlasModelHelpers.h"

#include <algorithm>

namespace talvor
{

namespace
{

using Osc = AtlasDigitalOscillator;

/** A signed phase offset taken modulo one cycle. The products that make these offsets
    exceed 32 signed bits at full index; in 64 bits and cast to unsigned they wrap the way
    a phase should. */
inline uint32_t phaseOffset (int64_t offset) noexcept
{
    return static_cast<uint32_t> (offset);
}

/** Timbre moving from the previous block's value to this one's over the block. */
struct IndexRamp
{
    int64_t from, to, count;

    int64_t at (int i) const noexcept { return from + ((to - from) * (i + 1)) / count; }
};

struct FmState
{
    uint32_t modulatorPhase;
    int32_t previousOutput; // "Feedback FM" feeds it back into the modulator
};

} // namespace

//==============================================================================
void AtlasDigitalOscillator::renderFm (const uint8_t* sync, int16_t* buffer, int count) noexcept
{
    // The modulator runs at half the increment of pitch + colour / 2 - 6656, so the
    // ratio table's value 16384 puts it on the carrier's frequency.
    auto& s = atlasModelState<FmState> (*this);
    const uint32_t modulatorIncrement = atlasIncrementAt (pitch + colour / 2 - 6656) / 2;
    const IndexRamp index { previousTimbre, timbre, std::max (count, 1) };

    for (int i = 0; i < count; ++i)
    {
        if (atlasSyncAt (sync, i))
        {
            phase = 0;
            s.modulatorPhase = 0;
        }
        else
        {
            phase += phaseIncrement;
            s.modulatorPhase += modulatorIncrement;
        }

        // Up to about one cycle (2 pi) of phase modulation at full timbre.
        const int64_t modulation = 4 * index.at (i) * atlasSine (s.modulatorPhase);
        buffer[i] = static_cast<int16_t> (atlasSine (phase + phaseOffset (modulation)));
    }

    previousTimbre = timbre;
}

//==============================================================================
void AtlasDigitalOscillator::renderFeedbackFm (const uint8_t* sync, int16_t* buffer, int count) noexcept
{
    // The modulator is phase-modulated by the previous output; the depth falls as the
    // modulator pitch rises (full below about MIDI note 72 at ratio 1) to limit aliasing.
    auto& s = atlasModelState<FmState> (*this);
    const int32_t modulatorPitch = pitch + (colour - 16384) / 2;
    const uint32_t modulatorIncrement = atlasIncrementAt (modulatorPitch + 1536) / 2;
    const int64_t depth = std::clamp (69631 - 4 * modulatorPitch, 0, 32767);
    const IndexRamp index { previousTimbre, timbre, std::max (count, 1) };

    for (int i = 0; i < count; ++i)
    {
        if (atlasSyncAt (sync, i))
        {
            phase = 0;
            s.modulatorPhase = 0;
        }
        else
        {
            phase += phaseIncrement;
            s.modulatorPhase += modulatorIncrement;
        }

        // Amount up to 65534 (an even number), so at most half a cycle of modulation.
        const int64_t amount = ((depth * index.at (i)) >> 14) & ~int64_t { 1 };
        const int64_t modulator = atlasSine (s.modulatorPhase + phaseOffset (int64_t { s.previousOutput } * 16384));
        const int32_t out = atlasSine (phase + phaseOffset (modulator * amount));
        s.previousOutput = out;
        buffer[i] = static_cast<int16_t> (out);
    }

    previousTimbre = timbre;
}

//==============================================================================
void AtlasDigitalOscillator::renderChaoticFm (const uint8_t* sync, int16_t* buffer, int count) noexcept
{
    // As "FM", but the output speeds up or slows down the modulator (by 1/2 to 3/2 of its
    // mean rate), so the pair can fall into irregular orbits at high index.
    auto& s = atlasModelState<FmState> (*this);
    const uint32_t modulatorStep = atlasIncrementAt (pitch + colour / 2 - 6656) >> 9;
    const IndexRamp index { previousTimbre, timbre, std::max (count, 1) };

    for (int i = 0; i < count; ++i)
    {
        if (atlasSyncAt (sync, i))
        {
            phase = 0;
            s.modulatorPhase = 0;
        }
        else
        {
            phase += phaseIncrement;
        }

        const int64_t modulation = 2 * index.at (i) * atlasSine (s.modulatorPhase);
        const int32_t out = atlasSine (phase + phaseOffset (modulation));
        s.modulatorPhase += modulatorStep * static_cast<uint32_t> ((out >> 9) + 129);
        buffer[i] = static_cast<int16_t> (out);
    }

    previousTimbre = timbre;
}

} // namespace talvor
