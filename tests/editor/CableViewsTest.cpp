#include "editor/cables/CableViews.h"

#include <gtest/gtest.h>

using juce::Point;
using talvor::Cable;
using talvor::CableJack;
using talvor::CableView;

namespace
{
/** A small rack of jacks: module 1 has outputs 0 (audio) and 1 (gate), module 2 inputs 0..2,
    module 3 input 0. */
std::vector<CableJack> someJacks()
{
    return {
        { 1, 0, true, 1, { 100, 200 }, true },
        { 1, 1, true, 2, { 140, 200 }, true },
        { 2, 0, false, 1, { 400, 300 }, true },
        { 2, 1, false, 0, { 440, 300 }, true },
        { 2, 2, false, 0, { 480, 300 }, true },
        { 3, 0, false, 0, { 700, 100 }, true },
    };
}

talvor::CableViewSources someSources (std::vector<int>* pulseSlotsAsked = nullptr)
{
    talvor::CableViewSources sources;
    sources.jackLabel = [] (int jackIndex) { return "J" + juce::String (jackIndex); };
    sources.pulseCount = [pulseSlotsAsked] (int slot)
    {
        if (pulseSlotsAsked != nullptr)
            pulseSlotsAsked->push_back (slot);
        return 1000 + slot;
    };
    sources.colourOfSlot = [] (int slot) { return juce::Colour (0xff000000u + (juce::uint32) slot); };
    return sources;
}
} // namespace

TEST (CableViews, PlugsAtOneJackStackThreePixelsApartInListOrder)
{
    const std::vector<Cable> cables = {
        { 1, 0, 2, 0, 0 },
        { 1, 0, 2, 1, 1 },
        { 1, 1, 2, 1, 2 },  // another output into the second input
        { 1, 0, 3, 0, 3 },
    };

    const auto views = talvor::buildCableViews (cables, someJacks(), someSources());
    ASSERT_EQ (views.size(), 4u);

    // The three cables of output (1, 0): at the centre, 3 and 6 px above it.
    EXPECT_EQ (views[0].start, Point<float> (100, 200));
    EXPECT_EQ (views[1].start, Point<float> (100, 197));
    EXPECT_EQ (views[3].start, Point<float> (100, 194));
    EXPECT_EQ (views[2].start, Point<float> (140, 200));

    // Input ends stack on their own.
    EXPECT_EQ (views[0].end, Point<float> (400, 300));
    EXPECT_EQ (views[1].end, Point<float> (440, 300));
    EXPECT_EQ (views[2].end, Point<float> (440, 297));
    EXPECT_EQ (views[3].end, Point<float> (700, 100));

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (views[(size_t) i].cableIndex, i);
        EXPECT_TRUE (views[(size_t) i].hasEnds (cables[(size_t) i]));
        EXPECT_EQ (views[(size_t) i].colourSlot, cables[(size_t) i].colourSlot);
    }
}

TEST (CableViews, ViewsCarryKindLabelColourAndFreshSignals)
{
    std::vector<int> asked;
    const std::vector<Cable> cables = {
        { 1, 0, 2, 0, 4 },
        { 1, 1, 2, 2, 7 },  // a stored slot outside the table
    };

    const auto views = talvor::buildCableViews (cables, someJacks(), someSources (&asked));
    ASSERT_EQ (views.size(), 2u);

    EXPECT_TRUE (views[0].isAudio);
    EXPECT_FALSE (views[0].isGate);
    EXPECT_EQ (views[0].lastPulseCount, 0);
    EXPECT_EQ (views[0].colour, juce::Colour (0xff000004));
    EXPECT_EQ (views[0].label, juce::String::fromUTF8 ("OUT J0 \xe2\x86\x92 IN J2"));

    // Slot 7 draws in the fallback colour and the view keeps 7.
    EXPECT_TRUE (views[1].isGate);
    EXPECT_EQ (views[1].colourSlot, 7);
    const int fallback = (31 * 1 + 7 * 1 + 13 * 2 + 2) % 6;
    EXPECT_EQ (fallback, talvor::effectiveColourSlot (cables[1]));
    EXPECT_EQ (views[1].colour, juce::Colour (0xff000000u + (juce::uint32) fallback));
    EXPECT_EQ (views[1].cable().colourSlot, 7);

    // Gate cables start from the graph's pulse count, so old pulses are not shown.
    EXPECT_EQ (views[1].lastPulseCount, 1001);
    EXPECT_EQ (asked, std::vector<int> { 1 });

    EXPECT_EQ (views[1].peakHold, 0.0f);
    EXPECT_TRUE (views[1].pulses.empty());
    EXPECT_EQ (views[1].sourceHistory[63], 0.0f);
}

