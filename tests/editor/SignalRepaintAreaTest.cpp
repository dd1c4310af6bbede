#include "SignalViewRig.h"

#include "editor/cables/CableGeometry.h"
#include "editor/cables/CableOverlay.h"
#include "editor/cables/SignalLooks.h"
#include "editor/repaint/RectangleJoins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

using namespace marrowind::test;

namespace
{
constexpr float overlayHeight = 1800.0f;

/** Whether every point of the cable's drawn curve, and a box of `margin` around it, lies in
    the area. */
bool coversCurve (const juce::RectangleList<int>& area, const talvor::CableView& view, float margin)
{
    const auto path = talvor::cablePath (view.start, view.end, overlayHeight);
    const float length = path.getLength();

    for (int i = 0; i <= 100; ++i)
    {
        const auto p = path.getPointAlongPath (length * (float) i / 100.0f);
        const auto box = juce::Rectangle<float> (p.x - margin, p.y - margin, 2.0f * margin, 2.0f * margin);

        if (! area.containsRectangle (box.getSmallestIntegerContainer()))
            return false;
    }

    return true;
}

juce::RectangleList<int> changedArea (const talvor::CableView& view, const talvor::SignalLook& before, int flowMode,
                                      float phaseBefore = 0.2f, float phaseAfter = 0.2f + 1.0f / 60.0f)
{
    std::vector<juce::Rectangle<int>> area;
    talvor::addChangedSignalArea (area, view, before, talvor::signalLookOf (view), phaseBefore, phaseAfter, flowMode,
                                  overlayHeight);
    return asList (area);
}

juce::RectangleList<int> curveArea (const talvor::CableView& view, int flowMode)
{
    return asList (talvor::signalCurveArea (view, flowMode, overlayHeight));
}

/** The overlay showing one view at a flow phase. */
juce::Image renderView (talvor::CableView view, int flowMode, float phase)
{
    talvor::CableOverlay overlay;
    overlay.setSize (1000, (int) overlayHeight);
    overlay.flowMode = flowMode;
    overlay.flowPhase = phase;
    view.colour = juce::Colour (0xff3a8fd6);
    overlay.views = { view };

    juce::Image image (juce::Image::ARGB, overlay.getWidth(), overlay.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff202024));
    overlay.paintEntireComponent (g, true);
    return image;
}

/** The number of pixels the overlay draws differently after a tick's change of the view,
    and the number of those that lie outside the area the tick repaints. */
std::pair<int, int> pixelsChangedAndMissed (const talvor::CableView& was, const talvor::CableView& is, int flowMode,
                                            float phaseBefore = 0.2f, float phaseAfter = 0.2f + 1.0f / 60.0f)
{
    std::vector<juce::Rectangle<int>> area;
    talvor::addChangedSignalArea (area, is, talvor::signalLookOf (was), talvor::signalLookOf (is), phaseBefore,
                                  phaseAfter, flowMode, overlayHeight);
    const auto covered = asList (area);
    const auto before = renderView (was, flowMode, phaseBefore);
    const auto after = renderView (is, flowMode, phaseAfter);
    int changed = 0, missed = 0;

    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
            {
                ++changed;
                missed += covered.containsPoint ({ x, y }) ? 0 : 1;
            }

    return { changed, missed };
}
} // namespace

TEST (SignalViews, ACableWhoseGlowChangedIsRepaintedAlongItsCurve)
{
    for (int mode : { 1, 2 })
    {
        auto view = viewAt (0);
        view.end = { 900.0f, 420.0f };
        const auto was = view;
        const auto before = talvor::signalLookOf (view);
        view.peakHold = 3.0f;

        const auto area = changedArea (view, before, mode);
        EXPECT_TRUE (coversCurve (area, view, 6.0f)) << mode;

        const auto [changed, missed] = pixelsChangedAndMissed (was, view, mode);
        EXPECT_GT (changed, 1000) << mode;
        EXPECT_EQ (missed, 0) << mode;

        // A band along the curve, far less than the box around the whole cable.
        EXPECT_LT (pixelsIn (area), (int64_t) talvor::cableBounds (view.start, view.end).getWidth()
                                        * talvor::cableBounds (view.start, view.end).getHeight() / 2);
    }
}

TEST (SignalViews, ASteadySignalRepaintsOnlyWhatMoves)
{
    auto silent = viewAt (0);
    EXPECT_TRUE (changedArea (silent, talvor::signalLookOf (silent), 1).isEmpty());
    EXPECT_TRUE (changedArea (silent, talvor::signalLookOf (silent), 2).isEmpty());

    // A steady control voltage: its chevrons travel, nothing else changes.
    auto steady = viewAt (0);
    steady.peakHold = 5.0f;
    const auto chevrons = changedArea (steady, talvor::signalLookOf (steady), 1);
    EXPECT_FALSE (chevrons.isEmpty());
    EXPECT_LT (pixelsIn (chevrons), 4 * 16 * 16 + 1);
    EXPECT_TRUE (curveArea (steady, 1).containsRectangle (chevrons.getBounds())
                 || chevrons.getNumRectangles() > 1);

    // Flow off: nothing is drawn, nothing is repainted.
    steady.peakHold = 1.0f;
    EXPECT_TRUE (changedArea (steady, talvor::signalLookOf (viewAt (0)), 0).isEmpty());
}

