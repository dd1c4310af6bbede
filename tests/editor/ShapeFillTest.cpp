// A shape filled straight into some areas of a kept image, from a table made only over those
// areas or from its kept coverage, must lay each pixel exactly as its whole coverage cut to
// each area does: a detailed trace goes from one to the other as it moves and stands still,
// and the fills cut neighbouring areas together.

#include "editor/cables/FlowDrawing.h"
#include "editor/cables/SignalViews.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <random>

namespace
{
using juce::Rectangle;

/** The shape's whole coverage (a table of it over its bounds and a pixel past them on the
    right) cut to each area in turn, and filled, as the renderer fills a table through a clip. */
void fillAreaByArea (const juce::Image& image, const std::vector<Rectangle<int>>& areas, float scale,
                     const juce::Path& shape, juce::Colour colour)
{
    const auto toPixels = juce::AffineTransform::scale (scale);
    const auto shapeBounds = shape.getBoundsTransformed (toPixels).getSmallestIntegerContainer();
    const juce::EdgeTable coverage (shapeBounds.withWidth (shapeBounds.getWidth() + 1), shape, toPixels);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    for (const auto& area : areas)
    {
        juce::EdgeTable cut (area.getIntersection (shapeBounds));
        if (cut.getMaximumBounds().isEmpty())
            continue;

        cut.clipToEdgeTable (coverage);
        juce::RenderingHelpers::EdgeTableFillers::renderSolidFill (cut, pixels, colour.getPixelARGB(), false,
                                                                    (juce::PixelARGB*) nullptr);
    }
}

/** Disjoint areas on an 8 px grid, some tiles joined with their neighbours in a row, so
    areas touch one another on every side. */
std::vector<Rectangle<int>> someAreas (std::mt19937& random, Rectangle<int> bounds)
{
    std::vector<Rectangle<int>> areas;

    for (int y = bounds.getY(); y < bounds.getBottom(); y += 8)
        for (int x = bounds.getX(); x < bounds.getRight();)
        {
            const int tiles = 1 + (int) (random() % 4);
            const auto area = Rectangle<int> (x, y, 8 * tiles, 8).getIntersection (bounds);

            if (random() % 3 != 0)
                areas.push_back (area);

            x += 8 * tiles;
        }

    return areas;
}

juce::Image noise (std::mt19937& random, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto alpha = (juce::uint8) (random() % 256);
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (random() % 256), (juce::uint8) (random() % 256),
                                                  (juce::uint8) (random() % 256), alpha));
        }

    return image;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    int differing = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += std::memcmp (pa.getPixelPointer (x, y), pb.getPixelPointer (x, y), 4) != 0 ? 1 : 0;

    return differing;
}

/** Fills the shape into the areas the three ways and counts the pixels where the fills from
    a table over the areas and from the kept coverage differ from the cuts of the whole. */
std::pair<int, int> differencesFromCuts (const juce::Image& background, const std::vector<Rectangle<int>>& areas,
                                         float scale, const juce::Path& shape, juce::Colour colour)
{
    const std::vector<Rectangle<float>> everywhere { Rectangle<float> (-1000.0f, -1000.0f, 3000.0f, 3000.0f) };
    auto expected = background.createCopy(), fromAreas = background.createCopy(), fromKept = background.createCopy();
    fillAreaByArea (expected, areas, scale, shape, colour);
    talvor::fillShapeInAreas (fromAreas, areas, scale, everywhere, shape, colour);
    talvor::fillCoverageInAreas (fromKept, areas, scale, everywhere, *talvor::shapeCoverage (shape, scale), colour);
    return { differingPixels (expected, fromAreas), differingPixels (expected, fromKept) };
}
} // namespace

