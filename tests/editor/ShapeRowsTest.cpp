// A shape's rows taken without the renderer's tables must report, row by row, exactly the
// pixels, runs and levels that the renderer's table of the shape (over the pixels and a
// column past them) cut to the pixels reports: moving traces, chevrons and dashes are filled
// from them, and one level off would change a pixel.

#include "editor/cables/CableDrawing.h"
#include "editor/cables/CableGeometry.h"
#include "editor/cables/FlowDrawing.h"
#include "editor/render/ShapeCoverage.h"
#include "editor/render/ShapeRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using juce::Rectangle;

/** What a fill is told, call by call. */
struct Calls
{
    struct Call
    {
        int y, kind, x, width, level;
        bool operator== (const Call& other) const noexcept
        {
            return y == other.y && kind == other.kind && x == other.x && width == other.width && level == other.level;
        }
    };

    std::vector<Call> calls;
    int y = 0;

    void setEdgeTableYPos (int row) { y = row; }
    void handleEdgeTablePixel (int x, int level) { calls.push_back ({ y, 0, x, 1, level }); }
    void handleEdgeTablePixelFull (int x) { calls.push_back ({ y, 1, x, 1, 255 }); }
    void handleEdgeTableLine (int x, int width, int level) { calls.push_back ({ y, 2, x, width, level }); }
    void handleEdgeTableLineFull (int x, int width) { calls.push_back ({ y, 3, x, width, 255 }); }
};

Calls fromTables (const juce::Path& shape, const juce::AffineTransform& transform, Rectangle<int> pixels)
{
    juce::EdgeTable cut (pixels);
    cut.clipToEdgeTable (juce::EdgeTable (pixels.withWidth (pixels.getWidth() + 1), shape, transform));
    Calls calls;
    cut.iterate (calls);
    return calls;
}

Calls fromRows (talvor::ShapeRows& rows, const juce::Path& shape, const juce::AffineTransform& transform,
                Rectangle<int> pixels)
{
    rows.take (shape, transform, pixels);
    Calls calls;
    rows.iterate (calls);
    return calls;
}

/** The first call where the two differ, for the failure message. */
std::string firstDifference (const Calls& expected, const Calls& actual)
{
    std::ostringstream text;
    size_t i = 0;
    while (i < expected.calls.size() && i < actual.calls.size() && expected.calls[i] == actual.calls[i])
        ++i;

    const auto describe = [&text] (const char* name, const Calls& c, size_t at)
    {
        text << name << ": ";
        if (at < c.calls.size())
        {
            const auto& call = c.calls[at];
            text << "row " << call.y << " kind " << call.kind << " x " << call.x << " width " << call.width
                 << " level " << call.level;
        }
        else
        {
            text << "(none)";
        }
        text << "; ";
    };

    text << "call " << i << " of " << expected.calls.size() << "/" << actual.calls.size() << ": ";
    describe ("tables", expected, i);
    describe ("rows", actual, i);
    return text.str();
}

/** A trace-like polyline: a wave along a bent line, with noise, at any angle. */
std::vector<juce::Point<float>> somePolyline (std::mt19937& random, int count, juce::Point<float> origin, float length)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const float angle = juce::MathConstants<float>::twoPi * unit (random);
    const float bend = (unit (random) - 0.5f) * 2.0f;
    const float swing = unit (random) < 0.2f ? 40.0f * unit (random) : 11.0f * unit (random);
    const float cycles = 0.5f + 8.0f * unit (random);
    const float noise = unit (random) < 0.3f ? 3.0f : 0.0f;
    std::vector<juce::Point<float>> points;

    for (int i = 0; i < count; ++i)
    {
        const float along = (float) i / (float) std::max (1, count - 1);
        const float across = swing * std::sin (juce::MathConstants<float>::twoPi * cycles * along)
                             + bend * 60.0f * along * (1.0f - along) + noise * (unit (random) - 0.5f);
        const float s = length * along;
        points.push_back ({ origin.x + s * std::cos (angle) - across * std::sin (angle),
                            origin.y + s * std::sin (angle) + across * std::cos (angle) });
    }

    // Now and then two points on top of each other, or a sharp fold back.
    if (count > 4 && unit (random) < 0.2f)
        points[(size_t) count / 2] = points[(size_t) count / 2 - 1];
    if (count > 4 && unit (random) < 0.2f && count / 3 >= 2)
        points[(size_t) count / 3] = points[(size_t) count / 3 - 2];

    return points;
}
} // namespace

