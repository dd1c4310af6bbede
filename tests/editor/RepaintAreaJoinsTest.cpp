/*
 * Checks the talvor functions that turn changed areas of a view into rectangles to repaint:
 * whole-tile coalescing, banded tiling, an exact disjoint union, and a kept set of joins. Each
 * test builds lists of rectangles, some overlapping, empty, partly or wholly outside the bounds,
 * and runs a function on them. It then checks the results pixel by pixel or rectangle by
 * rectangle: coverage, staying inside the bounds, being disjoint, and the expected count where a
 * case gives one.
 */
#include "SignalViewRig.h"

#include "editor/repaint/RectangleJoins.h"
#include "editor/repaint/RepaintCovers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using namespace marrowind::test;

TEST (SignalViews, ChangedAreasAreRepaintedAsFewWholeTiles)
{
    const juce::Rectangle<int> bounds (0, 0, 1000, 700);
    std::vector<juce::Rectangle<int>> areas;

    // Many small overlapping boxes along a diagonal, one far away, one beyond the edge.
    for (int i = 0; i < 200; ++i)
        areas.push_back ({ 100 + i, 100 + i / 2, 31, 31 });
    // A lone box far from the diagonal, one crossing the bottom-right corner (clipped to 10 by
    // 10), and one wholly outside, whose clipped area is empty.
    areas.push_back ({ 900, 600, 10, 10 });
    areas.push_back ({ 990, 690, 40, 40 });
    areas.push_back ({ -50, -50, 20, 20 });

    // Tiles are 32 pixels; the diagonal spans about x 100 to 330 and y 100 to 230, so fewer than
    // 20 tiles means neighbouring tiles must be merged.
    const auto tiles = talvor::coalesceRepaintAreas (areas, bounds, 32);
    const auto covered = asList (tiles);

    // An area wholly outside the bounds clips to an empty rectangle, which needs no covering.
    for (const auto& area : areas)
        EXPECT_TRUE (covered.containsRectangle (area.getIntersection (bounds)) || area.getIntersection (bounds).isEmpty())
            << area.toString();

    for (const auto& tile : tiles)
        EXPECT_TRUE (bounds.contains (tile)) << tile.toString();

    EXPECT_LT (tiles.size(), 20u);
    // Empty input or empty bounds must give no tiles at all.
    EXPECT_TRUE (talvor::coalesceRepaintAreas ({}, bounds, 32).empty());
    EXPECT_TRUE (talvor::coalesceRepaintAreas (areas, {}, 32).empty());
}

