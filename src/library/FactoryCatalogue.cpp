/*
 * Builds the list of factory presets: small helpers append parameters, cables and module positions
 * to a FactoryPreset, and larger helpers write whole sequencer, voice and output sections from a
 * few arguments. buildFactoryPresets fills the list through the group builders, then runs three
 * passes over it in a fixed order. The space pass draws reverb and delay settings, the songline
 * pass rewrites the phrases of entries 32 to 47, and the final pass sets category, panel finish
 * and cable colours. The passes pick entries by their place in the list, so the group builders'
 * order decides which presets each pass touches.
 */
#include "library/FactoryCatalogueGroups.h"

#include "engine/ChoiceLists.h"

#include <algorithm>

namespace
{
// Phrases of scale degrees from the root; -1 rests.
const std::array<StepPattern, 16> phrasePatterns { {
    { 0, 2, 4, -1, 7, 4, 2, -1, 0, 2, 5, 4, 2, -1, 1, 0 },
    { 0, -1, 0, 4, -1, 7, 4, -1, 3, -1, 3, 5, -1, 7, 5, 3 },
    { 0, 4, 7, 4, 2, 5, 9, -1, 3, 7, 10, 7, 2, 5, 4, -1 },
    { 0, 2, 4, 7, 9, 7, 4, 2, 0, -1, 4, -1, 7, 5, 2, -1 },
    { 0, -1, 3, 0, -1, 5, 3, -1, 0, 6, 5, -1, 3, 0, -1, -1 },
    { 0, 2, -1, 4, 6, -1, 4, -1, 1, 3, -1, 5, 7, -1, 3, 1 },
    { 0, 0, 4, -1, 7, 7, 4, -1, 3, 3, 5, -1, 7, 5, 3, -1 },
    { 0, 2, 4, 7, 0, 2, 5, 7, 3, 5, 7, 10, 3, 5, 4, 2 },
    { 7, -1, 5, 4, -1, 2, 0, -1, 4, -1, 2, 1, -1, 0, -1, -1 },
    { 0, 7, -1, 4, 0, -1, 5, 2, 0, 7, 4, -1, 3, 5, -1, 2 },
    { 0, -1, 2, -1, 4, -1, 7, -1, 5, -1, 4, -1, 2, 1, 0, -1 },
    { 0, 4, -1, 7, -1, 4, -1, 2, 3, 5, -1, 7, -1, 5, -1, 3 },
    { 0, 2, 4, -1, 0, 4, -1, 7, 5, -1, 4, 2, 0, -1, 2, -1 },
    { 0, 4, 7, 11, 9, 7, 4, -1, 3, 5, 7, 10, 7, 5, 3, -1 },
    { 0, -1, 0, 2, 4, -1, 7, -1, 3, -1, 5, 4, 2, -1, 1, 0 },
    { 0, 0, -1, 7, 0, -1, 3, 5, -1, 0, 7, -1, 4, 2, -1, -1 },
} };

// Eight-step bass lines, each written twice.
const std::array<StepPattern, 4> bassPatterns { {
    { 0, 0, 3, 3, 5, 5, 4, 4, 0, 0, 3, 3, 5, 5, 4, 4 },
    { 0, -1, 0, 4, 3, -1, 5, 4, 0, -1, 0, 4, 3, -1, 5, 4 },
    { 0, 4, 0, -1, 3, 5, 3, -1, 0, 4, 0, -1, 3, 5, 3, -1 },
    { 0, 0, 0, 0, 3, 3, 4, 4, 0, 0, 0, 0, 3, 3, 4, 4 },
} };

// Scale names as descriptions write them, by the sequencers' scale numbers.
const char* const scaleDisplayNames[16] = {
    "chromatic",        "major",            "minor",  "harmonic minor", "melodic minor", "Dorian",
    "Phrygian",         "Lydian",           "Mixolydian", "Locrian",    "major pentatonic", "minor pentatonic",
    "blues",            "whole-tone",       "Hirajoshi", "Phrygian dominant",
};

const char* const rootDisplayNames[12] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };

// Maps any int into 0 to size-1; the second "+ size" is needed because % keeps the sign of a
// negative value, e.g. wrapIndex(-1, 16) = ((-1) + 16) % 16 = 15.
int wrapIndex (int value, int size) { return ((value % size) + size) % size; }

