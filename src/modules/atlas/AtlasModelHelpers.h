#pragma once

// Small pieces shared by the renderers of the digital models: pitch and sync reads,
// half-rate output, the noise source read as a signed or an unsigned 16-bit value, and the
// delay lines kept in the digital oscillator's delayMemory.

#include "modules/atlas/AtlasDigitalFilters.h"
#include "modules/atlas/AtlasNoise.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace talvor
{

/** Phase increment of a pitch that may have left the int16 range after an offset. */
inline uint32_t atlasIncrementAt (int32_t pitch) noexcept
{
    return AtlasDigitalOscillator::computePhaseIncrement (static_cast<int16_t> (std::clamp (pitch, -32768, 32767)));
}

/** True when the block's sync buffer asks for a reset at sample i. */
inline bool atlasSyncAt (const uint8_t* sync, int i) noexcept
{
    return sync != nullptr && sync[i] != 0;
}

/** Bipolar white noise, -32768..32767: the excitation of the plucked, blown, breathed and
    drum models. */
inline int32_t atlasNoiseSigned16() noexcept
{
    return static_cast<int32_t> (atlasNoiseNext()) >> 16;
}

/** Unsigned 16-bit noise, 0..65535: compared against a threshold to draw a probability. */
inline uint32_t atlasNoiseUnsigned16() noexcept
{
    return atlasNoiseNext() >> 16;
}

/** Half-rate models compute one value per pair of native samples and write the pair as
    the midpoint from the previous value followed by the new value. */
inline void atlasWritePair (int16_t* out, int i, int count, int32_t& previous, int32_t value) noexcept
{
    out[i] = static_cast<int16_t> ((previous + value) >> 1);
    if (i + 1 < count)
        out[i + 1] = static_cast<int16_t> (value);
    previous = value;
}

/** Models whose pairs hold one value write it twice. */
inline void atlasWriteHeldPair (int16_t* out, int i, int count, int32_t value) noexcept
{
    out[i] = static_cast<int16_t> (value);
    if (i + 1 < count)
        out[i + 1] = static_cast<int16_t> (value);
}

/** An int16 view of part of the delay memory (offset in int16 entries). */
inline int16_t* atlasLine16 (AtlasDigitalOscillator& osc, size_t offset) noexcept
{
    return std::launder (reinterpret_cast<int16_t*> (osc.delayMemory.data())) + offset;
}

/** A signed byte stored in a byte line. */
inline int32_t atlasByteAt (const uint8_t* line, uint32_t index) noexcept
{
    return static_cast<int8_t> (line[index]);
}

/** A value stored in a byte line after scaling down: held to the signed byte range. */
inline uint8_t atlasToByte (int64_t v) noexcept
{
    return static_cast<uint8_t> (static_cast<int8_t> (std::clamp<int64_t> (v, -128, 127)));
}

/** A byte line read `delay` samples back from the write position (16.16, at least one
    sample: the newest entry is one sample back), interpolated, returned times 256. */
inline int32_t atlasByteLineRead (const uint8_t* line, uint32_t mask, uint32_t write, uint32_t delay) noexcept
{
    delay = std::max (delay, 0x10000u);
    const uint32_t i = write - (delay >> 16);
    const int32_t a = atlasByteAt (line, i & mask);
    const int32_t b = atlasByteAt (line, (i - 1) & mask);
    return a * 256 + (((b - a) * static_cast<int32_t> (delay & 0xFFFFu)) >> 8);
}

} // namespace talvor