TEST (SignalViews, StripsAreRepaintedAsDisjointBandsOfWholeTiles)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> bounds;
        std::vector<juce::Rectangle<int>> areas;
        // Zero means the count is not checked, as for the diagonal and zigzag strips.
        size_t rectangles; // how many the bands make of them
    };

    std::vector<juce::Rectangle<int>> diagonal, zigzag;
    for (int i = 0; i < 200; ++i)
        diagonal.push_back ({ 100 + i, 100 + i / 2, 21, 21 });
    for (int i = 0; i < 60; ++i)
        zigzag.push_back ({ 40 + 9 * i, 300 + (i % 2 == 0 ? -11 : 11), 12, 14 });

    const juce::Rectangle<int> bounds (0, 0, 1000, 700);
    // With tile 8, boxes ending at 16 and starting at 40 leave a 24-pixel (three-tile) gap and are
    // joined into one rectangle; starting at 56 leaves 40 pixels (five tiles) and stays two.
    const std::vector<Case> cases {
        { "nothing", bounds, {}, 0 },
        { "one box", bounds, { { 70, 70, 5, 5 } }, 1 },
        { "two boxes a gap of three tiles apart in a band", bounds, { { 8, 8, 8, 8 }, { 40, 16, 8, 8 } }, 1 },
        { "two boxes a gap of five tiles apart in a band", bounds, { { 8, 8, 8, 8 }, { 56, 16, 8, 8 } }, 2 },
        { "a tall box over three bands", bounds, { { 16, 16, 16, 160 } }, 1 },
        { "boxes across a band's edge, each joined down it", bounds, { { 16, 60, 8, 8 }, { 300, 60, 8, 8 } }, 2 },
        { "a diagonal strip", bounds, diagonal, 0 },
        { "a zigzag trace", bounds, zigzag, 0 },
        { "boxes beyond the edges", bounds, { { -50, -50, 60, 60 }, { 990, 690, 40, 40 }, { 2000, 10, 5, 5 } }, 2 },
        { "bounds away from the origin", { 30, 50, 500, 300 }, { { 33, 51, 2, 2 }, { 200, 200, 70, 3 }, { 520, 340, 20, 20 } }, 3 },
    };

    for (const auto& c : cases)
    {
        const auto rectangles = talvor::bandedRepaintAreas (c.areas, c.bounds, 8, 8, 4);

        if (c.rectangles != 0)
            EXPECT_EQ (rectangles.size(), c.rectangles) << c.name;

        // Each pixel of each area that lies in the bounds must be in exactly one result rectangle,
        // so the output both covers and does not overlap there.
        for (const auto& area : c.areas)
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    if (c.bounds.contains (x, y))
                        ASSERT_EQ (std::count_if (rectangles.begin(), rectangles.end(),
                                                  [x, y] (const auto& r) { return r.contains (x, y); }), 1)
                            << c.name << " at " << x << ", " << y;

        for (size_t i = 0; i < rectangles.size(); ++i)
        {
            EXPECT_TRUE (c.bounds.contains (rectangles[i])) << c.name << " " << rectangles[i].toString();

            // Every pair is also checked, so no rectangle overlaps another even outside the areas.
            for (size_t j = i + 1; j < rectangles.size(); ++j)
                EXPECT_FALSE (rectangles[i].intersects (rectangles[j])) << c.name << " " << rectangles[i].toString()
                                                                          << " and " << rectangles[j].toString();
        }
    }

    // The strips gather into few areas holding few pixels more than their tiles.
    const auto strips = talvor::bandedRepaintAreas (zigzag, bounds, 8, 8, 4);
    EXPECT_LE (strips.size(), 3u);
    // Banding may add pixels to bridge gaps, but fewer than twice the pixels of the plain 8-pixel
    // tiles.
    EXPECT_LT (pixelsIn (asList (strips)), 2 * pixelsIn (asList (talvor::coalesceRepaintAreas (zigzag, bounds, 8))));
}

