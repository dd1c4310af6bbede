// A shape filled straight into some areas of a kept image, from a table made only over those
// areas or from its kept coverage, must lay each pixel exactly as its whole coverage cut to
// each area does: a detailed trace goes from one to the other as it moves and stands still,
// and the fills cut neighbouring areas together.

#include "editor/FlowDrawing.h"
#include "editor/SignalViews.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
using juce::Rectangle;

/** The shape's whole coverage cut to each area in turn, and filled, as the renderer fills
    a table through a clip. */
void fillAreaByArea (const juce::Image& image, const std::vector<Rectangle<int>>& areas, float scale,
                     const juce::Path& shape, juce::Colour colour)
{
    const auto coverage = talvor::shapeCoverage (shape, scale);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto shapeBounds = coverage->getMaximumBounds().withTrimmedRight (1);

    for (const auto& area : areas)
    {
        juce::EdgeTable cut (area.getIntersection (shapeBounds));
        if (cut.getMaximumBounds().isEmpty())
            continue;

        cut.clipToEdgeTable (*coverage);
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

        const std::vector<Rectangle<float>> everywhere { Rectangle<float> (0.0f, 0.0f, 1000.0f, 1000.0f) };
        auto expected = background.createCopy(), fromAreas = background.createCopy(), fromKept = background.createCopy();
        fillAreaByArea (expected, areas, scale, shape, colour);
        talvor::fillShapeInAreas (fromAreas, areas, scale, everywhere, shape, colour);
        talvor::fillCoverageInAreas (fromKept, areas, scale, everywhere, *talvor::shapeCoverage (shape, scale), colour);

        ASSERT_EQ (differingPixels (expected, fromAreas), 0) << "round " << round << ", scale " << scale;
        ASSERT_EQ (differingPixels (expected, fromKept), 0) << "round " << round << ", scale " << scale;
    }
}
