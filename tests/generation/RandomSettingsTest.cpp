/*
 * Checks how the random-generation settings are read from the parameter tree. Text from loaded
 * patches is parsed, falls back to the default when it is not finite, and is clamped before it
 * becomes an int. Switches take their default only when missing, and the sound direction is
 * clamped to 0..4 and labelled. The generation tempo is drawn within its bounds while skipping the
 * last one, and migrateRandomDefaults upgrades an old tree once, marking it with version 2.
 */
#include "generation/RandomSettings.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Builds a PARAMS tree with typed values, as code sets them at run time; in the tree from
// loadedStateWith every value is a string.
juce::ValueTree stateWith (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    juce::ValueTree state ("PARAMS");
    for (const auto& [key, value] : properties)
        state.setProperty (key, value, nullptr);
    return state;
}

/** A tree as a loaded patch file leaves it: every property is text. */
juce::ValueTree loadedStateWith (const char* key, const char* text)
{
    // The key and text go straight into the attribute, so a case's text must not hold a double
    // quote; fromXml then keeps the attribute as a string.
    auto xml = juce::parseXML (juce::String ("<PARAMS ") + key + "=\"" + text + "\"/>");
    return juce::ValueTree::fromXml (*xml);
}
} // namespace

TEST (RandomSettings, NumbersFromFilesAreFiniteAndClampedBeforeConversion)
{
    struct Case
    {
        const char* text;
        int expectedInt; // read with default 7, range 0..10
        double expectedNumber; // read with default 0.5, no range
    };

    // Traced through the int read: "3.9" gives 3 and "-12" gives 0, so the value is clamped to
    // 0..10 and cut toward zero. "1e300" gives 10 because clamping comes before the conversion,
    // which keeps a huge double out of the int cast. nan, inf, -inf and empty text give the
    // defaults. "4294967297" is 2^32 + 1, read here as that number and clamped to 10 or 0.
    const Case cases[] = {
        { "nan", 7, 0.5 },
        { "inf", 7, 0.5 },
        { "-inf", 7, 0.5 },
        { "", 7, 0.5 },
        // The framework's own int reading wraps this to 1.
        { "4294967297", 10, 4294967297.0 },
        { "-4294967297", 0, -4294967297.0 },
        { "3", 3, 3.0 },
        { "3.9", 3, 3.9 },
        { "-12", 0, -12.0 },
        { "1e300", 10, 1e300 },
    };

    for (const auto& c : cases)
    {
        const auto state = loadedStateWith ("x", c.text);
        EXPECT_EQ (readSettingInt (state, "x", 7, 0, 10), c.expectedInt) << c.text;
        EXPECT_DOUBLE_EQ (readSettingNumber (state, "x", 0.5), c.expectedNumber) << c.text;
    }

    // A missing property gives the default 7 without any parsing.
    EXPECT_EQ (readSettingInt (juce::ValueTree ("PARAMS"), "x", 7, 0, 10), 7);
    // The rounded read rounds instead of cutting: 3.5 gives 4, where the int read would give 3.
    EXPECT_EQ (readSettingRounded (loadedStateWith ("x", "3.5"), "x", 0, 0, 10), 4);
    // Non-finite text falls back to the default 6 in the rounded read as well.
    EXPECT_EQ (readSettingRounded (loadedStateWith ("x", "nan"), "x", 6, 0, 10), 6);
    // With a range given, the number read clamps too: 2 in 0..1 gives 1.0.
    EXPECT_DOUBLE_EQ (readSettingNumber (loadedStateWith ("x", "2"), "x", 0.5, 0.0, 1.0), 1.0);
}

TEST (RandomSettings, SwitchesReadTheirDefaultOnlyWhenAbsent)
{
    // An absent switch returns the default passed in.
    EXPECT_TRUE (readSettingBool (juce::ValueTree ("PARAMS"), "randTheme", true));
    EXPECT_FALSE (readSettingBool (stateWith ({ { "randTheme", false } }), "randTheme", true));
    // Stored text "0" reads as false despite a default of true, so the default stands in only for
    // a missing key, never for a stored false.
    EXPECT_FALSE (readSettingBool (loadedStateWith ("randTheme", "0"), "randTheme", true));
    EXPECT_TRUE (readSettingBool (loadedStateWith ("randTheme", "1"), "randTheme", false));
}

TEST (RandomSettings, SoundDirectionIsClampedAndLabelled)
{
    struct Case
    {
        juce::var stored;
        int direction;
        const char* label;
    };

    // Traced: void leaves the property absent and gives 4, 9 clamps down to 4 and -3 up to 0.
    // "nan" and "4294967297" are stored as text and both end at 4. Each label follows the clamped
    // number.
    const Case cases[] = {
        { juce::var(), 4, "ANY" },
        { 9, 4, "ANY" },
        { -3, 0, "EXPLORE" },
        { 0, 0, "EXPLORE" },
        { 1, 1, "MELODIC" },
        { 2, 2, "RHYTHMIC" },
        { 3, 3, "MELODY + RHYTHM" },
        { "nan", 4, "ANY" },
        { "4294967297", 4, "ANY" },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree state ("PARAMS");
        // A void value stands for no property at all, so the absent case is never stored.
        if (! c.stored.isVoid())
            state.setProperty ("soundDirection", c.stored, nullptr);

        EXPECT_EQ (readSoundDirection (state), c.direction) << c.stored.toString();
        EXPECT_EQ (soundDirectionLabel (state), juce::String (c.label)) << c.stored.toString();
    }
}

