#include "editor/PanelImageCache.h"

#include "editor/ParallelDrawing.h"
#include "editor/PixelRounding.h"
#include "editor/TalvorLookAndFeel.h"
#include "editor/Theme.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <type_traits>
#include <utility>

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
namespace
{
/** A panel draws its stale areas apart, joined into at most this many; a join may cover
    this many pixels that neither area covers. */
constexpr int maxPanelPasses = 8;
constexpr int64_t panelPassSlackPixels = 4096;

/** Stale areas kept as invalidated, before they are joined while not drawn. */
constexpr size_t mostStaleAreas = 4096;

/** The parts of a panel that read the animated colours are found in squares of this many
    pixels and kept as at most this many rectangles, joined as above. */
constexpr int animatedTile = 4;
constexpr int maxAnimatedAreas = 48;
constexpr int64_t animatedAreaSlackPixels = 256;

/** How far a mixed pixel may lie from the pixel drawn in the same colours (of 255, in any
    channel) for its tile to be mixed rather than drawn. */
constexpr int mixRounding = 2;

/** The animated colours that knobs take as their caps (knobCap, gateColour) with a dark
    pointer on them now, a bit for each in the order of auroraColours. */
juce::uint8 darkPointers()
{
    const auto colours = auroraColours();
    return (juce::uint8) ((TalvorLookAndFeel::darkPointerOn (colours[0]) ? 1u << 0 : 0u)
                          | (TalvorLookAndFeel::darkPointerOn (colours[4]) ? 1u << 4 : 0u));
}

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
__attribute__ ((target ("avx2"))) int mixBytesWide (const MixSource& from, juce::uint8* out, int end,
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

bool canMixWide() noexcept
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
} // namespace

namespace
{
int lightRepaints = 0; // message thread
} // namespace

ScopedLightRepaint::ScopedLightRepaint() noexcept { ++lightRepaints; }
ScopedLightRepaint::~ScopedLightRepaint() { --lightRepaints; }
bool ScopedLightRepaint::active() noexcept { return lightRepaints > 0; }

//==============================================================================
PanelImageCache::PanelImageCache (juce::Component& component) noexcept : owner (component) {}

void PanelImageCache::paint (juce::Graphics& g)
{
    const auto* kept = upToDateImage (g.getInternalContext().getPhysicalPixelScaleFactor());

    if (kept == nullptr)
        return;

    // Scaled back by exactly the scale it was rendered at, the image meets the screen one
    // pixel to one; low resampling puts it at the nearest whole pixel instead of filtering.
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
    g.drawImageTransformed (*kept, juce::AffineTransform::scale (1.0f / imageScale), false);
}

const juce::Image* PanelImageCache::upToDateImage (float scale)
{
    if (! takeStaleness (scale))
        return nullptr;

    if (hasStaleAreas())
        drawStaleAreas (scale);

    return &image;
}

bool PanelImageCache::takeStaleness (float scale)
{
    const auto bounds = owner.getLocalBounds();

    if (bounds.isEmpty() || ! (scale > 0.0f))
        return false;

    const int width = std::max (1, (int) std::ceil ((float) bounds.getWidth() * scale));
    const int height = std::max (1, (int) std::ceil ((float) bounds.getHeight() * scale));

    if (! image.isValid() || image.getWidth() != width || image.getHeight() != height || imageScale != scale)
    {
        image = juce::Image (owner.isOpaque() ? juce::Image::RGB : juce::Image::ARGB, width, height, true);
        imageScale = scale;
        wholeImageStale = true;
    }

    if (isWhollyStale && isWhollyStale())
        wholeImageStale = true;

    if (parentBackgroundStamp != nullptr)
    {
        const auto stamp = parentBackgroundStamp();

        if (stamp != backgroundDrawn || owner.getPosition() != positionDrawn)
        {
            backgroundDrawn = stamp;
            positionDrawn = owner.getPosition();
            wholeImageStale = true;
        }
    }

    return true;
}

bool PanelImageCache::hasStaleAreas() const
{
    return wholeImageStale || ! staleArea.empty() || ! staleAnimatedPixels.empty()
        || std::find (mixColoursNext.begin(), mixColoursNext.end(), true) != mixColoursNext.end();
}

bool PanelImageCache::readyToDrawElsewhere (float scale)
{
    auto* drawn = dynamic_cast<DrawnOnHelperThreads*> (&owner);

    // While the colours drift, drawing finds and mixes parts kept per colour, shared.
    if (drawn == nullptr || drawStaleAreasAtOnce || finishColoursAnimate() || ! takeStaleness (scale) || ! wholeImageStale
        || sortMixedPartsNext || std::find (mixColoursNext.begin(), mixColoursNext.end(), true) != mixColoursNext.end())
        return false;

    // The parent's background is taken here; its paint is not drawn elsewhere.
    if (parentBackgroundStamp != nullptr)
    {
        auto background = parentKeptBackground != nullptr ? parentKeptBackground (imageScale) : juce::Image();

        if (! parentBackgroundPlacement (background))
            return false;

        backgroundForElsewhere = std::move (background);
    }

    drawn->prepareToDrawElsewhere (imageScale);
    return true;
}

void PanelImageCache::drawStaleAreas (float scale)
{
    const auto imageBounds = image.getBounds();
    juce::RectangleList<int> pixels;
    const bool followColours = followsAnimatedColours && finishColoursAnimate();

    if (wholeImageStale)
    {
        pixels.add (imageBounds);
        animatedAreaKnown = false;
        staleAnimatedPixels.clear();
        forgetMixedParts();

        if (followColours && findAnimatedAreaNext && ! drawStaleAreasAtOnce)
            findAnimatedArea();

        findAnimatedAreaNext = false;
    }
    else
    {
        const auto inPixels = [scale, &imageBounds] (const juce::Rectangle<int>& area)
        { return (area.toFloat() * scale).getSmallestIntegerContainer().getIntersection (imageBounds); };

        if (drawStaleAreasAtOnce)
        {
            // Many areas (moving traces along every cable) whose pixels overlap their
            // neighbours' by a row or a column at most: joined at once, not one by one.
            std::vector<juce::Rectangle<int>> scaled;
            scaled.reserve (staleArea.size());

            for (const auto& area : staleArea)
                scaled.push_back (inPixels (area));

            for (const auto& area : unionOfAreas (std::move (scaled)))
                pixels.addWithoutMerging (area);
        }
        else
        {
            for (const auto& area : staleArea)
                pixels.add (inPixels (area));
        }

        // Whatever changed there may read the animated colours now, drawn. A light reads
        // none and covers the same pixels lit or dark: where only lights changed, the
        // pixels that read each colour are those that read it before, and only the mixed
        // parts they meet (which no longer mix there) are drawn from now on.
        if (animatedAreaKnown && followColours && ! pixels.isEmpty())
        {
            const bool lightsDrawn = std::find (staleAreaOfLight.begin(), staleAreaOfLight.end(), true) != staleAreaOfLight.end();
            juce::RectangleList<int> otherPixels;
            std::vector<juce::Rectangle<int>> lightPixels;

            for (size_t i = 0; lightsDrawn && i < staleArea.size(); ++i)
            {
                if (staleAreaOfLight[i])
                    lightPixels.push_back (inPixels (staleArea[i]));
                else
                    otherPixels.add (inPixels (staleArea[i]));
            }

            const auto& changed = lightsDrawn ? otherPixels : pixels;
            std::array<std::vector<juce::Rectangle<int>>, 5> grown;

            for (auto& more : grown)
                more.assign (changed.begin(), changed.end());

            // Mixed parts are cut to what lies outside the areas drawn; most meet none.
            const auto meetsPixels = [&pixels] (const MixedPart& part) { return pixels.intersectsRectangle (part.area); };

            for (size_t colour = 0; colour < mixedParts.size(); ++colour)
            {
                auto& parts = mixedParts[colour];
                const auto firstMet = std::find_if (parts.begin(), parts.end(), meetsPixels);

                if (firstMet == parts.end())
                    continue;

                std::vector<MixedPart> left (parts.begin(), firstMet);

                for (auto part = firstMet; part != parts.end(); ++part)
                {
                    if (! meetsPixels (*part))
                    {
                        left.push_back (*part);
                        continue;
                    }

                    juce::RectangleList<int> outside (part->area);
                    outside.subtract (pixels);

                    for (const auto& light : lightPixels)
                        if (light.intersects (part->area))
                            grown[colour].push_back (light.getIntersection (part->area));

                    for (const auto& area : outside)
                        left.push_back ({ area, part->readers, part->kept, part->keptArea });
                }

                parts = std::move (left);
            }

            for (size_t colour = 0; colour < animatedAreas.size(); ++colour)
                keepAnimatedArea (animatedAreas[colour], std::move (grown[colour]));

            // What a light cuts from a mixed part lies inside the part's cover already.
            for (auto& cover : partCovers)
                if (! cover.empty())
                    keepAnimatedArea (cover, { changed.begin(), changed.end() });
        }
    }

    // The mixed parts of the colours that moved first: what is drawn then goes over them.
    for (size_t colour = 0; colour < mixColoursNext.size(); ++colour)
        if (std::exchange (mixColoursNext[colour], false))
            mixAnimatedParts (mixedParts[colour]);

    // The parts that read the animated colours, less what is drawn anyway.
    juce::RectangleList<int> animatedPixels;
    for (const auto& area : staleAnimatedPixels)
        animatedPixels.add (area.getIntersection (imageBounds));
    animatedPixels.subtract (pixels);

    wholeImageStale = false;
    staleArea.clear();
    staleAreaOfLight.clear();
    staleAnimatedPixels.clear();

    if (drawStaleAreasAtOnce)
    {
        pixels.add (animatedPixels);
        drawInto (pixels);
        return;
    }

    // Each area apart, in a clip of one rectangle: a clip of many would cut every shape the
    // component draws by each of them.
    for (const auto& area : fewRectanglesCovering ({ pixels.begin(), pixels.end() }, maxPanelPasses, panelPassSlackPixels))
        drawInto (juce::RectangleList<int> (area));

    // Just drawn whole in the colours of now: which parts mix as they draw.
    if (std::exchange (sortMixedPartsNext, false))
    {
        sortMixedParts();
        mixBase = {};
        mixWeights = {};
    }

    // The animated parts are many small ones, spread over the whole panel: one pass in a
    // clip of all of them costs less than a pass for each, and joined into a few they
    // would grow over most of the face.
    if (! animatedPixels.isEmpty())
        drawInto (animatedPixels);
}

void PanelImageCache::keepAnimatedArea (std::vector<juce::Rectangle<int>>& area, std::vector<juce::Rectangle<int>> more)
{
    // What lies inside a rectangle already kept adds nothing (a light drawn again and again).
    more.erase (std::remove_if (more.begin(), more.end(), [&area] (const juce::Rectangle<int>& r)
                                { return r.isEmpty() || std::any_of (area.begin(), area.end(), [&r] (const auto& a) { return a.contains (r); }); }),
                more.end());

    if (more.empty())
        return;

    more.insert (more.end(), area.begin(), area.end());
    area = fewRectanglesCovering (std::move (more), maxAnimatedAreas, animatedAreaSlackPixels);
}

void PanelImageCache::findAnimatedArea()
{
    // Drawn with the animated colours all black and then with one of them white, the pixels
    // that differ are the ones that read that colour.
    std::array<juce::Colour, 5> colours;
    colours.fill (juce::Colours::black);
    juce::Image black;
    {
        const ScopedAnimatedColours apart (colours);
        drawInto (juce::RectangleList<int> (image.getBounds()));
        black = image.createCopy();
    }

    // An opaque image mixes what it can: its base is the black drawing.
    const bool mixes = image.getFormat() == juce::Image::RGB;
    tilesAcross = (image.getWidth() + animatedTile - 1) / animatedTile;
    const auto tileCount = (size_t) tilesAcross * (size_t) ((image.getHeight() + animatedTile - 1) / animatedTile);

    if (mixes)
    {
        mixBase = black;
        tileMixes.assign (tileCount, true);
        tileSorted.assign (tileCount, false);
    }

    for (size_t colour = 0; colour < colours.size(); ++colour)
    {
        colours[colour] = juce::Colours::white;
        {
            const ScopedAnimatedColours apart (colours);
            drawInto (juce::RectangleList<int> (image.getBounds()));
        }
        colours[colour] = juce::Colours::black;

        const juce::Image::BitmapData white (image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData dark (black, juce::Image::BitmapData::readOnly);
        std::vector<juce::Rectangle<int>> tiles;

        for (int top = 0; top < white.height; top += animatedTile)
        {
            const int bottom = std::min (white.height, top + animatedTile);

            for (int left = 0; left < white.width; left += animatedTile)
            {
                const int width = std::min (animatedTile, white.width - left);

                for (int y = top; y < bottom; ++y)
                    if (std::memcmp (white.getPixelPointer (left, y), dark.getPixelPointer (left, y),
                                     (size_t) (width * white.pixelStride)) != 0)
                    {
                        // Along the row, a tile joins the one before it.
                        if (! tiles.empty() && tiles.back().getY() == top && tiles.back().getRight() == left)
                            tiles.back().setWidth (tiles.back().getWidth() + width);
                        else
                            tiles.push_back ({ left, top, width, bottom - top });
                        break;
                    }
            }
        }

        // What drawing the colour white adds to the black drawing; a tile where it takes
        // anything away does not follow the colour linearly and is drawn.
        if (mixes && ! tiles.empty())
        {
            juce::Image weight (juce::Image::RGB, white.width, white.height, false);
            const juce::Image::BitmapData added (weight, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < white.height; ++y)
            {
                const auto* light = white.getLinePointer (y);
                const auto* shade = dark.getLinePointer (y);
                auto* out = added.getLinePointer (y);

                for (int b = 0; b < white.width * 3; ++b)
                {
                    const int difference = (int) light[b] - (int) shade[b];

                    if (difference < 0)
                        tileMixes[(size_t) ((y / animatedTile) * tilesAcross + b / 3 / animatedTile)] = false;

                    out[b] = (juce::uint8) std::max (difference, 0);
                }
            }

            mixWeights[colour] = weight;
            foundTiles[colour] = tiles;
        }

        animatedAreas[colour].clear();
        keepAnimatedArea (animatedAreas[colour], std::move (tiles));
    }

    animatedAreaKnown = true;
    pointersFound = darkPointers();
    sortMixedPartsNext = mixes;
}

void PanelImageCache::sortMixedParts()
{
    if (! mixBase.isValid() || mixBase.getBounds() != image.getBounds() || image.getFormat() != juce::Image::RGB)
    {
        forgetMixedParts();
        return;
    }

    // A tile mixes when every pixel of it mixed in the colours of now lies within rounding
    // of what was drawn in them.
    const ColourMix mix (auroraColours());
    const MixImages from (mixBase, mixWeights);
    const juce::Image::BitmapData shown (image, juce::Image::BitmapData::readOnly);
    juce::uint8 mixed[animatedTile * 3 + 16];

    const auto mixesAsDrawn = [&] (juce::Rectangle<int> tile)
    {
        for (int y = tile.getY(); y < tile.getBottom(); ++y)
        {
            mix.mix (from.at (tile.getX(), y), mixed, 0, tile.getWidth(), 1);
            const auto* drawn = shown.getPixelPointer (tile.getX(), y);

            for (int b = 0; b < tile.getWidth() * 3; ++b)
                if (std::abs ((int) mixed[b] - (int) drawn[b]) > mixRounding)
                    return false;
        }

        return true;
    };

    // The colours whose weights add anything in an area: only those are mixed there.
    const auto readersIn = [&] (juce::Rectangle<int> area)
    {
        juce::uint8 readers = 0;

        for (size_t colour = 0; colour < mixWeights.size(); ++colour)
            if (from.adds (colour, area))
                readers = (juce::uint8) (readers | 1u << colour);

        return readers;
    };

    // A mixed part keeps its own rows of the base and of the weights it reads, one after
    // the other: the images of the panel's size are let go once sorted.
    mixedPixels.clear();
    const auto keep = [&] (juce::Rectangle<int> area, juce::uint8 readers)
    {
        MixedPart part { area, readers, mixedPixels.size(), area };
        const auto rowBytes = (size_t) area.getWidth() * 3u;
        const auto source = from.at (area.getX(), area.getY(), readers);

        const auto keepRows = [&] (const juce::uint8* row, int stride)
        {
            for (int y = 0; y < area.getHeight(); ++y, row += stride)
                mixedPixels.insert (mixedPixels.end(), row, row + rowBytes);
        };

        keepRows (source.base, source.baseStride);
        for (size_t i = 0; i < source.count; ++i)
            keepRows (source.weights[i], source.weightStrides[i]);

        return part;
    };

    for (size_t colour = 0; colour < foundTiles.size(); ++colour)
    {
        std::vector<juce::Rectangle<int>> drawnTiles;
        juce::RectangleList<int> mixedTiles;

        for (const auto& run : foundTiles[colour])
        {
            juce::Rectangle<int> mixedRun;

            for (int left = run.getX(); left < run.getRight(); left += animatedTile)
            {
                const juce::Rectangle<int> tile (left, run.getY(), std::min (animatedTile, run.getRight() - left), run.getHeight());
                const auto index = (size_t) ((tile.getY() / animatedTile) * tilesAcross + left / animatedTile);

                if (! tileSorted[index])
                {
                    tileSorted[index] = true;
                    tileMixes[index] = tileMixes[index] && mixesAsDrawn (tile);
                }

                if (tileMixes[index])
                {
                    mixedRun = mixedRun.isEmpty() ? tile : mixedRun.getUnion (tile);
                    continue;
                }

                drawnTiles.push_back (tile);

                if (! mixedRun.isEmpty())
                    mixedTiles.addWithoutMerging (std::exchange (mixedRun, {}));
            }

            if (! mixedRun.isEmpty())
                mixedTiles.addWithoutMerging (mixedRun);
        }

        mixedTiles.consolidate();
        mixedParts[colour].clear();

        for (const auto& area : mixedTiles)
            mixedParts[colour].push_back (keep (area, readersIn (area)));
        // The window repaints a few rectangles around all of the colour's parts.
        partCovers[colour] = fewRectanglesCovering (foundTiles[colour], maxAnimatedAreas, animatedAreaSlackPixels);
        animatedAreas[colour].clear();
        keepAnimatedArea (animatedAreas[colour], std::move (drawnTiles));
        foundTiles[colour].clear();
    }

    tileMixes.clear();
    tileSorted.clear();
}

void PanelImageCache::mixAnimatedParts (const std::vector<MixedPart>& parts)
{
    if (parts.empty() || mixedPixels.empty())
        return;

    const ColourMix mix (auroraColours());
    const juce::Image::BitmapData to (image, juce::Image::BitmapData::readWrite);

    for (const auto& part : parts)
    {
        // What is left of a part that was cut by areas drawn since reads its rows where
        // they lie in the part as it was kept.
        const auto& kept = part.keptArea;
        const auto area = part.area.getIntersection (kept).getIntersection (image.getBounds());

        if (area.isEmpty())
            continue;

        const int stride = kept.getWidth() * 3;
        const auto plane = (size_t) stride * (size_t) kept.getHeight();
        const auto* first = mixedPixels.data() + part.kept
                          + (size_t) ((area.getY() - kept.getY()) * stride + (area.getX() - kept.getX()) * 3);

        MixSource source;
        source.base = first;
        source.baseStride = stride;

        for (size_t colour = 0; colour < 5; ++colour)
            if ((part.readers >> colour & 1u) != 0)
            {
                source.weights[source.count] = first + plane * (source.count + 1);
                source.weightStrides[source.count] = stride;
                source.colourOf[source.count++] = colour;
            }

        auto* out = to.getPixelPointer (area.getX(), area.getY());

        if (area != kept)
        {
            mix.mix (source, out, to.lineStride, area.getWidth(), area.getHeight());
            continue;
        }

        // A whole part's rows lie one after the other in what was kept: mixed as one run,
        // then put into the image's rows.
        const auto bytes = plane;
        wholePartMixed.resize (std::max (wholePartMixed.size(), bytes));
        mix.mixRun (source, wholePartMixed.data(), (int) bytes);

        for (int y = 0; y < area.getHeight(); ++y, out += to.lineStride)
            std::memcpy (out, wholePartMixed.data() + (size_t) y * (size_t) stride, (size_t) stride);
    }
}

void PanelImageCache::forgetMixedParts()
{
    mixBase = {};
    mixedPixels.clear();
    mixedPixels.shrink_to_fit();
    wholePartMixed.clear();
    wholePartMixed.shrink_to_fit();

    for (size_t colour = 0; colour < mixWeights.size(); ++colour)
    {
        mixWeights[colour] = {};
        foundTiles[colour].clear();
        mixedParts[colour].clear();
        partCovers[colour].clear();
        mixColoursNext[colour] = false;
    }

    tileMixes.clear();
    tileSorted.clear();
    sortMixedPartsNext = false;
}

std::vector<juce::Rectangle<int>> PanelImageCache::invalidateAnimatedColours (const std::array<bool, 5>& moved,
                                                                             bool mayFindParts)
{
    followsAnimatedColours = true;

    if (! knowsAnimatedParts() || ! (imageScale > 0.0f))
    {
        findAnimatedAreaNext = findAnimatedAreaNext || mayFindParts;
        invalidateAll();
        return { owner.getLocalBounds() };
    }

    std::vector<juce::Rectangle<int>> areas;

    // A knob's pointer switches between dark and white as its cap's brightness crosses a
    // line; the parts were found with the pointers as they were then. While a colour's
    // pointers are the other way, the mixed parts that read it are drawn instead.
    const auto switched = (juce::uint8) (darkPointers() ^ pointersFound);

    for (size_t colour = 0; colour < moved.size(); ++colour)
    {
        if (! moved[colour])
            continue;

        staleAnimatedPixels.insert (staleAnimatedPixels.end(), animatedAreas[colour].begin(), animatedAreas[colour].end());
        mixColoursNext[colour] = mixColoursNext[colour] || ! mixedParts[colour].empty();

        if (switched != 0)
            for (const auto& part : mixedParts[colour])
                if ((part.readers & switched) != 0)
                    staleAnimatedPixels.push_back (part.area);

        // What the window shows anew: around the parts drawn and mixed, when some are mixed.
        for (const auto& area : partCovers[colour].empty() ? animatedAreas[colour] : partCovers[colour])
            areas.push_back ((area.toFloat() / imageScale).getSmallestIntegerContainer().getIntersection (owner.getLocalBounds()));
    }

    return areas;
}

void PanelImageCache::drawInto (const juce::RectangleList<int>& clip)
{
    juce::Graphics imageGraphics (image);
    auto& context = imageGraphics.getInternalContext();

    if (! context.clipToRectangleList (clip))
        return;

    drawing.assign (clip.begin(), clip.end());

    if (! owner.isOpaque() && ! componentReplacesAreasBeingDrawn)
        clearAreasBeingDrawn();

    areaContexts.clear();
    areaContexts.resize (drawing.size());
    context.addTransform (juce::AffineTransform::scale (imageScale));

    if (auto* parent = owner.getParentComponent();
        parent != nullptr && parentBackgroundStamp != nullptr
        && ! layParentBackground (context.getPhysicalPixelScaleFactor()))
    {
        juce::Graphics::ScopedSaveState saved (imageGraphics);
        imageGraphics.setOrigin (-owner.getPosition());
        parent->paint (imageGraphics);
    }

    owner.paintEntireComponent (imageGraphics, true);
    areaContexts.clear();
    drawing.clear();
}

void PanelImageCache::clearAreasBeingDrawn()
{
    // Transparent black is all zeros, row by row.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (const auto& area : drawing)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            std::memset (pixels.getPixelPointer (area.getX(), y), 0, (size_t) (area.getWidth() * pixels.pixelStride));
}

bool PanelImageCache::layIntoAreasBeingDrawn (const juce::Image& layer)
{
    if (drawing.empty() || owner.isOpaque() || layer.getFormat() != image.getFormat()
        || layer.getBounds() != image.getBounds())
        return false;

    // Blending premultiplied pixels over transparent black gives those same pixels.
    const juce::Image::BitmapData from (layer, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData to (image, juce::Image::BitmapData::readWrite);

    for (const auto& area : drawing)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            std::memcpy (to.getPixelPointer (area.getX(), y), from.getPixelPointer (area.getX(), y),
                         (size_t) (area.getWidth() * to.pixelStride));

    return true;
}

namespace
{
/** Blends a row of source pixels over a row of the image, pixel by pixel as the renderer
    does, copying opaque pixels and passing over clear ones (which is what its blend
    gives for them). */
template <typename Target, typename Source>
void blendRow (Target* target, const Source* source, int width) noexcept
{
    if constexpr (std::is_same_v<Target, juce::PixelRGB> && std::is_same_v<Source, juce::PixelRGB>)
    {
        std::memcpy (target, source, (size_t) width * sizeof (juce::PixelRGB));
    }
    else
    {
        for (int x = 0; x < width; ++x)
        {
            const auto alpha = source[x].getAlpha();

            if (alpha == 0xff)
                target[x].set (source[x]);
            else if (alpha != 0)
                target[x].blend (source[x]);
        }
    }
}

template <typename Target, typename Source>
void blendArea (const juce::Image::BitmapData& to, const juce::Image::BitmapData& from, juce::Rectangle<int> area,
                juce::Point<int> at) noexcept
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        blendRow (reinterpret_cast<Target*> (to.getPixelPointer (area.getX(), y)),
                  reinterpret_cast<const Source*> (from.getPixelPointer (area.getX() - at.x, y - at.y)), area.getWidth());
}

bool blendsAsPixels (const juce::Image& image) noexcept
{
    return image.getFormat() == juce::Image::RGB || image.getFormat() == juce::Image::ARGB;
}

/** Blends `area` of the target (its pixels) from the source lying with its top left at
    `at`; both RGB or ARGB. */
void blendArea (const juce::Image::BitmapData& to, const juce::Image::BitmapData& from, juce::Rectangle<int> area,
                juce::Point<int> at) noexcept
{
    if (to.pixelFormat == juce::Image::RGB)
    {
        if (from.pixelFormat == juce::Image::RGB)
            blendArea<juce::PixelRGB, juce::PixelRGB> (to, from, area, at);
        else
            blendArea<juce::PixelRGB, juce::PixelARGB> (to, from, area, at);
    }
    else
    {
        if (from.pixelFormat == juce::Image::RGB)
            blendArea<juce::PixelARGB, juce::PixelRGB> (to, from, area, at);
        else
            blendArea<juce::PixelARGB, juce::PixelARGB> (to, from, area, at);
    }
}
} // namespace

std::optional<juce::Point<int>> wholePixelPlacement (const juce::AffineTransform& t) noexcept
{
    constexpr float tolerance = 0.002f;

    if (! (std::abs (t.mat01) < tolerance && std::abs (t.mat10) < tolerance && std::abs (t.mat00 - 1.0f) < tolerance
           && std::abs (t.mat11 - 1.0f) < tolerance))
        return std::nullopt;

    return juce::Point<int> (((int) (t.getTranslationX() * 256.0f) + 128) >> 8,
                             ((int) (t.getTranslationY() * 256.0f) + 128) >> 8);
}

bool PanelImageCache::layOver (const juce::Image& source, juce::Point<int> at, juce::Rectangle<int> clip,
                               juce::Rectangle<int> hole)
{
    if (drawing.empty() || ! source.isValid() || ! blendsAsPixels (source) || ! blendsAsPixels (image))
        return false;

    const juce::Image::BitmapData to (image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData from (source, juce::Image::BitmapData::readOnly);

    for (const auto& drawn : drawing)
    {
        const auto area = clip.getIntersection (drawn).getIntersection (source.getBounds() + at);

        if (area.isEmpty())
            continue;

        // The area less the hole, as up to four bands: above, below, left and right of it.
        const auto cut = hole.getIntersection (area);

        if (cut.isEmpty())
        {
            blendArea (to, from, area, at);
            continue;
        }

        for (const auto& band : { area.withBottom (cut.getY()), area.withTop (cut.getBottom()),
                                  cut.withX (area.getX()).withRight (cut.getX()), cut.withX (cut.getRight()).withRight (area.getRight()) })
            if (! band.isEmpty())
                blendArea (to, from, band, at);
    }

    return true;
}

bool PanelImageCache::drawInEachArea (juce::Rectangle<float> area, const std::function<void (juce::Graphics&)>& draw)
{
    return drawInEachArea (std::vector<juce::Rectangle<float>> { area }, draw);
}

bool PanelImageCache::drawInEachArea (const std::vector<juce::Rectangle<float>>& pieces,
                                      const std::function<void (juce::Graphics&)>& draw)
{
    if (drawing.empty())
        return false;

    std::vector<juce::Rectangle<int>> pixels;
    juce::Rectangle<int> bounds;

    for (const auto& piece : pieces)
    {
        pixels.push_back ((piece * imageScale).getSmallestIntegerContainer());
        bounds = bounds.getUnion (pixels.back());
    }

    for (size_t i = 0; i < drawing.size(); ++i)
    {
        if (! drawing[i].intersects (bounds)
            || std::none_of (pixels.begin(), pixels.end(), [&] (const auto& p) { return drawing[i].intersects (p); }))
            continue;

        // Made on first use and kept for the rest of this paint.
        auto& context = areaContexts[i];

        if (context == nullptr)
        {
            context = std::make_unique<juce::Graphics> (image);
            context->getInternalContext().clipToRectangle (drawing[i]);
            context->getInternalContext().addTransform (juce::AffineTransform::scale (imageScale));
        }

        // Cut down to the shape too: everything filled is first made into a table as tall as
        // the clip.
        juce::Graphics::ScopedSaveState saved (*context);

        if (context->reduceClipRegion ((bounds.toFloat() / imageScale).getSmallestIntegerContainer()))
            draw (*context);
    }

    return true;
}

std::optional<juce::Point<int>> PanelImageCache::parentBackgroundPlacement (const juce::Image& background) const
{
    if (! background.isValid() || ! blendsAsPixels (background) || ! blendsAsPixels (image))
        return std::nullopt;

    // Where the parent's paint lays its image into this one: its scale back by the image's
    // scale, from the parent's origin, composed as the renderer composes them, and put at
    // whole pixels as it puts them.
    const auto origin = (-owner.getPosition()).toFloat();
    return wholePixelPlacement (imageScale == 1.0f
                                    ? juce::AffineTransform::translation (origin)
                                    : juce::AffineTransform::scale (1.0f / imageScale)
                                          .followedBy (juce::AffineTransform::translation (origin)
                                                           .followedBy (juce::AffineTransform::scale (imageScale))));
}

bool PanelImageCache::layParentBackground (float paintScale)
{
    const auto background = backgroundForElsewhere.isValid() ? backgroundForElsewhere
                          : parentKeptBackground != nullptr  ? parentKeptBackground (imageScale)
                                                             : juce::Image();
    const auto at = parentBackgroundPlacement (background);

    if (! at)
        return false;

    const juce::Image::BitmapData to (image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData from (background, juce::Image::BitmapData::readOnly);

    // What the component covers with opaque pixels first needs nothing under it (asked at
    // the scale its paint will see).
    juce::Rectangle<int> covered;
    if (auto* covering = dynamic_cast<CoversOpaquely*> (&owner))
        covered = covering->pixelsCoveredOpaquely (paintScale);

    for (const auto& area : drawing)
    {
        juce::RectangleList<int> bands (area.getIntersection (background.getBounds() + *at));
        bands.subtract (covered);

        for (const auto& band : bands)
            blendArea (to, from, band, *at);
    }

    return true;
}

void PanelImageCache::keepParentBackground (std::function<uint64_t()> backgroundStamp,
                                            std::function<juce::Image (float)> keptBackground)
{
    parentBackgroundStamp = std::move (backgroundStamp);
    parentKeptBackground = std::move (keptBackground);
    owner.setOpaque (true);
    image = {};
    invalidateAll();
}

bool PanelImageCache::invalidateAll()
{
    wholeImageStale = true;
    staleArea.clear();
    staleAreaOfLight.clear();
    return true;
}

bool PanelImageCache::invalidate (const juce::Rectangle<int>& area)
{
    if (wholeImageStale)
        return ! keepRepaintsInsideWhileWhollyStale;

    if (const auto r = area.getIntersection (owner.getLocalBounds()); ! r.isEmpty())
    {
        staleArea.push_back (r);
        staleAreaOfLight.push_back (ScopedLightRepaint::active());
    }

    // Never painted for long (hidden), the list is kept short by joining it.
    if (staleArea.size() > mostStaleAreas)
    {
        juce::RectangleList<int> joined;
        for (const auto& r : staleArea)
            joined.add (r);

        joined.consolidate();
        staleArea.assign (joined.begin(), joined.end());

        if (staleArea.size() > mostStaleAreas / 2)
            staleArea = { joined.getBounds() };

        // Joined, they count as anything's.
        staleAreaOfLight.assign (staleArea.size(), false);
    }

    return true;
}

void PanelImageCache::releaseResources()
{
    forgetMixedParts();
    image = {};
    wholeImageStale = true;
    staleArea.clear();
    staleAreaOfLight.clear();
}

namespace
{
std::atomic<PanelThreads> panelThreads { PanelThreads::whenWorthIt };
std::atomic<size_t> drawnOnThreads { 0 };
} // namespace

void setPanelThreads (PanelThreads when)
{
    panelThreads = when;
}

size_t imagesDrawnOnThreads()
{
    return drawnOnThreads;
}

void drawStaleImagesOnThreads (const std::vector<PanelImageCache*>& images, float scale)
{
    const auto when = panelThreads.load();

    if (when == PanelThreads::never)
        return;

    std::vector<PanelImageCache*> ready;
    for (auto* kept : images)
        if (kept->readyToDrawElsewhere (scale))
            ready.push_back (kept);

    if (ready.size() >= (when == PanelThreads::always ? 1u : 2u))
    {
        // The largest first, so that no thread is left with one at the end.
        std::stable_sort (ready.begin(), ready.end(), [] (const PanelImageCache* a, const PanelImageCache* b)
                          { return a->image.getBounds().getWidth() * a->image.getBounds().getHeight()
                                 > b->image.getBounds().getWidth() * b->image.getBounds().getHeight(); });

        // What panels of a size share first, one of each size on each thread.
        std::vector<PanelImageCache*> ofEachSize;
        for (auto* kept : ready)
            if (std::none_of (ofEachSize.begin(), ofEachSize.end(), [kept] (const PanelImageCache* other)
                              { return other->owner.getLocalBounds() == kept->owner.getLocalBounds(); }))
                ofEachSize.push_back (kept);

        forEachOnThreads (ofEachSize.size(), 1, [&] (size_t i)
        {
            dynamic_cast<DrawnOnHelperThreads&> (ofEachSize[i]->owner).makeSharedDrawings (ofEachSize[i]->imageScale);
        });

        forEachOnThreads (ready.size(), 1, [&] (size_t i) { ready[i]->drawStaleAreas (ready[i]->imageScale); });
        drawnOnThreads += ready.size();
    }

    for (auto* kept : ready)
        kept->backgroundForElsewhere = {};
}

void cachePanelImage (juce::Component& component)
{
    if (dynamic_cast<PanelImageCache*> (component.getCachedComponentImage()) == nullptr)
        component.setCachedComponentImage (new PanelImageCache (component));
}

void invalidatePanelImages (juce::Component& parent, const juce::Component* except)
{
    for (auto* child : parent.getChildren())
        if (auto* cache = child != except ? dynamic_cast<PanelImageCache*> (child->getCachedComponentImage()) : nullptr)
            cache->invalidateAll();
}

std::vector<juce::Rectangle<int>> invalidateAnimatedColours (juce::Component& parent, const std::array<bool, 5>& moved,
                                                             const juce::Component* except)
{
    std::vector<juce::Rectangle<int>> areas;
    // Finding a panel's parts draws it whole several times: one panel a step, so that the
    // first steps after the finish is chosen (or the rack drawn anew) cost about what
    // drawing every panel again costs, spread over the steps that follow.
    int partsToFind = 1;

    for (auto* child : parent.getChildren())
    {
        auto* cache = child != except ? dynamic_cast<PanelImageCache*> (child->getCachedComponentImage()) : nullptr;

        if (cache == nullptr)
            continue;

        // A hidden panel draws again whole when it shows.
        if (! child->isVisible())
            cache->invalidateAll();
        else
        {
            // A panel waiting for its paint to find them (one off the screen may wait long)
            // leaves the step to the next.
            const bool mayFind = partsToFind > 0 && ! cache->knowsAnimatedParts() && ! cache->findsAnimatedPartsNext();
            partsToFind -= mayFind ? 1 : 0;

            for (const auto& area : cache->invalidateAnimatedColours (moved, mayFind))
                areas.push_back (area + child->getPosition());
        }
    }

    return areas;
}

} // namespace talvor
