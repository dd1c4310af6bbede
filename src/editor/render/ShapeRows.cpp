#include "editor/render/ShapeRows.h"

#include <algorithm>
#include <cstdlib>

namespace talvor
{
namespace
{
/** Room for at least this many, without setting those already there again. */
template <typename Item>
void growTo (std::vector<Item>& items, size_t size)
{
    if (items.size() < size)
        items.resize (std::max (size, 2 * items.size()));
}
} // namespace

ShapeRows& ShapeRows::ofThisThread()
{
    thread_local ShapeRows rows;
    return rows;
}

void ShapeRows::take (const juce::Path& shape, const juce::AffineTransform& transform, juce::Rectangle<int> pixels)
{
    jassert (! pixels.isEmpty());
    bounds = pixels;
    const int height = pixels.getHeight();

    // Positions are in 256ths of a pixel. The table of the shape reaches a column past the
    // pixels, and puts a point left of them on their left side and one right of that
    // column in its last 256th; the cut drops everything from the pixels' right side on.
    const int leftLimit = 256 * pixels.getX();
    const int topLimit = 256 * pixels.getY();
    const int cutRight = 256 * pixels.getRight();
    const int rightLimit = cutRight + 256;
    const int heightLimit = 256 * height;

    size_t used = 0; // points taken so far (the vector is only grown, never cleared)
    rows.assign ((size_t) height, {});

    const auto add = [&] (int x, int row, int winding)
    {
        auto& sums = rows[(size_t) row];

        if (x <= leftLimit)
        {
            // Everything on the left side is one point there: only the sum of its windings
            // counts.
            sums.left += winding;
            sums.anyLeft = true;
        }
        else if (x >= cutRight)
        {
            sums.anyBeyond = true;
        }
        else
        {
            ++sums.count;
            points[used++] = { row, x, winding };
        }
    };

    // The edge points of each straight piece of the flattened outline, each row's share of
    // it in steps of at most a row (shorter where the piece is shallow), at the piece's
    // position halfway down each step: the table's own walk, to the same rounding.
    juce::PathFlatteningIterator piece (shape, transform);

    while (piece.next())
    {
        auto y1 = juce::roundToInt (piece.y1 * 256.0f);
        auto y2 = juce::roundToInt (piece.y2 * 256.0f);

        if (y1 == y2)
            continue;

        y1 -= topLimit;
        y2 -= topLimit;
        const auto startY = y1;
        int direction = -1;

        if (y1 > y2)
        {
            std::swap (y1, y2);
            direction = 1;
        }

        y1 = std::max (y1, 0);
        y2 = std::min (y2, heightLimit);

        if (y1 >= y2)
            continue;

        const double startX = 256.0f * piece.x1;
        const double multiplier = (piece.x2 - piece.x1) / (piece.y2 - piece.y1);
        const auto stepSize = juce::jlimit (1, 256, 256 / (1 + (int) std::abs (multiplier)));

        // Room for every step: at most one a stepSize apart, and one more where each row starts.
        growTo (points, used + (size_t) ((y2 - y1) / stepSize + (y2 - y1) / 256 + 4));

        // A piece whose every step lies between the pixels' sides (the rounded ends of its
        // rows reach at most the multiplier past its own ends) needs no clamping nor sorting
        // out at the sides. Its steps in a row are laid in the order of their positions: the
        // row's sort then finds a run of them in place.
        const double reach = std::abs (multiplier) + 2.0;

        if (std::min (startX, 256.0 * piece.x2) - reach > (double) leftLimit
            && std::max (startX, 256.0 * piece.x2) + reach < (double) cutRight)
        {
            const bool leftwards = multiplier < 0.0;
            const int winding = direction;

            while (y1 < y2)
            {
                const int rowEnd = std::min (y2, (y1 | 255) + 1);
                const int row = y1 / 256;
                const int count = (rowEnd - y1 + stepSize - 1) / stepSize;
                rows[(size_t) row].count += count;
                auto* out = points.data() + used + (leftwards ? count - 1 : 0);
                const ptrdiff_t next = leftwards ? -1 : 1;
                used += (size_t) count;

                do
                {
                    const auto step = std::min (stepSize, rowEnd - y1);
                    *out = { row, juce::roundToInt (startX + multiplier * ((y1 + (step >> 1)) - startY)), winding * step };
                    out += next;
                    y1 += step;
                } while (y1 < rowEnd);
            }

            continue;
        }

        do
        {
            const auto step = juce::jmin (stepSize, y2 - y1, 256 - (y1 & 255));
            auto x = juce::roundToInt (startX + multiplier * ((y1 + (step >> 1)) - startY));

            if (x < leftLimit)
                x = leftLimit;
            else if (x >= rightLimit)
                x = rightLimit - 1;

            add (x, y1 / 256, direction * step);
            y1 += step;
        } while (y1 < y2);
    }

    // The points sorted into their rows, then by position within each row.
    rowStarts.resize ((size_t) height + 1);
    uint32_t start = 0;

    for (int row = 0; row < height; ++row)
    {
        rowStarts[(size_t) row] = start;
        start += (uint32_t) rows[(size_t) row].count;
    }

    rowStarts[(size_t) height] = start;
    growTo (sorted, used);

    for (size_t i = 0; i < used; ++i)
        sorted[rowStarts[(size_t) points[i].row]++] = { points[i].x, points[i].winding };

    // (Each row's start moved to its end: the start of the next.)
    for (int row = height; row > 0; --row)
        rowStarts[(size_t) row] = rowStarts[(size_t) row - 1];
    rowStarts[0] = 0;

    const bool nonZero = shape.isUsingNonZeroWinding();
    const auto levelOf = [nonZero] (int winding) noexcept
    {
        auto level = std::abs (winding);

        if (level >= 256)
        {
            if (nonZero)
                return 255;

            level &= 511;

            if (level >= 256)
                level = 511 - level;
        }

        return level;
    };

    // Each row: the levels summed from the left at each position (points at one position
    // taken together, the last position's level 0, as the table keeps them), cut to the
    // pixels: only the positions where the level changes, closed on the pixels' right side.
    // (A row holds at most its points, one on the left side and one closing it.)
    growTo (edges, used + 2 * (size_t) height);
    auto* out = edges.data();
    auto* row = sorted.data();

    for (int r = 0; r < height; ++r)
    {
        const auto& sums = rows[(size_t) r];
        auto* const end = sorted.data() + rowStarts[(size_t) r + 1];
        const auto first = (uint32_t) (out - edges.data());

        if (sums.count > 24)
        {
            std::sort (row, end, [] (const Edge& a, const Edge& b) { return a.x < b.x; });
        }
        else
        {
            for (auto* next = row + 1; next < end; ++next)
            {
                const auto point = *next;
                auto* at = next;

                for (; at != row && at[-1].x > point.x; --at)
                    *at = at[-1];

                *at = point;
            }
        }

        int winding = 0, shown = 0;
        const auto show = [&] (int x, int level)
        {
            if (level != shown)
            {
                *out++ = { x, level };
                shown = level;
            }
        };

        if (sums.anyLeft)
        {
            winding = sums.left;
            show (leftLimit, row == end && ! sums.anyBeyond ? 0 : levelOf (winding));
        }

        while (row != end)
        {
            const int x = row->x;
            winding += row->level;

            while (++row != end && row->x == x)
                winding += row->level;

            show (x, row == end && ! sums.anyBeyond ? 0 : levelOf (winding));
        }

        if (shown > 0)
            *out++ = { cutRight, 0 };

        rowStarts[(size_t) r] = first;
    }

    rowStarts[(size_t) height] = (uint32_t) (out - edges.data());
}
} // namespace talvor
