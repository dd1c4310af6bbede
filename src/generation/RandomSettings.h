#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reading the generation settings ("rand*", "sound*", "rp*", "rk*", "anim*" keys and
    the generator's own numbers) from the state tree.

    The settings arrive with patch files and saved states, so a property may hold any
    text. Every reader passes the key's default: an absent, empty or non-finite value
    ("nan", "inf") reads as that default, and whole numbers are clamped while still a
    double, so that text such as "4294967297" can never wrap into a small int.
*/

/** The property as a finite double, or the default when it is absent, empty or not
    finite. */
double readSettingNumber (const juce::ValueTree& state, const juce::Identifier& key, double defaultValue);

/** As above, then clamped to lo..hi. */
double readSettingNumber (const juce::ValueTree& state, const juce::Identifier& key, double defaultValue,
                          double lo, double hi);

/** A whole-number setting: the finite-or-default value clamped to lo..hi, then
    truncated toward zero as the framework converts a number to an int. */
int readSettingInt (const juce::ValueTree& state, const juce::Identifier& key, int defaultValue, int lo, int hi);

/** A whole-number setting rounded to the nearest integer (halves away from zero),
    clamped to lo..hi first. */
int readSettingRounded (const juce::ValueTree& state, const juce::Identifier& key, int defaultValue, int lo, int hi);

/** A switch setting: the default when absent, otherwise the framework's reading of the
    value (a non-zero number, "true" or "yes"). */
bool readSettingBool (const juce::ValueTree& state, const juce::Identifier& key, bool defaultValue);

//==============================================================================
/** The five sound directions, by index: 0 "Explore", 1 "Melodic", 2 "Rhythmic",
    3 "Melodic + Rhythmic", 4 "Any". */
const juce::StringArray& soundDirectionNames();

enum SoundDirection
{
    soundDirectionExplore = 0,
    soundDirectionMelodic = 1,
    soundDirectionRhythmic = 2,
    soundDirectionMelodicRhythmic = 3,
    soundDirectionAny = 4
};

/** The 12 musical styles (the generator's sound palettes), by index 0..11. */
const juce::StringArray& musicalStyleNames();

/** "soundDirection" (default Any) as an int clamped to 0..4. */
int readSoundDirection (const juce::ValueTree& state);

/** The toolbar's text for the direction: "MELODY + RHYTHM" for Melodic + Rhythmic,
    else the direction's name in capitals. */
juce::String soundDirectionLabel (const juce::ValueTree& state);

/** The tempo of a new patch from "soundTempoMin" and "soundTempoMax" (each clamped to
    40..220, either order), never the last "generationTempo" while the range has room
    for another. Draws at most one number from the stream. */
int pickGenerationTempo (const juce::ValueTree& tree, juce::Random& stream);

/** Brings settings written by older versions up to date once: the direction becomes
    Any and the panel and cable looks change with a roll again. */
void migrateRandomDefaults (juce::ValueTree& state);

/** Version written by migrateRandomDefaults. */
constexpr int randomDefaultsVersion = 2;
