// The areas a shape's pieces meet decide where the shape is filled: one area missed leaves
// stale pixels, one too many fills a pixel twice. The rows kept per list of areas must find
// exactly the areas that trying every area against every piece finds, in the same order,
// and must notice when the list changes.

#include "editor/repaint/AreasMet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
using juce::Rectangle;
using Areas = std::vector<Rectangle<int>>;

// Reference answer that the areasMeeting results are checked against. It walks the areas in index
// order and tries every piece, expanded by margin on every side, against each one. For example,
// area (0, 0, 10, 10) and piece (10, 0, 5, 5) only touch edges, so they miss at margin 0; at
// margin 1 the piece becomes (9, -1, 7, 7) and meets the area.
std::vector<uint32_t> everyAreaTried (const Areas& areas, const Areas& pieces, int margin)
{
    std::vector<uint32_t> found;
    for (size_t i = 0; i < areas.size(); ++i)
        for (const auto& p : pieces)
            if (areas[i].intersects (p.expanded (margin)))
            {
                // Indices are pushed in ascending order, so the result also fixes the order that
                // areasMeeting must reproduce.
                found.push_back ((uint32_t) i);
                // Stopping at the first piece that meets the area records it once, even when
                // several pieces meet it.
                break;
            }
    return found;
}

// One shape of area list: count areas placed within spanX by spanY from the origin, each side up
// to largest.
struct AreaCase
{
    const char* name;
    int count, spanX, spanY, largest;
    int originX, originY;
    // When set, about one area in six is made empty: a width from -3 to 0 and a height of 0.
    bool withEmpty;
};
} // namespace

// Each case builds 20 random lists, runs 40 random queries on each at margins 0 and 1, and then
// checks that a changed list is noticed.
TEST (AreasMet, FindExactlyTheAreasThatEveryPieceMeetsInTheirOrder)
{
    const AreaCase cases[] = {
        { "a few areas, tried one by one", 5, 400, 300, 120, 0, 0, false },
        { "a tick's strips", 90, 2000, 1100, 300, 0, 0, false },
        { "many small parts", 400, 1600, 900, 40, 0, 0, false },
        { "tall areas over many rows", 40, 1600, 900, 700, 0, 0, false },
        { "away from the origin", 60, 900, 700, 200, -450, -380, false },
        { "empty areas among them", 60, 900, 700, 100, 0, 0, true },
        { "areas very far apart", 30, 1000, 2000000, 500, 0, -1000000, false },
    };

    // A fixed seed makes every run draw the same lists, so a failure repeats.
    std::mt19937 random (39);
    // uniform_int_distribution includes both ends, so between (0, 5) has six outcomes.
    const auto between = [&random] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        for (int list = 0; list < 20; ++list)
        {
            Areas areas;
            for (int i = 0; i < c.count; ++i)
            {
                const bool empty = c.withEmpty && between (0, 5) == 0;
                areas.emplace_back (c.originX + between (0, c.spanX), c.originY + between (0, c.spanY),
                                    empty ? between (-3, 0) : between (1, c.largest), empty ? 0 : between (1, c.largest));
            }

            for (int query = 0; query < 40; ++query)
            {
                Areas pieces;
                // Half of the queries use pieces up to 40 wide, and the others use pieces up to
                // twice the largest area, which can span many areas.
                const int reach = between (0, 1) == 0 ? 40 : c.largest * 2;
                // A query may have no pieces at all, in which case both answers must be empty.
                for (int i = between (0, 12); i > 0; --i)
                    pieces.emplace_back (c.originX + between (-50, c.spanX + 50), c.originY + between (-50, c.spanY + 50),
                                         between (0, reach), between (0, reach));

                for (const int margin : { 0, 1 })
                {
                    std::vector<uint32_t> found;
                    talvor::areasMeeting (areas, pieces, margin, found);
                    ASSERT_EQ (found, everyAreaTried (areas, pieces, margin)) << "list " << list << ", query " << query;
                }
            }

            // The same number of areas, one of them moved: the kept rows must follow.
            auto moved = areas;
            // One area moves by 1 to 300 in each direction, while the count stays the same.
            moved[(size_t) between (0, (int) moved.size() - 1)].translate (between (1, 300), between (1, 300));
            // A single piece reaching 100 past every area, so this first call meets the whole old
            // list.
            const Areas everywhere { { c.originX - 100, c.originY - 100, c.spanX + c.largest + 200, c.spanY + c.largest + 200 } };
            // A 1x1 piece at the centre of the last area of the moved list.
            const Areas probe { moved.back().withSizeKeepingCentre (1, 1) };

            std::vector<uint32_t> found;
            talvor::areasMeeting (areas, everywhere, 0, found);
            // The second pass runs on the same moved list, so whatever the first pass kept must
            // still give the reference answer.
            for (int twice = 0; twice < 2; ++twice)
            {
                // found still holds the previous call's result, so passing the test requires
                // areasMeeting to leave exactly the new answer in it.
                talvor::areasMeeting (moved, probe, 0, found);
                EXPECT_EQ (found, everyAreaTried (moved, probe, 0));
            }
        }
    }
}