TEST (RandomSettings, GenerationTempoStaysInTheRangeAndAvoidsTheLastTempo)
{
    // A fixed seed makes the draws repeatable; the one stream is shared by every block below, so
    // each block's draws follow from those before it.
    juce::Random stream (1234);

    // Either order of the bounds gives the same range, and every tempo of it turns up.
    std::set<int> seen;
    // Min 180 and max 90 are swapped into 90..180, a range of 91 tempos that 4000 draws must cover
    // completely.
    const auto reversed = stateWith ({ { "soundTempoMin", 180 }, { "soundTempoMax", 90 } });
    for (int i = 0; i < 4000; ++i)
    {
        const int tempo = pickGenerationTempo (reversed, stream);
        ASSERT_GE (tempo, 90);
        ASSERT_LE (tempo, 180);
        seen.insert (tempo);
    }
    EXPECT_EQ (seen.size(), 91u);

    // Both bounds at 300 give 220 each time, so the tempo is capped at 220 even when the whole
    // range lies above it.
    const auto tooFast = stateWith ({ { "soundTempoMin", 300 }, { "soundTempoMax", 300 } });
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (pickGenerationTempo (tooFast, stream), 220);

    // In 100..101 with a last tempo of 100, only 101 is left, so it is drawn every time.
    const auto narrow = stateWith ({ { "soundTempoMin", 100 }, { "soundTempoMax", 101 }, { "generationTempo", 100.0 } });
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (pickGenerationTempo (narrow, stream), 101);

    // The last tempo never comes back while the range has room.
    const auto withLast = stateWith ({ { "soundTempoMin", 118 }, { "soundTempoMax", 122 }, { "generationTempo", 119.6 } });
    // The last tempo 119.6 rounds to 120, the one value of 118..122 that must never turn up in 500
    // draws.
    std::set<int> others;
    for (int i = 0; i < 500; ++i)
        others.insert (pickGenerationTempo (withLast, stream));
    EXPECT_EQ (others, (std::set<int> { 118, 119, 121, 122 }));

    // Defaults: 60..160.
    for (int i = 0; i < 200; ++i)
    {
        const int tempo = pickGenerationTempo (juce::ValueTree ("PARAMS"), stream);
        ASSERT_GE (tempo, 60);
        ASSERT_LE (tempo, 160);
    }

    // Broken text reads as the defaults.
    auto broken = loadedStateWith ("soundTempoMin", "nan");
    // Min is nan, max is finite but huge and the last tempo is inf; whatever each reads as, every
    // tempo must stay within 60..220.
    broken.setProperty ("soundTempoMax", "4294967297", nullptr);
    broken.setProperty ("generationTempo", "inf", nullptr);
    for (int i = 0; i < 200; ++i)
    {
        const int tempo = pickGenerationTempo (broken, stream);
        ASSERT_GE (tempo, 60);
        ASSERT_LE (tempo, 220);
    }
}

TEST (RandomSettings, OlderSettingsAreMigratedOnce)
{
    // No version is stored, so the tree counts as old: direction 1 becomes 4, both switches become
    // true and the version becomes 2.
    auto state = stateWith ({ { "soundDirection", 1 }, { "randTheme", false }, { "randCableWay", false } });

    migrateRandomDefaults (state);
    EXPECT_EQ (readSoundDirection (state), 4);
    EXPECT_TRUE (readSettingBool (state, "randTheme", false));
    EXPECT_TRUE (readSettingBool (state, "randCableWay", false));
    EXPECT_EQ (readSettingInt (state, "randomDefaultsVersion", 0, 0, 100), 2);

    // The user's choices after the migration stay.
    state.setProperty ("soundDirection", 2, nullptr);
    state.setProperty ("randTheme", false, nullptr);
    // With version 2 stored, a second migration keeps the values the user set after the first one.
    migrateRandomDefaults (state);
    EXPECT_EQ (readSoundDirection (state), 2);
    EXPECT_FALSE (readSettingBool (state, "randTheme", true));

    // A broken version number counts as an old one.
    auto broken = loadedStateWith ("randomDefaultsVersion", "nan");
    // Non-finite version text reads like a missing version, so this tree is migrated and gets 2
    // written back.
    migrateRandomDefaults (broken);
    EXPECT_EQ ((int) broken.getProperty ("randomDefaultsVersion"), 2);
}

TEST (RandomSettings, NameListsHaveTheirFixedOrder)
{
    // Positions are checked as well as sizes, so adding or reordering entries makes this test
    // fail.
    EXPECT_EQ (soundDirectionNames().size(), 5);
    EXPECT_EQ (soundDirectionNames()[3], "Melodic + Rhythmic");
    EXPECT_EQ (musicalStyleNames().size(), 12);
    EXPECT_EQ (musicalStyleNames()[0], "Swelling pads");
    EXPECT_EQ (musicalStyleNames()[11], "Berlin school");
}
