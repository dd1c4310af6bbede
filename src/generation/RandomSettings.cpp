/*
 * Reads generation settings from a juce::ValueTree whose properties may hold any text, falling
 * back to each caller's default. Every numeric reader goes through readSettingNumber: an absent,
 * blank or non-finite value becomes the default, and the ranged forms clamp while the value is
 * still a double, before any int conversion. The direction reader and label build on
 * readSettingInt. pickGenerationTempo combines two clamped bounds with the previous tempo and one
 * draw from the caller's stream. migrateRandomDefaults rewrites a few keys once per version.
 */
#include "generation/RandomSettings.h"

#include <cmath>

double readSettingNumber (const juce::ValueTree& state, const juce::Identifier& key, double defaultValue)
{
    // A pointer lookup tells an absent key apart from a stored value.
    const auto* value = state.getPropertyPointer (key);
    if (value == nullptr || value->isVoid())
        return defaultValue;

    // Whitespace-only text counts as empty, so it reads as the default, like an absent key.
    if (value->isString() && value->toString().trim().isEmpty())
        return defaultValue;

    // The framework reads text as a double ("nan" and "inf" included) and numbers and
    // switches as themselves.
    const double v = static_cast<double> (*value);
    // NaN and the infinities become the default, so the ranged readers never clamp a NaN.
    return std::isfinite (v) ? v : defaultValue;
}

double readSettingNumber (const juce::ValueTree& state, const juce::Identifier& key, double defaultValue,
                          double lo, double hi)
{
    // The default is clamped too: a default outside lo..hi comes back as lo or hi.
    return juce::jlimit (lo, hi, readSettingNumber (state, key, defaultValue));
}

int readSettingInt (const juce::ValueTree& state, const juce::Identifier& key, int defaultValue, int lo, int hi)
{
    const double v = readSettingNumber (state, key, (double) defaultValue, (double) lo, (double) hi);
    // The value already lies in lo..hi, so the cast cannot overflow. For example, text
    // "4294967297" with hi 220 reads as 220, and 3.9 reads as 3.
    return static_cast<int> (v);
}

int readSettingRounded (const juce::ValueTree& state, const juce::Identifier& key, int defaultValue, int lo, int hi)
{
    const double v = readSettingNumber (state, key, (double) defaultValue, (double) lo, (double) hi);
    // Rounding happens after clamping, so 2.5 with hi 4 gives 3.
    return static_cast<int> (std::round (v));
}

bool readSettingBool (const juce::ValueTree& state, const juce::Identifier& key, bool defaultValue)
{
    const auto* value = state.getPropertyPointer (key);
    if (value == nullptr || value->isVoid())
        return defaultValue;

    // Any present value, text included, goes straight to the framework's bool conversion.
    return static_cast<bool> (*value);
}

//==============================================================================
const juce::StringArray& soundDirectionNames()
{
    // The order must match the SoundDirection enum, because readSoundDirection's result is used as
    // an index into this list.
    static const juce::StringArray names { "Explore", "Melodic", "Rhythmic", "Melodic + Rhythmic", "Any" };
    return names;
}

const juce::StringArray& musicalStyleNames()
{
    static const juce::StringArray names { "Swelling pads", "Cinematic", "Melodic", "Synth pop",
                                           "House", "Techno", "Trance", "Industrial",
                                           "IDM", "Breakbeat", "Dub", "Berlin school" };
    return names;
}

int readSoundDirection (const juce::ValueTree& state)
{
    // The result is clamped to Explore..Any, so soundDirectionLabel can index the name list
    // without a further range check.
    return readSettingInt (state, "soundDirection", soundDirectionAny, soundDirectionExplore, soundDirectionAny);
}

juce::String soundDirectionLabel (const juce::ValueTree& state)
{
    const int direction = readSoundDirection (state);
    if (direction == soundDirectionMelodicRhythmic)
        return "MELODY + RHYTHM";

    return soundDirectionNames()[direction].toUpperCase();
}

int pickGenerationTempo (const juce::ValueTree& tree, juce::Random& stream)
{
    const int a = readSettingInt (tree, "soundTempoMin", 60, 40, 220);
    const int b = readSettingInt (tree, "soundTempoMax", 160, 40, 220);
    const int lo = juce::jmin (a, b);
    const int hi = juce::jmax (a, b);

    // Any tempo outside 40..220 counts as "not in the range"; the clamp only keeps the
    // rounding inside an int.
    const int last = readSettingRounded (tree, "generationTempo", 0, -1, 1000);

    // A single-tempo range returns that tempo even when it equals the last one, and draws nothing
    // from the stream.
    if (lo == hi)
        return lo;

    // A last tempo outside the range, including the default 0, leaves every tempo in lo..hi open.
    if (last < lo || last > hi)
        return lo + stream.nextInt (hi - lo + 1);

    // A uniform choice among the range without the last tempo.
    const int r = stream.nextInt (hi - lo);
    // The draw covers hi - lo values and steps over last. With lo 60, hi 160 and last 100, r runs
    // 0..99: r below 40 gives 60..99, and the rest give 101..160.
    return lo + r + (lo + r >= last ? 1 : 0);
}

void migrateRandomDefaults (juce::ValueTree& state)
{
    // Because the read is clamped to randomDefaultsVersion, a stored higher version reads as
    // current and is left alone. An absent key reads as 0 and migrates.
    const int version = readSettingInt (state, "randomDefaultsVersion", 0, -1, randomDefaultsVersion);
    if (version >= randomDefaultsVersion)
        return;

    state.setProperty ("soundDirection", (int) soundDirectionAny, nullptr);
    state.setProperty ("randTheme", true, nullptr);
    state.setProperty ("randCableWay", true, nullptr);
    // The version is written after the settings, so the migration runs once per tree.
    state.setProperty ("randomDefaultsVersion", randomDefaultsVersion, nullptr);
}
