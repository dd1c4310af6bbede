#include "editor/cables/CableDrawing.h"
#include "editor/cables/CableGeometry.h"
#include "editor/cables/CableOverlayStyle.h"
#include "editor/widgets/JackTags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

using juce::Point;
using talvor::cableBounds;
using talvor::cablePath;
using talvor::cableSag;
using talvor::CablePolyline;

namespace
{
struct CurvePoints
{
    Point<float> start, control1, control2, end;
};

/** The one cubic of a cable path. */
CurvePoints curveOf (const juce::Path& path)
{
    CurvePoints c;
    int cubics = 0;
    juce::Path::Iterator it (path);
    while (it.next())
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            c.start = { it.x1, it.y1 };
        else if (it.elementType == juce::Path::Iterator::cubicTo)
        {
            c.control1 = { it.x1, it.y1 };
            c.control2 = { it.x2, it.y2 };
            c.end = { it.x3, it.y3 };
            ++cubics;
        }
    }
    EXPECT_EQ (cubics, 1);
    return c;
}
} // namespace

TEST (CableGeometry, SagGrowsWithLengthAndKeepsClearOfTheBottom)
{
    struct Case
    {
        Point<float> a, b;
        float overlayHeight, sag;
    };

    const Case cases[] = {
        { { 100, 1700 }, { 400, 1700 }, 1830, 74 },   // 300 × 0.16 + 26, room 118
        { { 100, 1790 }, { 400, 1790 }, 1830, 28 },   // the room left above the bottom margin
        { { 100, 1815 }, { 400, 1815 }, 1830, 8 },    // no room: the least sag
        { { 100, 1810 }, { 400, 1700 }, 1830, 8 },    // the lower end decides
        { { 100, 1700 }, { 400, 1790 }, 1830, 28 },
        { { 50, 50 }, { 50, 50 }, 1830, 26 },         // one point: the base sag
        { { 0, 0 }, { 0, 1000 }, 1830, 186 },         // vertical: 1000 × 0.16 + 26
        { { 0, 1810 }, { 10, 1810 }, 1830, 8 },       // room exactly 8 is still room
        { { 0, 1811 }, { 10, 1811 }, 1830, 8 },       // room 7: the least sag
    };

    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (cableSag (c.a, c.b, c.overlayHeight), c.sag) << c.a.toString() << " " << c.b.toString();
}

TEST (CableGeometry, PathControlPointsHangLevelAtAQuarterAndThreeQuarters)
{
    const auto curve = curveOf (cablePath ({ 100, 1700 }, { 400, 1650 }, 1830));
    const float sag = cableSag ({ 100, 1700 }, { 400, 1650 }, 1830);

    EXPECT_EQ (curve.start, Point<float> (100, 1700));
    EXPECT_EQ (curve.end, Point<float> (400, 1650));
    EXPECT_FLOAT_EQ (curve.control1.x, 175);
    EXPECT_FLOAT_EQ (curve.control2.x, 325);
    EXPECT_FLOAT_EQ (curve.control1.y, 1700 + sag);
    EXPECT_FLOAT_EQ (curve.control2.y, 1700 + sag);

    // Right to left works the same way round.
    const auto back = curveOf (cablePath ({ 400, 300 }, { 100, 300 }, 1830));
    EXPECT_FLOAT_EQ (back.control1.x, 325);
    EXPECT_FLOAT_EQ (back.control2.x, 175);
}

TEST (CableGeometry, OnePointDipsStraightDownWithItsBounds)
{
    const Point<float> p (240, 300);
    const auto curve = curveOf (cablePath (p, p, 1830));
    EXPECT_EQ (curve.control1, Point<float> (240, 326));
    EXPECT_EQ (curve.control2, Point<float> (240, 326));

    EXPECT_EQ (cableBounds (p, p), juce::Rectangle<int> (226, 286, 28, 54));

    // Near the bottom the dip gets shallower, the bounds do not.
    const Point<float> low (240, 1800);
    EXPECT_FLOAT_EQ (curveOf (cablePath (low, low, 1830)).control1.y, 1818);
    EXPECT_EQ (cableBounds (low, low), juce::Rectangle<int> (226, 1786, 28, 54));
}

