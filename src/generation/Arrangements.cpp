/*
 * Keeps the generator's no-repeat choices in the state tree and turns the fixed tables into
 * arrangements. Each bag is stored as a comma-separated rest plus its last pick, so rolls walk
 * through every option before any comes back. chooseArrangement draws four such bags per palette
 * from one stream, and forgetRollMemory removes all of those keys again. The step tests map a step
 * number to a hit or a rest.
 */
#include "generation/Arrangements.h"

#include "engine/PatchState.h"
#include "generation/RandomSettings.h"

namespace
{
// Only unsigned digit strings pass, so a sign or a space rules a piece out and every parsed value
// is at least 0.
bool isPlainDecimal (const juce::String& piece)
{
    return piece.isNotEmpty() && piece.containsOnly ("0123456789");
}

// Keeps the result in 0..divisor-1 for a positive divisor even when value is negative: -3 modulo
// 16 gives 13, not -3.
int positiveModulo (int64_t value, int64_t divisor)
{
    const auto r = value % divisor;
    return (int) (r < 0 ? r + divisor : r);
}
} // namespace

int drawFromBag (juce::ValueTree& state, juce::Random& stream, const juce::String& bagKey,
                 const juce::String& lastKey, int n)
{
    // Returns before touching the stream or the state, so an empty range uses up no random number.
    if (n < 1)
        return 0;

    // What is left of the bag: valid first occurrences only. A number is read without
    // wrapping, so "4294967297" is out of range rather than 1.
    std::vector<int> bag;
    // One flag per value in 0..n-1, so a repeat is skipped: a stored "2,2,5" with n 6 yields the
    // bag {2,5}.
    std::vector<char> kept ((size_t) n, 0);
    for (const auto& piece : juce::StringArray::fromTokens (state.getProperty (bagKey).toString(), ",", {}))
    {
        if (! isPlainDecimal (piece))
            continue;

        const int64_t v = parseSaturatedInt (piece);
        if (v < n && kept[(size_t) v] == 0)
        {
            kept[(size_t) v] = 1;
            bag.push_back ((int) v);
        }
    }

    if (bag.empty())
        for (int i = 0; i < n; ++i)
            bag.push_back (i);

    const int size = (int) bag.size();
    int d = stream.nextInt (size);

    // The last pick never comes straight back while there is a choice.
    const int last = readSettingInt (state, lastKey, -1, -1, n);
    // Moving to the neighbouring slot keeps the draw inside the bag: with bag {3,5}, last pick 3
    // and d 0, d becomes 1 and 5 is taken. A bag of one may hand back the last pick.
    if (size >= 2 && bag[(size_t) d] == last)
        d = (d + 1) % size;

    const int result = bag[(size_t) d];
    bag.erase (bag.begin() + d);

    juce::StringArray rest;
    for (const int v : bag)
        rest.add (juce::String (v));

    // No undo manager is passed, so no undo entries are made. An emptied bag is stored as an empty
    // string and refills on the next draw.
    state.setProperty (bagKey, rest.joinIntoString (","), nullptr);
    state.setProperty (lastKey, result, nullptr);
    return result;
}

int drawFromBag (juce::ValueTree& state, juce::Random& stream, const BagKeys& keys, int n)
{
    return drawFromBag (state, stream, keys.bag, keys.last, n);
}

void forgetRollMemory (juce::ValueTree& state)
{
    const auto forget = [&state] (const juce::String& bag, const juce::String& last) {
        state.removeProperty (bag, nullptr);
        state.removeProperty (last, nullptr);
    };

    // The single bags first, then the four arrangement bags of each of the 12 palettes, whose keys
    // end in the palette number.
    for (const auto* keys : { &rollBags::palette, &rollBags::rhythmPalette, &rollBags::rhythmKit, &rollBags::rhythmScene,
                              &rollBags::rhythmColour, &rollBags::voice, &rollBags::rhythmForm })
        forget (keys->bag, keys->last);

    for (const auto& keys : rollBags::arrangement)
        for (int p = 0; p < numSoundPalettes; ++p)
            forget (keys.bag + juce::String (p), keys.last + juce::String (p));

    forget (musicPhraseKey, musicGrooveKey);
}

