#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace talvor
{
/** The areas of a paint, listed by the cells of a coarse grid they reach, so that finding
    those a small piece meets costs what lies in its cells rather than every area. A paint
    fills many shapes into the same areas, so the cells are made once per list of areas. */
class AreaCells
{
public:
    /** Lists these areas. */
    void take (const std::vector<juce::Rectangle<int>>& areas);

    /** Whether these are the areas listed. */
    bool holds (const std::vector<juce::Rectangle<int>>& areas) const noexcept;

    /** The indices, rising, of the listed areas that meet any of the pieces grown by margin
        on every side (empty pieces meet nothing). */
    void meeting (const std::vector<juce::Rectangle<int>>& pieces, int margin, std::vector<uint32_t>& found);

    /** Cells of 64 x 32 pixels (larger for areas very far apart). */
    static constexpr int cellWidthShift = 6, cellHeightShift = 5;

private:
    std::vector<juce::Rectangle<int>> listed;
    juce::Point<int> origin;
    int columnShift = cellWidthShift, rowShift = cellHeightShift, columns = 0, rows = 0;
    std::vector<uint32_t> cellStarts; // where each cell's indices begin in inCells, and one past the last
    std::vector<uint32_t> inCells;
    std::vector<uint32_t> seen; // per area, the query that last found it
    uint32_t query = 0;
};

/** Positions this far from the origin lie beyond any image: the whole pixels found for
    positions past them (or for no number) are these ends. */
constexpr int farPixel = 1 << 30;

/** The whole pixel at or below a position, as std::floor gives it, without a call. */
inline int pixelBelow (float position) noexcept
{
    if (! (position > (float) -farPixel))
        return -farPixel;
    if (position >= (float) farPixel)
        return farPixel;

    const int whole = (int) position; // towards zero
    return position < (float) whole ? whole - 1 : whole;
}

/** The whole pixel at or above a position, as std::ceil gives it. */
inline int pixelAbove (float position) noexcept
{
    if (! (position < (float) farPixel))
        return farPixel;
    if (position <= (float) -farPixel)
        return -farPixel;

    const int whole = (int) position;
    return position > (float) whole ? whole + 1 : whole;
}

/** The pixels an area covers at this scale: exactly what scaling it (area * scale) and
    taking the smallest whole-pixel rectangle around it gives, within farPixel of the
    origin (sides beyond it are put there). */
inline juce::Rectangle<int> scaledPixels (juce::Rectangle<float> area, float scale) noexcept
{
    const float x = area.getX() * scale, y = area.getY() * scale;
    const int left = pixelBelow (x), top = pixelBelow (y);
    return juce::Rectangle<int>::leftTopRightBottom (left, top, pixelAbove (x + area.getWidth() * scale),
                                                     pixelAbove (y + area.getHeight() * scale));
}

/** The pixels a piece covers at this scale: exactly what transforming it by the scale and
    taking the smallest whole-pixel rectangle around it gives, without the general
    transform's sums of zero terms. */
inline juce::Rectangle<int> piecePixels (juce::Rectangle<float> piece, float scale) noexcept
{
    if (! (scale > 0.0f && std::isfinite (scale)))
        return piece.transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer();

    const float x1 = scale * piece.getX(), x2 = scale * (piece.getX() + piece.getWidth());
    const float y1 = scale * piece.getY(), y2 = scale * (piece.getY() + piece.getHeight());
    const float left = std::min (x1, x2), right = std::max (x1, x2);
    const float top = std::min (y1, y2), bottom = std::max (y1, y2);

    // As the float rectangle's smallest container rounds its sides (its right is its left
    // plus its width).
    return juce::Rectangle<int>::leftTopRightBottom (pixelBelow (left), pixelBelow (top), pixelAbove (left + (right - left)),
                                                     pixelAbove (top + (bottom - top)));
}

/** The areas (in their order) that meet any of the pieces grown by margin on every side.
    The cells of the last four lists met more than once are kept on this thread (whole-rack
    paints fill on a few threads at once). */
void areasMeeting (const std::vector<juce::Rectangle<int>>& areas, const std::vector<juce::Rectangle<int>>& pieces,
                   int margin, std::vector<uint32_t>& found);

/** The same for one piece, with no margin. */
void areasMeeting (const std::vector<juce::Rectangle<int>>& areas, juce::Rectangle<int> piece, std::vector<uint32_t>& found);
} // namespace talvor