/** The next space for a module of this width: the running position, or the start of
    the next row when the module would cross the row's end. */
int rowStart (int position, int width)
{
    // A row holds six spaces.
    constexpr int row = 6;
    // E.g. position 4, width 4: 4 + 4 > 6, so the module starts at 6; position 5, width 1: 1 + 5 =
    // 6 is not over 6, so it stays at 5.
    return width + position % row > row ? row * (position / row) + row : position;
}
} // namespace

//==============================================================================
const StepPattern& factoryPhrasePattern (int index) { return phrasePatterns[(size_t) wrapIndex (index, 16)]; }
// Any index is wrapped, so callers may count past the four bass lines.
const StepPattern& factoryBassPattern (int index) { return bassPatterns[(size_t) wrapIndex (index, 4)]; }

// The note count the scale table holds for the wrapped scale number; this n sets the band width in
// the step values below.
int scaleNoteCount (int scale) { return talvor::scaleTable[(size_t) wrapIndex (scale, 16)].size; }
juce::String scaleDisplayName (int scale) { return scaleDisplayNames[wrapIndex (scale, 16)]; }
juce::String rootDisplayName (int root) { return rootDisplayNames[wrapIndex (root, 12)]; }

// Turns a scale degree into a step knob value: each degree gets 10 / (3n) of the range, and the
// extra 0.25 puts the value a quarter band past the degree's start. A rest (negative degree) is
// written as degree 0, and its play flag is cleared separately.
float stepValueForDegree (int degree, int scale)
{
    // E.g. degree 4 with n = 7: (4 + 0.25) * 10 / 21 ≈ 2.02.
    return ((float) std::max (degree, 0) + 0.25f) * 10.0f / (3.0f * (float) scaleNoteCount (scale));
}

//==============================================================================
void addPresetParam (FactoryPreset& entry, const juce::String& id, float value) { entry.params.emplace_back (id, value); }

// The aggregate takes both keys first and then both ports, an order unlike that of the arguments.
void addPresetCable (FactoryPreset& entry, const juce::String& sourceKey, int sourcePort,
                     const juce::String& destinationKey, int destinationPort)
{
    entry.cables.push_back ({ sourceKey, destinationKey, sourcePort, destinationPort });
}

// Leaves position just past the placed module, ready for the next call.
void placeModule (FactoryPreset& entry, int& position, const juce::String& moduleKey, int width)
{
    position = rowStart (position, width);
    entry.modules.push_back ({ moduleKey, position });
    position += width;
}

void placeModulesInRows (FactoryPreset& entry, const std::vector<ModuleSpan>& modules)
{
    int position = 0;
    for (const auto& [key, width] : modules)
        placeModule (entry, position, key, width);
    // Modules that end within the first twelve spaces get a 12-space rack; anything longer gets
    // 18, with no check that 18 is enough.
    entry.rackSize = position <= 12 ? 12 : 18;
}

float presetParamOr (const FactoryPreset& entry, const juce::String& id, float fallback)
{
    return entry.paramValue (id, fallback);
}

// Only name and category are taken from the earlier entry, and only when the index is in range;
// otherwise both stay empty. Everything else starts blank and the rack is 18 spaces.
FactoryPreset copyFactoryPreset (const std::vector<FactoryPreset>& builtSoFar, int index)
{
    FactoryPreset copy;
    if (index >= 0 && index < (int) builtSoFar.size())
    {
        copy.name = builtSoFar[(size_t) index].name;
        copy.category = builtSoFar[(size_t) index].category;
    }
    copy.rackSize = 18;
    return copy;
}

float lcgNextUnit (uint32_t& state)
{
    // Unsigned arithmetic, so the multiply wraps modulo 2^32 as defined.
    state = state * 1664525u + 1013904223u;
    // Bits 8 to 23 of the new state divided by 65535, giving a value from 0 to 1 with both ends
    // reachable.
    return (float) ((state >> 8) & 0xFFFFu) / 65535.0f;
}

