#include "editor/render/RackCompositor.h"

#include "editor/render/JuceInternals.h"
#include "editor/render/PanelImageCache.h"
#include "editor/render/ParallelDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#if defined (__SSE2__)
 #include <emmintrin.h>
 #include <tmmintrin.h>
 #include <immintrin.h>
#endif

namespace talvor
{
namespace
{
using juceInternals::SoftwareState;
using juceInternals::RectangleListRegion;
using juceInternals::landingPixel;
using juceInternals::deviceClip;
using juceInternals::devicePixelsInside;

#if defined (__SSE2__) && (defined (__GNUC__) || defined (__clang__))
 // Rows laid with wider instructions where the processor has them, chosen as it runs.
 #define TALVOR_WIDER_ROWS 1

/** Four pixels at a time by one byte shuffle: each pixel's three bytes moved to the low
    three of its word and the alpha byte set. Reads 16 bytes at a time, so it stops while
    six pixels are left and returns where it stopped. */
__attribute__ ((target ("ssse3"))) size_t copyOpaqueRowShuffled (uint8_t* to, const uint8_t* from, size_t width) noexcept
{
    const auto spread = _mm_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const auto alpha = _mm_set1_epi32 ((int) 0xff000000u);
    size_t x = 0;

    for (; x + 6 <= width; x += 4)
    {
        const auto bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (from + 3 * x));
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (to + 4 * x), _mm_or_si128 (_mm_shuffle_epi8 (bytes, spread), alpha));
    }

    return x;
}

bool canShuffleBytes() noexcept
{
    static const bool can = __builtin_cpu_supports ("ssse3");
    return can;
}
#endif

/** Opaque pixels copied into a row of ARGB with their alpha set, as PixelARGB::set does
    pixel by pixel: four at a time (by a byte shuffle where the processor has one, else
    from three words of their bytes), the last few on their own so no read passes the end
    of the row. */
void copyOpaqueRow (juce::PixelARGB* target, const juce::PixelRGB* source, size_t width) noexcept
{
    static_assert (sizeof (juce::PixelRGB) == 3 && sizeof (juce::PixelARGB) == 4);
    const auto* from = reinterpret_cast<const uint8_t*> (source);
    auto* to = reinterpret_cast<uint8_t*> (target);
    size_t x = 0;

    if constexpr (juce::PixelRGB::indexB == 0 && juce::PixelARGB::indexB == 0)
    {
        // Blue, green and red in that order in both: each pixel's three bytes are the low
        // three of its word.
       #if TALVOR_WIDER_ROWS
        if (canShuffleBytes())
            x = copyOpaqueRowShuffled (to, from, width);
       #endif

        for (; x + 4 <= width; x += 4)
        {
            uint64_t low;
            uint32_t high;
            std::memcpy (&low, from + 3 * x, sizeof (low));
            std::memcpy (&high, from + 3 * x + 8, sizeof (high));

            const uint64_t first = (low & 0xffffffu) | ((low >> 24 & 0xffffffu) << 32) | 0xff000000ff000000u;
            const uint64_t second = ((low >> 48) | ((uint64_t) high << 16 & 0xffffffu)) | ((uint64_t) (high >> 8) << 32)
                                  | 0xff000000ff000000u;
            std::memcpy (to + 4 * x, &first, sizeof (first));
            std::memcpy (to + 4 * x + 8, &second, sizeof (second));
        }
    }

    for (; x < width; ++x)
        target[x].set (source[x]);
}

#if TALVOR_WIDER_ROWS
/** Channels of premultiplied pixels (16 bits each) over those of the target: the source's
    plus the target's times (256 - source alpha) / 256. */
__attribute__ ((target ("avx2"))) inline __m256i blendedChannels (__m256i from, __m256i onto) noexcept
{
    const auto alphas = _mm256_shufflehi_epi16 (_mm256_shufflelo_epi16 (from, _MM_SHUFFLE (3, 3, 3, 3)),
                                                _MM_SHUFFLE (3, 3, 3, 3));
    const auto kept = _mm256_srli_epi16 (_mm256_mullo_epi16 (onto, _mm256_sub_epi16 (_mm256_set1_epi16 (256), alphas)), 8);
    return _mm256_add_epi16 (from, kept);
}

