#include "SignalViewRig.h"

#include "editor/cables/SignalLooks.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace marrowind::test;

TEST (SignalViews, AGateBurstAddsFourPulsesAndNeverMoreThanSixStand)
{
    FakeTelemetry telemetry;
    auto view = viewAt (0);
    view.isGate = true;

    (*telemetry).pulseCount[0] = 10;
    talvor::takeTelemetry (view, *telemetry);
    ASSERT_EQ (view.pulses.size(), 4u);
    // Spaced 0.02 apart behind the first, all moved one step along.
    EXPECT_NEAR (view.pulses[0], 2.0f / 27.0f, 1e-6f);
    EXPECT_NEAR (view.pulses[3], 2.0f / 27.0f - 0.06f, 1e-6f);
    EXPECT_EQ (view.lastPulseCount, 10);

    (*telemetry).pulseCount[0] = 20;
    talvor::takeTelemetry (view, *telemetry);
    EXPECT_EQ (view.pulses.size(), 6u);

    // The pulses run off the cable and no new ones come.
    for (int tick = 0; tick < 20; ++tick)
        talvor::takeTelemetry (view, *telemetry);
    EXPECT_TRUE (view.pulses.empty());

    // A count that went back (the engine restarted) brings none.
    (*telemetry).pulseCount[0] = 3;
    talvor::takeTelemetry (view, *telemetry);
    EXPECT_TRUE (view.pulses.empty());
    EXPECT_EQ (view.lastPulseCount, 3);
}

TEST (SignalViews, ACableBeyondTheTelemetryGetsNone)
{
    FakeTelemetry telemetry;
    (*telemetry).sourcePeak[191] = 4.0f;

    auto last = viewAt (191);
    EXPECT_TRUE (talvor::takeTelemetry (last, *telemetry));
    EXPECT_FLOAT_EQ (last.peakHold, 4.0f);

    for (int index : { 192, 500, -1 })
    {
        auto beyond = viewAt (index);
        EXPECT_FALSE (talvor::takeTelemetry (beyond, *telemetry)) << index;
        EXPECT_FLOAT_EQ (beyond.peakHold, 0.0f);
    }
}

TEST (SignalViews, PeakHoldDecaysAndHistoriesShift)
{
    FakeTelemetry telemetry;
    auto view = viewAt (7);

    (*telemetry).sourcePeak[7] = 5.0f;
    (*telemetry).sourceLast[7] = 1.0f;
    (*telemetry).destLast[7] = -1.0f;
    (*telemetry).destPeak[7] = 2.0f;
    talvor::takeTelemetry (view, *telemetry);

    (*telemetry).sourcePeak[7] = 1.0f;
    (*telemetry).sourceLast[7] = 2.0f;
    talvor::takeTelemetry (view, *telemetry);

    EXPECT_FLOAT_EQ (view.peakHold, 5.0f * 0.84f);
    EXPECT_FLOAT_EQ (view.lastSource, 2.0f);
    EXPECT_FLOAT_EQ (view.destinationPeak, 2.0f);
    EXPECT_FLOAT_EQ (view.sourceHistory[63], 2.0f);
    EXPECT_FLOAT_EQ (view.sourceHistory[62], 1.0f);
    EXPECT_FLOAT_EQ (view.sourceHistory[61], 0.0f);
    EXPECT_FLOAT_EQ (view.destinationHistory[63], -1.0f);
    EXPECT_FLOAT_EQ (view.destinationHistory[62], -1.0f);
}

TEST (SignalViews, NonFiniteTelemetryArrivesAsZero)
{
    FakeTelemetry telemetry;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    auto view = viewAt (2);
    view.isAudio = true;
    view.peakHold = 3.0f;
    (*telemetry).sourcePeak[2] = inf;
    (*telemetry).sourceLast[2] = nan;
    (*telemetry).destLast[2] = -inf;
    (*telemetry).destPeak[2] = nan;
    (*telemetry).roughness[2] = nan;
    (*telemetry).sourceSnapshot[2][10] = nan;
    (*telemetry).destSnapshot[2][20] = inf;

    talvor::takeTelemetry (view, *telemetry);

    EXPECT_FLOAT_EQ (view.peakHold, 3.0f * 0.84f);
    EXPECT_EQ (view.lastSource, 0.0f);
    EXPECT_EQ (view.lastDestination, 0.0f);
    EXPECT_EQ (view.destinationPeak, 0.0f);
    EXPECT_EQ (view.roughness, 0.0f);
    EXPECT_EQ (view.sourceSnapshot[10], 0.0f);
    EXPECT_EQ (view.destinationSnapshot[20], 0.0f);
    EXPECT_EQ (view.sourceHistory[63], 0.0f);
}

