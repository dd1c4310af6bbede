#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

namespace talvor
{
/** A shape's coverage of a rectangle of pixels, row by row, exactly as the renderer holds
    it in a table of the shape over those pixels and one column more on the right, cut to
    the pixels:

        juce::EdgeTable cut (pixels);
        cut.clipToEdgeTable (juce::EdgeTable (pixels.withWidth (pixels.getWidth() + 1), shape, transform));

    Both tables are left out. The shape's outline is walked as the table walks it (the same
    flattening, the same edge points with the same arithmetic), but the points go straight
    into their rows, which are each sorted, summed into levels and cut as the two tables
    would do it. A row of the cut holds only the points where its level changes, so iterate
    reports the same pixels and runs, in the same order, as the cut's own iterate. Nothing is
    allocated once the storage has grown to the largest shape taken. */
class ShapeRows
{
public:
    /** Takes the rows of the shape through the transform over the pixels, which must be
        non-empty; what was taken before is dropped. */
    void take (const juce::Path& shape, const juce::AffineTransform& transform, juce::Rectangle<int> pixels);

    /** Rows kept on the calling thread (whole-rack paints take shapes on a few threads at
        once), for shapes taken one after another there. */
    static ShapeRows& ofThisThread();

    /** The rows and columns taken (the cut's bounds). */
    juce::Rectangle<int> getBounds() const noexcept { return bounds; }

    /** Calls back with each row's pixels and runs, as juce::EdgeTable::iterate does. */
    template <typename Callback>
    void iterate (Callback& callback) const noexcept
    {
        for (int row = 0; row < bounds.getHeight(); ++row)
        {
            const Edge* edge = edges.data() + rowStarts[(size_t) row];
            const Edge* const end = edges.data() + rowStarts[(size_t) row + 1];

            if (end - edge < 2)
                continue;

            callback.setEdgeTableYPos (bounds.getY() + row);
            int x = edge->x;
            int accumulated = 0;

            // Each edge's level holds up to the next edge; a run within one pixel adds
            // to that pixel, and a run across pixels lays its first pixel (with what was
            // added to it), the whole pixels after it, and keeps its last part.
            for (; edge + 1 != end; ++edge)
            {
                const int level = edge->level;
                const int endX = edge[1].x;
                const int endOfRun = endX / 256;

                if (endOfRun == x / 256)
                {
                    accumulated += (endX - x) * level;
                }
                else
                {
                    accumulated += (0x100 - (x & 0xff)) * level;
                    accumulated /= 256;
                    x /= 256;

                    if (accumulated > 0)
                    {
                        if (accumulated >= 255)
                            callback.handleEdgeTablePixelFull (x);
                        else
                            callback.handleEdgeTablePixel (x, accumulated);
                    }

                    if (level > 0)
                    {
                        const int pixels = endOfRun - ++x;

                        if (pixels > 0)
                            callback.handleEdgeTableLine (x, pixels, level);
                    }

                    accumulated = (endX & 0xff) * level;
                }

                x = endX;
            }

            accumulated /= 256;

            if (accumulated > 0)
            {
                x /= 256;

                if (accumulated >= 255)
                    callback.handleEdgeTablePixelFull (x);
                else
                    callback.handleEdgeTablePixel (x, accumulated);
            }
        }
    }

private:
    struct Edge
    {
        int x, level; // in 256ths of a pixel; the level from x to the next edge
    };

    juce::Rectangle<int> bounds;
    std::vector<uint32_t> rowStarts; // each row's first edge, then the end of the last row
    std::vector<Edge> edges;

    // Kept between takes so that they allocate nothing once grown.
    struct Point
    {
        int row, x, winding;
    };

    struct RowSums
    {
        int count = 0, left = 0;
        bool anyLeft = false, anyBeyond = false;
    };

    std::vector<Point> points;
    std::vector<Edge> sorted;
    std::vector<RowSums> rows;
};
} // namespace talvor