TEST (CableGeometry, BoundsCoverTheCurveAndPlugsAndRoundOutwards)
{
    // 300 across and 40 down: the plug margin of 14 on every side, the sag of a long cable
    // without the bottom limit; fractional edges round outwards.
    const Point<float> a (100.5f, 200.25f), b (400.5f, 240.25f);
    const auto bounds = cableBounds (a, b);
    EXPECT_EQ (bounds.getX(), 86);
    EXPECT_EQ (bounds.getY(), 186);
    EXPECT_EQ (bounds.getRight(), 415);
    const float height = a.getDistanceFrom (b) * 0.16f + 26 + 40 + 28;
    EXPECT_EQ (bounds.getBottom(), (int) std::ceil (186.25f + height));

    // Every point of the curve, with room for a plug, lies inside.
    const auto path = cablePath (a, b, 5000);
    const auto area = path.getBounds().expanded (8.0f);
    EXPECT_TRUE (bounds.toFloat().contains (area)) << area.toString() << " in " << bounds.toString();
}

TEST (CableGeometry, PolylineSamplesTheCurveAtEqualDistances)
{
    const std::pair<Point<float>, Point<float>> ends[] = {
        { { 100, 1700 }, { 400, 1700 } },
        { { 1200, 120 }, { 210, 860 } },
        { { 30, 40 }, { 30, 40 } },
        { { 500, 1815 }, { 900, 1500 } },
    };

    for (const auto& [a, b] : ends)
    {
        const auto path = cablePath (a, b, 1830);
        const float length = path.getLength();
        const auto polyline = CablePolyline::fromCurve (a, b, 1830);

        for (int k = 0; k <= 24; ++k)
            EXPECT_EQ (polyline.points[(size_t) k], path.getPointAlongPath ((float) k / 24.0f * length))
                << "k " << k << " of " << a.toString() << " to " << b.toString();
    }
}

TEST (CableGeometry, DistanceToTheCurve)
{
    const Point<float> a (100, 1700), b (400, 1700);
    const auto polyline = CablePolyline::fromCurve (a, b, 1830);
    const float lowest = 1700 + 0.75f * 74; // the curve's middle

    EXPECT_NEAR (polyline.distanceTo ({ 250, lowest }), 0.0f, 0.05f);
    EXPECT_NEAR (polyline.distanceTo ({ 250, lowest + 8 }), 8.0f, 0.05f);
    EXPECT_NEAR (polyline.distanceTo (a), 0.0f, 1e-4f);
    EXPECT_NEAR (polyline.distanceTo (b), 0.0f, 1e-4f);
    EXPECT_NEAR (polyline.distanceTo ({ 90, 1700 }), 10.0f, 0.05f);

    // A chord without length measures to its point; otherwise the projection is clamped.
    EXPECT_FLOAT_EQ (talvor::distanceToChord ({ 3, 4 }, { 0, 0 }, { 0, 0 }), 5.0f);
    EXPECT_FLOAT_EQ (talvor::distanceToChord ({ 5, 3 }, { 0, 0 }, { 10, 0 }), 3.0f);
    EXPECT_FLOAT_EQ (talvor::distanceToChord ({ -3, 4 }, { 0, 0 }, { 10, 0 }), 5.0f);
    EXPECT_FLOAT_EQ (talvor::distanceToChord ({ 13, 4 }, { 0, 0 }, { 10, 0 }), 5.0f);
}

//==============================================================================
namespace
{
juce::Image blankImage (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true);
}
} // namespace

TEST (CableDrawing, PlugHasADarkHoleAndShadingInItsColour)
{
    auto image = blankImage (40, 40);
    {
        juce::Graphics g (image);
        talvor::drawPlug (g, { 20, 20 }, juce::Colour (0xff3fa0e0), 1.0f);
    }
    EXPECT_EQ (image.getPixelAt (20, 20).getARGB(), 0xff141416u);
    // The body around the hole is opaque and bluish; outside the rim (and its shadow) nothing.
    const auto body = image.getPixelAt (20, 25);
    EXPECT_EQ (body.getAlpha(), 255);
    EXPECT_GT (body.getBlue(), body.getRed());
    EXPECT_EQ (image.getPixelAt (20, 8).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (31, 20).getAlpha(), 0);

    // At alpha 0.5 the layers stay see-through.
    auto faint = blankImage (40, 40);
    {
        juce::Graphics g (faint);
        talvor::drawPlug (g, { 20, 20 }, juce::Colour (0xff3fa0e0), 0.5f);
    }
    EXPECT_LT (faint.getPixelAt (20, 20).getAlpha(), 230);
    EXPECT_GT (faint.getPixelAt (20, 20).getAlpha(), 128);
}

