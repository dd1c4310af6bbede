#include "editor/ShapeCoverage.h"

#include <algorithm>

namespace talvor
{
namespace
{
juce::Rectangle<int> boundsOf (const juce::EdgeTable& table) { return table.getMaximumBounds(); }
juce::Rectangle<int> boundsOf (const ShapeRows& rows) { return rows.getBounds(); }

/** Lays a pixel on its own, as the renderer's fill lays the first pixel of a run of a table
    (its level scaled with a rounding of its own, unlike the pixels of a run). */
template <typename Filler>
void layPixel (Filler& filler, int x, int level) noexcept
{
    if (level >= 255)
        filler.handleEdgeTablePixelFull (x);
    else
        filler.handleEdgeTablePixel (x, level);
}
} // namespace

/** Takes the runs down as the fill reports them. */
struct Coverage::Recorder
{
    Coverage& c;
    int rowsStarted = 0;

    void endRowsUpTo (int row) noexcept
    {
        while (rowsStarted <= row)
            c.rowStarts[(size_t) rowsStarted++] = (uint32_t) c.runs.size();
    }

    void add (int x, int width, int level, Kind kind) { c.runs.push_back ({ x, (uint16_t) width, (uint8_t) level, kind }); }

    void setEdgeTableYPos (int y) noexcept { endRowsUpTo (y - c.top); }
    void handleEdgeTablePixel (int x, int level) { add (x, 1, level, pixel); }
    void handleEdgeTablePixelFull (int x) { add (x, 1, 255, fullPixel); }

    void handleEdgeTableLine (int x, int width, int level)
    {
        // Kept in pieces a run's width can hold.
        for (; width > 0; x += 0xffff, width -= 0xffff)
            add (x, std::min (width, 0xffff), level, line);
    }

    void handleEdgeTableLineFull (int x, int width) { handleEdgeTableLine (x, width, 255); }

    /** Records the fill of a table (or of rows taken as a table holds them). */
    template <typename Table>
    static Coverage take (const Table& table)
    {
        const auto area = boundsOf (table);
        Coverage c;
        c.area = area;
        c.top = area.getY();
        c.rowStarts.assign ((size_t) std::max (area.getHeight(), 0) + 1, 0);
        c.runs.reserve ((size_t) std::max (area.getHeight(), 0) * 8);
        Recorder recorder { c };
        table.iterate (recorder);
        recorder.endRowsUpTo (std::max (area.getHeight(), 0));
        c.spanBands();
        return c;
    }
};

Coverage Coverage::of (const juce::Path& shape, const juce::AffineTransform& transform, juce::Rectangle<int> area)
{
    return Recorder::take (juce::EdgeTable (area, shape, transform));
}

Coverage Coverage::of (const juce::EdgeTable& table)
{
    return Recorder::take (table);
}

Coverage Coverage::of (const ShapeRows& rows)
{
    return Recorder::take (rows);
}

void Coverage::fill (const juce::Image::BitmapData& image, juce::Colour colour, juce::Rectangle<int> clip) const
{
    fillRuns<false> (image, colour, clip);
}

void Coverage::fillCut (const juce::Image::BitmapData& image, juce::Colour colour, juce::Rectangle<int> clip) const
{
    fillRuns<true> (image, colour, clip);
}

template <bool asCut>
void Coverage::fillRuns (const juce::Image::BitmapData& image, juce::Colour colour, juce::Rectangle<int> clip) const
{
    if (! clip.intersects (bounds))
        return;

    juce::RenderingHelpers::EdgeTableFillers::SolidColour<juce::PixelARGB, false> filler (image, colour.getPixelARGB());
    const int rows = (int) rowStarts.size() - 1;
    const int left = clip.getX(), right = clip.getRight();
    const int firstRow = std::max (clip.getY() - top, 0), lastRow = std::min (clip.getBottom() - top, rows);

    for (int r = firstRow; r < lastRow;)
    {
        // The rows up to the end of this band, passed over whole when its runs lie beside
        // the clip (a long cable crosses most areas its bounds reach only beside them).
        const int b = bandOf (top + r);
        const int bandEnd = std::min (lastRow, (b + 1) * band - top);
        const auto& span = bandSpans[(size_t) (b - firstBand)];

        if (span.right <= left || span.left >= right)
        {
            r = bandEnd;
            continue;
        }

        for (; r < bandEnd; ++r)
        {
            const auto begin = rowStarts[(size_t) r], end = rowStarts[(size_t) r + 1];

            if (begin == end || runs[begin].x >= right || runs[end - 1].x + (int) runs[end - 1].width <= left)
                continue;

            filler.setEdgeTableYPos (top + r);

            // The runs that reach into the clip, found by halving: a long cable's row holds
            // many runs, most beside a small clip.
            const auto* first = std::partition_point (runs.data() + begin, runs.data() + end,
                                                      [left] (const Run& run) { return run.x + (int) run.width <= left; });

            for (const auto* run = first; run != runs.data() + end && run->x < right; ++run)
            {
                int x = std::max (run->x, left);
                const int runEnd = std::min (run->x + (int) run->width, right);

                if (run->kind == line)
                {
                    if (asCut && x == left)
                    {
                        layPixel (filler, x, run->level);

                        if (++x == runEnd)
                            continue;
                    }

                    filler.handleEdgeTableLine (x, runEnd - x, run->level);
                }
                else if (run->kind == fullPixel)
                {
                    filler.handleEdgeTablePixelFull (x);
                }
                else
                {
                    filler.handleEdgeTablePixel (x, run->level);
                }
            }
        }
    }
}

void Coverage::addCoveredBands (std::vector<juce::Rectangle<int>>& boxes) const
{
    for (size_t i = 0; i < bandSpans.size(); ++i)
    {
        const auto& span = bandSpans[i];

        if (span.left < span.right)
        {
            const int y = std::max (top, (firstBand + (int) i) * band);
            const int bottom = std::min (top + (int) rowStarts.size() - 1, (firstBand + (int) i + 1) * band);
            boxes.push_back ({ span.left, y, span.right - span.left, bottom - y });
        }
    }
}

/** Finds the columns each band's runs span, and the bounds of every run. */
void Coverage::spanBands()
{
    const int rows = (int) rowStarts.size() - 1;
    firstBand = bandOf (top);
    bandSpans.assign (rows > 0 ? (size_t) (bandOf (top + rows - 1) - firstBand + 1) : 0, {});
    int firstRow = -1, lastRow = -1;

    for (int r = 0; r < rows; ++r)
    {
        const auto begin = rowStarts[(size_t) r], end = rowStarts[(size_t) r + 1];

        if (begin == end)
            continue;

        // A row's runs go from left to right.
        auto& span = bandSpans[(size_t) (bandOf (top + r) - firstBand)];
        span.left = std::min (span.left, runs[begin].x);
        span.right = std::max (span.right, runs[end - 1].x + (int) runs[end - 1].width);

        if (firstRow < 0)
            firstRow = r;
        lastRow = r;
    }

    if (firstRow < 0)
        return;

    Span columns;
    for (const auto& span : bandSpans)
    {
        columns.left = std::min (columns.left, span.left);
        columns.right = std::max (columns.right, span.right);
    }

    bounds = { columns.left, top + firstRow, columns.right - columns.left, lastRow - firstRow + 1 };
}

namespace
{
/** Blends a colour in where a table cut to the bounds of some parts covers the parts, as the
    fill of its cut to each part alone would: that cut starts a run anew at the part's first
    column, laying the column as a pixel of its own where a run of the whole goes through it. */
struct PartsFill
{
    struct Span
    {
        int left, right;
    };