TEST (SignalViews, ASteadyAudioLevelKeepsItsGlowWhileTheRingsFollowVisibleChanges)
{
    auto view = viewAt (0);
    view.isAudio = true;
    view.peakHold = 2.5f;
    const auto before = talvor::signalLookOf (view);
    EXPECT_FLOAT_EQ (before.level, 0.5f);

    // A change far below what the glow or a ring can show repaints neither.
    view.peakHold = 2.5004f;
    view.destinationPeak = 0.0004f;
    EXPECT_TRUE (changedArea (view, before, 1, 0.2f, 0.2f).isEmpty());

    // The ends of the scale stay exact: a silent and a full cable.
    view.peakHold = 0.0f;
    EXPECT_EQ (talvor::flowLevel (view), 0.0f);
    view.peakHold = 7.0f;
    EXPECT_EQ (talvor::flowLevel (view), 1.0f);
    view.isAudio = false;
    view.peakHold = 10.0f;
    EXPECT_EQ (talvor::flowLevel (view), 1.0f);
}

TEST (SignalViews, RingsRepaintWhenTheirValuesChange)
{
    auto view = viewAt (0);
    view.isGate = true;
    const auto before = talvor::signalLookOf (view);
    view.lastDestination = 10.0f;

    // Only the ring at the input shows the destination's value.
    const auto area = changedArea (view, before, 1);
    EXPECT_EQ (area.getNumRectangles(), 1);
    EXPECT_FALSE (area.intersects (juce::Rectangle<int> (100 - 14, 100 - 14, 28, 28)));
    EXPECT_TRUE (area.containsRectangle (juce::Rectangle<int> (400 - 14, 160 - 14, 28, 28)));

    auto was = view;
    was.lastDestination = 0.0f;
    const auto [changed, missed] = pixelsChangedAndMissed (was, view, 1, 0.2f, 0.2f);
    EXPECT_GT (changed, 20);
    EXPECT_EQ (missed, 0);
}

TEST (SignalViews, TravellingPulsesRepaintWhereTheyWereAndAre)
{
    FakeTelemetry telemetry;
    auto view = viewAt (0);
    view.isGate = true;
    (*telemetry).pulseCount[0] = 1;

    auto before = talvor::signalLookOf (view);
    talvor::takeTelemetry (view, *telemetry);
    auto area = changedArea (view, before, 1);
    ASSERT_EQ (view.pulses.size(), 1u);
    EXPECT_FALSE (area.isEmpty());

    before = talvor::signalLookOf (view);
    talvor::takeTelemetry (view, *telemetry);
    area = changedArea (view, before, 1);
    EXPECT_GE (area.getNumRectangles(), 1);
    EXPECT_LT (pixelsIn (area), pixelsIn (curveArea (view, 1)));
}

TEST (SignalViews, TheDetailedTraceRepaintsTheCurveWhenItsValuesMove)
{
    FakeTelemetry telemetry;
    auto view = viewAt (3);
    (*telemetry).sourceLast[3] = 2.0f;
    talvor::takeTelemetry (view, *telemetry);

    // The history still moves in: the trace changes where the new values are.
    const auto was = view;
    auto before = talvor::signalLookOf (view);
    talvor::takeTelemetry (view, *telemetry);
    const auto area = changedArea (view, before, 2);
    EXPECT_FALSE (area.isEmpty());
    EXPECT_LT (pixelsIn (area), pixelsIn (curveArea (view, 2)) / 4);

    const auto [changed, missed] = pixelsChangedAndMissed (was, view, 2);
    EXPECT_GT (changed, 0);
    EXPECT_EQ (missed, 0);

    // A snapshot that moves along its whole length repaints the trace along the curve.
    auto moving = was;
    for (size_t i = 0; i < moving.sourceHistory.size(); ++i)
        moving.sourceHistory[i] = 4.0f * std::sin (0.7f * (float) i);
    const auto everywhere = pixelsChangedAndMissed (was, moving, 2);
    EXPECT_GT (everywhere.first, 1000);
    EXPECT_EQ (everywhere.second, 0);

    // Simple mode draws no trace; the same tick repaints no curve there.
    EXPECT_FALSE (coversCurve (changedArea (view, before, 1), view, 1.0f));
}

TEST (SignalViews, EveryPixelATickChangesLiesInTheAreaItRepaints)
{
    // Chevrons travelling, a level rising past the chevrons' threshold and falling to
    // silence, audio rings, gate pulses: the overlay drawn before and after differs only
    // where the tick repaints.
    struct Case
    {
        const char* name;
        std::function<void (talvor::CableView&)> before, after;
        int flowMode;
    };

    const std::vector<Case> cases {
        { "chevrons travel", [] (auto& v) { v.peakHold = 5.0f; }, [] (auto&) {}, 1 },
        { "chevrons appear", [] (auto& v) { v.peakHold = 0.1f; }, [] (auto& v) { v.peakHold = 0.2f; }, 1 },
        { "the level falls to silence", [] (auto& v) { v.peakHold = 0.05f; }, [] (auto& v) { v.peakHold = 0.0f; }, 1 },
        { "an audio level moves its rings", [] (auto& v) { v.isAudio = true; v.peakHold = 2.0f; v.destinationPeak = 1.0f; },
          [] (auto& v) { v.peakHold = 2.1f; v.destinationPeak = 0.5f; }, 1 },
        { "a control voltage turns negative", [] (auto& v) { v.peakHold = 3.0f; v.lastSource = 3.0f; },
          [] (auto& v) { v.lastSource = -3.0f; }, 2 },
        { "gate pulses travel", [] (auto& v) { v.isGate = true; v.pulses = { 0.1f, 0.5f }; },
          [] (auto& v) { v.pulses = { 0.17f, 0.57f, 0.0f }; }, 2 },
    };

    for (const auto& c : cases)
    {
        auto was = viewAt (0);
        was.end = { 700.0f, 300.0f };
        c.before (was);
        auto is = was;
        c.after (is);

        const auto [changed, missed] = pixelsChangedAndMissed (was, is, c.flowMode);
        EXPECT_GT (changed, 0) << c.name;
        EXPECT_EQ (missed, 0) << c.name;
    }
}
