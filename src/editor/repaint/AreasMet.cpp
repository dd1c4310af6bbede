/*
 * Finds which of a paint's areas meet some pieces, each grown by a margin, and gives their indices
 * in rising order. Lists of up to 16 areas are tested area by area. A longer list is counted in
 * one of four per-thread slots, and once it has been met often enough it gets an AreaCells grid,
 * kept in one of four slots and replaced least recently used. The grid buckets area indices per
 * coarse cell by a counting sort; take must come before meeting. meeting stamps each area with its
 * query, so an area lying in several cells is reported once.
 */
#include "editor/repaint/AreasMet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace talvor
{
namespace
{
// Comparing lists with memcmp holds only because a rectangle is four ints with nothing else in it,
// so equal lists are equal byte for byte.
static_assert (std::is_trivially_copyable_v<juce::Rectangle<int>> && sizeof (juce::Rectangle<int>) == 4 * sizeof (int),
               "areas are compared as plain memory");

bool sameAreas (const std::vector<juce::Rectangle<int>>& a, const std::vector<juce::Rectangle<int>>& b) noexcept
{
    // The empty test keeps memcmp away from the data pointers of empty vectors, which may be null.
    return a.size() == b.size() && (a.empty() || std::memcmp (a.data(), b.data(), a.size() * sizeof (a.front())) == 0);
}

/** Up to this many areas are simply tried one by one. */
constexpr size_t fewAreas = 16;

/** A list is given cells when met this many times while kept among those tried. */
constexpr int timesBeforeCells = 4;

/** The most cells along a side. */
constexpr int64_t mostCells = 1024;

// Indices come out rising because the areas are walked in order.
void tryEveryArea (const std::vector<juce::Rectangle<int>>& areas, const std::vector<juce::Rectangle<int>>& pieces,
                   int margin, std::vector<uint32_t>& found)
{
    found.clear();

    // The pieces grown once, not once for every area.
    thread_local std::vector<juce::Rectangle<int>> grownPieces;
    const auto* grown = &pieces;

    if (margin != 0)
    {
        grownPieces.clear();
        for (const auto& piece : pieces)
            grownPieces.push_back (piece.expanded (margin));
        grown = &grownPieces;
    }

    // Any area that misses the union of the grown pieces misses every piece, so the test of each
    // piece is done only for areas that meet the union.
    juce::Rectangle<int> reach;
    for (const auto& piece : *grown)
        reach = reach.getUnion (piece);

    for (size_t i = 0; i < areas.size(); ++i)
        if (areas[i].intersects (reach)
            && std::any_of (grown->begin(), grown->end(), [&area = areas[i]] (const auto& p) { return area.intersects (p); }))
            found.push_back ((uint32_t) i);
}
} // namespace

bool AreaCells::holds (const std::vector<juce::Rectangle<int>>& areas) const noexcept
{
    return seen.size() == listed.size() && sameAreas (areas, listed);
}

void AreaCells::take (const std::vector<juce::Rectangle<int>>& areas)
{
    listed = areas;
    // holds compares the size of seen with the list, so a grid counts as built only once take has
    // sized it here.
    seen.assign (listed.size(), 0);
    query = 0;
    columns = rows = 0;
    cellStarts.clear();
    inCells.clear();

    juce::Rectangle<int> bounds;
    for (const auto& area : listed)
        bounds = bounds.getUnion (area);

    // When every area is empty, columns stays 0 and meeting finds nothing.
    if (bounds.isEmpty())
        return;

    origin = bounds.getPosition();
    columnShift = cellWidthShift;
    rowShift = cellHeightShift;
    // The shift grows until each side has fewer than mostCells cells. For example, a width of
    // 100000 gives 1562 at shift 6 and 781 at shift 7, so columns = (99999 >> 7) + 1 = 782.
    while (((int64_t) bounds.getWidth() >> columnShift) >= mostCells)
        ++columnShift;
    while (((int64_t) bounds.getHeight() >> rowShift) >= mostCells)
        ++rowShift;

    columns = (int) ((((int64_t) bounds.getWidth() - 1) >> columnShift) + 1);
    rows = (int) ((((int64_t) bounds.getHeight() - 1) >> rowShift) + 1);

    // Counted per cell first, then each area's index put in every cell it reaches.
    const auto forCells = [this] (const juce::Rectangle<int>& area, auto&& visit)
    {
        // The sums are done in 64 bits so that offsets from the origin cannot overflow. Right and
        // bottom use the last pixel inside the area.
        const auto left = (int) (((int64_t) area.getX() - origin.x) >> columnShift);
        const auto right = (int) (((int64_t) area.getRight() - 1 - origin.x) >> columnShift);
        const auto top = (int) (((int64_t) area.getY() - origin.y) >> rowShift);
        const auto bottom = (int) (((int64_t) area.getBottom() - 1 - origin.y) >> rowShift);

        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                visit ((size_t) y * (size_t) columns + (size_t) x);
    };

    cellStarts.assign ((size_t) columns * (size_t) rows + 1, 0);

    // The first pass counts each cell's areas into the slot after it. The prefix sum turns those
    // counts into starts, and the second pass writes the indices. Empty areas go in no cell.
    for (const auto& area : listed)
        if (! area.isEmpty())
            forCells (area, [this] (size_t cell) { ++cellStarts[cell + 1]; });

    for (size_t c = 1; c < cellStarts.size(); ++c)
        cellStarts[c] += cellStarts[c - 1];

    inCells.resize (cellStarts.back());
    // Holds the next free position in each cell, starting from a copy of the cells' starts.
    std::vector<uint32_t> next (cellStarts.begin(), cellStarts.end() - 1);

    for (size_t i = 0; i < listed.size(); ++i)
        if (! listed[i].isEmpty())
            forCells (listed[i], [&] (size_t cell) { inCells[next[cell]++] = (uint32_t) i; });
}

void AreaCells::meeting (const std::vector<juce::Rectangle<int>>& pieces, int margin, std::vector<uint32_t>& found)
{
    found.clear();

    if (columns == 0)
        return;

    // Stamping avoids clearing seen on every query. When the stamp wraps to 0, seen is cleared so
    // that old stamps cannot match.
    if (++query == 0)
    {
        std::fill (seen.begin(), seen.end(), 0);
        query = 1;
    }

    for (const auto& piece : pieces)
    {
        const auto reach = piece.expanded (margin);

        if (reach.isEmpty())
            continue;

        // The cells the piece reaches within the grid (no area lies outside it).
        const int64_t x0 = (int64_t) reach.getX() - origin.x, x1 = (int64_t) reach.getRight() - 1 - origin.x;
        const int64_t y0 = (int64_t) reach.getY() - origin.y, y1 = (int64_t) reach.getBottom() - 1 - origin.y;

        // A reach wholly left of or above the grid touches no cell. Clamping x0 and y0 to 0 keeps
        // negative offsets out of the shifts.
        if (x1 < 0 || y1 < 0)
            continue;

        const int left = (int) (std::max<int64_t> (x0, 0) >> columnShift), top = (int) (std::max<int64_t> (y0, 0) >> rowShift);

        if (left >= columns || top >= rows)
            continue;

        const int right = (int) std::min<int64_t> (x1 >> columnShift, columns - 1);
        const int bottom = (int) std::min<int64_t> (y1 >> rowShift, rows - 1);

        for (int y = top; y <= bottom; ++y)
        {
            const auto* starts = cellStarts.data() + (size_t) y * (size_t) columns;

            for (int x = left; x <= right; ++x)
                for (auto k = starts[x]; k < starts[x + 1]; ++k)
                    if (const auto i = inCells[k]; seen[i] != query && listed[i].intersects (reach))
                    {
                        seen[i] = query;
                        found.push_back (i);
                    }
        }
    }

    // Areas are found in cell order, so they are sorted into rising indices.
    std::sort (found.begin(), found.end());
}

void areasMeeting (const std::vector<juce::Rectangle<int>>& areas, const std::vector<juce::Rectangle<int>>& pieces,
                   int margin, std::vector<uint32_t>& found)
{
    if (areas.size() <= fewAreas)
    {
        tryEveryArea (areas, pieces, margin, found);
        return;
    }

    // A list met a few times (often a short-lived subset) is only tried; one met more often
    // gets cells.
    struct Tried
    {
        std::vector<juce::Rectangle<int>> areas;
        int times = 0;
        uint64_t lastUse = 0;
    };

    struct Kept
    {
        std::array<AreaCells, 4> cells;
        std::array<uint64_t, 4> lastUse {};
        std::array<Tried, 4> tried;
        uint64_t uses = 0;
    };

    // Each thread keeps its own state, so threads share nothing here.
    thread_local Kept kept;
    ++kept.uses;

    for (size_t k = 0; k < kept.cells.size(); ++k)
        if (kept.cells[k].holds (areas))
        {
            kept.lastUse[k] = kept.uses;
            kept.cells[k].meeting (pieces, margin, found);
            return;
        }

    // Picks the slot that already holds this list, or else the least recently used one; slots
    // never used have lastUse 0.
    auto* tried = &kept.tried.front();
    for (auto& t : kept.tried)
        if (sameAreas (areas, t.areas))
        {
            tried = &t;
            break;
        }
        else if (t.lastUse < tried->lastUse)
        {
            tried = &t;
        }

    if (! sameAreas (areas, tried->areas))
    {
        tried->areas = areas;
        tried->times = 0;
    }

    tried->lastUse = kept.uses;

    // Meetings 1 to 3 of a list are tried area by area; the fourth builds its grid.
    if (++tried->times < timesBeforeCells)
    {
        tryEveryArea (areas, pieces, margin, found);
        return;
    }

    // The slot is freed with lastUse 0 so that it is picked first next time.
    tried->areas.clear();
    tried->lastUse = 0;
    // The grid with the smallest lastUse is replaced, so unused grids go first.
    const auto oldest = (size_t) (std::min_element (kept.lastUse.begin(), kept.lastUse.end()) - kept.lastUse.begin());
    kept.lastUse[oldest] = kept.uses;
    kept.cells[oldest].take (areas);
    kept.cells[oldest].meeting (pieces, margin, found);
}
void areasMeeting (const std::vector<juce::Rectangle<int>>& areas, juce::Rectangle<int> piece, std::vector<uint32_t>& found)
{
    // The one-piece list is reused on each thread, so a call allocates nothing once it exists.
    thread_local std::vector<juce::Rectangle<int>> pieces (1);
    pieces.front() = piece;
    areasMeeting (areas, pieces, 0, found);
}
} // namespace talvor
