#include "editor/cables/CableGeometry.h"

#include <cmath>

namespace talvor
{
namespace
{
// Control points hang this far below the lower end, plus a share of the cable's length.
constexpr float baseSag = 26.0f;
constexpr float sagPerLength = 0.16f;
// They keep this far above the overlay's bottom edge, unless the least sag forces them lower.
constexpr float bottomClearance = 12.0f;
constexpr float leastSag = 8.0f;
// Half a plug and a little: the margin that cableBounds adds around the ends.
constexpr float boundsMargin = 14.0f;
} // namespace

float cableSag (juce::Point<float> a, juce::Point<float> b, float overlayHeight) noexcept
{
    const float room = overlayHeight - bottomClearance - std::max (a.y, b.y);
    if (room < leastSag)
        return leastSag;

    return std::min (a.getDistanceFrom (b) * sagPerLength + baseSag, room);
}

juce::Path cablePath (juce::Point<float> a, juce::Point<float> b, float overlayHeight)
{
    const float controlY = std::max (a.y, b.y) + cableSag (a, b, overlayHeight);
    const float dx = b.x - a.x;

    juce::Path path;
    path.startNewSubPath (a);
    path.cubicTo (a.x + 0.25f * dx, controlY, a.x + 0.75f * dx, controlY, b.x, b.y);
    return path;
}

juce::Rectangle<int> cableBounds (juce::Point<float> a, juce::Point<float> b) noexcept
{
    const float x = std::min (a.x, b.x) - boundsMargin;
    const float y = std::min (a.y, b.y) - boundsMargin;
    const float width = std::max (0.0f, std::abs (b.x - a.x) + 2.0f * boundsMargin);
    const float height = std::max (0.0f, a.getDistanceFrom (b) * sagPerLength + baseSag
                                             + std::abs (b.y - a.y) + 2.0f * boundsMargin);

    return juce::Rectangle<float> (x, y, width, height).getSmallestIntegerContainer();
}

//==============================================================================
CablePolyline CablePolyline::fromCurve (juce::Point<float> a, juce::Point<float> b, float overlayHeight)
{
    const auto path = cablePath (a, b, overlayHeight);
    const float length = path.getLength();

    // The same flattening and walk as juce::Path::getPointAlongPath, done once for all 25
    // distances instead of once per distance.
    constexpr int maxLines = 512;
    std::array<juce::Line<float>, maxLines> lines;
    int numLines = 0;
    juce::Point<float> last = a;

    juce::PathFlatteningIterator it (path, {}, juce::Path::defaultToleranceForMeasurement);
    while (it.next())
    {
        last = { it.x2, it.y2 };
        if (numLines < maxLines)
            lines[(size_t) numLines++] = juce::Line<float> (it.x1, it.y1, it.x2, it.y2);
    }

    CablePolyline polyline;
    for (int k = 0; k <= numChords; ++k)
    {
        float distance = std::min ((float) k / (float) numChords, 1.0f) * length;
        auto point = last;

        for (int i = 0; i < numLines; ++i)
        {
            const auto& line = lines[(size_t) i];
            const float lineLength = line.getLength();
            if (distance <= lineLength)
            {
                point = line.getPointAlongLine (distance);
                break;
            }
            distance -= lineLength;
        }

        polyline.points[(size_t) k] = point;
    }

    // Each stretch holds its two points and the corners of the flattened curve between them.
    for (int k = 0; k < numChords; ++k)
        polyline.chordBounds[(size_t) k] = { polyline.points[(size_t) k], polyline.points[(size_t) k + 1] };

    const float stretch = length / (float) numChords;
    float travelled = 0.0f;
    for (int i = 0; i + 1 < numLines && stretch > 0.0f; ++i)
    {
        const auto& line = lines[(size_t) i];
        travelled += line.getLength();
        const int k = juce::jlimit (0, numChords - 1, (int) (travelled / stretch));
        auto& box = polyline.chordBounds[(size_t) k];
        const auto corner = line.getEnd();
        box = juce::Rectangle<float>::leftTopRightBottom (std::min (box.getX(), corner.x), std::min (box.getY(), corner.y),
                                                          std::max (box.getRight(), corner.x), std::max (box.getBottom(), corner.y));
    }

    polyline.bounds = juce::Rectangle<float>::findAreaContainingPoints (polyline.points.data(), (int) polyline.points.size());
    return polyline;
}

std::vector<juce::Rectangle<float>> CablePolyline::piecesAround (float reach) const
{
    std::vector<juce::Rectangle<float>> pieces;
    pieces.reserve (chordBounds.size());

    // A reach allows for a curve that bulges a little past its chord: a stretch that keeps
    // within half of it is boxed around its chord; one that strays further (a sharp turn)
    // around all of it.
    for (size_t k = 0; k < chordBounds.size(); ++k)
    {
        const juce::Rectangle<float> chord { points[k], points[k + 1] };
        pieces.push_back (chord.expanded (reach * 0.5f).contains (chordBounds[k]) ? chord.expanded (reach)
                                                                                    : chordBounds[k].expanded (reach));
    }

    return pieces;
}

float CablePolyline::distanceTo (juce::Point<float> p) const noexcept
{
    float best = std::numeric_limits<float>::max();
    for (size_t k = 0; k + 1 < points.size(); ++k)
        best = std::min (best, distanceToChord (p, points[k], points[k + 1]));

    // The curve's last chord, from its end to its end, is its end point: already covered.
    return best;
}

float distanceToChord (juce::Point<float> p, juce::Point<float> a, juce::Point<float> b) noexcept
{
    const auto ab = b - a;
    const float lengthSquared = ab.x * ab.x + ab.y * ab.y;
    if (lengthSquared <= 0.0001f)
        return p.getDistanceFrom (a);

    const auto ap = p - a;
    const float t = juce::jlimit (0.0f, 1.0f, (ap.x * ab.x + ap.y * ab.y) / lengthSquared);
    return p.getDistanceFrom (a + ab * t);
}

} // namespace talvor