// Thousands of outlines as the flow display strokes them (traces, chevrons, dashes, glows:
// mitred polylines at sub-pixel places and zooms 0.4-2), and a few of other kinds (rounded
// joints, which hold curves; open shapes; even-odd fills), each cut to pixels that hold all
// of it, part of it, or lie beside it on any side.
TEST (ShapeRows, ReportTheRowsOfTheFrameworksTableCutToThePixels)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    talvor::ShapeRows rows;
    int rowsCompared = 0;

    for (int round = 0; round < 4000; ++round)
    {
        const float scale = 0.4f + 1.6f * unit (random);
        const int kind = round % 10;
        const int count = kind < 6 ? 64 : (kind == 6 ? 3 : (kind == 7 ? 5 : 2 + (int) (random() % 40)));
        const juce::Point<float> origin (-50.0f + 500.0f * unit (random), -50.0f + 400.0f * unit (random));
        const float length = kind == 6 ? 6.0f + 6.0f * unit (random) : 10.0f + 400.0f * unit (random);
        const auto points = somePolyline (random, count, origin, length);

        juce::Path shape;
        if (kind < 6)
        {
            const float width = kind < 4 ? talvor::flowdrawing::traceWidth : 3.5f + 2.0f * unit (random);
            shape = talvor::flowdrawing::strokedPolyline (points.data(), count, width, scale);
        }
        else if (kind == 6)
        {
            shape = talvor::flowdrawing::strokedPolyline (points.data(), count, talvor::flowdrawing::chevronWidth, scale);
        }
        else if (kind == 7)
        {
            shape = talvor::flowdrawing::strokedPolyline (points.data(), count, unit (random) < 0.5f ? 5.5f : 7.0f, scale);
        }
        else if (kind == 8)
        {
            juce::PathStrokeType (0.5f + 6.0f * unit (random), juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
                .createStrokedPath (shape, talvor::flowdrawing::polyline (points.data(), count), {}, scale);
        }
        else
        {
            // The points filled as they stand, open or closed, either winding rule.
            shape = talvor::flowdrawing::polyline (points.data(), count);
            if (unit (random) < 0.5f)
                shape.closeSubPath();
            shape.setUsingNonZeroWinding (unit (random) < 0.5f);
        }

        const auto transform = juce::AffineTransform::scale (scale);
        const auto shapePixels = shape.getBoundsTransformed (transform).getSmallestIntegerContainer();

        // Pixels around all of it, and pieces of it (some reaching past it on a side, some
        // beside it altogether), at whole pixels as the fills take them.
        std::vector<Rectangle<int>> cuts { shapePixels, shapePixels.expanded (3) };

        for (int i = 0; i < 4; ++i)
        {
            const int w = 1 + (int) (random() % (unsigned) std::max (2, shapePixels.getWidth() + 8));
            const int h = 1 + (int) (random() % (unsigned) std::max (2, shapePixels.getHeight() + 8));
            const int x = shapePixels.getX() - 6 + (int) (random() % (unsigned) std::max (2, shapePixels.getWidth() + 12));
            const int y = shapePixels.getY() - 6 + (int) (random() % (unsigned) std::max (2, shapePixels.getHeight() + 12));
            cuts.push_back ({ x - w / 2, y - h / 2, w, h });
        }

        for (const auto& pixels : cuts)
        {
            if (pixels.isEmpty())
                continue;

            const auto expected = fromTables (shape, transform, pixels);
            const auto actual = fromRows (rows, shape, transform, pixels);
            ASSERT_TRUE (expected.calls == actual.calls)
                << "round " << round << " kind " << kind << " scale " << scale << " pixels " << pixels.toString()
                << ": " << firstDifference (expected, actual);
            rowsCompared += pixels.getHeight();
        }
    }

    EXPECT_GT (rowsCompared, 100000);
}

