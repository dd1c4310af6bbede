#pragma once

// Channel arithmetic shared by the code that mixes kept pictures four pixels at a time.

#if defined(__SSE2__)
 #include <emmintrin.h>

namespace talvor
{
/** (x + 127) / 255 for each 16-bit lane of x, x at most 255 * 255: a multiply of two
    channels rounded back to a channel, as a table of them would give. */
inline __m128i roundedOver255 (__m128i x) noexcept
{
    x = _mm_add_epi16 (x, _mm_set1_epi16 (127));
    return _mm_srli_epi16 (_mm_add_epi16 (_mm_add_epi16 (x, _mm_set1_epi16 (1)), _mm_srli_epi16 (x, 8)), 8);
}
} // namespace talvor
#endif