void makeSeededPhrase (FactoryPreset& entry, int seed, int scale, const juce::String& idPrefix, int count)
{
    const auto n = (uint32_t) scaleNoteCount (scale);
    // Each seed gives a different start state, and the same seed always gives the same phrase.
    uint32_t state = 12345u - (uint32_t) seed * 1640531535u;

    for (int i = 1; i <= count; ++i)
    {
        state = state * 1664525u + 1013904223u;
        // k runs from 0 to 2n - 1, so the phrase covers two thirds of the 3n bands.
        const auto k = (state >> 16) % (2 * n);
        // The 0.5 centres each value in its band, e.g. n = 5, k = 9: 9.5 * 10 / 15 ≈ 6.33.
        addPresetParam (entry, idPrefix + juce::String (i), ((float) k + 0.5f) * 10.0f / (3.0f * (float) n));
    }
}

// Lane 0 writes "seqA" parameters and any other lane writes "seqB"; the lane also picks the
// sequencer's output pair, pitch on 2 * lane and gate on 2 * lane + 1.
void presetSequencerSettings (FactoryPreset& entry, int lane, const juce::String& destinationKey, int envelopeInput,
                              int root, int scale, float rate, int steps, const StepPattern& values, float gate,
                              float glide)
{
    const juce::String p = lane == 0 ? "seqA" : "seqB";
    // The clamped length only indexes the pattern; ".steps" keeps the value as passed.
    const int length = juce::jlimit (1, 16, steps);

    addPresetParam (entry, p + ".run", 1.0f);
    addPresetParam (entry, p + ".rate", rate);
    addPresetParam (entry, p + ".steps", (float) steps);
    addPresetParam (entry, p + ".quant", 1.0f);
    addPresetParam (entry, p + ".root", (float) root);
    addPresetParam (entry, p + ".scale", (float) scale);
    addPresetParam (entry, p + ".gate", gate);
    addPresetParam (entry, p + ".glide", glide);

    for (int i = 1; i <= 16; ++i)
    {
        // All sixteen steps are written; steps past the length repeat the pattern, e.g. steps 5
        // makes step 6 play the first step's degree.
        const int v = values[(size_t) ((i - 1) % length)];
        addPresetParam (entry, p + ".s" + juce::String (i), stepValueForDegree (v, scale));
        addPresetParam (entry, p + ".play" + juce::String (i), v >= 0 ? 1.0f : 0.0f);
    }

    const int pitchOut = 2 * lane;
    addPresetCable (entry, "seq", pitchOut, destinationKey, 0);
    addPresetCable (entry, "seq", pitchOut + 1, "envA", envelopeInput);
    // "atl" oscillators take the gate directly on their input 5 as well as through the envelope.
    if (destinationKey.startsWith ("atl"))
        addPresetCable (entry, "seq", pitchOut + 1, destinationKey, 5);
}

// channel counts from 0 for cable ports, while the per-channel parameter ids count from 1 (c).
// "atl" oscillators get model, timbre and colour settings, and any other oscillator gets table,
// morph and modulation settings.
void presetVoiceSettings (FactoryPreset& entry, const juce::String& oscillatorKey, int channel, int modelOrTable,
                          float coarse, float timbre, float colour, float attack, float decay, bool cycling,
                          float cutoff)
{
    const auto& o = oscillatorKey;
    const auto c = juce::String (channel + 1);

    addPresetParam (entry, o + ".coarse", coarse);
    addPresetParam (entry, o + ".level", 6.0f);
    addPresetParam (entry, o + ".transpose", 0.0f);

    if (o.startsWith ("atl"))
    {
        addPresetParam (entry, o + ".model", (float) modelOrTable);
        addPresetParam (entry, o + ".timbre", timbre);
        addPresetParam (entry, o + ".colour", colour);
        addPresetParam (entry, o + ".timbreCv", 0.1f);
        addPresetParam (entry, o + ".colourCv", 0.06f);
    }
    else
    {
        addPresetParam (entry, o + ".tableA", (float) modelOrTable);
        // The second table is 4, or 3 when the first table is 0.
        addPresetParam (entry, o + ".tableB", modelOrTable != 0 ? 4.0f : 3.0f);
        addPresetParam (entry, o + ".warp", 0.12f);
        addPresetParam (entry, o + ".morph", timbre);
        addPresetParam (entry, o + ".range", 1.0f);
        // Below the knob's range on purpose: the rack takes its lowest modulation rate.
        addPresetParam (entry, o + ".modfreq", 18.0f);
        addPresetParam (entry, o + ".index", 0.3f);
        addPresetParam (entry, o + ".morphMod", 1.0f);
        addPresetParam (entry, o + ".pitchMod", 0.0f);
    }

    addPresetParam (entry, "envA" + c + ".mode", cycling ? 2.0f : 0.0f);
    addPresetParam (entry, "envA" + c + ".attack", attack);
    addPresetParam (entry, "envA" + c + ".decay", decay);
    addPresetParam (entry, "lpgA" + c + ".mode", 0.0f);
    addPresetParam (entry, "lpgA" + c + ".level", 0.0f);

    addPresetCable (entry, o, 0, "lpgA", channel);
    addPresetCable (entry, "envA", channel, "lpgA", channel + 4);

    if (channel >= 2)
    {
        // The third and fourth voices have no filter channel of their own.
        addPresetCable (entry, "lpgA", channel, "out", channel & 1);
        // Channel & 1 sends channel 2 to left (0) and channel 3 to right (1).
        addPresetCable (entry, "lpgA", channel, "revA", channel & 1);
        return;
    }

    const juce::String f = "casA" + c;
    addPresetParam (entry, f + ".mode", 0.0f);
    addPresetParam (entry, f + ".cutoff", cutoff);
    addPresetParam (entry, f + ".resonance", 0.9f);
    addPresetParam (entry, f + ".drive", 0.3f);
    addPresetParam (entry, f + ".cv", 0.07f);
    addPresetParam (entry, f + ".level", 8.5f);

    // Channels 0 and 1 go gate → filter → output, delay and reverb, and the envelope also drives
    // the filter on input channel + 2.
    addPresetCable (entry, "lpgA", channel, "casA", channel);
    addPresetCable (entry, "envA", channel, "casA", channel + 2);
    addPresetCable (entry, "casA", channel, "out", channel);
    addPresetCable (entry, "casA", channel, "dlyA", channel);
    addPresetCable (entry, "casA", channel, "revA", channel);
}