// A shape's kept coverage made from its rows is the coverage made from the tables.
TEST (ShapeRows, KeptCoverageFromRowsIsTheCoverageFromTheTables)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    talvor::ShapeRows rows;

    for (int round = 0; round < 200; ++round)
    {
        const float scale = 0.4f + 1.6f * unit (random);
        const auto points = somePolyline (random, 64, { 300.0f * unit (random), 300.0f * unit (random) },
                                          50.0f + 300.0f * unit (random));
        const auto shape = talvor::flowdrawing::strokedPolyline (points.data(), 64, talvor::flowdrawing::traceWidth, scale);
        const auto transform = juce::AffineTransform::scale (scale);
        const auto pixels = shape.getBoundsTransformed (transform).getSmallestIntegerContainer();

        juce::EdgeTable cut (pixels);
        cut.clipToEdgeTable (juce::EdgeTable (pixels.withWidth (pixels.getWidth() + 1), shape, transform));
        const auto fromTables = talvor::Coverage::of (cut);
        rows.take (shape, transform, pixels);
        const auto fromRows = talvor::Coverage::of (rows);

        ASSERT_EQ (fromTables.area, fromRows.area);
        ASSERT_EQ (fromTables.bounds, fromRows.bounds);
        ASSERT_EQ (fromTables.rowStarts, fromRows.rowStarts);
        ASSERT_EQ (fromTables.runs.size(), fromRows.runs.size());

        for (size_t i = 0; i < fromTables.runs.size(); ++i)
        {
            const auto &a = fromTables.runs[i], &b = fromRows.runs[i];
            ASSERT_TRUE (a.x == b.x && a.width == b.width && a.level == b.level && a.kind == b.kind)
                << "round " << round << " run " << i;
        }
    }
}

// A cable's stroked outline, kept as its coverage cut to the pixels around it, fills the
// pixels the renderer's own fill of the outline lays: long cables across a large rack, short
// ones, zooms from small to large, at sub-pixel places.
TEST (ShapeRows, CableOutlineCoverageFillsAsTheRendererFillsTheOutline)
{
    std::mt19937 random (54);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    int pixelsCompared = 0;

    for (int round = 0; round < 40; ++round)
    {
        const float height = 900.0f + 600.0f * unit (random);
        const float scale = 0.5f + 1.5f * unit (random);
        const juce::Point<float> start { 20.0f + 1500.0f * unit (random), 20.0f + (height - 40.0f) * unit (random) };
        const auto end = round % 3 == 0 ? start + juce::Point<float> (60.0f * unit (random), 40.0f * unit (random))
                                        : juce::Point<float> { 20.0f + 1500.0f * unit (random),
                                                               20.0f + (height - 40.0f) * unit (random) };
        juce::Path outline;
        talvor::cableStroke (4.0f + 6.0f * unit (random)).createStrokedPath (outline, talvor::cablePath (start, end, height));

        const auto transform = juce::AffineTransform::scale (scale);
        const auto area = outline.getBoundsTransformed (transform).expanded (2.0f).getSmallestIntegerContainer();
        const auto coverage = talvor::Coverage::of (outline, transform, area);

        // Both drawn into images reaching from the origin past the outline, so that they
        // share their pixels' places with the layer's.
        const auto makeImage = [&] { return juce::Image (juce::Image::ARGB, area.getRight() + 2, area.getBottom() + 2, true); };
        const auto colour = juce::Colour::fromFloatRGBA (unit (random), unit (random), unit (random), 0.5f + 0.5f * unit (random));
        auto expected = makeImage(), actual = makeImage();
        {
            juce::Graphics g (expected);
            g.setColour (colour);
            g.fillPath (outline, transform);
        }
        {
            const juce::Image::BitmapData pixels (actual, juce::Image::BitmapData::readWrite);
            coverage.fill (pixels, colour, actual.getBounds());
        }

        const juce::Image::BitmapData a (expected, juce::Image::BitmapData::readOnly), b (actual, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < expected.getHeight(); ++y)
            ASSERT_EQ (0, std::memcmp (a.getLinePointer (y), b.getLinePointer (y), (size_t) a.lineStride))
                << "round " << round << " row " << y << " scale " << scale;

        pixelsCompared += area.getWidth() * area.getHeight();
    }

    EXPECT_GT (pixelsCompared, 1000000);
}