TEST (CableDrawing, CableBodyBelowItsLowestPointHasTheCableColour)
{
    const juce::Colour colour (0xffd04a3a);
    const Point<float> a (20, 40), b (220, 40);
    const float overlayHeight = 400;
    const float sag = cableSag (a, b, overlayHeight); // 200 × 0.16 + 26 = 58
    ASSERT_FLOAT_EQ (sag, 58.0f);

    auto image = blankImage (240, 160);
    {
        juce::Graphics g (image);
        talvor::drawCable (g, a, b, colour, 1.0f, overlayHeight);
    }

    // The centre line's lowest point is at 83.5 and the 4 px body spans 81.5..85.5: the pixel
    // holding the point 1 px further down is all cable.
    const int below = (int) std::floor (40 + 0.75f * sag + 1.0f);
    EXPECT_EQ (image.getPixelAt (120, below).getARGB(), colour.getARGB());
    // Further down, nothing.
    EXPECT_EQ (image.getPixelAt (120, below + 6).getAlpha(), 0);
    // Plugs at both ends.
    EXPECT_EQ (image.getPixelAt (20, 40).getARGB(), 0xff141416u);
    EXPECT_EQ (image.getPixelAt (220, 40).getARGB(), 0xff141416u);
}

TEST (CableDrawing, JackTagsDifferByDirection)
{
    auto image = blankImage (60, 20);
    {
        juce::Graphics g (image);
        talvor::drawJackTag (g, { 15, 10 }, true, 1.0f);
        talvor::drawJackTag (g, { 45, 10 }, false, 1.0f);
    }

    // An output tag is a white box; an input tag a dark one with a white rim.
    EXPECT_EQ (image.getPixelAt (6, 6).getARGB(), 0xffffffffu);
    EXPECT_EQ (image.getPixelAt (37, 10).getARGB(), 0xff11151cu);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

TEST (CableGeometry, PiecesAroundTheCurveHoldAllOfIt)
{
    // What a cable covers is found in boxes around stretches of its curve. A long, steep
    // cable with room below turns back up sharply under its lower end, between two sampled
    // points, up to 45 px past the chord that joins them: the boxes must hold that turn too.
    struct Case
    {
        Point<float> a, b;
        float height;
    };
    const Case cases[] = {
        { { 100, 100 }, { 900, 120 }, 1400 },      // long and level
        { { 200, 40 }, { 230, 1380 }, 1400 },      // nearly vertical, its low end near the bottom
        { { 2200, 152 }, { 2150, 1601 }, 1830 },   // nearly vertical, room below
        { { 1200, 208 }, { 1150, 2187 }, 2500 },   // long and nearly vertical, more room below
        { { 0, 208 }, { 0, 2187 }, 2500 },         // straight down and back up
        { { 40, 40 }, { 2400, 1380 }, 1400 },      // corner to corner
        { { 300, 1300 }, { 320, 1310 }, 1400 },    // short, at the bottom
        { { 500, 500 }, { 500, 500 }, 1400 },      // both ends at one point
    };

    for (const auto& c : cases)
    {
        const auto polyline = CablePolyline::fromCurve (c.a, c.b, c.height);
        const auto pieces = polyline.piecesAround (1.0f); // flattened more finely below
        const auto path = cablePath (c.a, c.b, c.height);
        float furthestPastChords = 0.0f;
        int outside = 0;

        for (juce::PathFlatteningIterator it (path, {}, 0.05f); it.next();)
        {
            const Point<float> p { it.x2, it.y2 };
            outside += std::none_of (pieces.begin(), pieces.end(), [p] (const auto& piece) { return piece.contains (p); }) ? 1 : 0;

            float nearestChord = std::numeric_limits<float>::max();
            for (size_t k = 0; k + 1 < polyline.points.size(); ++k)
                nearestChord = std::min (nearestChord, juce::Rectangle<float> (polyline.points[k], polyline.points[k + 1])
                                                           .getConstrainedPoint (p).getDistanceFrom (p));
            furthestPastChords = std::max (furthestPastChords, nearestChord);
        }

        EXPECT_EQ (outside, 0) << c.a.toString() << " - " << c.b.toString() << " in " << c.height;
        for (size_t k = 0; k < polyline.chordBounds.size(); ++k)
        {
            EXPECT_TRUE (polyline.chordBounds[k].expanded (0.01f).contains (polyline.points[k]));
            EXPECT_TRUE (polyline.chordBounds[k].expanded (0.01f).contains (polyline.points[k + 1]));
        }

        if (c.height == 2500)
            EXPECT_GT (furthestPastChords, 30.0f) << "the case no longer turns between its points";
    }
}
