/*
 * Tests for the program-wide held-knob set: the comma-separated text form is parsed through
 * loadHeldKnobs, heldKnobsText and readKnobLocks, and the registry is written back out sorted by
 * heldKnobsToString. The cases cover removal, replacement, release and the change hook. The
 * fixture empties the registry and the hook before and after each case, because both outlive any
 * single test.
 */
#include "engine/ParameterLayout.h"
#include "generation/HeldKnobs.h"
#include "support/HeldKnobLists.h"

#include <gtest/gtest.h>

namespace
{
/** The held set is program-wide: every case starts from nothing held and no hook. */
struct HeldKnobs : ::testing::Test
{
    void SetUp() override
    {
        // The registry is shared by the whole test program, so a case that leaves ids held would
        // change what later cases read.
        heldKnobRegistry().clear();
        // Clearing the hook stops a lambda from an earlier case, which may capture locals that are
        // gone, from being called later.
        heldKnobsChangedHook = nullptr;
    }

    // Clearing again on the way out keeps the next test from depending on whether this one passed.
    void TearDown() override { SetUp(); }
};
} // namespace


TEST_F (HeldKnobs, TheTextHoldsEachParameterItNamesOnceAndNothingElse)
{
    // Every real parameter id, used both as the megabyte's content and, once sorted, as its
    // expected result.
    juce::StringArray allIds;
    for (int i = 0; i < talvor::numLayoutParameters; ++i)
        allIds.add (talvor::layoutParameterId (i));
    // The ids are joined with commas and padded out to a megabyte, so the parser meets a long
    // input made only of real names.
    const auto megabyte = marrowind::test::paddedToAMegabyte (allIds.joinIntoString (","));
    // A case-sensitive sort, the same code-point order heldKnobsToString writes, so the padded
    // text should read back as exactly this list.
    allIds.sort (false);
    const auto everyId = allIds.joinIntoString (",");

    struct Case
    {
        const char* what;
        juce::String text;
        juce::String held; // as written back
    };

    // Each expected string is sorted and deduplicated, and holds only known ids: "duplicates"
    // gives "envA1.attack,osc1.coarse" from five pieces, and upper-case or partial ids are dropped
    // as unknown.
    const Case cases[] = {
        { "empty", "", "" },
        { "commas only", ",,,", "" },
        { "one id", "osc1.coarse", "osc1.coarse" },
        { "one id between commas", ",,osc1.coarse,,", "osc1.coarse" },
        { "unknown ids", "gone.knob,osc99.coarse,osc1.coarse,OSC1.COARSE,osc1", "osc1.coarse" },
        { "duplicates", "osc1.coarse,envA1.attack,osc1.coarse,osc1.coarse,envA1.attack", "envA1.attack,osc1.coarse" },
        // No trimming: a blank makes a piece that names no knob.
        { "a blank after a comma", "osc1.coarse, envA1.attack", "osc1.coarse" },
        { "junk between commas", " ,;;,\t,<a>&\",osc1.coarse;envA1.attack,.,..,envA1.attack,\"osc1.coarse\",=", "envA1.attack" },
        // An o with an umlaut, a zero-width space before a real id, a piano keyboard.
        { "non-ASCII",
          juce::String (juce::CharPointer_UTF8 ("osc1.co\xc3\xb6rse,\xe2\x80\x8b" "envA1.attack,envA1.attack,\xf0\x9f\x8e\xb9")),
          "envA1.attack" },
        { "1 MB of real ids", megabyte, everyId },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from an empty registry, so the written-back text reflects only this
        // case's input.
        heldKnobRegistry().clear();

        // The text is read once through: a megabyte takes milliseconds, not a minute.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        loadHeldKnobs (c.text);
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        // The limit is generous: a parser that rescans the text per piece would pass a few bytes
        // easily but not a megabyte.
        EXPECT_LT (elapsed, 2000.0);

        // The three readers must agree: loading into the registry, the text-to-text form, and the
        // state property read with locks on.
        EXPECT_EQ (heldKnobsToString(), c.held);
        EXPECT_EQ (heldKnobsText (c.text), c.held);

        juce::ValueTree state ("PARAMS");
        state.setProperty (knobHeldKey, c.text, nullptr);
        // readKnobLocks reads the property, not the registry, yet for the same text it gives the
        // same set the load just built.
        EXPECT_EQ (readKnobLocks (state, true), heldKnobRegistry());
    }

    loadHeldKnobs ("osc1.coarse, envA1.attack");
    EXPECT_FALSE (isKnobFree ("osc1.coarse"));
    EXPECT_TRUE (isKnobFree ("envA1.attack"));
    // A held id with a leading blank is a different string, so the exact name stays free while its
    // padded form never matches.
    EXPECT_TRUE (isKnobFree (" envA1.attack"));
}

