#include "editor/render/ShapeCoverage.h"

#include "editor/render/JuceInternals.h"

#include <algorithm>
#include <type_traits>

namespace talvor
{
namespace
{
/** Blends a colour into the pixels of an ARGB image as the framework's fill of a solid colour
    does, with the same arithmetic to the bit, for the callbacks of a table's iterate. The
    colour is premultiplied (as a Colour makes it), and so is each level of it: a component
    is at most its alpha, so a channel blended over any byte comes to at most 255 and the
    clamping that the framework adds after each blend never changes one; it is left out. */
class ColourBlend
{
public:
    /** Whether the image is one this blends into (else the framework's own fill is used). */
    static bool suits (const juce::Image::BitmapData& image) noexcept
    {
        return image.pixelFormat == juce::Image::ARGB && image.pixelStride == 4;
    }

    ColourBlend (const juce::Image::BitmapData& image, juce::PixelARGB colour) noexcept
        : data (image), argb (colour.getNativeARGB()), even (argb & 0x00ff00ffu), odd ((argb >> 8) & 0x00ff00ffu)
    {
        jassert (image.pixelFormat == juce::Image::ARGB && image.pixelStride == 4);
    }

    void setEdgeTableYPos (int y) noexcept { line = reinterpret_cast<uint32_t*> (data.getLinePointer (y)); }

    /** The colour at this level (0-255) over a pixel: PixelARGB::blend (colour, level). */
    void handleEdgeTablePixel (int x, int level) const noexcept
    {
        const auto rb = (((uint32_t) level * even) >> 8) & 0x00ff00ffu;
        const auto ag = (((uint32_t) level * odd) >> 8) & 0x00ff00ffu;
        over (line[x], rb, ag);
    }

    /** The whole colour over a pixel: PixelARGB::blend (colour). */
    void handleEdgeTablePixelFull (int x) const noexcept { over (line[x], even, odd); }

    /** The colour with its alpha multiplied by the level (PixelARGB::multiplyAlpha), laid
        over a run, or in place of it when that is opaque. */
    void handleEdgeTableLine (int x, int width, int level) const noexcept
    {
        const auto times = (uint32_t) level + 1;
        run (line + x, width, ((times * odd) & 0xff00ff00u) | (((times * even) >> 8) & 0x00ff00ffu));
    }

    void handleEdgeTableLineFull (int x, int width) const noexcept { run (line + x, width, argb); }

private:
    const juce::Image::BitmapData& data;
    const uint32_t argb, even, odd;
    uint32_t* line = nullptr;

    static void over (uint32_t& pixel, uint32_t rb, uint32_t ag) noexcept
    {
        const auto alpha = 0x100u - (ag >> 16);
        rb += ((pixel & 0x00ff00ffu) * alpha >> 8) & 0x00ff00ffu;
        ag += (((pixel >> 8) & 0x00ff00ffu) * alpha >> 8) & 0x00ff00ffu;
        pixel = rb | (ag << 8);
    }

    static void run (uint32_t* pixels, int width, uint32_t colour) noexcept
    {
        if ((colour >> 24) >= 0xff)
        {
            std::fill (pixels, pixels + width, colour);
            return;
        }

        const auto rb = colour & 0x00ff00ffu, ag = (colour >> 8) & 0x00ff00ffu;

        for (int i = 0; i < width; ++i)
            over (pixels[i], rb, ag);
    }
};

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
        // Kept for long, many at once: no room beyond its runs.
        c.runs.shrink_to_fit();
        c.spanBands();
        return c;
    }
};

Coverage Coverage::of (const juce::Path& shape, const juce::AffineTransform& transform, juce::Rectangle<int> area)
{
    if (area.isEmpty())
        return {};

    // Taken as rows rather than through the framework's table of the shape: that table holds
    // room for many edges in each row it spans, megabytes for a long cable's outline.
    auto& rows = ShapeRows::ofThisThread();
    rows.take (shape, transform, area);
    return Recorder::take (rows);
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

    if (ColourBlend::suits (image))
    {
        ColourBlend filler (image, colour.getPixelARGB());
        fillRunsWith<asCut> (filler, clip);
    }
    else if (image.pixelFormat == juce::Image::RGB)
    {
        juceInternals::SolidColourFiller<juce::PixelRGB> filler (image, colour.getPixelARGB());
        fillRunsWith<asCut> (filler, clip);
    }
    else
    {
        juceInternals::SolidColourFiller<juce::PixelARGB> filler (image, colour.getPixelARGB());
        fillRunsWith<asCut> (filler, clip);
    }
}

template <bool asCut, typename Filler>
void Coverage::fillRunsWith (Filler& filler, juce::Rectangle<int> clip) const
{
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
struct PartSpan
{
    int left, right;
};

template <typename Filler>
struct PartsFill
{
    using Span = PartSpan;

    Filler filler;
    const std::vector<juce::Rectangle<int>>& parts;
    std::vector<Span>& spans; // the columns of the parts in the rows from rowsFrom to rowsTo, in order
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

namespace
{
/** Fills a table (or rows) cut to the bounds of the parts into the parts. */
template <typename Table>
void fillCutToParts (const juce::Image::BitmapData& image, juce::Colour colour, const Table& cut,
                     const std::vector<juce::Rectangle<int>>& parts)
{
    const auto fillWith = [&] (auto* kind)
    {
        using Filler = std::remove_pointer_t<decltype (kind)>;
        // The spans are kept on this thread: moving shapes are filled so on every tick.
        thread_local std::vector<PartSpan> spans;
        spans.clear();
        PartsFill<Filler> fill { { image, colour.getPixelARGB() }, parts, spans };
        cut.iterate (fill);
    };

    if (ColourBlend::suits (image))
        fillWith ((ColourBlend*) nullptr);
    else
        fillWith ((juceInternals::SolidColourFiller<juce::PixelARGB>*) nullptr);
}
} // namespace

void fillCutsToParts (const juce::Image::BitmapData& image, juce::Colour colour, const juce::EdgeTable& table,
                      const std::vector<juce::Rectangle<int>>& parts)
{
    juce::Rectangle<int> bounds;
    for (const auto& part : parts)
        bounds = bounds.getUnion (part);

    juce::EdgeTable cut (bounds);
    cut.clipToEdgeTable (table);
    fillCutToParts (image, colour, cut, parts);
}

void fillCutsToParts (const juce::Image::BitmapData& image, juce::Colour colour, const ShapeRows& cut,
                      const std::vector<juce::Rectangle<int>>& parts)
{
    fillCutToParts (image, colour, cut, parts);
}
} // namespace talvor
