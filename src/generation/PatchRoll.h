#pragma once

#include "engine/TalvorProcessor.h"
#include "generation/HeldKnobs.h"

#include <array>
#include <map>
#include <utility>
#include <vector>

/** The machinery a roll of the random patch generator works with: module ids and
    instance limits, the rack type order, placing one module into the rack, setting a
    knob, adding a cable within the Repatch fan-in, re-clocking a voice's envelope and
    two backward walks over the cables. Message thread only, inside one roll. */

/** One voice of a roll: the module that sounds, its audio output, and its pitch and
    modulation inputs (-1 for none). */
struct GeneratedVoice
{
    int module = -1;
    int output = 0;
    int pitchInput = -1;
    int modulationInput = -1;
};

/** A per-voice record of a parameter prefix: which voice, and the envelope or gate
    channel that serves it ("envA3", "lpgA1"). */
struct VoiceChannel
{
    int voice = -1;
    juce::String prefix;
};

/** A module key of a type and instance: "osc1", "seq", "seq2", "kbd3", "envB", "midi";
    empty for a type that is not racked by rolls. */
juce::String makeModuleId (const juce::String& type, int instance);

/** The most instances of a type a rack holds: 1 for "midi" and "out", 12 for two-space
    types, else 24. */
int maxModulesOfType (const juce::String& type);

/** The key's type: the key without its trailing digits and capitals ("seq2" -> "seq",
    "envB" -> "env"). */
juce::String moduleTypeOfKey (const juce::String& key);

/** Where a key's type sorts when Repatch reorders the rack by signal flow; 99 for a
    type outside the order. */
int moduleTypeOrder (const juce::String& key);

/** The clock divisions a clock output may be set to, in order. */
const std::array<int, 16>& clockDivisionTable();

/** True when the parameter may change: only a float parameter listed in the locked set
    is held. */
bool isParameterFree (const HeldKnobSet& locked, const juce::RangedAudioParameter& parameter);

/** The lowest frequency of the oscillators whose audio reaches the input (a backward
    walk over the cables, through channel-paired modules by the same channel): 330 Hz
    when none does, else limited to 55..1500 Hz. */
float minimumOscillatorFrequencyInto (TalvorProcessor& processor, int module, int input);

/** The envelope output that opens a low-pass gate on the audio path into (module,
    port): the first "env" cable into the CV input of a gate channel met on the way
    back; (-1, -1) when there is none. */
std::pair<int, int> findEnvelopeOnAudioPath (TalvorProcessor& processor, int module, int port);

/** Fisher-Yates from the end: for i from n - 1 down to 1, swap i with nextInt (i + 1). */
template <typename Element>
void shuffleEntries (std::vector<Element>& entries, juce::Random& random)
{
    for (int i = (int) entries.size() - 1; i >= 1; --i)
    {
        const int j = random.nextInt (i + 1);
        if (i != j)
            std::swap (entries[(size_t) i], entries[(size_t) j]);
    }
}

/** Small predicates over ports, voices and cables. */
bool pairsDiffer (std::pair<int, int> a, std::pair<int, int> b);
bool anyOtherModule (const std::vector<std::pair<int, int>>& ports, int module);
bool listsVoice (const std::vector<VoiceChannel>& list, const VoiceChannel& entry);
bool outputZeroCabled (const std::vector<talvor::Cable>& cables, const GeneratedVoice& voice);
bool triggerCabled (const std::vector<talvor::Cable>& cables, const GeneratedVoice& voice);

//==============================================================================
/** The state of one roll, with the operations that place modules and make cables. */
struct PatchRoll
{
    PatchRoll (TalvorProcessor& processor, juce::Random& random, bool repatch);

    TalvorProcessor& processor;
    juce::Random& random; // the main stream
    bool repatch;

    // What the roll decided.
    int direction = 0;
    bool melodic = false;
    bool rhythmic = false;
    bool smart = false;
    bool noiseAllowed = true;
    bool allowMidi = true;
    bool allowReverb = true;
    bool allowDelay = true;
    float melodicAmount = 0.7f;
    float density = 0.5f;
    float stackingAmount = 0.45f;
    int rootKey = 0;
    int scale = 11;

    // The rack.
    int rackSize = 24;
    std::vector<char> occupancy;
    CabinetLayout layout;
    std::map<juce::String, std::vector<int>> typeMap; // type -> instances racked, in placement order
    HeldKnobSet lockSet;

    // Cables and voices.
    std::map<std::pair<int, int>, int> fanIn; // (destination module, input) -> cables the roll added there
    std::vector<VoiceChannel> voiceEnvelopes;
    std::vector<VoiceChannel> voiceGates;
    std::vector<int> reclockedVoices;
    juce::String currentClock; // the clock whose division setClockDivision sets

    /** Makes the occupancy match the rack size (all free). */
    void clearRack (int size);

    int freeSpaces() const;

    /** Racks a module of the type or of its substitute; false when none was racked. In
        Repatch it refuses at once, drawing nothing. */
    bool placeModule (juce::String type);

    bool hasModulesOfType (const juce::String& type) const;

    /** The module index of the n-th racked instance of the type, -1 when there is none. */
    int slotOfModuleType (const juce::String& type, int n) const;

    /** Sets a parameter to a real value, unless it is held in a Repatch. */
    void setKnob (const juce::String& parameterId, float value);

    /** nextFloat scaled to a..b, from the main stream. */
    float uniformDraw (float a, float b);

    /** Adds a cable straight into the graph. Refused: a self-patch, a full graph (192
        cables), jacks that do not fit, an existing cable, and in Repatch a control input
        that already has its share of the roll's cables. */
    bool tryAddCable (int sourceModule, int sourceOutput, int destModule, int destInput);

    /** Lets a clock output trigger the envelope channel of the voice instead of what
        triggered it (which, with keepOld, then drives the clock's ratchet input). */
    void reclockEnvelopeTrigger (int voice, int clock, int clockOutput, bool keepOld);

    /** Sets currentClock + suffix (".divA" or ".divB") to the knob position of the
        division; a division missing from the table changes nothing. */
    void setClockDivision (const juce::String& suffix, int division);

    /** The graph's cable count now. */
    int cableCount() const;

    static constexpr int maxCables = 192;
};