TEST (SignalViews, MovingStartsPastALargeSpanAndEndsBelowASmallOne)
{
    FakeTelemetry telemetry;
    auto view = viewAt (4);

    auto setSpan = [&] (float span)
    {
        for (int i = 0; i < 64; ++i)
        {
            (*telemetry).sourceSnapshot[4][(size_t) i] = i % 2 == 0 ? span : 0.0f;
            (*telemetry).destSnapshot[4][(size_t) i] = i % 2 == 0 ? span : 0.0f;
        }
        talvor::takeTelemetry (view, *telemetry);
    };

    setSpan (0.3f);
    EXPECT_FALSE (view.sourceMoving);
    EXPECT_FALSE (view.destinationMoving);
    setSpan (0.4f);
    EXPECT_TRUE (view.sourceMoving);
    EXPECT_TRUE (view.destinationMoving);
    setSpan (0.2f);
    EXPECT_TRUE (view.sourceMoving);
    EXPECT_TRUE (view.destinationMoving);
    setSpan (0.1f);
    EXPECT_FALSE (view.sourceMoving);
    EXPECT_FALSE (view.destinationMoving);

    // Audio shows its roughness instead; a gate's source never counts as moving.
    view.isAudio = true;
    (*telemetry).roughness[4] = 0.6f;
    setSpan (1.0f);
    EXPECT_FALSE (view.sourceMoving);
    EXPECT_FALSE (view.destinationMoving);
    EXPECT_FLOAT_EQ (view.roughness, 0.6f);

    view.isAudio = false;
    view.isGate = true;
    setSpan (1.0f);
    EXPECT_FALSE (view.sourceMoving);
    EXPECT_TRUE (view.destinationMoving);
}

TEST (SignalViews, AGlowOnScreenFollowsTheLevelInVisibleStepsAndReachesSilenceAndFullLevelAtOnce)
{
    FakeTelemetry telemetry;
    auto view = viewAt (3);
    const auto take = [&] (float peak)
    {
        (*telemetry).sourcePeak[3] = peak;
        talvor::takeTelemetry (view, *telemetry, true);
    };

    // A gate's peak: full level at once, then the peak hold's decay shown as a fade of a
    // few steps, each at least a sixth of the scale, ending at silence.
    take (10.0f);
    EXPECT_EQ (view.glowLevel, 1.0f);
    std::vector<float> shown { view.glowLevel };

    for (int tick = 0; tick < 120; ++tick)
    {
        take (0.0f);

        if (view.glowLevel != shown.back())
        {
            EXPECT_TRUE (view.glowLevel == 0.0f || shown.back() - view.glowLevel >= 1.0f / 6.0f) << tick;
            EXPECT_FLOAT_EQ (view.glowLevel, talvor::flowLevel (view)) << tick;
            shown.push_back (view.glowLevel);
        }

        // Between steps the glow stays within a step of the level.
        EXPECT_LT (view.glowLevel - talvor::flowLevel (view), 1.0f / 6.0f) << tick;
    }

    EXPECT_EQ (shown.size(), 6u); // full, four steps down, silence
    EXPECT_EQ (shown.back(), 0.0f);

    // A peak within a step of what shows keeps the glow; a step shows, and the full scale
    // at once.
    take (1.0f);
    EXPECT_EQ (view.glowLevel, 0.0f);
    take (2.0f);
    const float stepped = talvor::flowLevel (view);
    EXPECT_NEAR (view.glowLevel, 0.2f, 1.0f / 256.0f);
    take (3.5f);
    EXPECT_EQ (view.glowLevel, stepped);
    // A peak that holds still for a tick shows its exact level.
    take (3.5f);
    EXPECT_NEAR (view.glowLevel, 0.35f, 1.0f / 256.0f);
    EXPECT_EQ (view.glowLevel, talvor::flowLevel (view));
    take (9.0f);
    EXPECT_NEAR (view.glowLevel, 0.9f, 1.0f / 256.0f);
    take (10.0f);
    EXPECT_EQ (view.glowLevel, 1.0f);

    // Before the display is first painted the glow follows in fine steps.
    auto unpainted = viewAt (3);
    (*telemetry).sourcePeak[3] = 2.0f;
    talvor::takeTelemetry (unpainted, *telemetry);
    (*telemetry).sourcePeak[3] = 2.5f;
    talvor::takeTelemetry (unpainted, *telemetry);
    EXPECT_NEAR (unpainted.glowLevel, 0.25f, 1.0f / 256.0f);
}

