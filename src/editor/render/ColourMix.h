#pragma once

// Mixing the pixels of an opaque (RGB) picture in the finish's animated colours of now from
// a base drawn with those colours black and what each colour drawn white adds: the
// arithmetic of a channel laid over another, 32, 16 or 8 bytes at a time where the
// processor has the instructions.

#include "editor/render/PixelRounding.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <memory>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
 // Mixing 32 bytes at a time where the processor has the instructions, chosen as it runs.
 #include <immintrin.h>
 #define TALVOR_WIDE_MIX 1
#endif

namespace talvor
{
/** Rows of the pixels an opaque (RGB) picture is mixed from: its base, drawn with the
    animated colours black, and the weights of some of the colours, what each drawn white
    adds; each a pointer to the first row and the bytes from one row to the next. */
struct MixSource
{
    const juce::uint8* base = nullptr;
    int baseStride = 0;
    const juce::uint8* weights[5] {};
    int weightStrides[5] {};
    size_t colourOf[5] {}; // the animated colour of each weight
    size_t count = 0;
};

#if TALVOR_WIDE_MIX
/** (x + 127) / 255 for each 16-bit lane, as roundedOver255 makes it. */
__attribute__ ((target ("avx2"))) inline __m256i roundedOver255Wide (__m256i x) noexcept
{
    x = _mm256_add_epi16 (x, _mm256_set1_epi16 (127));
    return _mm256_srli_epi16 (_mm256_add_epi16 (_mm256_add_epi16 (x, _mm256_set1_epi16 (1)), _mm256_srli_epi16 (x, 8)), 8);
}

/** Sixteen bytes from `at` widened to a 16-bit lane each, in order. */
__attribute__ ((target ("avx2"))) inline __m256i widened (const juce::uint8* at) noexcept
{
    return _mm256_cvtepu8_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (at)));
}

/** Mixes bytes of a row 32 at a time, each lane by the same arithmetic as the narrower
    steps; `lanes[c][s]` holds the channels of colour c for sixteen bytes that start at
    byte s of a pixel. Returns where it stopped, with fewer than 32 bytes left. */
__attribute__ ((target ("avx2"))) inline int mixBytesWide (const MixSource& from, juce::uint8* out, int end,
                                                    const juce::int16 (*lanes)[3][16]) noexcept
{
    int b = 0;

    for (; b + 32 <= end; b += 32)
    {
        auto first = widened (from.base + b);
        auto second = widened (from.base + b + 16);
        const int start = b % 3, next = (b + 16) % 3;

        for (size_t i = 0; i < from.count; ++i)
        {
            const auto* level = lanes[from.colourOf[i]];
            const auto* weight = from.weights[i] + b;
            first = _mm256_add_epi16 (first, roundedOver255Wide (_mm256_mullo_epi16 (widened (weight),
                _mm256_load_si256 (reinterpret_cast<const __m256i*> (level[start])))));
            second = _mm256_add_epi16 (second, roundedOver255Wide (_mm256_mullo_epi16 (widened (weight + 16),
                _mm256_load_si256 (reinterpret_cast<const __m256i*> (level[next])))));
        }

        // Packing works within each half: the quarters come back in order by a permute.
        const auto packed = _mm256_permute4x64_epi64 (_mm256_packus_epi16 (first, second), _MM_SHUFFLE (3, 1, 2, 0));
        _mm256_storeu_si256 (reinterpret_cast<__m256i*> (out + b), packed);
    }

    return b;
}

inline bool canMixWide() noexcept
{
    static const bool can = __builtin_cpu_supports ("avx2");
    return can;
}
#endif

/** Mixes rows of an opaque (RGB) picture in the colours of now: each channel the base's
    plus, for each colour read, its weight times the colour's channel over 255 (rounded), at
    most 255. */
class ColourMix
{
public:
    explicit ColourMix (const std::array<juce::Colour, 5>& colours) noexcept
    {
        for (size_t i = 0; i < colours.size(); ++i)
        {
            auto& level = levels[i];
            level[juce::PixelRGB::indexR] = colours[i].getRed();
            level[juce::PixelRGB::indexG] = colours[i].getGreen();
            level[juce::PixelRGB::indexB] = colours[i].getBlue();

#if defined(__SSE2__)
            // Eight bytes to a register, one to each 16-bit lane: the lanes' channels for a
            // run that starts at each of the three bytes of a pixel.
            for (int start = 0; start < 3; ++start)
            {
                alignas (16) juce::int16 lane[8];
                for (int l = 0; l < 8; ++l)
                    lane[l] = (juce::int16) level[(size_t) ((start + l) % 3)];
                levelLanes[i][start] = _mm_load_si128 (reinterpret_cast<const __m128i*> (lane));
            }
#endif
#if TALVOR_WIDE_MIX
            for (int start = 0; start < 3; ++start)
                for (int l = 0; l < 16; ++l)
                    wideLanes[i][start][l] = (juce::int16) level[(size_t) ((start + l) % 3)];
#endif
        }
    }

