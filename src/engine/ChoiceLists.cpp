/*
 * Holds the fixed choice tables (tempo-synced delay divisions, note names, scales) and builds the
 * item texts for choice parameters from them and from two literal name lists. Each names function
 * adds entries in table order, so an item's index in the returned list is the same as its index in
 * the table it came from.
 */
#include "engine/ChoiceLists.h"

namespace talvor
{

// The fractional lengths are divided in single precision, which rounds them to the
// nearest float, the value the delay multiplies with.
const std::array<DelayDivision, 13> delayDivisions { {
    { "1/1", 4.0f },
    { "1/2.", 3.0f },
    { "1/2", 2.0f },
    { "1/2T", 4.0f / 3.0f },
    { "1/4.", 1.5f },
    { "1/4", 1.0f },
    { "1/4T", 2.0f / 3.0f },
    { "1/8.", 0.75f },
    { "1/8", 0.5f },
    { "1/8T", 1.0f / 3.0f },
    { "1/16", 0.25f },
    { "1/16T", 1.0f / 6.0f },
    { "1/32", 0.125f },
} };

// The index is the semitone above C, so index 9 is "A".
const std::array<const char*, 12> noteNames { { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" } };

// Each row gives its size and then only that many offsets; the rest of the twelve places are
// zero-filled, e.g. "MAJ PENT" sets places 0..4 and leaves 5..11 at 0.
const std::array<Scale, 16> scaleTable { {
    { "CHROMATIC", 12, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
    { "MAJOR", 7, { 0, 2, 4, 5, 7, 9, 11 } },
    { "MINOR", 7, { 0, 2, 3, 5, 7, 8, 10 } },
    { "HARM MINOR", 7, { 0, 2, 3, 5, 7, 8, 11 } },
    { "MEL MINOR", 7, { 0, 2, 3, 5, 7, 9, 11 } },
    { "DORIAN", 7, { 0, 2, 3, 5, 7, 9, 10 } },
    { "PHRYGIAN", 7, { 0, 1, 3, 5, 7, 8, 10 } },
    { "LYDIAN", 7, { 0, 2, 4, 6, 7, 9, 11 } },
    { "MIXOLYDIAN", 7, { 0, 2, 4, 5, 7, 9, 10 } },
    { "LOCRIAN", 7, { 0, 1, 3, 5, 6, 8, 10 } },
    { "MAJ PENT", 5, { 0, 2, 4, 7, 9 } },
    { "MIN PENT", 5, { 0, 3, 5, 7, 10 } },
    { "BLUES", 6, { 0, 3, 5, 6, 7, 10 } },
    { "WHOLE TONE", 6, { 0, 2, 4, 6, 8, 10 } },
    { "HIRAJOSHI", 5, { 0, 2, 3, 7, 8 } },
    { "PHRYG DOM", 7, { 0, 1, 4, 5, 7, 8, 11 } },
} };

juce::StringArray atlasModelNames()
{
    // The position in this list is the model number, e.g. "FM" is model 25.
    return { "CS Saw", "Wave Morph", "Saw + Square", "Fold", "Buzz", "Square + Sub", "Saw + Sub",
             "Square Sync", "Saw Sync", "Triple Saw", "Triple Square", "Triple Triangle", "Triple Sine",
             "Ring", "Saw Swarm", "Comb", "Circuit Toy", "Digital LP", "Digital Peak", "Digital BP",
             "Digital HP", "VOSIM", "Vowel", "Vowel FOF", "Harmonics", "FM", "Feedback FM", "Chaotic FM",
             "Plucked", "Bowed", "Blown", "Flute", "Bell", "Metal Drum", "Kick", "Cymbal", "Snare",
             "Wavetable", "Wave Map", "Wave Line", "Chords", "Filtered Noise", "Twin Peaks",
             "Clocked Noise", "Cloud", "Particles", "Digital Mod" };
}

juce::StringArray paradoxTableNames()
{
    // The position selects the wave table, "Sine" being table 0.
    return { "Sine", "Odd", "Even", "Glass", "Reed", "Memory A", "Memory B", "Memory C" };
}

juce::StringArray delayDivisionNames()
{
    juce::StringArray names;
    // Walks the table in order, so the text at index i names delayDivisions[i] and its beats.
    for (const auto& division : delayDivisions)
        names.add (division.name);
    return names;
}

juce::StringArray noteNameList()
{
    juce::StringArray names;
    for (auto* name : noteNames)
        names.add (name);
    return names;
}

juce::StringArray scaleNames()
{
    juce::StringArray names;
    // Only the names are taken; sizes and semitones stay in scaleTable, looked up by the same
    // index.
    for (const auto& scale : scaleTable)
        names.add (scale.name);
    return names;
}

} // namespace talvor