void presetOutputSettings (FactoryPreset& entry, float reverbDecay, float delayFeedback, int firstDivision,
                           float returnLevel)
{
    const FactoryPreset::ParamList pairs {
        { "out.master", 6.0f },
        { "out.lev1", 6.5f },
        { "out.lev2", 6.0f },
        { "out.lev3", returnLevel },
        { "out.lev4", returnLevel },
        { "out.pan1", -0.32f },
        { "out.pan2", 0.32f },
        { "out.pan3", -1.0f },
        { "out.pan4", 1.0f },
        { "dlyA.sync", 1.0f },
        { "dlyA.tempo", entry.tempo },
        { "dlyA.divA", (float) firstDivision },
        // A dotted first echo answers on the beat, anything else on the dotted eighth.
        { "dlyA.divB", firstDivision == 7 ? 5.0f : 7.0f },
        { "dlyA.mix", 1.0f },
        { "dlyA.fb", delayFeedback },
        { "dlyA.damp", 3800.0f },
        { "dlyA.pingpong", 1.0f },
        { "dlyA.moddepth", 0.12f },
        { "revA.mix", 1.0f },
        { "revA.decay", reverbDecay },
        { "revA.size", 0.95f },
        { "revA.damp", 4800.0f },
        { "revA.pre", 0.024f },
        { "revA.diff", 0.65f },
    };
    // Appended after any earlier parameters, not merged with them.
    entry.params.insert (entry.params.end(), pairs.begin(), pairs.end());

    for (int i = 0; i < 2; ++i)
    {
        // Delay and reverb both return on output inputs 2 and 3, the channels whose pans are set
        // hard left and right above.
        addPresetCable (entry, "dlyA", i, "out", i + 2);
        addPresetCable (entry, "revA", i, "out", i + 2);
    }
}

