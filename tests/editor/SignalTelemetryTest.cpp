#include "SignalViewRig.h"

#include "editor/cables/SignalLooks.h"

#include <gtest/gtest.h>

#include <array>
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

TEST (SignalViews, AGlowFollowsAMovingLevelInFineStepsAndReachesSilenceAndFullLevelAtOnce)
{
    FakeTelemetry telemetry;
    auto view = viewAt (3);
    const auto take = [&] (float peak)
    {
        (*telemetry).sourcePeak[3] = peak;
        talvor::takeTelemetry (view, *telemetry);
    };
    constexpr float step = 1.0f / 32.0f;

    // A gate's peak: full level at once, then the peak hold's decay shown as a smooth fade,
    // each new level at least a step below the one before, ending at silence.
    take (10.0f);
    EXPECT_EQ (view.glowLevel, 1.0f);
    std::vector<float> shown { view.glowLevel };

    for (int tick = 0; tick < 120; ++tick)
    {
        take (0.0f);

        if (view.glowLevel != shown.back())
        {
            EXPECT_TRUE (view.glowLevel == 0.0f || shown.back() - view.glowLevel >= step) << tick;
            EXPECT_FLOAT_EQ (view.glowLevel, talvor::flowLevel (view)) << tick;
            shown.push_back (view.glowLevel);
        }

        // Between steps the glow stays within a step of the level.
        EXPECT_LT (view.glowLevel - talvor::flowLevel (view), step) << tick;
    }

    EXPECT_GE (shown.size(), 12u) << "a decay from full level fades in many small steps";
    EXPECT_EQ (shown.back(), 0.0f);

    // A peak within a step of what shows keeps the glow; a step shows, and a level that
    // holds still for a tick shows exactly.
    take (0.2f);
    EXPECT_EQ (view.glowLevel, 0.0f);
    take (2.0f);
    EXPECT_NEAR (view.glowLevel, 0.2f, 1.0f / 256.0f);
    const float stepped = view.glowLevel;
    take (2.2f);
    EXPECT_EQ (view.glowLevel, stepped);
    take (2.2f);
    EXPECT_NEAR (view.glowLevel, 0.22f, 1.0f / 256.0f);
    EXPECT_EQ (view.glowLevel, talvor::flowLevel (view));
    take (9.0f);
    EXPECT_NEAR (view.glowLevel, 0.9f, 1.0f / 256.0f);
    take (10.0f);
    EXPECT_EQ (view.glowLevel, 1.0f);
}

TEST (SignalViews, ARingShowsTheValuesOfEveryTickExactly)
{
    FakeTelemetry telemetry;
    auto view = viewAt (2);
    const auto take = [&] (float source, float destination)
    {
        (*telemetry).sourceLast[2] = source;
        (*telemetry).destLast[2] = destination;
        talvor::takeTelemetry (view, *telemetry);
        return talvor::signalLookOf (view).ringFills;
    };
    // At the source and then the destination: the level of audio, the positive and the
    // negative half of a control voltage, against 10 V.
    using Fills = std::array<float, 6>;
    const auto near = [] (const Fills& fills, const Fills& expected)
    {
        for (size_t i = 0; i < fills.size(); ++i)
            EXPECT_NEAR (fills[i], expected[i], 1.0f / 256.0f) << i;
    };

    // A value on the move shows at once, however small the move; silence and full scale too.
    near (take (3.0f, -2.0f), { 0.0f, 0.3f, 0.0f, 0.0f, 0.0f, 0.2f });
    near (take (3.1f, -2.0f), { 0.0f, 0.31f, 0.0f, 0.0f, 0.0f, 0.2f });
    near (take (10.0f, 12.0f), { 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f });
    near (take (0.0f, -0.5f), { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.05f });

    // Audio fills both halves by its level against 5 V, the peak hold as it decays.
    auto audio = viewAt (2);
    audio.isAudio = true;
    (*telemetry).sourcePeak[2] = 2.5f;
    talvor::takeTelemetry (audio, *telemetry);
    EXPECT_NEAR (talvor::signalLookOf (audio).ringFills[0], 0.5f, 1.0f / 256.0f);
    (*telemetry).sourcePeak[2] = 0.0f;
    talvor::takeTelemetry (audio, *telemetry);
    EXPECT_NEAR (talvor::signalLookOf (audio).ringFills[0], 0.5f * 0.84f, 1.0f / 256.0f);
    EXPECT_EQ (talvor::signalLookOf (audio).ringFills[1], 0.0f);
}