TEST (SignalViews, StaleAreasScaledToPixelsAreJoinedIntoDisjointRectanglesOfTheSamePixels)
{
    struct Case
    {
        const char* name;
        std::vector<juce::Rectangle<int>> areas;
        size_t rectangles; // how many they join into (0: not checked)
    };

    // Disjoint bands of tiles scaled to pixels at a zoom: each overlaps its neighbours by a
    // row or a column.
    juce::Random random (39);
    std::vector<juce::Rectangle<int>> scaledBands, scattered;
    // The fixed seed keeps the random boxes the same on every run; the 1000 by 700 bounds are
    // banded first.
    for (const auto& r : talvor::bandedRepaintAreas ([&]
                                                     {
                                                         std::vector<juce::Rectangle<int>> boxes;
                                                         for (int i = 0; i < 300; ++i)
                                                             boxes.push_back ({ random.nextInt (900), random.nextInt (600), 4 + random.nextInt (40), 4 + random.nextInt (30) });
                                                         return boxes;
                                                     }(),
                                                     { 0, 0, 1000, 700 }, 4, 8, 4))
        scaledBands.push_back ((r.toFloat() * 0.774f).getSmallestIntegerContainer());
    for (int i = 0; i < 200; ++i)
        scattered.push_back ({ random.nextInt (300) - 20, random.nextInt (200) - 20, random.nextInt (50), random.nextInt (50) });

    // For the offset row overlap, the union splits into y 0 to 10 at x 0 to 10, row 10 at x 0 to
    // 15, and y 11 to 20 at x 5 to 15: three rectangles.
    const std::vector<Case> cases {
        { "nothing", {}, 0 },
        { "empty areas only", { { 5, 5, 0, 9 }, { 7, 7, 9, 0 } }, 0 },
        { "one area", { { 3, 4, 5, 6 } }, 1 },
        { "the same area twice", { { 3, 4, 5, 6 }, { 3, 4, 5, 6 } }, 1 },
        { "side by side, touching", { { 0, 0, 10, 10 }, { 10, 0, 10, 10 } }, 1 },
        { "one above the other, touching", { { 0, 10, 10, 10 }, { 0, 0, 10, 10 } }, 1 },
        { "overlapping by a column", { { 0, 0, 11, 10 }, { 10, 0, 10, 10 } }, 1 },
        { "overlapping by a row, offset", { { 0, 0, 10, 11 }, { 5, 10, 10, 10 } }, 3 },
        { "one inside another", { { 0, 0, 30, 30 }, { 10, 10, 5, 5 } }, 1 },
        { "a cross", { { 10, 0, 10, 30 }, { 0, 10, 30, 10 } }, 3 },
        { "apart", { { 0, 0, 5, 5 }, { 50, 50, 5, 5 }, { 0, 50, 5, 5 } }, 3 },
        { "bands of tiles scaled to pixels", scaledBands, 0 },
        { "scattered, some beyond the origin", scattered, 0 },
    };

    for (const auto& c : cases)
    {
        const auto joined = talvor::unionOfAreas (c.areas);

        // The nothing case has no areas, so it is checked for zero rectangles even though its
        // count is zero.
        if (c.rectangles != 0 || c.areas.empty())
            EXPECT_EQ (joined.size(), c.rectangles) << c.name;

        // The bounds start empty and take the union of only the non-empty areas.
        juce::Rectangle<int> bounds;
        for (const auto& r : c.areas)
            if (! r.isEmpty())
                bounds = bounds.isEmpty() ? r : bounds.getUnion (r);

        for (const auto& r : joined)
            EXPECT_TRUE (! r.isEmpty() && bounds.contains (r)) << c.name << " " << r.toString();

        // Every pixel of the bounds lies in as many joined rectangles as it lies in any area (at most one).
        for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
            for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            {
                const bool inAny = std::any_of (c.areas.begin(), c.areas.end(), [x, y] (const auto& r) { return r.contains (x, y); });
                ASSERT_EQ (std::count_if (joined.begin(), joined.end(), [x, y] (const auto& r) { return r.contains (x, y); }),
                           inAny ? 1 : 0)
                    << c.name << " at " << x << ", " << y;
            }
    }

    // The pixels of overlapping neighbours are joined into hardly more rectangles than there were.
    EXPECT_LE (talvor::unionOfAreas (scaledBands).size(), scaledBands.size() * 3 / 2);
}

TEST (KeptRectangleJoins, GiveTheJoinOfTheAreasAskedForWhateverCameBefore)
{
    // Lists of areas that differ in one rectangle, asked for in turns, some again after
    // many others have pushed them out of what is kept; also the same areas with another
    // count or slack.
    const auto areasOf = [] (int n)
    {
        std::vector<juce::Rectangle<int>> areas;
        for (int i = 0; i < 12; ++i)
            areas.push_back ({ 20 * i + (i == n % 12 ? n : 0), 7 * (i % 3) + n / 12, 10 + i % 4, 6 });
        return areas;
    };

    talvor::KeptRectangleJoins joins;
    // Repeats of 0, 1 and 2 ask again for lists just asked for.
    const int order[] = { 0, 1, 0, 2, 2, 1, 3, 0 };
    std::vector<std::tuple<int, int, int64_t>> asked;

    for (const int n : order)
        asked.emplace_back (n, 96, 256);
    // Fifty further lists push the earlier ones out of what is kept.
    for (int n = 0; n < 50; ++n)
        asked.emplace_back (n, 96, 256);
    // Going back from 49 in steps of 3 mixes the settings: n = 49 asks with count 3 and slack
    // 4096, n = 48 with count 96 and slack 256.
    for (int n = 49; n >= 0; n -= 3)
        asked.emplace_back (n, n % 2 == 0 ? 96 : 3, n % 4 == 0 ? 256 : 4096);

    for (const auto& [n, count, slack] : asked)
    {
        SCOPED_TRACE (testing::Message() << "areas " << n << ", count " << count << ", slack " << slack);
        // Whatever was asked before, the kept join must equal a fresh fewRectanglesCovering for
        // the same areas, count and slack.
        EXPECT_EQ (joins.join (areasOf (n), count, slack), talvor::fewRectanglesCovering (areasOf (n), count, slack));
    }
}
