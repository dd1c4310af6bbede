#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace talvor
{

/** One note value of the tempo-synced delay and its length in quarter notes. */
struct DelayDivision
{
    const char* name;
    float beats;
};

/** The delay's division choices, in item order ("1/1" to "1/32"). */
extern const std::array<DelayDivision, 13> delayDivisions;

/** The twelve note names of a sequencer's root choice, C first. */
extern const std::array<const char*, 12> noteNames;

/** One scale of the sequencers' quantisers: the first `size` offsets are semitones
    above the root, the places beyond the size hold 0. */
struct Scale
{
    const char* name;
    int size;
    std::array<int, 12> semitones;
};

/** The sequencers' scales, in item order ("CHROMATIC" to "PHRYG DOM"). */
extern const std::array<Scale, 16> scaleTable;

/** The 47 model names of the macro oscillator; the index is the model number. */
juce::StringArray atlasModelNames();

/** The 8 wave-table names of the twisted oscillator; the index selects the table. */
juce::StringArray paradoxTableNames();

/** The item texts of the choice parameters built from the tables above. */
juce::StringArray delayDivisionNames();
juce::StringArray noteNameList();
juce::StringArray scaleNames();

} // namespace talvor
