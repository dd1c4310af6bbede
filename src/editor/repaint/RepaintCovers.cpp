#include "editor/repaint/RepaintCovers.h"

#include <algorithm>
#include <cstdint>

namespace talvor
{
std::vector<juce::Rectangle<int>> coalesceRepaintAreas (const std::vector<juce::Rectangle<int>>& areas,
                                                        juce::Rectangle<int> bounds, int tile)
{
    std::vector<juce::Rectangle<int>> result;

    if (bounds.isEmpty() || tile <= 0)
        return result;

    const int columns = (bounds.getWidth() + tile - 1) / tile;
    const int rows = (bounds.getHeight() + tile - 1) / tile;
    // The marks and the runs are kept on this thread: a tick joins its changed areas so.
    thread_local std::vector<uint8_t> marked;
    marked.assign ((size_t) columns * (size_t) rows, 0);

    for (const auto& area : areas)
    {
        const auto r = area.getIntersection (bounds) - bounds.getPosition();

        if (r.isEmpty())
            continue;

        for (int y = r.getY() / tile; y <= (r.getBottom() - 1) / tile; ++y)
            for (int x = r.getX() / tile; x <= (r.getRight() - 1) / tile; ++x)
                marked[(size_t) (y * columns + x)] = 1;
    }

    // Runs of marked tiles along each row; a run directly under an open run of the same
    // columns extends it downwards.
    // Most tiles are not marked: each row is searched for its next marked tile and the
    // next unmarked one after it (the marks are 0 and 1), not looked at tile by tile.
    thread_local std::vector<juce::Rectangle<int>> open, stillOpen;
    open.clear();

    for (int y = 0; y < rows; ++y)
    {
        stillOpen.clear();
        const auto* row = marked.data() + (size_t) y * (size_t) columns;

        for (int x = 0; x < columns;)
        {
            const auto* first = static_cast<const uint8_t*> (std::memchr (row + x, 1, (size_t) (columns - x)));

            if (first == nullptr)
                break;

            x = (int) (first - row);
            const auto* after = static_cast<const uint8_t*> (std::memchr (first, 0, (size_t) (columns - x)));
            const int end = after != nullptr ? (int) (after - row) : columns;

            const juce::Rectangle<int> run (x * tile, y * tile, (end - x) * tile, tile);
            auto above = std::find_if (open.begin(), open.end(), [&run] (const juce::Rectangle<int>& r)
            {
                return r.getX() == run.getX() && r.getWidth() == run.getWidth() && r.getBottom() == run.getY();
            });

            if (above != open.end())
            {
                stillOpen.push_back (above->withHeight (above->getHeight() + tile));
                open.erase (above);
            }
            else
            {
                stillOpen.push_back (run);
            }

            x = end;
        }

        result.insert (result.end(), open.begin(), open.end());
        std::swap (open, stillOpen);
    }

    result.insert (result.end(), open.begin(), open.end());

    for (auto& r : result)
        r = (r + bounds.getPosition()).getIntersection (bounds);

    return result;
}

std::vector<juce::Rectangle<int>> bandedRepaintAreas (const std::vector<juce::Rectangle<int>>& areas,
                                                      juce::Rectangle<int> bounds, int tile, int bandTiles, int gapTiles)
{
    std::vector<juce::Rectangle<int>> result;

    if (bounds.isEmpty() || tile <= 0)
        return result;

    bandTiles = juce::jlimit (1, 32, bandTiles);
    gapTiles = std::max (0, gapTiles);
    const int columns = (bounds.getWidth() + tile - 1) / tile;
    const int rows = (bounds.getHeight() + tile - 1) / tile;
    const int bands = (rows + bandTiles - 1) / bandTiles;

    // Each tile holds the rows of its band it is marked in, a bit per row; a band's column
    // is marked where any of its rows is. Each band also keeps the first and last column
    // marked in it, so that only those are looked at (and cleared again for the next call).
    thread_local std::vector<uint32_t> marked;
    thread_local std::vector<std::pair<int, int>> markedColumns;
    marked.resize (std::max (marked.size(), (size_t) columns * (size_t) bands), 0);
    markedColumns.assign ((size_t) bands, { columns, -1 });

    for (const auto& area : areas)
    {
        const auto r = area.getIntersection (bounds) - bounds.getPosition();

        if (r.isEmpty())
            continue;

        // The rows an area covers in each band it meets, marked in its columns at once.
        const int top = r.getY() / tile, bottom = (r.getBottom() - 1) / tile;
        const int left = r.getX() / tile, right = (r.getRight() - 1) / tile;

        for (int b = top / bandTiles; b <= bottom / bandTiles; ++b)
        {
            const int from = std::max (top, b * bandTiles) - b * bandTiles;
            const int to = std::min (bottom, b * bandTiles + bandTiles - 1) - b * bandTiles;
            const uint32_t rowBits = (uint32_t) ((((uint64_t) 1 << (to + 1)) - 1) & ~(((uint64_t) 1 << from) - 1));
            auto* band = marked.data() + (size_t) b * (size_t) columns;
            auto& reached = markedColumns[(size_t) b];
            reached = { std::min (reached.first, left), std::max (reached.second, right) };

            for (int x = left; x <= right; ++x)
                band[x] |= rowBits;
        }
    }

    // Rectangles reaching the bottom of the band above, by index, left to right (the runs of
    // a band never share a column), so a run finds the one it may lengthen by walking along.
    thread_local std::vector<size_t> open, stillOpen;
    open.clear();

    for (int b = 0; b < bands; ++b)
    {
        auto* band = marked.data() + (size_t) b * (size_t) columns;
        const auto [firstMarked, lastMarked] = markedColumns[(size_t) b];
        stillOpen.clear();
        size_t nextOpen = 0;

        for (int x = firstMarked; x <= lastMarked;)
        {
            if (band[x] == 0)
            {
                ++x;
                continue;
            }

            // The run goes on over gaps of at most gapTiles unmarked columns, and ends on
            // its last marked one.
            uint32_t rowsMarked = 0;
            int end = x, gap = 0;

            for (; end < columns && gap <= gapTiles; ++end)
            {
                rowsMarked |= band[end];
                gap = band[end] != 0 ? 0 : gap + 1;
            }

            end -= gap;

            const int first = __builtin_ctz (rowsMarked), last = 31 - __builtin_clz (rowsMarked);
            const juce::Rectangle<int> run (x * tile, (b * bandTiles + first) * tile, (end - x) * tile,
                                            (last - first + 1) * tile);

            while (nextOpen < open.size() && result[open[nextOpen]].getX() < run.getX())
                ++nextOpen;

            size_t index = result.size();

            if (nextOpen < open.size() && result[open[nextOpen]].getX() == run.getX()
                && result[open[nextOpen]].getWidth() == run.getWidth() && result[open[nextOpen]].getBottom() == run.getY())
            {
                index = open[nextOpen++];
                result[index].setBottom (run.getBottom());
            }
            else
            {
                result.push_back (run);
            }

            if (last == bandTiles - 1)
                stillOpen.push_back (index);

            x = end;
        }

        if (firstMarked <= lastMarked)
            std::fill (band + firstMarked, band + lastMarked + 1, 0u);

        std::swap (open, stillOpen);
    }

    for (auto& r : result)
        r = (r + bounds.getPosition()).getIntersection (bounds);

    return result;
}
} // namespace talvor
