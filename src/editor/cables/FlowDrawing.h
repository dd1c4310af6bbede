#pragma once

// The drawing rules the flow display shares between its painters (SignalViews.cpp, which
// draws it straight or area by area, and FlowLayer.cpp, which keeps its fixed part).

#include "editor/render/Render.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace talvor::flowdrawing
{
// The flow display: glow width and alpha against the level, the fixed chevrons' places,
// the moving chevrons' alpha, gate dashes and the detailed trace.
inline constexpr float glowBaseWidth = 3.5f, glowWidthPerLevel = 2.0f;
inline constexpr float glowBaseAlpha = 0.08f, glowAlphaPerLevel = 0.38f;
inline constexpr float fixedChevronAlpha = 0.95f;
inline constexpr float movingChevronBaseAlpha = 0.45f, movingChevronAlphaPerLevel = 0.5f;
inline constexpr float movingChevronLevel = 0.015f;
inline constexpr float dashHalfLength = 0.025f;
inline constexpr float dashAlpha = 0.95f, dashWidthDetailed = 7.0f, dashWidthSimple = 5.5f;
inline constexpr float traceLimit = 11.0f, traceAudioGain = 2.0f, traceControlGain = 1.1f;
inline constexpr float traceWidth = 1.35f, traceAlpha = 0.85f;
inline constexpr float chevronWidth = 1.8f;
// A chevron's tip, a mitre of two strokes 53 degrees apart, reaches 2 px past its point;
// the rest of it half its width. The antialiased edge takes a pixel more.
inline constexpr float chevronReach = 3.5f;

/** A polyline through the points, into path (emptied first, its storage used again). */
inline void polylineInto (juce::Path& path, const juce::Point<float>* points, int count)
{
    // Room for all its points at once (each takes a marker and two coordinates), rather
    // than grown again and again as they are added.
    path.clear();
    path.preallocateSpace (3 * count);
    path.startNewSubPath (points[0]);

    for (int i = 1; i < count; ++i)
        path.lineTo (points[i]);
}

inline juce::Path polyline (const juce::Point<float>* points, int count)
{
    juce::Path path;
    polylineInto (path, points, count);
    return path;
}

inline juce::PathStrokeType polylineStroke (float width)
{
    return juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
}

/** The outline of a polyline stroked as the flow display strokes it, for this pixel scale,
    into outline (emptied first, its storage used again). */
inline void strokePolylineInto (juce::Path& outline, const juce::Point<float>* points, int count, float width, float scale)
{
    // The polyline itself is kept on this thread: moving chevrons are stroked on every tick.
    thread_local juce::Path line;
    polylineInto (line, points, count);
    polylineStroke (width).createStrokedPath (outline, line, {}, scale);
}

/** The outline of a polyline stroked as the flow display strokes it, for this pixel scale. */
inline juce::Path strokedPolyline (const juce::Point<float>* points, int count, float width, float scale)
{
    // Each side of each piece, a joint between each two and the ends, all made room for.
    juce::Path outline;
    outline.preallocateSpace (3 * (6 * count + 8));
    strokePolylineInto (outline, points, count, width, scale);
    return outline;
}

/** How far a polyline stroked with mitred joints and butt ends reaches beyond its points:
    half its width along a run, the mitre's tip at a joint (half the width over the cosine
    of half the turn, cut blunt past three widths beyond the edge), and a pixel of
    antialiasing. A gentle curve reaches far less than the most a mitre could. */
template <size_t count>
inline float mitredPolylineReach (const std::array<juce::Point<float>, count>& points, float width) noexcept
{
    const float half = 0.5f * width;
    float most = half;

    for (size_t i = 1; i + 1 < count; ++i)
    {
        const auto a = points[i] - points[i - 1], b = points[i + 1] - points[i];
        const float lengths = a.getDistanceFromOrigin() * b.getDistanceFromOrigin();

        if (lengths <= 0.0f)
            continue;

        const float cosHalfTurn = std::sqrt (juce::jmax (0.0f, 0.5f * (1.0f + (a.x * b.x + a.y * b.y) / lengths)));
        const float cut = 3.5f * width;
        most = std::max (most, half < cut * cosHalfTurn ? half / cosHalfTurn : cut);
    }

    return most + 1.0f;
}

/** A key of a polyline's points and the width it is stroked at. */
inline uint64_t digestOf (const juce::Point<float>* points, int count, float width)
{
    Digest d;
    d.add (width);

    for (int i = 0; i < count; ++i)
        d.add (points[i]);

    return d.value;
}

/** The outline of the path that makePath builds, stroked with the stroke type for this
    pixel scale (as Graphics::strokePath strokes it), kept under the key (the values the
    path is made from) and the scale, and made again only when they change. */
template <typename Kept, typename MakePath>
const juce::Path& keptStroke (Kept& kept, uint64_t key, float scale, MakePath&& makePath,
                              const juce::PathStrokeType& stroke)
{
    Digest d;
    d.add (key);
    d.add (scale);

    if (kept.key != d.value)
    {
        kept.outline.clear();
        stroke.createStrokedPath (kept.outline, makePath(), {}, scale);
        kept.key = d.value;
    }

    return kept.outline;
}
} // namespace talvor::flowdrawing