// Traces, chevrons and dashes as the flow display strokes them: mitred polylines that
// zigzag and fold back on themselves (overlapping mitres), at scales between whole pixels.
TEST (ShapeFill, FillsInAreasLayWhatTheWholeCoverageCutToEachAreaLays)
{
    std::mt19937 random (39);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    constexpr int width = 200, height = 120;

    for (int round = 0; round < 120; ++round)
    {
        const float scale = 0.4f + 1.2f * unit (random);
        const int count = 3 + (int) (random() % 62);
        std::vector<juce::Point<float>> points;

        for (int i = 0; i < count; ++i)
        {
            const float along = (float) i / (float) (count - 1);
            const float swing = round % 3 == 0 ? 60.0f : 14.0f;
            points.push_back ({ (10.0f + 180.0f * along) / scale * (round % 4 == 0 ? unit (random) : 1.0f),
                                (60.0f + swing * (unit (random) - 0.5f) * 2.0f) / scale });
        }

        const float strokeWidth = round % 5 == 0 ? 7.0f : 0.8f + 2.5f * unit (random);
        const auto shape = talvor::flowdrawing::strokedPolyline (points.data(), (int) points.size(), strokeWidth, scale);
        const auto colour = juce::Colour ((juce::uint8) (random() % 256), (juce::uint8) (random() % 256),
                                          (juce::uint8) (random() % 256), 0.1f + 0.9f * unit (random));
        const auto areas = someAreas (random, { 0, 0, width, height });
        const auto background = noise (random, width, height);

        const auto [fromAreas, fromKept] = differencesFromCuts (background, areas, scale, shape, colour);
        ASSERT_EQ (fromAreas, 0) << "round " << round << ", scale " << scale;
        ASSERT_EQ (fromKept, 0) << "round " << round << ", scale " << scale;
    }
}

// Shapes and areas chosen to meet each way a cut of the coverage differs from the coverage
// itself: runs cut in the middle (the cut's first column is laid as a pixel of its own,
// which the framework blends with a rounding of its own), edges at fractions of a pixel on
// both sides of a cut, areas wider than the shape, rows with nothing in them, overlaps that
// leave two edges of the same level in a row, even-odd shapes, and the lowest and highest
// levels, in colours that blend and that replace.
TEST (ShapeFill, CutsOfRunsEdgesAndLevelsLayWhatTheCutsOfTheWholeLay)
{
    constexpr int width = 120, height = 64;
    const Rectangle<int> image (0, 0, width, height);

    const auto rectangle = [] (float x, float y, float w, float h)
    {
        juce::Path p;
        p.addRectangle (x, y, w, h);
        return p;
    };

    const auto twoBars = [] (bool nonZero)
    {
        // Two bars crossing (and, apart, a bar below): overlaps and rows with nothing in them.
        juce::Path p;
        p.addRectangle (10.3f, 6.6f, 70.45f, 9.2f);
        p.addRectangle (30.7f, 2.25f, 12.6f, 20.5f);
        p.addRectangle (14.1f, 40.5f, 60.8f, 6.3f);
        p.setUsingNonZeroWinding (nonZero);
        return p;
    };

    const auto thinBar = [] (float levels)
    {
        // A bar a few 256ths of a row high: every pixel of its row at a low level.
        juce::Path p;
        p.addRectangle (7.4f, 20.0f, 93.3f, levels / 256.0f);
        p.addRectangle (7.0f, 30.0f + 1.0f - levels / 256.0f, 95.0f, levels / 256.0f);
        return p;
    };

    const auto abutting = []
    {
        // Two rectangles sharing a side at a fraction of a pixel: their edges there cancel,
        // in rows they cover in part too.
        juce::Path p;
        p.addRectangle (10.3f, 8.45f, 30.2f, 20.1f);
        p.addRectangle (40.5f, 8.45f, 30.0f, 20.1f);
        return p;
    };

    const auto ellipse = []
    {
        juce::Path p;
        p.addEllipse (12.37f, 5.81f, 83.3f, 41.9f);
        return p;
    };

    struct Shape
    {
        const char* name;
        juce::Path path;
        float scale;
    };

    const Shape shapes[] = {
        { "whole-pixel rectangle", rectangle (10.0f, 8.0f, 60.0f, 30.0f), 1.0f },
        { "fractional rectangle", rectangle (10.3f, 8.45f, 60.6f, 30.1f), 1.0f },
        { "fractional rectangle, scaled", rectangle (10.3f, 8.45f, 60.6f, 30.1f), 1.37f },
        { "crossing bars", twoBars (true), 1.0f },
        { "crossing bars, even-odd", twoBars (false), 1.0f },
        { "crossing bars, scaled", twoBars (true), 0.83f },
        { "abutting rectangles", abutting(), 1.0f },
        { "level 1", thinBar (1.0f), 1.0f },
        { "level 3", thinBar (3.0f), 1.0f },
        { "ellipse", ellipse(), 1.0f },
        { "ellipse, scaled", ellipse(), 1.21f },
    };

    const auto columns = [image] (int step, int offset)
    {
        std::vector<Rectangle<int>> areas;
        for (int x = offset; x < width; x += step)
            areas.push_back (Rectangle<int> (x, 0, step, height).getIntersection (image));
        return areas;
    };

    struct Areas
    {
        const char* name;
        std::vector<Rectangle<int>> areas;
    };

    const Areas areaLists[] = {
        { "one area wider than the shape", { image } },
        { "columns 1 px wide", columns (1, 0) },
        { "columns 2 px wide", columns (2, 1) },
        { "columns 7 px wide", columns (7, 3) },
        { "tiles", { { 0, 0, 11, 9 }, { 11, 0, 40, 9 }, { 51, 0, 69, 9 }, { 0, 9, 120, 12 }, { 5, 21, 100, 1 },
                     { 10, 22, 1, 20 }, { 11, 22, 60, 20 }, { 71, 22, 49, 20 }, { 0, 42, 33, 22 }, { 40, 42, 80, 22 } } },
    };

    const juce::Colour colours[] = { juce::Colour (0xff3080c0), juce::Colour (0x80e0a020), juce::Colour (0x10ffffff) };

    std::mt19937 random (3);
    const auto background = noise (random, width, height);

    for (const auto& shape : shapes)
        for (const auto& areas : areaLists)
            for (const auto colour : colours)
            {
                const auto [fromAreas, fromKept] = differencesFromCuts (background, areas.areas, shape.scale, shape.path, colour);
                EXPECT_EQ (fromAreas, 0) << shape.name << " in " << areas.name << ", colour " << colour.toString();
                EXPECT_EQ (fromKept, 0) << shape.name << " in " << areas.name << ", colour " << colour.toString();
            }
}