// piecePixels must equal scaling the piece and taking JUCE's smallest integer container, over
// 200000 random pieces.
TEST (AreasMet, PiecePixelsAreTheTransformsSmallestContainer)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> place (-3000.0f, 3000.0f), size (0.0f, 200.0f), scale (0.2f, 2.5f);
    const float fixedScales[] = { 0.5f, 0.576f, 0.774f, 1.0f, 1.25f, 2.0f };

    for (int i = 0; i < 200000; ++i)
    {
        // Every seventh piece has zero width.
        const Rectangle<float> piece (place (random), place (random), i % 7 == 0 ? 0.0f : size (random), size (random));
        // Because i is even on this branch, i % 6 is 0, 2 or 4, so the fixed scales reached are
        // 0.5, 0.774 and 1.25.
        const float s = i % 2 == 0 ? fixedScales[(size_t) i % std::size (fixedScales)] : scale (random);
        ASSERT_EQ (talvor::piecePixels (piece, s),
                   piece.transformedBy (juce::AffineTransform::scale (s)).getSmallestIntegerContainer())
            << piece.toString() << " at " << s;
    }
}

TEST (AreasMet, WholePixelsAreTheFloorAndCeilingAndScaledAreasTheScaledContainer)
{
    // Whole numbers, halves, either side of zero, where floats stop holding fractions, and
    // the far ends.
    const float positions[] = { 0.0f, -0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 0.999999f, -0.999999f, 1.0e-30f, -1.0e-30f,
                                8388607.5f, -8388607.5f, 16777217.0f, -16777217.0f, 1.0e9f, -1.0e9f };

    for (const float p : positions)
    {
        EXPECT_EQ (talvor::pixelBelow (p), (int) std::floor (p)) << p;
        EXPECT_EQ (talvor::pixelAbove (p), (int) std::ceil (p)) << p;
    }

    // A NaN gives -farPixel below and farPixel above, so that edge spans the whole far range.
    EXPECT_EQ (talvor::pixelBelow (std::numeric_limits<float>::quiet_NaN()), -talvor::farPixel);
    EXPECT_EQ (talvor::pixelAbove (std::numeric_limits<float>::quiet_NaN()), talvor::farPixel);
    // Values beyond the int range come back clamped: 1.0e20 below gives farPixel, and -1.0e20
    // above gives -farPixel.
    EXPECT_EQ (talvor::pixelBelow (1.0e20f), talvor::farPixel);
    EXPECT_EQ (talvor::pixelAbove (-1.0e20f), -talvor::farPixel);

    std::mt19937 random (11);
    std::uniform_real_distribution<float> place (-3000.0f, 3000.0f), size (0.0f, 200.0f), scale (0.2f, 2.5f);
    const float fixedScales[] = { 0.5f, 0.576f, 0.774f, 1.0f, 1.25f, 2.0f };

    for (int i = 0; i < 200000; ++i)
    {
        // One position in three spans ±3000; the others are scaled down to ±30.
        const float p = place (random) * (i % 3 == 0 ? 1.0f : 0.01f);
        ASSERT_EQ (talvor::pixelBelow (p), (int) std::floor (p)) << p;
        ASSERT_EQ (talvor::pixelAbove (p), (int) std::ceil (p)) << p;

        const Rectangle<float> area (place (random), place (random), i % 7 == 0 ? 0.0f : size (random), size (random));
        const float s = i % 2 == 0 ? fixedScales[(size_t) i % std::size (fixedScales)] : scale (random);
        // scaledPixels must match multiplying the rectangle by s and then taking its smallest
        // integer container.
        ASSERT_EQ (talvor::scaledPixels (area, s), (area * s).getSmallestIntegerContainer()) << area.toString() << " at " << s;
    }
}
