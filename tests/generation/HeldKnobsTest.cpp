#include "generation/HeldKnobs.h"

#include <gtest/gtest.h>

namespace
{
/** The held set is program-wide: every case starts from nothing held and no hook. */
struct HeldKnobs : ::testing::Test
{
    void SetUp() override
    {
        heldKnobRegistry().clear();
        heldKnobsChangedHook = nullptr;
    }

    void TearDown() override { SetUp(); }
};
} // namespace

TEST_F (HeldKnobs, LoadingSkipsEmptyPiecesAndKeepsPiecesAsWritten)
{
    struct Case
    {
        const char* text;
        const char* writtenBack;
    };

    const Case cases[] = {
        { ",,osc1.coarse,,", "osc1.coarse" },
        // No trimming: the blank stays part of the second id, which sorts first.
        { "osc1.coarse, envA1.attack", " envA1.attack,osc1.coarse" },
        { "osc1.coarse,osc1.coarse,osc1.coarse", "osc1.coarse" },
        { "", "" },
        { ",,,", "" },
        { "gone.knob,osc1.coarse", "gone.knob,osc1.coarse" },
    };

    for (const auto& c : cases)
    {
        loadHeldKnobs (c.text);
        EXPECT_EQ (heldKnobsToString(), juce::String (c.writtenBack)) << c.text;
    }

    loadHeldKnobs ("osc1.coarse, envA1.attack");
    EXPECT_FALSE (isKnobFree ("osc1.coarse"));
    EXPECT_TRUE (isKnobFree ("envA1.attack"));
    EXPECT_FALSE (isKnobFree (" envA1.attack"));
}

TEST_F (HeldKnobs, IdsComeOutSortedWhateverTheOrderOfHolding)
{
    heldKnobRegistry().insert ("osc1.coarse");
    heldKnobRegistry().insert ("envA1.attack");
    EXPECT_EQ (heldKnobsToString(), "envA1.attack,osc1.coarse");

    // Code-point order: capitals before lower case, digits before letters.
    heldKnobRegistry().insert ("Z.x");
    heldKnobRegistry().insert ("1.x");
    EXPECT_EQ (heldKnobsToString(), "1.x,Z.x,envA1.attack,osc1.coarse");
}

TEST_F (HeldKnobs, RemovingAnAbsentIdChangesNothing)
{
    loadHeldKnobs ("a.x,b.y");
    removeHeldKnob ("c.z");
    removeHeldKnob ("a.x");
    removeHeldKnob ("a.x");
    EXPECT_EQ (heldKnobsToString(), "b.y");
    EXPECT_TRUE (isKnobFree ("a.x"));
}

TEST_F (HeldKnobs, ReplacingHoldsTheListOrReleasesEverything)
{
    loadHeldKnobs ("old.knob");

    replaceHeldKnobs (false, { "osc2.fine", "osc1.coarse", "osc2.fine" });
    EXPECT_EQ (heldKnobsToString(), "osc1.coarse,osc2.fine");

    replaceHeldKnobs (true, { "osc2.fine", "osc1.coarse" });
    EXPECT_TRUE (heldKnobRegistry().empty());
    EXPECT_EQ (heldKnobsToString(), "");
}

TEST_F (HeldKnobs, KnobLocksFollowTheStatePropertyNotTheRegistry)
{
    juce::ValueTree state ("PARAMS");
    state.setProperty (knobHeldKey, ",envA1.attack,,osc1.coarse,", nullptr);
    loadHeldKnobs ("lpgA1.level");

    EXPECT_TRUE (readKnobLocks (state, false).empty());
    EXPECT_EQ (readKnobLocks (state, true), (HeldKnobSet { "envA1.attack", "osc1.coarse" }));

    // Reading the locks leaves the registry alone.
    EXPECT_EQ (heldKnobsToString(), "lpgA1.level");

    EXPECT_TRUE (readKnobLocks (juce::ValueTree ("PARAMS"), true).empty());
}

TEST_F (HeldKnobs, TheRegistryOutlivesAnyHook)
{
    int calls = 0;
    heldKnobsChangedHook = [&calls] { ++calls; };
    heldKnobRegistry().insert ("osc1.coarse");
    heldKnobsChangedHook();
    heldKnobsChangedHook = nullptr;

    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (isKnobFree ("osc1.coarse"));
}
