#pragma once

#include "editor/render/ShapeRows.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace talvor
{
/** The pixels that the rasteriser's fill of a shape (or of a table of its coverage) covers
    in some rows, and how much of each, exactly as its fill reports them to the code that
    blends a colour in: runs of pixels, row by row. Filling again in any colour replays them
    through the framework's own blends, so the pixels come out as the fill would make them. */
struct Coverage
{
    enum Kind : uint8_t
    {
        pixel,
        fullPixel,
        line
    };

    struct Run
    {
        int32_t x;
        uint16_t width;
        uint8_t level;
        Kind kind;
    };

    /** Rows are gathered in bands of this many (counted from row 0 of the image), each
        with the columns its runs span: a fill into a small clip passes over the bands its
        runs lie beside without reading their rows (a layer's coverage is far larger than
        the cache, and each row read would be a miss). */
    static constexpr int band = 16;

    struct Span
    {
        int left = std::numeric_limits<int>::max(), right = std::numeric_limits<int>::min();
    };

    juce::Rectangle<int> area; // the pixels it was taken over
    int top = 0;
    std::vector<uint32_t> rowStarts; // each row's first run, then the end of the last row
    std::vector<Run> runs;
    juce::Rectangle<int> bounds; // of the pixels covered
    int firstBand = 0;
    std::vector<Span> bandSpans;

    /** The fill of a shape (non-zero winding or not) through a transform, cut to the rows
        and columns of area. */
    static Coverage of (const juce::Path& shape, const juce::AffineTransform& transform, juce::Rectangle<int> area);

    /** The fill of a table of coverage. */
    static Coverage of (const juce::EdgeTable& table);

    /** The fill of a shape's rows, as the fill of the table they stand for. */
    static Coverage of (const ShapeRows& rows);

    /** Blends the colour in where the shape covers clip (pixels of the image). */
    void fill (const juce::Image::BitmapData& image, juce::Colour colour, juce::Rectangle<int> clip) const;

    /** Blends the colour in as the renderer fills the table this was taken from cut to clip
        (a table of the clip's rectangle clipped to it), when that table holds no two edges
        in a row with the same level (as the cut of any table does). The cut sees the same
        levels, but a run of the table that goes through the clip's first column starts
        there in the cut: that column comes out as a single pixel, which the framework blends
        with its own rounding (a run's level is scaled by one more than a pixel's). */
    void fillCut (const juce::Image::BitmapData& image, juce::Colour colour, juce::Rectangle<int> clip) const;

    /** Boxes around what the shape covers in each band of rows: from the leftmost to the
        rightmost pixel covered in its rows. */
    void addCoveredBands (std::vector<juce::Rectangle<int>>& boxes) const;

    static int bandOf (int y) noexcept { return (y >= 0 ? y : y - band + 1) / band; }

private:
    struct Recorder;

    template <bool asCut>
    void fillRuns (const juce::Image::BitmapData& image, juce::Colour colour, juce::Rectangle<int> clip) const;

    template <bool asCut, typename Filler>
    void fillRunsWith (Filler& filler, juce::Rectangle<int> clip) const;

    void spanBands();
};

/** Fills a table of coverage cut to each of some parts (pixels, disjoint) as the renderer
    fills each cut on its own, in one pass over the table for them all. The table must reach
    past the parts on the right. */
void fillCutsToParts (const juce::Image::BitmapData& image, juce::Colour colour, const juce::EdgeTable& table,
                      const std::vector<juce::Rectangle<int>>& parts);

/** The same for a shape's rows cut to the bounds of the parts (ShapeRows::take over them). */
void fillCutsToParts (const juce::Image::BitmapData& image, juce::Colour colour, const ShapeRows& cut,
                      const std::vector<juce::Rectangle<int>>& parts);
} // namespace talvor