    /** Mixes `height` rows of `width` pixels from the source into `out`. */
    void mix (MixSource from, juce::uint8* out, int outStride, int width, int height) const noexcept
    {
        for (int y = 0; y < height; ++y, out += outStride)
        {
            mixBytes (from, out, width * 3);
            from.base += from.baseStride;

            for (size_t i = 0; i < from.count; ++i)
                from.weights[i] += from.weightStrides[i];
        }
    }

    /** Mixes `bytes` bytes that lie one after the other in the source (rows of whole
        pixels kept without gaps) into `out`, in one run. */
    void mixRun (const MixSource& from, juce::uint8* out, int bytes) const noexcept
    {
        mixBytes (from, out, bytes);
    }

private:
    void mixBytes (const MixSource& from, juce::uint8* out, int end) const noexcept
    {
        const auto* base = from.base;
        int b = 0;

#if TALVOR_WIDE_MIX
        if (canMixWide())
            b = mixBytesWide (from, out, end, wideLanes);
#endif

#if defined(__SSE2__)
        // Sixteen bytes at a time, then eight; the last few as the last eight of the row,
        // which gives the bytes before them the same again.
        const auto zero = _mm_setzero_si128();
        const auto mixSixteen = [&] (int at)
        {
            const auto pixels = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (base + at));
            auto low = _mm_unpacklo_epi8 (pixels, zero);
            auto high = _mm_unpackhi_epi8 (pixels, zero);

            for (size_t i = 0; i < from.count; ++i)
            {
                const auto weight = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (from.weights[i] + at));
                const auto* lanes = levelLanes[from.colourOf[i]];
                low = _mm_add_epi16 (low, roundedOver255 (_mm_mullo_epi16 (_mm_unpacklo_epi8 (weight, zero), lanes[at % 3])));
                high = _mm_add_epi16 (high, roundedOver255 (_mm_mullo_epi16 (_mm_unpackhi_epi8 (weight, zero), lanes[(at + 8) % 3])));
            }

            _mm_storeu_si128 (reinterpret_cast<__m128i*> (out + at), _mm_packus_epi16 (low, high));
        };
        const auto mixEight = [&] (int at)
        {
            auto sum = _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (base + at)), zero);

            for (size_t i = 0; i < from.count; ++i)
            {
                const auto weight = _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (from.weights[i] + at)), zero);
                sum = _mm_add_epi16 (sum, roundedOver255 (_mm_mullo_epi16 (weight, levelLanes[from.colourOf[i]][at % 3])));
            }

            _mm_storel_epi64 (reinterpret_cast<__m128i*> (out + at), _mm_packus_epi16 (sum, sum));
        };

        for (; b + 16 <= end; b += 16)
            mixSixteen (b);

        for (; b + 8 <= end; b += 8)
            mixEight (b);

        if (b < end && end >= 8)
        {
            mixEight (end - 8);
            b = end;
        }
#endif

        for (; b < end; ++b)
        {
            int level = base[b];

            for (size_t i = 0; i < from.count; ++i)
                level += (from.weights[i][b] * levels[from.colourOf[i]][(size_t) (b % 3)] + 127) / 255;

            out[b] = (juce::uint8) std::min (level, 255);
        }
    }

    std::array<int, 3> levels[5] {};
#if defined(__SSE2__)
    __m128i levelLanes[5][3];
#endif
#if TALVOR_WIDE_MIX
    alignas (32) juce::int16 wideLanes[5][3][16];
#endif
};

/** A panel's base and weights, as images of its size, while its mixed parts are sorted. */
class MixImages
{
public:
    MixImages (const juce::Image& base, const std::array<juce::Image, 5>& weights) : basePixels (base, juce::Image::BitmapData::readOnly)
    {
        for (size_t i = 0; i < weights.size(); ++i)
            if (weights[i].isValid())
                weightPixels[i] = std::make_unique<juce::Image::BitmapData> (weights[i], juce::Image::BitmapData::readOnly);
    }

    /** The rows from (x, y) on, with the weights of the colours whose bits are set in
        `readers` (the others add nothing there). */
    MixSource at (int x, int y, unsigned readers = 0x1f) const noexcept
    {
        MixSource source;
        source.base = basePixels.getPixelPointer (x, y);
        source.baseStride = basePixels.lineStride;

        for (size_t i = 0; i < weightPixels.size(); ++i)
            if (weightPixels[i] != nullptr && (readers >> i & 1u) != 0)
            {
                source.weights[source.count] = weightPixels[i]->getPixelPointer (x, y);
                source.weightStrides[source.count] = weightPixels[i]->lineStride;
                source.colourOf[source.count++] = i;
            }

        return source;
    }

    /** Whether the colour's weight adds anything in the area. */
    bool adds (size_t colour, juce::Rectangle<int> area) const noexcept
    {
        if (weightPixels[colour] == nullptr)
            return false;

        for (int y = area.getY(); y < area.getBottom(); ++y)
        {
            const auto* row = weightPixels[colour]->getPixelPointer (area.getX(), y);
            if (std::any_of (row, row + area.getWidth() * 3, [] (juce::uint8 level) { return level != 0; }))
                return true;
        }

        return false;
    }

private:
    const juce::Image::BitmapData basePixels;
    std::array<std::unique_ptr<juce::Image::BitmapData>, 5> weightPixels;
};
} // namespace talvor