/** Eight premultiplied pixels at a time blended over ARGB as blendRow does four at a time
    (below), each channel by the same arithmetic; returns where it stopped, with fewer
    than eight left. */
__attribute__ ((target ("avx2"))) size_t blendRowWide (juce::PixelARGB* target, const juce::PixelARGB* source,
                                                        size_t width) noexcept
{
    const auto zero = _mm256_setzero_si256();
    size_t x = 0;

    for (; x + 8 <= width; x += 8)
    {
        const auto from = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (source + x));

        if (_mm256_movemask_epi8 (_mm256_cmpeq_epi32 (from, zero)) == -1)
            continue;

        // Unpacking and packing both work within each half, so every pixel returns to
        // its own place.
        auto* to = reinterpret_cast<__m256i*> (target + x);
        const auto onto = _mm256_loadu_si256 (to);
        const auto low = blendedChannels (_mm256_unpacklo_epi8 (from, zero), _mm256_unpacklo_epi8 (onto, zero));
        const auto high = blendedChannels (_mm256_unpackhi_epi8 (from, zero), _mm256_unpackhi_epi8 (onto, zero));
        _mm256_storeu_si256 (to, _mm256_packus_epi16 (low, high));
    }

    return x;
}

bool canBlendWide() noexcept
{
    static const bool can = __builtin_cpu_supports ("avx2");
    return can;
}
#endif

/** Blends a row of premultiplied pixels over a row of the target as the renderer's copy
    does, passing over clear pixels (which leave the target as it is) several at a time:
    most of a layer of cables is clear. */
template <typename Target>
void blendRow (Target* target, const juce::PixelARGB* source, size_t width) noexcept
{
    size_t x = 0;

   #if defined (__SSE2__)
    if constexpr (std::is_same_v<Target, juce::PixelARGB>)
    {
       #if TALVOR_WIDER_ROWS
        if (canBlendWide())
            x = blendRowWide (target, source, width);
       #endif

        // Four pixels at once, each channel as PixelARGB::blend makes it: the source's plus
        // the target's times (256 - source alpha) / 256, at most 255.
        const auto zero = _mm_setzero_si128();
        const auto full = _mm_set1_epi16 (256);
        const auto over = [&] (__m128i from, __m128i onto)
        {
            const auto alphas = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (from, _MM_SHUFFLE (3, 3, 3, 3)),
                                                     _MM_SHUFFLE (3, 3, 3, 3));
            const auto kept = _mm_srli_epi16 (_mm_mullo_epi16 (onto, _mm_sub_epi16 (full, alphas)), 8);
            return _mm_add_epi16 (from, kept);
        };

        for (; x + 4 <= width; x += 4)
        {
            const auto from = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (source + x));

            if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (from, zero)) == 0xffff)
                continue;

            auto* to = reinterpret_cast<__m128i*> (target + x);
            const auto onto = _mm_loadu_si128 (to);
            const auto low = over (_mm_unpacklo_epi8 (from, zero), _mm_unpacklo_epi8 (onto, zero));
            const auto high = over (_mm_unpackhi_epi8 (from, zero), _mm_unpackhi_epi8 (onto, zero));
            _mm_storeu_si128 (to, _mm_packus_epi16 (low, high));
        }
    }
   #endif

    while (x < width)
    {
        if (x + 4 <= width)
        {
            uint64_t pair[2];
            std::memcpy (pair, source + x, sizeof (pair));

            if ((pair[0] | pair[1]) == 0)
            {
                x += 4;
                continue;
            }
        }

        for (const auto end = std::min (x + 4, width); x < end; ++x)
        {
            const auto over = source[x].getNativeARGB();

            if (over == 0)
                continue;

            if ((over >> 24) == 0xff)
                target[x].set (source[x]);
            else
                target[x].blend (source[x]);
        }
    }
}