TEST (SignalViews, ARingOnScreenFollowsAMovingValueInVisibleStepsAndShowsASteadyOneExactly)
{
    FakeTelemetry telemetry;
    auto view = viewAt (2);
    const auto take = [&] (float source, float destination)
    {
        (*telemetry).sourceLast[2] = source;
        (*telemetry).destLast[2] = destination;
        talvor::takeTelemetry (view, *telemetry, true);
    };
    const auto exact = [&] (size_t i) { return talvor::ringFillsOf (view)[i]; };

    // The first value shows exactly; a move of less than a step keeps the fill shown.
    take (3.0f, -2.0f);
    EXPECT_EQ (view.ringFills[1], exact (1));
    EXPECT_EQ (view.ringFills[5], exact (5));
    const float shown = view.ringFills[1];
    take (3.5f, -2.0f);
    EXPECT_EQ (view.ringFills[1], shown);
    EXPECT_LT (exact (1) - view.ringFills[1], talvor::shownRingFillStep);

    // The destination held still: its ring showed its exact fill all along.
    EXPECT_EQ (view.ringFills[5], exact (5));

    // A value that holds still for a tick shows its exact fill, in what a paint reads too.
    take (3.5f, -2.0f);
    EXPECT_EQ (view.ringFills[1], exact (1));
    EXPECT_EQ (talvor::signalLookOf (view).ringFills, talvor::ringFillsOf (view));

    // A step shows; full scale and silence at once.
    take (6.0f, -2.0f);
    EXPECT_EQ (view.ringFills[1], exact (1));
    take (10.0f, -2.0f);
    EXPECT_EQ (view.ringFills[1], 1.0f);
    take (9.5f, -2.0f);
    EXPECT_EQ (view.ringFills[1], 1.0f);
    take (0.0f, -2.0f);
    EXPECT_EQ (view.ringFills[1], 0.0f);
    EXPECT_EQ (view.ringFills[2], 0.0f);

    // Audio fills both halves by its level: a level on the move in steps as well.
    auto audio = viewAt (2);
    audio.isAudio = true;
    (*telemetry).sourcePeak[2] = 2.5f;
    talvor::takeTelemetry (audio, *telemetry, true);
    EXPECT_FLOAT_EQ (audio.ringFills[0], 0.5f);
    (*telemetry).sourcePeak[2] = 2.7f;
    talvor::takeTelemetry (audio, *telemetry, true);
    EXPECT_FLOAT_EQ (audio.ringFills[0], 0.5f);
    EXPECT_EQ (audio.ringFills[1], 0.0f);
    talvor::takeTelemetry (audio, *telemetry, true); // the peak hold stays at 2.7 V
    EXPECT_NEAR (audio.ringFills[0], 0.54f, 1.0f / 256.0f);

    // Before the display is first painted the fills follow exactly.
    auto unpainted = viewAt (2);
    (*telemetry).sourceLast[2] = 3.0f;
    talvor::takeTelemetry (unpainted, *telemetry);
    (*telemetry).sourceLast[2] = 3.5f;
    talvor::takeTelemetry (unpainted, *telemetry);
    EXPECT_EQ (unpainted.ringFills[1], talvor::ringFillsOf (unpainted)[1]);
}
