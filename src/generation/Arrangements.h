#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cstdint>
#include <vector>

/** The generator's musical material and its small choosing tools: no-repeat bags kept
    in the state tree, arrangements of motif, bass, harmony and groove per sound
    palette, the fifteen patch ideas, Euclidean and pattern step tests, and the sound
    direction a roll really used. Every choice draws from the stream it is handed. */

/** One pick of 0..n-1 from the bag stored under bagKey (a comma-separated list of what
    is left) that never repeats the last pick (lastKey) while the bag offers another.
    An empty or exhausted bag is refilled with 0..n-1. Stores the rest of the bag and
    the pick. Pieces that are not plain decimal digits, out of range or repeated are
    dropped. n below 1 answers 0 without drawing. */
int drawFromBag (juce::ValueTree& state, juce::Random& stream, const juce::String& bagKey,
                 const juce::String& lastKey, int n);

/** The two state keys of one no-repeat bag: what is left of it, and its last pick. */
struct BagKeys
{
    const char* bag;
    const char* last;
};

int drawFromBag (juce::ValueTree& state, juce::Random& stream, const BagKeys& keys, int n);

/** The bags a roll draws from, each kept once in the state. */
namespace rollBags
{
inline constexpr BagKeys palette { "paletteBag", "lastPalette" };
inline constexpr BagKeys rhythmPalette { "rhythmPaletteBag", "lastRhythmPalette" };
inline constexpr BagKeys rhythmKit { "rhythmKitBag", "rhythmKit" };
inline constexpr BagKeys rhythmScene { "rhythmSceneBag", "rhythmScene" };
inline constexpr BagKeys rhythmColour { "rhythmColourBag", "rhythmColour" };
inline constexpr BagKeys voice { "voiceBag", "voiceCharacter" };
inline constexpr BagKeys rhythmForm { "rhythmFormBag", "rhythmForm" };

/** A palette's arrangement bags: motif, bass, harmony and groove, both keys followed by
    the palette number ("motifBag2", "lastMotif2"). */
inline constexpr BagKeys arrangement[] { { "motifBag", "lastMotif" },
                                         { "bassBag", "lastBass" },
                                         { "harmonyBag", "lastHarmony" },
                                         { "grooveBag", "lastGroove" } };
} // namespace rollBags

/** What a smart roll notes of the arrangement it played: the motif and groove index. */
inline constexpr const char* musicPhraseKey = "musicPhrase";
inline constexpr const char* musicGrooveKey = "musicGroove";

/** Removes from the state what rolls remember of the rolls before them (every bag and
    last pick, the noted arrangement): none of it is part of a sound, and a patch that is
    not rolled carries none of it over. */
void forgetRollMemory (juce::ValueTree& state);

/** A palette's arrangement: which motif, bass line, harmony and groove to play. */
struct MusicArrangement
{
    std::array<int, 16> motif {};       // degrees 0..7
    std::array<int, 8> bass {};         // degrees 0..7
    std::array<int, 4> harmony {};      // degrees 0..6
    std::array<uint16_t, 4> groove {};  // step patterns, bit 15 the first of 16 steps
    int motifIndex = 0;
    int grooveIndex = 0;
};

constexpr int numSoundPalettes = 12;
constexpr int motifsPerPalette = 16;
constexpr int phraseMelodies = 64;   // palette 2's further motifs 16..79
constexpr int bassLinesPerPalette = 8;
constexpr int harmoniesPerPalette = 4;
constexpr int groovesPerPalette = 8;

/** Draws motif, bass, harmony and groove of palette p (clamped to 0..11) from their bags
    ("motifBag" + p and so on), in that order. */
MusicArrangement chooseArrangement (juce::ValueTree& state, juce::Random& stream, int palette);

/** The arrangement tables of one palette, as stored. */
struct PaletteArrangements
{
    std::array<std::array<int, 16>, motifsPerPalette> motifs {};
    std::array<std::array<int, 8>, bassLinesPerPalette> bassLines {};
    std::array<std::array<int, 4>, harmoniesPerPalette> harmonies {};
    std::array<std::array<uint16_t, 4>, groovesPerPalette> grooves {};
};

/** The tables of all 12 palettes, built once. */
const std::array<PaletteArrangements, numSoundPalettes>& arrangementTables();

/** Palette 2's 64 phrase melodies of 8 degrees 0..5, each played twice for 16 steps. */
const std::array<std::array<int, 8>, phraseMelodies>& phraseMelodyTable();

//==============================================================================
/** One patch idea: the module kinds a dice roll racks for sure, in order, and those it
    may add. */
struct PatchIdea
{
    juce::String name;
    juce::StringArray coreKinds;
    juce::StringArray optionalKinds;
};

/** The 15 patch ideas, built on first use. */
const std::vector<PatchIdea>& patchIdeas();

/** True when the step is a hit of `pulses` hits spread evenly over `steps`, rotated. */
bool euclidStep (int step, int steps, int pulses, int rotation);

/** True when the 16-step pattern, stretched or squeezed to `steps`, plays `step`. */
bool patternStepOn (int pattern, int step, int steps);

/** The direction a roll works in: "soundDirection", or for Any the direction the last
    roll really used ("lastSoundDirection", clamped to 0..3). */
int effectiveSoundDirection (const juce::ValueTree& state);