//==============================================================================
namespace factorycatalogue
{
namespace
{
// List positions 0–15, 32–47 and 72–111 are the entries the space pass treats.
bool onBasicRack (int index)
{
    return (index >= 0 && index <= 15) || (index >= 32 && index <= 47) || (index >= 72 && index <= 111);
}

// Positions 72–79, all inside the basic-rack range, get longer reverbs and a louder return.
bool isDrone (int index) { return index >= 72 && index <= 79; }

bool layoutHasDelay (int layout) { return layout == 1 || layout == 3 || layout == 4 || layout == 6; }
} // namespace

// Gives basic-rack entries reverb settings, and delay settings where the layout has a delay. The
// draws are seeded from the list position, so every build yields the same values. An entry's own
// value, when present, is kept in place of the draw, and the result is clamped and appended.
void applySpacePass (std::vector<FactoryPreset>& list)
{
    for (int j = 0; j < (int) list.size(); ++j)
    {
        if (! onBasicRack (j))
            continue;

        auto& e = list[(size_t) j];
        uint32_t state = 0x81AF1549u + (uint32_t) j * 0x9E3779B9u;
        const bool drone = isDrone (j);

        // Each setting draws, even when the entry's own value replaces the draw, so one
        // entry's choices never shift another setting's.
        const auto drawn = [&] (const char* id, float scale, float offset) {
            const float r = lcgNextUnit (state);
            return presetParamOr (e, id, r * scale + offset);
        };

        // Drones draw a decay of 6 to 13, others 1.4 to 4.6; the clamp to 0.8–14 only acts on
        // values the entry already had.
        const float decay = drone ? drawn ("revA.decay", 7.0f, 6.0f) : drawn ("revA.decay", 3.2f, 1.4f);
        const float size = drawn ("revA.size", 0.7f, 0.7f);
        const float damp = drawn ("revA.damp", 4000.0f, 3500.0f);
        const float diff = drawn ("revA.diff", 0.25f, 0.4f);
        const float pre = drawn ("revA.pre", 0.05f, 0.015f);
        const float returnLevel = drone ? 6.0f : 5.0f;

        addPresetParam (e, "revA.mix", 1.0f);
        addPresetParam (e, "revA.decay", juce::jlimit (0.8f, 14.0f, decay));
        addPresetParam (e, "revA.size", juce::jlimit (0.6f, 1.5f, size));
        addPresetParam (e, "revA.damp", juce::jlimit (2800.0f, 11000.0f, damp));
        addPresetParam (e, "revA.diff", diff);
        addPresetParam (e, "revA.pre", pre);
        addPresetParam (e, "out.lev3", juce::jlimit (4.5f, 6.5f, presetParamOr (e, "out.lev3", returnLevel)));
        addPresetParam (e, "out.lev4", juce::jlimit (4.5f, 6.5f, presetParamOr (e, "out.lev4", returnLevel)));
        addPresetParam (e, "out.pan3", -1.0f);
        addPresetParam (e, "out.pan4", 1.0f);

        // Layouts without a delay stop here, so they never make the four delay draws.
        if (! layoutHasDelay (e.baseLayout))
            continue;

        const float feedback = drawn ("dlyA.fb", 0.16f, 0.32f);
        const float delayDamp = drawn ("dlyA.damp", 3000.0f, 4200.0f);
        const float timeA = drawn ("dlyA.timeA", 0.32f, 0.19f);
        const float timeB = drawn ("dlyA.timeB", 0.4f, 0.29f);

        addPresetParam (e, "dlyA.mix", 1.0f);
        addPresetParam (e, "dlyA.fb", juce::jlimit (0.28f, 0.62f, feedback));
        addPresetParam (e, "dlyA.damp", juce::jlimit (2600.0f, 10000.0f, delayDamp));
        addPresetParam (e, "dlyA.timeA", timeA);
        addPresetParam (e, "dlyA.timeB", timeB);
        // Without an entry value, every third position gets ping-pong.
        addPresetParam (e, "dlyA.pingpong", presetParamOr (e, "dlyA.pingpong", j % 3 == 0 ? 1.0f : 0.0f));
        addPresetParam (e, "dlyA.divA", presetParamOr (e, "dlyA.divA", 7.0f));
        addPresetParam (e, "dlyA.divB", presetParamOr (e, "dlyA.divB", 5.0f));
    }
}

// Rewrites the sixteen entries from position 32, which the space pass has already treated. It
// reads each entry's own steps, scale, root and rate, writes a new phrase into the "rotA" (layout
// 4, twelve steps) or "seqA" (sixteen steps) sequencer, derives the tempo and writes the
// description.
void applySonglinePass (std::vector<FactoryPreset>& list)
{
    constexpr int first = 32;
    for (int k = 0; k < 16 && first + k < (int) list.size(); ++k)
    {
        auto& e = list[(size_t) (first + k)];
        const bool circular = e.baseLayout == 4;
        const juce::String p = circular ? "rotA" : "seqA";
        const int count = circular ? 12 : 16;
        // Steps are clamped to the sequencer's step count; a missing value means all steps.
        const int steps = juce::jlimit (1, count, (int) presetParamOr (e, p + ".steps", (float) count));
        const int scale = (int) presetParamOr (e, p + ".scale", 0.0f);
        const int root = (int) presetParamOr (e, p + ".root", 0.0f);
        // Phrases 5 to 20, wrapped to 5–15 and then 0–4.
        const auto& phrase = factoryPhrasePattern (k + 5);

        for (int s = 1; s <= count; ++s)
        {
            const int v = phrase[(size_t) ((s - 1) % steps)];
            addPresetParam (e, p + ".s" + juce::String (s), stepValueForDegree (v, scale));
            addPresetParam (e, p + ".play" + juce::String (s), v >= 0 ? 1.0f : 0.0f);
        }

        // E.g. a rate of 2 (also the default) gives a tempo of 60; the delay tempo below copies
        // this new value.
        e.tempo = 30.0f * presetParamOr (e, p + ".rate", 2.0f);
        addPresetParam (e, "out.master", 4.8f);
        addPresetParam (e, "dlyA.sync", 1.0f);
        addPresetParam (e, "dlyA.tempo", e.tempo);
        addPresetParam (e, "dlyA.divA", 7.0f);
        addPresetParam (e, "dlyA.divB", 5.0f);

        // Entries 32, 36, 40 and 44 get a ringing modulation on the first oscillator; the others
        // have it turned off.
        const bool ringing = k % 4 == 0;
        addPresetParam (e, "osc1.moddest", ringing ? 3.0f : 0.0f);
        addPresetParam (e, "osc1.modfreq", ringing ? 390.0f : 1.0f);
        addPresetParam (e, "osc1.modindex", ringing ? 1.3f : 0.0f);

        e.description = "Gentle " + juce::String (steps) + "-step " + rootDisplayName (root) + " "
                        + scaleDisplayName (scale) + " phrase on " + (circular ? "Orbit" : "Flight Path")
                        + ", with stereo delay and reverb."
                        + " Authored call-and-response contour with rests and tempo-locked echoes.";
    }
}

// Runs last, over every entry: entries that need a player are moved to the MIDI Instruments
// category, and panel finish and cable colour set come from two 17-long tables.
void applyFinalPass (std::vector<FactoryPreset>& list)
{
    // Neighbours differ in look; the cable sets shift one place against the finishes
    // every seventeen entries.
    static constexpr int finishes[17] = { 4, 1, 8, 5, 0, 3, 9, 6, 2, 12, 7, 14, 10, 16, 11, 15, 13 };
    static constexpr int cableSets[17] = { 5, 6, 1, 3, 4, 0, 6, 3, 1, 4, 5, 0, 3, 6, 4, 1, 5 };

    for (int i = 0; i < (int) list.size(); ++i)
    {
        auto& e = list[(size_t) i];
        if (e.needsPlayer())
            e.category = "MIDI Instruments";
        e.panelFinish = finishes[i % 17];
        // Adding i / 17 moves the pairing one place each block of 17, e.g. entry 0 gets finish 4
        // with cable set 5, while entry 17 gets finish 4 with cable set 6.
        e.cableColourSet = cableSets[(i + i / 17) % 17];
    }
}
} // namespace factorycatalogue

//==============================================================================
std::vector<FactoryPreset> buildFactoryPresets()
{
    using namespace factorycatalogue;

    std::vector<FactoryPreset> list;
    // The final size is known ahead, so the builders never reallocate.
    list.reserve (numFactoryPresets);

    // The order of these calls fixes each entry's position, and the passes below choose entries by
    // position.
    addInstrumentVoices (list);
    addSequencedDuets (list);
    addSonglines (list);
    addRhythmMachines (list);
    addChordPads (list);
    addDrones (list);
    addSoundEffects (list);
    addSpectralVoices (list);
    addComposedRacks (list);
    addModelStudies (list);
    addDuets (list);
    addMarrowvale (list);
    addDuskvale (list);

    // The songline pass must follow the space pass, and the final pass comes last so it sees every
    // entry's final category.
    applySpacePass (list);
    applySonglinePass (list);
    applyFinalPass (list);

    // The count is checked only in debug builds.
    jassert ((int) list.size() == numFactoryPresets);
    return list;
}
