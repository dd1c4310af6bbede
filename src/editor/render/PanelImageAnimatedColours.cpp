#include "editor/render/PanelImageCache.h"

#include "editor/render/AnimatedColours.h"
#include "editor/render/ColourMix.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

// The parts of a kept image that read the finish's animated colours: found by drawing the
// image with the colours set apart, kept as a few rectangles per colour, and, in an opaque
// image, sorted into those mixed from the drawings and those drawn again.

namespace talvor
{
namespace
{
/** The parts of a panel that read the animated colours are found in squares of this many
    pixels and kept as at most this many rectangles, a join covering at most this many pixels
    that neither area covers. */
constexpr int animatedTile = 4;
constexpr int maxAnimatedAreas = 48;
constexpr int64_t animatedAreaSlackPixels = 256;

/** How far a mixed pixel may lie from the pixel drawn in the same colours (of 255, in any
    channel) for its tile to be mixed rather than drawn. */
constexpr int mixRounding = 2;

/** The animated colours that knobs take as their caps with a dark pointer on them now, a
    bit for each in the order of auroraColours. */
juce::uint8 darkPointers()
{
    const auto colours = auroraColours();
    unsigned bits = 0;
    for (const auto cap : auroraColour::knobCaps)
        bits |= darkPointerOn (colours[cap]) ? 1u << cap : 0u;
    return (juce::uint8) bits;
}
} // namespace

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
                areas.push_back (keptChangeInParent (*child, area));
        }
    }

    return areas;
}
} // namespace talvor