/** Lays one row of `area` of the target from the layer's image, as the renderer's copy
    would: every pixel blended over the target, where a transparent one leaves it and an
    opaque one replaces it. Pixels lie packed in both images (checked by the caller). */
template <typename Target, typename Source>
void layRow (const juce::Image::BitmapData& to, const juce::Image::BitmapData& from, juce::Rectangle<int> area,
             juce::Point<int> at, int y)
{
    const auto width = (size_t) area.getWidth();
    auto* target = reinterpret_cast<Target*> (to.getPixelPointer (area.getX(), y));
    const auto* source = reinterpret_cast<const Source*> (from.getPixelPointer (area.getX() - at.x, y - at.y));

    if constexpr (std::is_same_v<Target, Source> && std::is_same_v<Source, juce::PixelRGB>)
    {
        std::memcpy (target, source, width * sizeof (Source));
    }
    else if constexpr (std::is_same_v<Source, juce::PixelARGB>)
    {
        blendRow (target, source, width);
    }
    else if constexpr (std::is_same_v<Target, juce::PixelARGB>)
    {
        copyOpaqueRow (target, source, width);
    }
    else
    {
        for (size_t x = 0; x < width; ++x)
            target[x].set (source[x]);
    }
}

/** One image laid over a part of the target: its pixels and where its top left lands. */
struct LaidPart
{
    const juce::Image::BitmapData* from;
    juce::Rectangle<int> area;
    juce::Point<int> at;
};

/** Lays the parts, each over those before it, one row at a time: every part that meets a
    row is laid over it before the next row, so the row is still in the cache when the
    next layer comes to it. Each pixel sees the same layers in the same order as when each
    part is laid whole in turn. */
template <typename Target>
void layPartsOfTarget (const juce::Image::BitmapData& to, const std::vector<LaidPart>& parts, int top, int bottom)
{
    for (int y = top; y < bottom; ++y)
        for (const auto& part : parts)
        {
            if (y < part.area.getY() || y >= part.area.getBottom())
                continue;

            if (part.from->pixelFormat == juce::Image::ARGB)
                layRow<Target, juce::PixelARGB> (to, *part.from, part.area, part.at, y);
            else
                layRow<Target, juce::PixelRGB> (to, *part.from, part.area, part.at, y);
        }
}

void layParts (const juce::Image::BitmapData& to, const std::vector<LaidPart>& parts)
{
    if (parts.empty())
        return;

    int top = parts.front().area.getY(), bottom = parts.front().area.getBottom();
    for (const auto& part : parts)
    {
        top = std::min (top, part.area.getY());
        bottom = std::max (bottom, part.area.getBottom());
    }

    if (to.pixelFormat == juce::Image::ARGB)
        layPartsOfTarget<juce::PixelARGB> (to, parts, top, bottom);
    else
        layPartsOfTarget<juce::PixelRGB> (to, parts, top, bottom);
}

void lay (const juce::Image::BitmapData& to, const juce::Image::BitmapData& from, juce::Rectangle<int> area,
          juce::Point<int> at)
{
    if (! area.isEmpty())
        layParts (to, { { &from, area, at } });
}

/** Whether the compositor can lay pixels of this image (or write them into it): ARGB or
    RGB, packed. */
bool isLaidImage (const juce::Image& image)
{
    if (image.getFormat() != juce::Image::ARGB && image.getFormat() != juce::Image::RGB)
        return false;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    return pixels.pixelStride == (image.getFormat() == juce::Image::ARGB ? (int) sizeof (juce::PixelARGB)
                                                                          : (int) sizeof (juce::PixelRGB));
}
} // namespace

RackCompositor::RackCompositor (juce::Component& rack, std::function<juce::Image (float)> surface,
                                std::function<juce::RectangleList<int> (const juce::Component&)> painted)
    : owner (rack), keptSurface (std::move (surface)), paintedArea (std::move (painted))
{
}

