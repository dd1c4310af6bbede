#pragma once

#include <cstdint>

namespace talvor
{

/** The macro oscillator's noise generator state for the calling thread. A voice swaps its
    own saved state in and out around every block it renders, so each voice keeps its own
    reproducible sequence whatever order the modules run in. */
inline thread_local uint32_t atlasNoiseState = 0x19790521u;

/** The next value of the engine's 32-bit linear congruential noise generator. */
inline uint32_t atlasNoiseNext() noexcept
{
    atlasNoiseState = atlasNoiseState * 1664525u + 1013904223u;
    return atlasNoiseState;
}

} // namespace talvor