MusicArrangement chooseArrangement (juce::ValueTree& state, juce::Random& stream, int palette)
{
    const int p = juce::jlimit (0, numSoundPalettes - 1, palette);
    const juce::String number (p);

    // Palette 2 draws its motif from 80 values: 0..15 are its own motifs and 16..79 the phrase
    // melodies.
    const int counts[] = { p == 2 ? motifsPerPalette + phraseMelodies : motifsPerPalette, bassLinesPerPalette,
                           harmoniesPerPalette, groovesPerPalette };
    int picks[4] {};
    // The four bags are drawn in this order from the one stream, so the same seed and state give
    // the same arrangement.
    for (size_t i = 0; i < 4; ++i)
        picks[i] = drawFromBag (state, stream, rollBags::arrangement[i].bag + number, rollBags::arrangement[i].last + number,
                                counts[i]);
    const int motif = picks[0], bass = picks[1], harmony = picks[2], groove = picks[3];

    const auto& tables = arrangementTables()[(size_t) p];

    MusicArrangement arrangement;
    if (motif < motifsPerPalette)
    {
        arrangement.motif = tables.motifs[(size_t) motif];
    }
    else
    {
        // A phrase melody of eight steps, played twice.
        const auto& phrase = phraseMelodyTable()[(size_t) (motif - motifsPerPalette)];
        // Step i plays phrase[i % 8]: motif 20 uses phrase 4, and steps 8..15 repeat steps 0..7.
        for (size_t i = 0; i < 16; ++i)
            arrangement.motif[i] = phrase[i % 8];
    }

    arrangement.bass = tables.bassLines[(size_t) bass];
    arrangement.harmony = tables.harmonies[(size_t) harmony];
    arrangement.groove = tables.grooves[(size_t) groove];
    // The raw draw is kept, so for palette 2 motifIndex may lie in 16..79.
    arrangement.motifIndex = motif;
    arrangement.grooveIndex = groove;
    return arrangement;
}

//==============================================================================
const std::vector<PatchIdea>& patchIdeas()
{
    // A kind can appear twice in one list, as "osc" does.
    static const std::vector<PatchIdea> ideas {
        { "Captured Motion", { "rot", "osc", "env", "lpg", "loop", "out" }, { "rev", "dly", "mm", "cas", "kbd" } },
        { "Utility Motion", { "osc", "mm", "env", "lpg", "out" }, { "seq", "cas", "rot", "atl", "mm", "mix" } },
        { "Morphing Tables", { "pdx", "env", "lpg", "cas", "out" }, { "rev", "sou", "seq", "atl", "dly" } },
        { "Macro Ensemble", { "atl", "osc", "env", "lpg", "out" }, { "cas", "rev", "rot", "dly", "atl" } },
        { "Ladder Conversation", { "atl", "pdx", "cas", "out" }, { "env", "lpg", "seq", "rev", "pen" } },
        { "Sequenced Voice", { "midi", "seq", "osc", "env", "lpg", "out" }, { "rev", "dly", "flt", "osc", "sou", "shf" } },
        { "Marrow Vale Bloom", { "midi", "osc", "env", "lpg", "out" }, { "rev", "kbd", "osc", "sou", "flt", "dly" } },
        { "Generative Drone", { "osc", "osc", "env", "lpg", "sou", "out" }, { "flt", "rev", "shf", "dly", "spc" } },
        { "Pendulum Rhythm", { "midi", "pen", "seq", "osc", "env", "lpg", "out" }, { "dly", "rev", "osc", "flt", "sou" } },
        { "Rotary Melody", { "rot", "osc", "env", "lpg", "out" }, { "dly", "rev", "flt", "tws", "sou" } },
        { "Spectral Study", { "sou", "osc", "spc", "env", "lpg", "out" }, { "rev", "seq", "dly", "flt" } },
        { "Twisted Machine", { "seq", "tws", "env", "lpg", "out" }, { "shf", "dly", "rev", "flt", "sou", "osc" } },
        { "Quad Spatial", { "seq", "osc", "osc", "env", "lpg", "rtr", "out" }, { "rev", "sou", "dly" } },
        { "Noise Laboratory", { "sou", "pen", "flt", "lpg", "env", "out" }, { "rev", "dly", "shf", "osc", "spc" } },
        { "Mixed Ensemble", { "seq", "osc", "osc", "env", "lpg", "mix", "out" }, { "rev", "dly", "flt", "sou", "tws" } },
    };
    return ideas;
}

bool euclidStep (int step, int steps, int pulses, int rotation)
{
    if (steps <= 0)
        return false;

    // The 64-bit casts keep step + rotation and pulses * position from overflowing int.
    const int position = positiveModulo ((int64_t) step + rotation, steps);
    // With 8 steps and 3 pulses, positions 0, 3 and 6 hit. Pulses of steps or more hit every step;
    // pulses of 0 or less hit none.
    return positiveModulo ((int64_t) pulses * position, steps) < pulses;
}

bool patternStepOn (int pattern, int step, int steps)
{
    if (steps <= 0)
        return false;

    // The step is scaled onto 16 slots and read from the top bit down. With 8 steps, step 3 gives
    // k 6 and reads bit 9, and step 8 wraps round to bit 15.
    const int k = positiveModulo ((int64_t) step * 16 / steps, 16);
    return ((pattern >> (15 - k)) & 1) != 0;
}

int effectiveSoundDirection (const juce::ValueTree& state)
{
    const int direction = readSoundDirection (state);
    // Any defers to the last roll's direction, which is 0 when none is stored.
    if (direction == soundDirectionAny)
        return readSettingInt (state, "lastSoundDirection", 0, 0, 3);

    return direction;
}