// The fills blend their colour with the framework's arithmetic but leave out its clamping,
// which only a colour whose components pass its alpha could need: over pixels of any bytes
// at all (components past their alpha, all 0s, all 255s) and in colours of every edge of
// alpha (none, the least, half, nearly and fully opaque; white, which comes closest to
// passing 255), each pixel must still come out as the framework's fill lays it.
TEST (ShapeFill, FillsOverAnyBytesInAnyAlphaLayWhatTheFrameworkLays)
{
    constexpr int width = 96, height = 64;
    std::mt19937 random (7);

    juce::Image rawBytes (juce::Image::ARGB, width, height, false);
    {
        const juce::Image::BitmapData pixels (rawBytes, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                auto* p = pixels.getPixelPointer (x, y);
                // Bands of all 0s and all 255s among the random bytes.
                for (int k = 0; k < 4; ++k)
                    p[k] = (juce::uint8) (y < 6 ? 0 : y < 12 ? 255 : random() % 256);
            }
    }

    std::vector<juce::Point<float>> zigzag;
    for (int i = 0; i < 24; ++i)
        zigzag.push_back ({ 4.0f + 3.7f * (float) i, 32.0f + (i % 2 == 0 ? -24.0f : 24.0f) });

    juce::Path bars;
    bars.addRectangle (3.3f, 2.6f, 80.45f, 9.2f);
    bars.addRectangle (30.7f, 1.25f, 12.6f, 60.5f);

    struct Shape
    {
        const char* name;
        juce::Path path;
        float scale;
    };

    const Shape shapes[] = {
        { "thin zigzag", talvor::flowdrawing::strokedPolyline (zigzag.data(), (int) zigzag.size(), 1.35f, 0.77f), 0.77f },
        { "wide zigzag", talvor::flowdrawing::strokedPolyline (zigzag.data(), (int) zigzag.size(), 5.5f, 1.0f), 1.0f },
        { "crossing bars", bars, 1.0f },
    };

    const juce::uint32 colours[] = { 0x00ffffff, 0x01ffffff, 0x80ffffff, 0xfeffffff, 0xffffffff,
                                     0xff000000, 0x7f10e0a0, 0xfe3080c0, 0x01000000 };

    const std::vector<Rectangle<int>> areaLists[] = {
        { { 0, 0, width, height } },
        someAreas (random, { 0, 0, width, height }),
    };

    for (const auto& shape : shapes)
        for (const auto argb : colours)
            for (size_t a = 0; a < std::size (areaLists); ++a)
            {
                const auto colour = juce::Colour (argb);
                const auto [fromAreas, fromKept] = differencesFromCuts (rawBytes, areaLists[a], shape.scale, shape.path, colour);
                EXPECT_EQ (fromAreas, 0) << shape.name << ", colour " << colour.toString() << ", areas " << a;
                EXPECT_EQ (fromKept, 0) << shape.name << ", colour " << colour.toString() << ", areas " << a;
            }
}