TEST_F (HeldKnobs, IdsComeOutSortedWhateverTheOrderOfHolding)
{
    // The ids are inserted out of order so the test shows that heldKnobsToString sorts them.
    heldKnobRegistry().insert ("osc1.coarse");
    heldKnobRegistry().insert ("envA1.attack");
    EXPECT_EQ (heldKnobsToString(), "envA1.attack,osc1.coarse");

    // Code-point order: capitals before lower case, digits before letters.
    heldKnobRegistry().insert ("Z.x");
    heldKnobRegistry().insert ("1.x");
    // "1" and "Z" both sort before any lower-case letter, so they lead even though they were added
    // last.
    EXPECT_EQ (heldKnobsToString(), "1.x,Z.x,envA1.attack,osc1.coarse");
}

TEST_F (HeldKnobs, RemovingAnAbsentIdChangesNothing)
{
    loadHeldKnobs ("envA1.attack,osc1.coarse");
    // An id that was never held is ignored.
    removeHeldKnob ("lpgA1.level");
    removeHeldKnob ("envA1.attack");
    // Removing the same id a second time leaves the rest of the set unchanged.
    removeHeldKnob ("envA1.attack");
    EXPECT_EQ (heldKnobsToString(), "osc1.coarse");
    EXPECT_TRUE (isKnobFree ("envA1.attack"));
}

TEST_F (HeldKnobs, ReplacingHoldsTheListOrReleasesEverything)
{
    loadHeldKnobs ("lpgA1.level");

    // With release false the list replaces what was held: the earlier lpgA1.level goes, the
    // duplicate osc2.coarse collapses to one, and the unknown gone.knob is dropped.
    replaceHeldKnobs (false, { "osc2.coarse", "osc1.coarse", "osc2.coarse", "gone.knob" });
    EXPECT_EQ (heldKnobsToString(), "osc1.coarse,osc2.coarse");

    // With release true the list is ignored and the set ends empty.
    replaceHeldKnobs (true, { "osc2.coarse", "osc1.coarse" });
    EXPECT_TRUE (heldKnobRegistry().empty());
    EXPECT_EQ (heldKnobsToString(), "");
}

TEST_F (HeldKnobs, KnobLocksFollowTheStatePropertyNotTheRegistry)
{
    juce::ValueTree state ("PARAMS");
    state.setProperty (knobHeldKey, ",envA1.attack,,osc1.coarse,gone.knob", nullptr);
    loadHeldKnobs ("lpgA1.level");

    // With locks off, the property's content does not matter and the result is empty.
    EXPECT_TRUE (readKnobLocks (state, false).empty());
    // Empty pieces and the unknown id are skipped; the two real ids come back as a set.
    EXPECT_EQ (readKnobLocks (state, true), (HeldKnobSet { "envA1.attack", "osc1.coarse" }));

    // Reading the locks leaves the registry alone.
    EXPECT_EQ (heldKnobsToString(), "lpgA1.level");

    // A tree without the property yields an empty set rather than an error.
    EXPECT_TRUE (readKnobLocks (juce::ValueTree ("PARAMS"), true).empty());
}

TEST_F (HeldKnobs, TheRegistryOutlivesAnyHook)
{
    int calls = 0;
    heldKnobsChangedHook = [&calls] { ++calls; };
    heldKnobRegistry().insert ("osc1.coarse");
    // The hook is only a notification and is called by hand here; resetting it afterwards must not
    // empty the registry.
    heldKnobsChangedHook();
    heldKnobsChangedHook = nullptr;

    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (isKnobFree ("osc1.coarse"));
}