void RackCompositor::paint (juce::Graphics& g)
{
    if (! composeInto (g))
        owner.paintEntireComponent (g, false);
}

template <typename Lay>
void RackCompositor::paintInOrder (juce::Graphics& g, const juce::RectangleList<int>& areas,
                                   const std::vector<PaintStep>& steps, Lay&& lay)
{
    // Where a child that keeps no image draws (the thin edges of the frame's bands over
    // the rack, say), each child in its order: the surface and the kept images laid, the
    // others painted over them the usual way. The same pixels as painting the whole rack
    // the usual way there, without the surface cut around every panel and every panel
    // drawn through the renderer.
    size_t first = 0;

    const auto layUpTo = [&] (size_t end)
    {
        for (const auto& area : areas)
            lay (area, first, end, first == 0);
    };

    for (size_t k = 0; k < steps.size(); ++k)
    {
        if (steps[k].unkept == nullptr)
            continue;

        layUpTo (k);
        first = k + 1;

        // A restored state is another object: the clip is made anew each time.
        juce::Graphics::ScopedSaveState saved (g);
        auto* state = juceInternals::softwareStateOf (g);
        state->clip = new RectangleListRegion (areas);
        g.setOrigin (steps[k].unkept->getPosition());
        g.reduceClipRegion (steps[k].unkept->getLocalBounds());
        steps[k].unkept->paintEntireComponent (g, false);
    }

    layUpTo (steps.size());
}

template <typename Compose>
void RackCompositor::composeAreas (const std::vector<juce::Rectangle<int>>& areas, Compose&& compose)
{
    std::vector<LaidPart> parts;
    int64_t pixels = 0;

    for (const auto& area : areas)
        pixels += (int64_t) area.getWidth() * area.getHeight();

    // Laying takes every pixel on its own, from the same layers in the same order whichever
    // band of rows it is laid in: a large paint is laid a few bands at once.
    constexpr int64_t pixelsWorthThreads = 1 << 18;
    constexpr int bands = 12;

    if (! laysLargePaintsOnThreads || pixels < pixelsWorthThreads)
    {
        for (const auto& area : areas)
            compose (area, parts);

        return;
    }

    auto rows = areas.front();
    for (const auto& area : areas)
        rows = rows.getUnion (area);

    const int bandRows = std::max (32, (rows.getHeight() + bands - 1) / bands);
    const auto bandCount = (size_t) ((rows.getHeight() + bandRows - 1) / bandRows);

    forEachOnThreads (bandCount, 1, [&] (size_t band)
    {
        const auto within = rows.withTop (rows.getY() + (int) band * bandRows).withHeight (bandRows);
        std::vector<LaidPart> ownParts;

        for (const auto& area : areas)
            if (const auto part = area.getIntersection (within); ! part.isEmpty())
                compose (part, ownParts);
    });
}

/** One kept image laid on the screen: where its top left falls and the clip it is laid in,
    both in the target's pixels. */
struct RackCompositor::Layer
{
    juce::Image image;
    juce::Point<int> at;
    juce::Rectangle<int> clip;

    juce::Rectangle<int> cover() const { return clip.getIntersection (image.getBounds() + at); }
};

/** The children in the order they are painted, their kept images drawn up to date first:
    each kept one a layer, the others painted the usual way where they draw. False when a
    kept image does not land at whole pixels. */