TEST (CableViews, CablesWithoutShownJacksHaveNoViewButKeepTheirSlot)
{
    auto jacks = someJacks();
    jacks[5].shown = false;                          // module 3's panel is hidden
    jacks.push_back ({ 2, 0, false, 1, { 10, 10 }, true }); // a second widget of a jack: the first wins

    const std::vector<Cable> cables = {
        { 1, 0, 3, 0, 0 },   // hidden input
        { 9, 0, 2, 0, 0 },   // no such output on screen
        { 1, 0, 2, 0, 0 },
    };

    const auto views = talvor::buildCableViews (cables, jacks, someSources());
    ASSERT_EQ (views.size(), 1u);
    EXPECT_EQ (views[0].cableIndex, 2);
    EXPECT_EQ (views[0].end, Point<float> (400, 300));
    // A skipped cable does not stack the plugs of later ones.
    EXPECT_EQ (views[0].start, Point<float> (100, 200));
}

TEST (CableViews, PulseCountsAreReadForTelemetrySlotsOnly)
{
    std::vector<Cable> cables;
    for (int i = 0; i < 200; ++i)
        cables.push_back ({ 1, 1, 2, 0, 0 }); // duplicates are fine for the builder

    std::vector<int> asked;
    const auto views = talvor::buildCableViews (cables, someJacks(), someSources (&asked));
    ASSERT_EQ (views.size(), 200u);
    EXPECT_EQ (asked.size(), 192u);
    EXPECT_EQ (views[191].lastPulseCount, 1191);
    EXPECT_EQ (views[195].lastPulseCount, 0);
}

TEST (CableViews, FindCableViewMatchesTheFourEndsOnly)
{
    const std::vector<Cable> cables = { { 1, 0, 2, 0, 0 }, { 1, 0, 2, 1, 1 } };
    const auto views = talvor::buildCableViews (cables, someJacks(), someSources());

    EXPECT_EQ (talvor::findCableView (views, { 1, 0, 2, 1, 5 }), &views[1]);
    EXPECT_EQ (talvor::findCableView (views, { 1, 0, 2, 2, 1 }), nullptr);
    EXPECT_EQ (talvor::findCableView (views, talvor::noCable()), nullptr);
    EXPECT_FALSE (talvor::isCableSet (talvor::noCable()));
    EXPECT_TRUE (talvor::isCableSet ({ 0, 0, 0, 0, -1 }));
}

TEST (CableViews, CurveSamplesFollowTheViewsEnds)
{
    CableView view;
    view.start = { 100, 100 };
    view.end = { 300, 100 };
    const auto& first = view.curve (1000);
    EXPECT_EQ (first.points.front(), Point<float> (100, 100));

    // Moved (a rebuild after scrolling): taken again.
    view.end = { 300, 400 };
    EXPECT_LT (view.curve (1000).points.back().getDistanceFrom ({ 300, 400 }), 0.01f);
    // Another overlay height: the sag may change, so taken again.
    const auto lowMiddle = view.curve (1000).points[12];
    EXPECT_NE (view.curve (430).points[12], lowMiddle);
}