    juce::RenderingHelpers::EdgeTableFillers::SolidColour<juce::PixelARGB, false> filler;
    const std::vector<juce::Rectangle<int>>& parts;
    std::vector<Span> spans; // the columns of the parts in the rows from rowsFrom to rowsTo, in order
    int rowsFrom = 0, rowsTo = 0;
    size_t next = 0;

    void setEdgeTableYPos (int y)
    {
        filler.setEdgeTableYPos (y);
        next = 0;

        if (y >= rowsFrom && y < rowsTo)
            return;

        spans.clear();
        rowsFrom = std::numeric_limits<int>::min();
        rowsTo = std::numeric_limits<int>::max();

        for (const auto& part : parts)
        {
            if (part.getY() > y)
            {
                rowsTo = std::min (rowsTo, part.getY());
            }
            else if (part.getBottom() <= y)
            {
                rowsFrom = std::max (rowsFrom, part.getBottom());
            }
            else
            {
                spans.push_back ({ part.getX(), part.getRight() });
                rowsFrom = std::max (rowsFrom, part.getY());
                rowsTo = std::min (rowsTo, part.getBottom());
            }
        }

        std::sort (spans.begin(), spans.end(), [] (const Span& a, const Span& b) { return a.left < b.left; });
    }

    /** Passes over the spans that end at or before x (the fill goes from left to right). */
    void passSpansBefore (int x) noexcept
    {
        while (next < spans.size() && spans[next].right <= x)
            ++next;
    }

    void handleEdgeTablePixel (int x, int level) noexcept
    {
        passSpansBefore (x);

        if (next < spans.size() && spans[next].left <= x)
            filler.handleEdgeTablePixel (x, level);
    }

    void handleEdgeTablePixelFull (int x) noexcept
    {
        passSpansBefore (x);

        if (next < spans.size() && spans[next].left <= x)
            filler.handleEdgeTablePixelFull (x);
    }

    void handleEdgeTableLine (int x, int width, int level) noexcept
    {
        passSpansBefore (x);
        const int end = x + width;

        for (auto i = next; i < spans.size() && spans[i].left < end; ++i)
        {
            int from = std::max (x, spans[i].left);
            const int to = std::min (end, spans[i].right);

            if (from == spans[i].left)
                layPixel (filler, from++, level);

            if (to > from)
                filler.handleEdgeTableLine (from, to - from, level);
        }
    }

    void handleEdgeTableLineFull (int x, int width) noexcept { handleEdgeTableLine (x, width, 255); }
};
} // namespace

void fillCutsToParts (const juce::Image::BitmapData& image, juce::Colour colour, const juce::EdgeTable& table,
                      const std::vector<juce::Rectangle<int>>& parts)
{
    juce::Rectangle<int> bounds;
    for (const auto& part : parts)
        bounds = bounds.getUnion (part);

    juce::EdgeTable cut (bounds);
    cut.clipToEdgeTable (table);

    PartsFill fill { { image, colour.getPixelARGB() }, parts, {} };
    fill.spans.reserve (parts.size());
    cut.iterate (fill);
}

void fillCutsToParts (const juce::Image::BitmapData& image, juce::Colour colour, const ShapeRows& cut,
                      const std::vector<juce::Rectangle<int>>& parts)
{
    PartsFill fill { { image, colour.getPixelARGB() }, parts, {} };
    fill.spans.reserve (parts.size());
    cut.iterate (fill);
}
} // namespace talvor