bool RackCompositor::takeChildLayers (juce::Graphics& g, juce::Rectangle<int> clipBounds, std::vector<Layer>& layers,
                                      juce::RectangleList<int>& paintedAsUsual)
{
    const auto& transform = juceInternals::softwareStateOf (g)->transform;
    const float scale = transform.getPhysicalPixelScaleFactor();

    // Kept images drawn anew whole (after a roll or a new finish) are drawn a few at once.
    shown.clear();
    for (auto* child : owner.getChildren())
        if (auto* kept = dynamic_cast<PanelImageCache*> (child->getCachedComponentImage());
            kept != nullptr && child->isVisible() && ! child->isTransformed() && child->getAlpha() >= 1.0f
            && deviceClip (transform, child->getBounds()).intersects (clipBounds))
            shown.push_back (kept);
    drawStaleImagesOnThreads (shown, scale);

    // The children in the order they are painted: each kept one is a layer; what the others
    // draw is painted the usual way.
    inOrder.clear();

    for (auto* child : owner.getChildren())
    {
        if (! child->isVisible())
            continue;

        auto* kept = dynamic_cast<PanelImageCache*> (child->getCachedComponentImage());

        if (kept == nullptr || child->isTransformed() || child->getAlpha() < 1.0f)
        {
            for (const auto& area : paintedArea (*child))
                paintedAsUsual.add (deviceClip (transform, area));

            inOrder.push_back ({ child, 0 });
            continue;
        }

        const auto clip = deviceClip (transform, child->getBounds()).getIntersection (clipBounds);

        if (clip.isEmpty())
            continue;

        auto childTransform = transform;
        childTransform.setOrigin (child->getPosition());
        const float childScale = childTransform.getPhysicalPixelScaleFactor();
        const auto* image = kept->upToDateImage (childScale);

        if (image == nullptr)
            continue;

        const auto at = landingPixel (childTransform, childScale);

        if (! at.has_value() || ! isLaidImage (*image))
            return false;

        inOrder.push_back ({ nullptr, layers.size() });
        layers.push_back ({ *image, *at, clip });
    }

    return true;
}

bool RackCompositor::composeInto (juce::Graphics& g)
{
    auto* state = juceInternals::softwareStateOf (g);

    if (state == nullptr || state->clip == nullptr || state->transform.isRotated || owner.getAlpha() < 1.0f
        || ! isLaidImage (state->image))
        return false;

    const auto* region = dynamic_cast<const RectangleListRegion*> (state->clip.get());

    if (region == nullptr)
        return false;

    const auto& transform = state->transform;
    const float scale = transform.getPhysicalPixelScaleFactor();
    const auto targetBounds = state->image.getBounds();
    const auto clipBounds = region->clip.getBounds().getIntersection (targetBounds);

    if (clipBounds.isEmpty())
        return true;

    std::vector<Layer> layers;
    juce::RectangleList<int> paintedAsUsual;

    if (! takeChildLayers (g, clipBounds, layers, paintedAsUsual))
        return false;

    // Taken after the children drew their stale areas, which may lay the surface anew.
    const auto surface = keptSurface (scale);
    const auto surfaceAt = landingPixel (transform, scale);

    if (! surface.isValid() || ! surfaceAt.has_value() || ! isLaidImage (surface))
        return false;

    const juce::Image::BitmapData target (state->image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData surfacePixels (surface, juce::Image::BitmapData::readOnly);
    const auto layerPixels = std::make_unique<std::optional<juce::Image::BitmapData>[]> (layers.size());

    for (size_t i = 0; i < layers.size(); ++i)
        layerPixels[i].emplace (layers[i].image, juce::Image::BitmapData::readOnly);

    const auto surfaceArea = surface.getBounds() + *surfaceAt;

    // A band of rows at a time, every layer over it before the next: the rows of a large
    // area laid one layer after the other would leave the cache before the next layer
    // comes to them. The bands lie on a grid of the target's rows, each with the layers
    // that reach it listed in their order: an area meets a few of them, not every panel.
    constexpr int bandRows = 32;
    covers.clear();
    layersInBand.resize ((size_t) ((targetBounds.getBottom() + bandRows - 1) / bandRows));

    for (auto& reaching : layersInBand)
        reaching.clear();

    for (size_t i = 0; i < layers.size(); ++i)
    {
        covers.push_back (layers[i].cover());

        if (const auto rows = covers.back().getIntersection (targetBounds); ! rows.isEmpty())
            for (int band = rows.getY() / bandRows; band <= (rows.getBottom() - 1) / bandRows; ++band)
                layersInBand[(size_t) band].push_back ((uint32_t) i);
    }

    const auto composeBand = [&] (juce::Rectangle<int> area, const std::vector<uint32_t>& reaching,
                                  std::vector<LaidPart>& parts)
    {
        // The surface only where no opaque image will cover it (the list is kept on this
        // thread: every band of every paint makes one).
        thread_local juce::RectangleList<int> bare;
        bare.clear();
        bare.add (area.getIntersection (surfaceArea));

        for (const auto i : reaching)
            if (layers[i].image.getFormat() == juce::Image::RGB && covers[i].intersects (area))
                bare.subtract (covers[i]);

        parts.clear();

        for (const auto& part : bare)
            parts.push_back ({ &surfacePixels, part, *surfaceAt });

        for (const auto i : reaching)
            if (const auto part = area.getIntersection (covers[i]); ! part.isEmpty())
                parts.push_back ({ &*layerPixels[i], part, layers[i].at });

        layParts (target, parts);
    };

    const auto compose = [&] (juce::Rectangle<int> area, std::vector<LaidPart>& parts)
    {
        for (int y = area.getY(); y < area.getBottom();)
        {
            const int band = y / bandRows;
            const int end = std::min (area.getBottom(), (band + 1) * bandRows);
            composeBand (area.withTop (y).withBottom (end), layersInBand[(size_t) band], parts);
            y = end;
        }
    };

    // Where the topmost child covers the rack, what lies under it is not seen: it alone is
    // painted there.
    juce::Component* topChild = nullptr;
    juce::RectangleList<int> coveredByTop;

    for (int i = owner.getNumChildComponents(); --i >= 0;)
    {
        auto* child = owner.getChildComponent (i);
        if (! child->isVisible())
            continue;

        if (coveredArea != nullptr && child->getCachedComponentImage() == nullptr && ! child->isTransformed()
            && child->getAlpha() >= 1.0f)
        {
            topChild = child;
            for (const auto& area : coveredArea (*child))
                coveredByTop.add (devicePixelsInside (transform, area));
            coveredByTop.clipTo (clipBounds);
        }
        break;
    }

    juce::RectangleList<int> leftToPaint;
    composed.clear();

    for (const auto& clipArea : region->clip)
    {
        const auto area = clipArea.getIntersection (targetBounds);

        if (area.isEmpty())
            continue;

        if (! paintedAsUsual.intersectsRectangle (area))
        {
            composed.push_back (area);
            continue;
        }

        // Split: the usual way where the others draw, composed around them.
        juce::RectangleList<int> usual (paintedAsUsual);
        usual.clipTo (area);

        for (const auto& part : usual)
            leftToPaint.addWithoutMerging (part);

        juce::RectangleList<int> around (area);
        around.subtract (paintedAsUsual);

        for (const auto& part : around)
            composed.push_back (part);
    }

    composeAreas (composed, compose);

    juce::RectangleList<int> topOnly;

    if (topChild != nullptr && ! coveredByTop.isEmpty())
    {
        topOnly = leftToPaint;
        topOnly.clipTo (coveredByTop);
        leftToPaint.subtract (coveredByTop);
    }

    const auto paintedOnTop = [] (const PaintStep& step)
    {
        return step.unkept == nullptr || (! step.unkept->isTransformed() && step.unkept->getAlpha() >= 1.0f);
    };

    if (! leftToPaint.isEmpty() && std::all_of (inOrder.begin(), inOrder.end(), paintedOnTop))
    {
        paintInOrder (g, leftToPaint, inOrder, [&] (juce::Rectangle<int> area, size_t firstStep, size_t endStep, bool withSurface)
        {
            std::vector<LaidPart> parts;

            for (int y = area.getY(); y < area.getBottom(); y += 32)
            {
                const auto band = area.withTop (y).withHeight (std::min (32, area.getBottom() - y));
                parts.clear();

                if (withSurface)
                    if (const auto part = band.getIntersection (surfaceArea); ! part.isEmpty())
                        parts.push_back ({ &surfacePixels, part, *surfaceAt });

                for (size_t k = firstStep; k < endStep; ++k)
                    if (const auto& step = inOrder[k]; step.unkept == nullptr)
                        if (const auto part = band.getIntersection (layers[step.layer].cover()); ! part.isEmpty())
                            parts.push_back ({ &*layerPixels[step.layer], part, layers[step.layer].at });

                layParts (target, parts);
            }
        });
    }
    else if (! leftToPaint.isEmpty())
    {
        juce::Graphics::ScopedSaveState saved (g);
        state->cloneClipIfMultiplyReferenced();
        state->clip = state->clip->clipToRectangleList (leftToPaint);

        if (state->clip != nullptr)
            owner.paintEntireComponent (g, false);
    }

    if (! topOnly.isEmpty())
    {
        // A restored state is another object, and the clip above may have been cut in
        // place: the clip is made anew from these areas, all inside the one given.
        juce::Graphics::ScopedSaveState saved (g);
        state = juceInternals::softwareStateOf (g);
        state->clip = new RectangleListRegion (topOnly);
        g.setOrigin (topChild->getPosition());
        topChild->paintEntireComponent (g, false);
    }

    return true;
}

std::optional<WholePixelTarget> wholePixelTarget (juce::Graphics& g)
{
    auto* state = juceInternals::softwareStateOf (g);

    if (state == nullptr || state->clip == nullptr || state->transform.isRotated || ! isLaidImage (state->image)
        || ! state->fillType.isColour() || state->fillType.colour.getAlpha() != 0xff)
        return std::nullopt;

    const auto* region = dynamic_cast<const RectangleListRegion*> (state->clip.get());
    const float scale = state->transform.getPhysicalPixelScaleFactor();
    const auto at = landingPixel (state->transform, scale);

    if (region == nullptr || ! at.has_value())
        return std::nullopt;

    auto clip = region->clip;
    clip.clipTo (state->image.getBounds());
    return WholePixelTarget { *at, std::move (clip), scale };
}

void blendRowOver (juce::PixelARGB* target, const juce::PixelARGB* source, size_t width) noexcept
{
    blendRow (target, source, width);
}

bool repaintAsDisjointAreas (juce::Component& component, const std::vector<juce::Rectangle<int>>& areas)
{
    std::vector<juce::Component*> levels;

    for (auto* level = &component; level != nullptr; level = level->getParentComponent())
    {
        // A hidden level repaints nothing.
        if (! level->isVisible())
            return true;

        levels.push_back (level);
    }

    auto* window = levels.back();

    // Kept images in between would each be told of every area; the window's own is told of
    // the joined ones (the same pixels) below.
    for (auto* level : levels)
        if (auto* kept = level->getCachedComponentImage();
            level != window && kept != nullptr && dynamic_cast<RackCompositor*> (kept) == nullptr)
            return false;

    if (window->isTransformed() || window->getWidth() <= 0 || window->getHeight() <= 0)
        return false;

    std::vector<juce::Rectangle<int>> inWindow;
    inWindow.reserve (areas.size());

    for (auto area : areas)
    {
        // Cut to each level's bounds and taken into its parent's space, as the repaint does.
        for (size_t k = 0; k < levels.size() && ! area.isEmpty(); ++k)
        {
            area = area.getIntersection (levels[k]->getLocalBounds());

            if (k + 1 < levels.size() && ! area.isEmpty())
                area = levels[k + 1]->getLocalArea (levels[k], area);
        }

        if (! area.isEmpty())
            inWindow.push_back (area);
    }

    auto* kept = window->getCachedComponentImage();
    auto* peer = window->isOnDesktop() ? window->getPeer() : nullptr;
    const auto peerBounds = peer != nullptr ? peer->getBounds() : juce::Rectangle<int>();
    const juce::Point<float> toPeer ((float) peerBounds.getWidth() / (float) window->getWidth(),
                                     (float) peerBounds.getHeight() / (float) window->getHeight());

    for (const auto& area : unionOfAreas (std::move (inWindow)))
        if ((kept == nullptr || kept->invalidate (area)) && peer != nullptr)
            peer->repaint (area * toPeer);

    return true;
}

std::optional<WindowPixels> keptImageInWindow (juce::Component& component)
{
    auto* kept = dynamic_cast<PanelImageCache*> (component.getCachedComponentImage());

    if (kept == nullptr || ! kept->holdsImage() || ! (kept->scale() > 0.0f))
        return std::nullopt;

    auto* window = &component;

    for (auto* level = component.getParentComponent(); level != nullptr; level = level->getParentComponent())
    {
        if (! level->isVisible())
            return std::nullopt;

        window = level;
    }

    for (auto* level = component.getParentComponent(); level != nullptr && level != window; level = level->getParentComponent())
        if (auto* between = level->getCachedComponentImage(); between != nullptr && dynamic_cast<RackCompositor*> (between) == nullptr)
            return std::nullopt;

    // A window off the desktop is painted into an image of its size by whoever keeps it.
    auto* peer = window->isOnDesktop() ? window->getPeer() : nullptr;

    if (window == &component || ! component.isVisible() || window->isTransformed()
        || (peer == nullptr && window->getCachedComponentImage() == nullptr)
        || (peer != nullptr
            && (peer->getPlatformScaleFactor() != 1.0 || peer->getBounds().getWidth() != window->getWidth()
                || peer->getBounds().getHeight() != window->getHeight())))
        return std::nullopt;

    // The image lands where the component's origin lies in the window, at its pixel scale.
    const auto size = component.getLocalBounds().toFloat();
    const auto shown = window->getLocalArea (&component, size);
    const float scale = kept->scale();

    if (size.isEmpty() || std::abs (shown.getWidth() - size.getWidth() * scale) > 0.01f * size.getWidth() * scale
        || std::abs (shown.getHeight() - size.getHeight() * scale) > 0.01f * size.getHeight() * scale)
        return std::nullopt;

    const auto origin = shown.getPosition();
    const juce::Point<int> at (juce::roundToInt (origin.x), juce::roundToInt (origin.y));

    if (std::abs (origin.x - (float) at.x) > 0.01f || std::abs (origin.y - (float) at.y) > 0.01f)
        return std::nullopt;

    return WindowPixels { at, scale, window->getLocalBounds() };
}

void repaintWindowPixels (juce::Component& component, const WindowPixels& placed,
                          const std::vector<juce::Rectangle<int>>& pixels)
{
    auto* kept = dynamic_cast<PanelImageCache*> (component.getCachedComponentImage());
    auto* window = component.getTopLevelComponent();
    auto* peer = window->isOnDesktop() ? window->getPeer() : nullptr;

    if (kept == nullptr)
        return;

    std::vector<juce::Rectangle<int>> inImage;
    inImage.reserve (pixels.size());

    for (const auto& r : pixels)
        inImage.push_back (r - placed.origin);

    kept->invalidatePixels (inImage, placed.scale);
    auto* windowKept = window->getCachedComponentImage();

    for (const auto& r : pixels)
        if ((windowKept == nullptr || windowKept->invalidate (r)) && peer != nullptr)
            peer->repaint (r);
}

bool layAtWholePixels (juce::Graphics& g, const juce::Image& image)
{
    const auto placed = isLaidImage (image) ? wholePixelTarget (g) : std::nullopt;

    if (! placed.has_value())
        return false;

    auto* state = juceInternals::softwareStateOf (g);
    const auto cover = (image.getBounds() + placed->at).getIntersection (state->image.getBounds());
    const juce::Image::BitmapData target (state->image, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);

    for (const auto& area : placed->clip)
        lay (target, source, area.getIntersection (cover), placed->at);

    return true;
}
} // namespace talvor
