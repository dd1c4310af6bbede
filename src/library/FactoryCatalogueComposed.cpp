// The catalogue's composed racks: each entry is its rack, its voices and lanes, a list
// of extra cables and a list of pairs, over what its group shares.

#include "library/FactoryCatalogueGroups.h"

namespace factorycatalogue
{
namespace
{
using Pairs = FactoryPreset::ParamList;

/** One cable by module key and port. */
struct Wire
{
    // Source module key. Ports count from zero here, while the files' own comments count channels
    // from one: addEffectReturns wires ports 2 and 3 and calls them channels 3 and 4.
    const char* from;
    // Output port index on the source module. addVoicePath uses the channel number here, so casA
    // output c carries voice c.
    int out;
    // Destination key and input index. On "lpgA", inputs from 4 upward take the envelope strikes,
    // one for each channel, at c + 4.
    const char* to;
    int in;
};

/** One sequencer lane: `beats` lane steps per beat of the entry's tempo; `pattern` is a
    phrase, or a bass line when `bass` is set. */
struct Lane
{
    // Rows fill a Lane by position, so field order matters. For example, { 0, "atlA", 0, 0, 1, 2,
    // 5, 7, false, 50, 0.008f } reads as: lane A, playing atlA, struck through envelope input 0,
    // root 0, scale 1, 2 steps per beat, 5 steps, phrase 7, not bass, gate 50, glide 0.008.
    int lane;
    const char* destination;
    int envelopeInput;
    int root, scale;
    // addLane multiplies this by tempo / 60 to get the lane rate. At 104 bpm, 2 gives about 3.47
    // steps per second; at 82 bpm, 0.5 gives about 0.68.
    float beats;
    int steps;
    // Index into the phrase table when bass is false and into the bass table when it is true. Each
    // table takes the index modulo its own size, 16 or 4.
    int pattern;
    bool bass;
    // Passed straight to presetSequencerSettings with no scaling. Rows use gates of 40 to 80 and
    // glides of 0 to 0.03.
    float gate, glide;
};

// Rows fill this by position in the order category, name, tempo, rackSize, description, rack,
// voices, lanes, wires, pairs. An empty {} stands for no lanes or no extra wires.
struct ComposedRow
{
    const char* category;
    const char* name;
    float tempo;
    // Copied as given, 12 or 18. It is not derived from the rack positions as placeModulesInRows
    // would do, so a row that changes its rack must keep this value in step by hand.
    int rackSize;
    const char* description;
    // Copied whole into the entry's modules. Several rows share one rack layout built in their
    // group function.
    std::vector<PresetModule> rack;
    // The position in this list is the channel handed to addVoicePath. A one-element list, as in
    // Glass Steps and Memory Transit, wires only channel 0 of the gate and ladder.
    std::vector<const char*> voices; // channel 0, then 1: oscillator, gate, ladder filter, outputs
    std::vector<Lane> lanes;
    std::vector<Wire> wires;
    // Appended last: after the lane settings, composedCommon, the group pairs and dlyA.tempo. A
    // row's own value for an id such as out.pan1 or mmA1.k1 therefore follows the shared one in
    // params.
    Pairs pairs;
};

// Adds one cable per wire, in list order. Calling this twice with the same list would append the
// same cables twice.
void addWires (FactoryPreset& e, const std::vector<Wire>& wires)
{
    for (const auto& w : wires)
        addPresetCable (e, w.from, w.out, w.to, w.in);
}

// Appends every pair to the end of params without looking for ids already there. The order of the
// calls alone decides where each id appears in the list.
void addPairs (FactoryPreset& e, const Pairs& pairs) { e.params.insert (e.params.end(), pairs.begin(), pairs.end()); }

/** An oscillator through gate channel c (struck by envelope c) and ladder section c to
    the output, the delay and the reverb. */
void addVoicePath (FactoryPreset& e, const juce::String& source, int c)
{
    // Example for c = 1: pdxA output 0 goes to lpgA input 1, envA output 1 strikes lpgA input 5,
    // lpgA output 1 feeds casA input 1, and casA output 1 reaches out, dlyA and revA on input 1.
    addPresetCable (e, source, 0, "lpgA", c);
    addPresetCable (e, "envA", c, "lpgA", c + 4);
    addPresetCable (e, "lpgA", c, "casA", c);
    // The voice feeds the dry output and both effects on its own channel. composedCommon pans out
    // port 0 to -0.3 and port 1 to 0.3, so the two voices sit slightly apart.
    addPresetCable (e, "casA", c, "out", c);
    addPresetCable (e, "casA", c, "dlyA", c);
    addPresetCable (e, "casA", c, "revA", c);
}

/** Both effects return to the output's channels 3 and 4. */
void addEffectReturns (FactoryPreset& e)
{
    // Output 0 of each effect joins out port 2, and output 1 joins port 3. composedCommon pans
    // these ports fully to -1 and 1 at level 5.5, so each effect's two outputs arrive at opposite
    // ends of the pan range.
    addWires (e, { { "dlyA", 0, "out", 2 }, { "revA", 0, "out", 2 }, { "dlyA", 1, "out", 3 }, { "revA", 1, "out", 3 } });
}

void addLane (FactoryPreset& e, const Lane& l)
{
    presetSequencerSettings (e, l.lane, l.destination, l.envelopeInput, l.root, l.scale, e.tempo / 60.0f * l.beats,
                             l.steps, l.bass ? factoryBassPattern (l.pattern) : factoryPhrasePattern (l.pattern),
                             l.gate, l.glide);
}

/** Settings every composed two-voice rack starts from; the entry's own pairs follow. */
const Pairs& composedCommon()
{
    // A function-local static, built on the first call and returned by reference, so every
    // composed row appends the same list. It sets both gates to mode 1, a synced ping-pong delay
    // at mix 1, reverb mix 1, voice levels 7, return levels 5.5 and master 8.
    static const Pairs pairs {
        { "lpgA1.mode", 1 }, { "lpgA2.mode", 1 }, { "dlyA.sync", 1 }, { "dlyA.mix", 1 },   { "dlyA.pingpong", 1 },
        { "revA.mix", 1 },   { "out.lev1", 7 },   { "out.lev2", 7 },  { "out.lev3", 5.5f }, { "out.lev4", 5.5f },
        { "out.pan1", -0.3f }, { "out.pan2", 0.3f }, { "out.pan3", -1 }, { "out.pan4", 1 }, { "out.master", 8 },
    };
    return pairs;
}

// Builds one entry per row and appends it in row order, so the position in the catalogue follows
// the order of the rows vector. Cables go in as voice paths, effect returns, lanes, group wires,
// then row wires. Params go in as lane settings first, then the common pairs, group pairs,
// dlyA.tempo and the row's pairs.
void addComposedRows (std::vector<FactoryPreset>& list, const std::vector<ComposedRow>& rows,
                      const std::vector<Wire>& groupWires, const Pairs& groupPairs)
{
    for (const auto& row : rows)
    {
        FactoryPreset e;
        e.category = row.category;
        e.name = row.name;
        // Must come before the lane loop, because addLane computes each lane rate from e.tempo.
        e.tempo = row.tempo;
        e.rackSize = row.rackSize;
        e.description = row.description;
        e.modules = row.rack;

        // The loop index is the channel: voices[0] is wired on channel 0 and voices[1] on channel
        // 1.
        for (int c = 0; c < (int) row.voices.size(); ++c)
            addVoicePath (e, row.voices[(size_t) c], c);
        addEffectReturns (e);
        for (const auto& lane : row.lanes)
            addLane (e, lane);
        // Group wires go into every row passed in. For addComposedRacks, the sweep cables
        // therefore land in the clocked, sequenced and free racks alike; all three racks hold mmA,
        // atlA, pdxA and casA.
        addWires (e, groupWires);
        addWires (e, row.wires);

        addPairs (e, composedCommon());
        addPairs (e, groupPairs);
        // Gives the synced delay the row's own tempo. It is placed after the group pairs and
        // before the row's pairs.
        addPresetParam (e, "dlyA.tempo", row.tempo);
        addPairs (e, row.pairs);
        list.push_back (std::move (e));
    }
}
} // namespace

//==============================================================================
// 112-119: macro and table oscillators through the ladder filter, the utility bay's
// slow wave sweeping the macro oscillator's timbre, the filter and the table morph.
void addComposedRacks (std::vector<FactoryPreset>& list)
{
    // The three layouts share atlA, pdxA, casA, envA and lpgA at positions 0, 1, 3, 4 and 5. After
    // that they differ: clocked puts penA at 6, sequenced puts seq at 6 and moves mmA to 8, and
    // free has neither.
    const std::vector<PresetModule> clocked { { "atlA", 0 }, { "pdxA", 1 }, { "casA", 3 }, { "envA", 4 }, { "lpgA", 5 },
                                              { "penA", 6 }, { "mmA", 7 },  { "dlyA", 8 }, { "revA", 9 }, { "out", 10 } };
    const std::vector<PresetModule> sequenced { { "atlA", 0 }, { "pdxA", 1 }, { "casA", 3 }, { "envA", 4 },
                                                { "lpgA", 5 }, { "seq", 6 },  { "mmA", 8 },  { "dlyA", 9 },
                                                { "revA", 10 }, { "out", 11 } };
    const std::vector<PresetModule> free { { "atlA", 0 }, { "pdxA", 1 }, { "casA", 3 }, { "envA", 4 }, { "lpgA", 5 },
                                           { "mmA", 6 },  { "dlyA", 7 }, { "revA", 8 }, { "out", 9 } };

    // The bay's first output feeds its second bay, which slews it into a second, slower shape.
    const std::vector<Wire> sweep { { "mmA", 0, "atlA", 1 }, { "mmA", 0, "mmA", 2 }, { "mmA", 1, "casA", 2 },
                                    { "mmA", 1, "pdxA", 2 } };
    // These go into all eight rows, after composedCommon and before dlyA.tempo and each row's
    // pairs. Warm Orbit's mmA1.k1 of 0.15 therefore follows the 0.3 set here.
    const Pairs sweepSettings { { "mmA1.type", 4 }, { "mmA1.k1", 0.3f },   { "mmA1.k2", 3 },     { "mmA2.type", 1 },
                                { "mmA2.k1", 6 },   { "mmA2.k2", 8 },      { "atlA.timbreCv", 0.3f },
                                { "casA1.cv", 0.2f }, { "casA2.cv", 0.2f } };

    // Rows on the clocked rack have no lanes and strike by hand. penA output 1 goes to atlA input
    // 5 and envA input 0; output 2 goes to envA input 1 and pdxA input 7 (Fractured Bells leaves
    // out the pdxA strike). penA.rate is four times tempo / 60, e.g. 98 / 60 * 4 ≈ 6.53 for Copper
    // Current, then divided by clockDivisionKnob (3) and (5). Breathing Room, on the free rack,
    // has neither lanes nor penA.
    const std::vector<ComposedRow> rows {
        { "Rhythms & Percussion", "Copper Current", 98, 18,
          "Atlas particles and Paradox memory metal interlock at /3 and /5. Cascade trims the edges; stereo echoes leave space between impacts.",
          clocked, { "atlA", "pdxA" }, {},
          { { "penA", 1, "atlA", 5 }, { "penA", 1, "envA", 0 }, { "penA", 2, "envA", 1 }, { "penA", 2, "pdxA", 7 } },
          { { "atlA.model", particles }, { "atlA.coarse", 220 }, { "atlA.timbre", 5 }, { "atlA.colour", 4 },
            { "atlA.level", 7 }, { "pdxA.coarse", 110 }, { "pdxA.tableA", memoryTableA },
            { "pdxA.tableB", glassTable }, { "pdxA.warp", 3 }, { "pdxA.morph", 4 }, { "pdxA.index", 3 },
            { "pdxA.warpMod", 1 }, { "pdxA.level", 6 }, { "envA1.mode", 0 }, { "envA1.attack", 0.001f },
            { "envA1.decay", 0.35f }, { "envA2.mode", 0 }, { "envA2.attack", 0.002f }, { "envA2.decay", 0.5f },
            { "casA1.cutoff", 3200 }, { "casA1.resonance", 3 }, { "casA2.cutoff", 2400 },
            { "casA2.resonance", 2.5f }, { "penA.run", 1 }, { "penA.rate", 98.0f / 60.0f * 4.0f },
            { "penA.divA", clockDivisionKnob (3) }, { "penA.divB", clockDivisionKnob (5) }, { "dlyA.divA", 7 },
            { "dlyA.divB", 4 }, { "dlyA.fb", 0.38f }, { "revA.decay", 2.8f } } },
        { "Pads & Drones", "Breathing Room", 64, 18,
          "A slow Atlas saw choir and Paradox glass pad breathe independently through Cascade, with long stereo reverb and drifting echoes.",
          free, { "atlA", "pdxA" }, {}, {},
          { { "atlA.model", sawSwarm }, { "atlA.coarse", 130.8128f }, { "atlA.timbre", 4 }, { "atlA.colour", 5 },
            { "atlA.level", 6 }, { "pdxA.coarse", 196 }, { "pdxA.tableA", glassTable }, { "pdxA.tableB", sineTable },
            { "pdxA.morph", 5 }, { "pdxA.warp", 0.5f }, { "pdxA.level", 6 }, { "envA1.mode", 2 },
            { "envA1.attack", 2.2f }, { "envA1.decay", 4.5f }, { "envA2.mode", 2 }, { "envA2.attack", 3.0f },
            { "envA2.decay", 5.6f }, { "casA1.cutoff", 1400 }, { "casA2.cutoff", 2200 }, { "dlyA.divA", 4 },
            { "dlyA.divB", 2 }, { "dlyA.fb", 0.45f }, { "revA.decay", 9 }, { "revA.size", 1.4f }, { "out.lev3", 6 },
            { "out.lev4", 6 }, { "out.master", 8.5f } } },
        { "Melodic Sequences", "Clockwork Melody", 104, 18,
          "Atlas wavetable melody answers a Paradox reed line in five against seven. Short phrases leave room for dotted echoes and chamber tails.",
          sequenced, { "atlA", "pdxA" },
          { { 0, "atlA", 0, 0, 1, 2, 5, 7, false, 50, 0.008f }, { 1, "pdxA", 1, 0, 1, 2, 7, 12, false, 60, 0.02f } }, {},
          { { "atlA.model", wavetable }, { "atlA.coarse", 261.6256f }, { "atlA.timbre", 4.5f },
            { "atlA.colour", 3.5f }, { "atlA.level", 6.5f }, { "pdxA.coarse", 130.8128f },
            { "pdxA.tableA", reedTable }, { "pdxA.tableB", oddTable }, { "pdxA.morph", 3 }, { "pdxA.level", 6 },
            { "envA1.mode", 0 }, { "envA1.attack", 0.003f }, { "envA1.decay", 0.45f }, { "envA2.mode", 0 },
            { "envA2.attack", 0.01f }, { "envA2.decay", 0.7f }, { "casA1.cutoff", 3000 }, { "casA2.cutoff", 1800 },
            { "dlyA.divA", 7 }, { "dlyA.divB", 5 }, { "dlyA.fb", 0.35f }, { "revA.decay", 3.2f } } },
        { "Melodic Sequences", "Warm Orbit", 82, 18,
          "Atlas chords float above a rounded Paradox bass. Independent ladder sections and a slow Utility Bay sweep warm the harmony and reverb.",
          sequenced, { "atlA", "pdxA" },
          { { 0, "atlA", 0, 5, 1, 1, 8, 3, false, 80, 0.02f }, { 1, "pdxA", 1, 5, 1, 0.5f, 8, 3, true, 70, 0.03f } }, {},
          { { "atlA.model", chords }, { "atlA.coarse", 261.6256f }, { "atlA.timbre", 3 }, { "atlA.colour", 4 },
            { "atlA.level", 5.5f }, { "pdxA.coarse", 65.4064f }, { "pdxA.tableA", sineTable },
            { "pdxA.tableB", oddTable }, { "pdxA.morph", 2 }, { "pdxA.level", 7 }, { "envA1.mode", 1 },
            { "envA1.attack", 0.08f }, { "envA1.decay", 1.6f }, { "envA2.mode", 1 }, { "envA2.attack", 0.01f },
            { "envA2.decay", 0.9f }, { "casA1.cutoff", 1600 }, { "casA1.resonance", 3 }, { "casA2.cutoff", 700 },
            { "mmA1.k1", 0.15f }, { "dlyA.divA", 5 }, { "dlyA.divB", 7 }, { "dlyA.fb", 0.3f }, { "revA.decay", 5 } } },
        { "Rhythms & Percussion", "Glass Engine", 114, 18,
          "Atlas bells and a hard-synced Paradox mechanism trade unpitched /3 and /7 accents through low-pass and band-pass Cascade sections.",
          clocked, { "atlA", "pdxA" }, {},
          { { "penA", 1, "atlA", 5 }, { "penA", 1, "envA", 0 }, { "penA", 2, "envA", 1 }, { "penA", 2, "pdxA", 7 } },
          { { "atlA.model", bell }, { "atlA.coarse", 523.2511f }, { "atlA.timbre", 5 }, { "atlA.colour", 6 },
            { "atlA.level", 6 }, { "pdxA.coarse", 98 }, { "pdxA.tableA", glassTable }, { "pdxA.tableB", evenTable },
            { "pdxA.sync", 1 }, { "pdxA.index", 5 }, { "pdxA.pitchMod", 1 }, { "pdxA.modfreq", 660 },
            { "pdxA.range", 0 }, { "pdxA.track", 0 }, { "pdxA.level", 6 }, { "envA1.mode", 0 },
            { "envA1.attack", 0.001f }, { "envA1.decay", 0.6f }, { "envA2.mode", 0 }, { "envA2.attack", 0.001f },
            { "envA2.decay", 0.25f }, { "casA1.mode", 0 }, { "casA1.cutoff", 4200 }, { "casA2.mode", 1 },
            { "casA2.cutoff", 1800 }, { "casA2.resonance", 4 }, { "penA.run", 1 },
            { "penA.rate", 114.0f / 60.0f * 4.0f }, { "penA.divA", clockDivisionKnob (3) },
            { "penA.divB", clockDivisionKnob (7) }, { "dlyA.divA", 9 }, { "dlyA.fb", 0.3f }, { "revA.decay", 2.4f } } },
        { "Rhythms & Percussion", "Fractured Bells", 91, 18,
          "Struck Atlas metal and Paradox memory textures form a sparse /4 and /5 soundscape; a dark stereo delay answers each hit.",
          clocked, { "atlA", "pdxA" }, {},
          { { "penA", 1, "atlA", 5 }, { "penA", 1, "envA", 0 }, { "penA", 2, "envA", 1 } },
          { { "atlA.model", metalDrum }, { "atlA.coarse", 180 }, { "atlA.timbre", 4 }, { "atlA.colour", 5 },
            { "atlA.level", 7 }, { "pdxA.coarse", 146.8324f }, { "pdxA.tableA", memoryTableB },
            { "pdxA.tableB", glassTable }, { "pdxA.warp", 4 }, { "pdxA.morph", 5 }, { "pdxA.index", 2 },
            { "pdxA.warpMod", 1 }, { "pdxA.level", 6 }, { "envA1.mode", 0 }, { "envA1.attack", 0.001f },
            { "envA1.decay", 0.8f }, { "envA2.mode", 0 }, { "envA2.attack", 0.005f }, { "envA2.decay", 1.2f },
            { "penA.run", 1 }, { "penA.rate", 91.0f / 60.0f * 4.0f }, { "penA.divA", clockDivisionKnob (4) },
            { "penA.divB", clockDivisionKnob (5) }, { "dlyA.damp", 1800 }, { "dlyA.fb", 0.5f }, { "dlyA.divA", 4 },
            { "dlyA.divB", 7 }, { "revA.decay", 4 } } },
        { "Melodic Sequences", "Pulse Weave", 124, 18,
          "Atlas plucks cross a Paradox bass sequence with twelve- and eight-step phrases. Dotted echoes and a medium room weave through the rests.",
          sequenced, { "atlA", "pdxA" },
          { { 0, "atlA", 0, 2, 2, 2, 12, 11, false, 55, 0.008f }, { 1, "pdxA", 1, 2, 2, 1, 8, 2, true, 70, 0.03f } }, {},
          { { "atlA.model", plucked }, { "atlA.coarse", 261.6256f }, { "atlA.timbre", 3.5f }, { "atlA.colour", 4 },
            { "atlA.level", 6.5f }, { "pdxA.coarse", 65.4064f }, { "pdxA.tableA", oddTable },
            { "pdxA.tableB", reedTable }, { "pdxA.morph", 2.2f }, { "pdxA.level", 6.5f }, { "envA1.mode", 0 },
            { "envA1.attack", 0.001f }, { "envA1.decay", 0.5f }, { "envA2.mode", 0 }, { "envA2.attack", 0.004f },
            { "envA2.decay", 0.6f }, { "casA1.cutoff", 3500 }, { "casA2.cutoff", 1200 }, { "dlyA.divA", 7 },
            { "dlyA.divB", 5 }, { "dlyA.fb", 0.4f }, { "revA.decay", 2.8f }, { "revA.size", 1 } } },
        { "Melodic Sequences", "Golden Circuit", 96, 18,
          "Atlas wave-map keys and Paradox glass counterpoint open into a wide dub chamber, with quarter-note and dotted-eighth echoes.",
          sequenced, { "atlA", "pdxA" },
          { { 0, "atlA", 0, 9, 8, 1, 16, 2, false, 60, 0.01f }, { 1, "pdxA", 1, 9, 8, 0.5f, 16, 14, false, 65, 0.02f } }, {},
          { { "atlA.model", waveMap }, { "atlA.coarse", 261.6256f }, { "atlA.timbre", 4 }, { "atlA.colour", 4.5f },
            { "atlA.level", 6 }, { "pdxA.coarse", 130.8128f }, { "pdxA.tableA", glassTable },
            { "pdxA.tableB", sineTable }, { "pdxA.morph", 4 }, { "pdxA.level", 5.5f }, { "envA1.mode", 0 },
            { "envA1.attack", 0.002f }, { "envA1.decay", 0.9f }, { "envA2.mode", 0 }, { "envA2.attack", 0.004f },
            { "envA2.decay", 1.2f }, { "casA1.cutoff", 2800 }, { "casA2.cutoff", 2400 }, { "dlyA.divA", 5 },
            { "dlyA.divB", 7 }, { "dlyA.fb", 0.5f }, { "revA.decay", 6.5f }, { "revA.size", 1.4f } } },
    };

    // Only this group passes the sweep wires and settings. addModelStudies and addDuets pass empty
    // lists, so their rows carry everything beyond composedCommon themselves.
    addComposedRows (list, rows, sweep, sweepSettings);
}

//==============================================================================
// 120-127: one or two oscillator models each, shown on their own.
void addModelStudies (std::vector<FactoryPreset>& list)
{
    // Two macro oscillators with no clock or sequencer. Aurora Veil, Air Choir, Resonant Tides and
    // Notch Garden use this layout; the other rows give their own racks.
    const std::vector<PresetModule> pair { { "atlA", 0 }, { "atlB", 1 }, { "casA", 2 }, { "envA", 3 },
                                           { "lpgA", 4 }, { "dlyA", 5 }, { "revA", 6 }, { "out", 7 } };
    // The third and fourth envelopes cycle slowly into the two ladder sections.
    const std::vector<Wire> slowFilters { { "envA", 2, "casA", 2 }, { "envA", 3, "casA", 3 } };

    // Glass Steps has one voice, so it adds casA output 0 to dlyA input 1 and revA input 1 and
    // sets out.pan1 to 0. Memory Transit writes lane B by hand: 94 / 60 * 3 ≈ 4.7, five steps,
    // seqB.quant 0, with seq outputs 2 and 3 driving pdxA input 1 and envA input 1. Orbital
    // Interlock runs a third voice, atlB, on gate channel 2, struck at input 6 by penA output 0 at
    // one pulse per beat, 116 / 60 ≈ 1.93.
    const std::vector<ComposedRow> rows {
        { "Pads & Drones", "Aurora Veil", 92, 12, "Wide saw cloud and harmonic air through two slowly opening ladder filters.",
          pair, { "atlA", "atlB" }, {}, slowFilters,
          { { "atlA.model", sawSwarm }, { "atlA.coarse", 110 }, { "atlA.timbre", 4 }, { "atlA.colour", 5 },
            { "atlA.level", 6 }, { "atlB.model", harmonics }, { "atlB.coarse", 220 }, { "atlB.timbre", 6 },
            { "atlB.colour", 4 }, { "atlB.level", 5 }, { "envA1.mode", 2 }, { "envA1.attack", 1.4f },
            { "envA1.decay", 3 }, { "envA2.mode", 2 }, { "envA2.attack", 2.1f }, { "envA2.decay", 3.8f },
            { "envA3.mode", 2 }, { "envA3.attack", 7 }, { "envA3.decay", 8 }, { "envA4.mode", 2 },
            { "envA4.attack", 9 }, { "envA4.decay", 7 }, { "casA1.cutoff", 900 }, { "casA1.cv", 0.6f },
            { "casA2.cutoff", 1200 }, { "casA2.cv", 0.6f }, { "lpgA1.level", 2 }, { "lpgA2.level", 2 },
            { "dlyA.divA", 4 }, { "dlyA.fb", 0.4f }, { "revA.decay", 8 } } },
        { "Melodic Sequences", "Glass Steps", 92, 12, "A struck macro-oscillator bell with an eight-note phrase and dotted echoes.",
          { { "atlA", 0 }, { "casA", 1 }, { "envA", 2 }, { "lpgA", 3 }, { "seq", 4 }, { "dlyA", 6 }, { "revA", 7 },
            { "out", 8 } },
          { "atlA" }, { { 0, "atlA", 0, 4, 1, 2, 8, 6, false, 50, 0.0f } },
          { { "casA", 0, "dlyA", 1 }, { "casA", 0, "revA", 1 } },
          { { "atlA.model", bell }, { "atlA.coarse", 261.6256f }, { "atlA.timbre", 4 }, { "atlA.colour", 5 },
            { "atlA.level", 7 }, { "envA1.mode", 0 }, { "envA1.attack", 0.001f }, { "envA1.decay", 1.2f },
            { "casA1.cutoff", 5000 }, { "dlyA.divA", 7 }, { "dlyA.divB", 5 }, { "dlyA.fb", 0.45f },
            { "revA.decay", 3.5f }, { "out.pan1", 0 } } },
        { "Pads & Drones", "Air Choir", 92, 12, "Bowed and blown models breathe through independent slow envelopes.",
          pair, { "atlA", "atlB" }, {}, {},
          { { "atlA.model", bowed }, { "atlA.coarse", 195.9977f }, { "atlA.timbre", 4 }, { "atlA.colour", 5 },
            { "atlA.level", 6 }, { "atlB.model", blown }, { "atlB.coarse", 293.6648f }, { "atlB.timbre", 5 },
            { "atlB.colour", 4 }, { "atlB.level", 6 }, { "envA1.mode", 2 }, { "envA1.attack", 2.2f },
            { "envA1.decay", 3.3f }, { "envA2.mode", 2 }, { "envA2.attack", 3.1f }, { "envA2.decay", 2.7f },
            { "casA1.cutoff", 2400 }, { "casA2.cutoff", 3000 }, { "dlyA.divA", 4 }, { "dlyA.fb", 0.4f },
            { "revA.decay", 6 } } },
        { "Pads & Drones", "Liquid Mirrors", 92, 12, "Two original waveshape tables crossfade under slow internal modulation.",
          { { "pdxA", 0 }, { "atlB", 2 }, { "casA", 3 }, { "envA", 4 }, { "lpgA", 5 }, { "dlyA", 6 }, { "revA", 7 },
            { "out", 8 } },
          { "pdxA", "atlB" }, {}, {},
          { { "pdxA.coarse", 130.8128f }, { "pdxA.tableA", glassTable }, { "pdxA.tableB", reedTable },
            { "pdxA.morph", 5 }, { "pdxA.morphMod", 1 }, { "pdxA.range", 1 }, { "pdxA.modfreq", 30 },
            { "pdxA.index", 8 }, { "pdxA.level", 6 }, { "atlB.model", wavetable }, { "atlB.coarse", 195.9977f },
            { "atlB.timbre", 5 }, { "atlB.colour", 4 }, { "atlB.level", 4 }, { "envA1.mode", 2 },
            { "envA1.attack", 2.5f }, { "envA1.decay", 3.5f }, { "envA2.mode", 2 }, { "envA2.attack", 3.5f },
            { "envA2.decay", 4 }, { "casA1.cutoff", 2600 }, { "casA2.cutoff", 2000 }, { "dlyA.divA", 4 },
            { "dlyA.fb", 0.38f }, { "revA.decay", 7 } } },
        { "Rhythms & Percussion", "Memory Transit", 94, 12, "Original memory textures become a clocked, filtered mechanism.",
          { { "pdxA", 0 }, { "casA", 2 }, { "envA", 3 }, { "lpgA", 4 }, { "seq", 6 }, { "dlyA", 8 }, { "revA", 9 },
            { "out", 10 } },
          { "pdxA" }, { { 0, "pdxA", 0, 0, 0, 4, 16, 9, false, 40, 0.0f } },
          { { "casA", 0, "dlyA", 1 }, { "casA", 0, "revA", 1 }, { "seq", 2, "pdxA", 1 }, { "seq", 3, "envA", 1 },
            { "envA", 1, "casA", 2 } },
          { { "pdxA.coarse", 98 }, { "pdxA.tableA", memoryTableA }, { "pdxA.tableB", memoryTableC },
            { "pdxA.warp", 2 }, { "pdxA.morph", 5 }, { "pdxA.index", 3 }, { "pdxA.level", 7 }, { "envA1.mode", 0 },
            { "envA1.attack", 0.001f }, { "envA1.decay", 0.18f }, { "envA2.mode", 0 }, { "envA2.attack", 0.001f },
            { "envA2.decay", 0.3f }, { "seqB.run", 1 }, { "seqB.rate", 94.0f / 60.0f * 3.0f }, { "seqB.steps", 5 },
            { "seqB.quant", 0 }, { "seqB.s1", 2 }, { "seqB.s2", 6 }, { "seqB.s3", 4 }, { "seqB.s4", 8 },
            { "seqB.s5", 1 }, { "casA1.cutoff", 1400 }, { "casA1.resonance", 5 }, { "casA1.cv", 0.4f },
            { "dlyA.divA", 9 }, { "dlyA.fb", 0.4f }, { "revA.decay", 2 }, { "out.pan1", 0 } } },
        { "Pads & Drones", "Resonant Tides", 92, 12, "Two saw voices reveal Cascade's independent resonant low-pass sections.",
          pair, { "atlA", "atlB" }, {}, slowFilters,
          { { "atlA.model", csSaw }, { "atlA.coarse", 110 }, { "atlA.timbre", 5 }, { "atlA.colour", 5 },
            { "atlA.level", 6 }, { "atlB.model", tripleSaw }, { "atlB.coarse", 164.8138f }, { "atlB.timbre", 4 },
            { "atlB.colour", 5 }, { "atlB.level", 5.5f }, { "envA1.mode", 2 }, { "envA1.attack", 2.5f },
            { "envA1.decay", 3 }, { "envA2.mode", 2 }, { "envA2.attack", 3.2f }, { "envA2.decay", 2.6f },
            { "envA3.mode", 2 }, { "envA3.attack", 6 }, { "envA3.decay", 6 }, { "envA4.mode", 2 },
            { "envA4.attack", 4.5f }, { "envA4.decay", 8 }, { "casA1.cutoff", 600 }, { "casA1.resonance", 8 },
            { "casA1.cv", 0.5f }, { "casA2.cutoff", 900 }, { "casA2.resonance", 7.5f }, { "casA2.cv", 0.5f },
            { "dlyA.divA", 4 }, { "dlyA.fb", 0.35f }, { "revA.decay", 7 } } },
        { "Evolving Textures", "Notch Garden", 92, 12, "Moving notches carve two different bands out of a broad harmonic cloud.",
          pair, { "atlA", "atlB" }, {}, slowFilters,
          { { "atlA.model", harmonics }, { "atlA.coarse", 130.8128f }, { "atlA.timbre", 6 }, { "atlA.colour", 5 },
            { "atlA.level", 6 }, { "atlB.model", sawSwarm }, { "atlB.coarse", 195.9977f }, { "atlB.timbre", 5 },
            { "atlB.colour", 5 }, { "atlB.level", 5.5f }, { "envA1.mode", 2 }, { "envA1.attack", 4 },
            { "envA1.decay", 5 }, { "envA2.mode", 2 }, { "envA2.attack", 5 }, { "envA2.decay", 4.2f },
            { "envA3.mode", 2 }, { "envA3.attack", 5.5f }, { "envA3.decay", 6.5f }, { "envA4.mode", 2 },
            { "envA4.attack", 7.5f }, { "envA4.decay", 5 }, { "casA1.mode", 3 }, { "casA1.cutoff", 800 },
            { "casA1.resonance", 4 }, { "casA1.cv", 0.5f }, { "casA2.mode", 3 }, { "casA2.cutoff", 2000 },
            { "casA2.resonance", 4 }, { "casA2.cv", 0.5f }, { "dlyA.divA", 4 }, { "dlyA.fb", 0.4f },
            { "revA.decay", 8 } } },
        { "Melody & Beats", "Orbital Interlock", 116, 18, "Paradox and Atlas trade a melody above a separate triggered drum lane.",
          { { "pdxA", 0 }, { "atlA", 2 }, { "casA", 3 }, { "envA", 4 }, { "lpgA", 5 }, { "seq", 6 }, { "atlB", 8 },
            { "penA", 9 }, { "dlyA", 10 }, { "revA", 11 }, { "out", 12 } },
          { "pdxA", "atlA" },
          { { 0, "pdxA", 0, 7, 5, 2, 16, 9, false, 55, 0.01f }, { 1, "atlA", 1, 7, 5, 1, 16, 10, false, 60, 0.008f } },
          { { "atlB", 0, "lpgA", 2 }, { "envA", 2, "lpgA", 6 }, { "lpgA", 2, "out", 0 }, { "lpgA", 2, "out", 1 },
            { "lpgA", 2, "revA", 0 }, { "penA", 0, "atlB", 5 }, { "penA", 0, "envA", 2 } },
          { { "pdxA.coarse", 130.8128f }, { "pdxA.tableA", reedTable }, { "pdxA.tableB", glassTable },
            { "pdxA.morph", 2.5f }, { "pdxA.level", 6 }, { "atlA.model", plucked }, { "atlA.coarse", 261.6256f },
            { "atlA.timbre", 3.5f }, { "atlA.colour", 4 }, { "atlA.level", 6 }, { "atlB.model", kick },
            { "atlB.coarse", 55 }, { "atlB.timbre", 3 }, { "atlB.colour", 3 }, { "atlB.level", 7 },
            { "envA1.mode", 0 }, { "envA1.attack", 0.003f }, { "envA1.decay", 0.4f }, { "envA2.mode", 0 },
            { "envA2.attack", 0.001f }, { "envA2.decay", 0.5f }, { "envA3.mode", 0 }, { "envA3.attack", 0.001f },
            { "envA3.decay", 0.25f }, { "lpgA3.mode", 0 }, { "penA.run", 1 }, { "penA.rate", 116.0f / 60.0f },
            { "casA1.cutoff", 2600 }, { "casA2.cutoff", 3400 }, { "dlyA.divA", 7 }, { "dlyA.fb", 0.35f },
            { "revA.decay", 2.6f }, { "out.master", 8.5f } } },
    };

    // No group wires or pairs are passed. The slowFilters cables reach only the rows that list
    // them as their own wires.
    addComposedRows (list, rows, {}, {});
}

//==============================================================================
// 128-131: two voices in dialogue.
void addDuets (std::vector<FactoryPreset>& list)
{
    // Used only by Vowel Lanterns. The other three duets each give their own layout.
    const std::vector<PresetModule> sequencedPair { { "atlA", 0 }, { "atlB", 1 }, { "casA", 2 }, { "envA", 3 }, { "lpgA", 4 },
                                                    { "seq", 6 },  { "dlyA", 8 }, { "revA", 9 }, { "out", 10 } };

    // Phase Loom sends the single envA output 2 to both casA inputs 2 and 3, so the two notches
    // move together. Particle Exchange strikes atlA and atlB from penA outputs 1 and 2 at 118 / 60
    // * 4 ≈ 7.87. In Copper Rain, lanes of 5 and 7 steps at the same rate line up again every 35
    // steps, about 35 / (88 / 60 * 2) ≈ 11.9 seconds.
    const std::vector<ComposedRow> rows {
        { "Pads & Drones", "Phase Loom", 72, 12,
          "Paradox's tracked harmonic FM swells beneath an Atlas sine choir; slow notches and long reverb open the space.",
          { { "pdxA", 0 }, { "atlB", 2 }, { "casA", 3 }, { "envA", 4 }, { "lpgA", 5 }, { "dlyA", 6 }, { "revA", 7 },
            { "out", 8 } },
          { "pdxA", "atlB" }, {}, { { "envA", 2, "casA", 2 }, { "envA", 2, "casA", 3 } },
          { { "pdxA.coarse", 110 }, { "pdxA.tableA", sineTable }, { "pdxA.tableB", oddTable }, { "pdxA.track", 1 },
            { "pdxA.modfreq", 880 }, { "pdxA.range", 0 }, { "pdxA.index", 4 }, { "pdxA.pitchMod", 1 },
            { "pdxA.morph", 2 }, { "pdxA.level", 6 }, { "atlB.model", tripleSine }, { "atlB.coarse", 220 },
            { "atlB.timbre", 3 }, { "atlB.colour", 4 }, { "atlB.level", 5 }, { "envA1.mode", 2 },
            { "envA1.attack", 4 }, { "envA1.decay", 5 }, { "envA2.mode", 2 }, { "envA2.attack", 3 },
            { "envA2.decay", 4 }, { "envA3.mode", 2 }, { "envA3.attack", 6 }, { "envA3.decay", 8 },
            { "casA1.mode", 3 }, { "casA1.cutoff", 1200 }, { "casA1.cv", 0.4f }, { "casA2.mode", 3 },
            { "casA2.cutoff", 1800 }, { "casA2.cv", 0.4f }, { "dlyA.divA", 4 }, { "dlyA.fb", 0.36f },
            { "revA.decay", 9 }, { "revA.size", 1.4f } } },
        { "Melodic Sequences", "Vowel Lanterns", 104, 12,
          "Atlas vowel and VOSIM voices answer through Cascade band-pass and high-pass sections, with dotted stereo echoes.",
          sequencedPair, { "atlA", "atlB" },
          { { 0, "atlA", 0, 9, 2, 2, 16, 4, false, 55, 0.01f }, { 1, "atlB", 1, 9, 2, 1, 16, 5, false, 60, 0.01f } }, {},
          { { "atlA.model", vowel }, { "atlA.coarse", 261.6256f }, { "atlA.timbre", 5 }, { "atlA.colour", 4 },
            { "atlA.level", 6.5f }, { "atlB.model", vosim }, { "atlB.coarse", 130.8128f }, { "atlB.timbre", 4 },
            { "atlB.colour", 5 }, { "atlB.level", 6.5f }, { "envA1.mode", 0 }, { "envA1.attack", 0.004f },
            { "envA1.decay", 0.6f }, { "envA2.mode", 0 }, { "envA2.attack", 0.004f }, { "envA2.decay", 0.7f },
            { "casA1.mode", 1 }, { "casA1.cutoff", 1500 }, { "casA1.resonance", 4 }, { "casA2.mode", 2 },
            { "casA2.cutoff", 400 }, { "dlyA.divA", 7 }, { "dlyA.divB", 5 }, { "dlyA.fb", 0.4f }, { "revA.decay", 3 } } },
        { "Rhythms & Percussion", "Particle Exchange", 118, 12,
          "Unpitched Atlas particles and struck metal interlock at different Pulsar divisions; high-pass and notch motion keep the texture light.",
          { { "atlA", 0 }, { "atlB", 1 }, { "casA", 2 }, { "envA", 3 }, { "lpgA", 4 }, { "penA", 5 }, { "dlyA", 6 },
            { "revA", 7 }, { "out", 8 } },
          { "atlA", "atlB" }, {},
          { { "penA", 1, "atlA", 5 }, { "penA", 1, "envA", 0 }, { "penA", 2, "atlB", 5 }, { "penA", 2, "envA", 1 },
            { "envA", 2, "casA", 2 }, { "envA", 2, "casA", 3 } },
          { { "atlA.model", particles }, { "atlA.coarse", 440 }, { "atlA.timbre", 5 }, { "atlA.colour", 5 },
            { "atlA.level", 7 }, { "atlB.model", metalDrum }, { "atlB.coarse", 196 }, { "atlB.timbre", 4 },
            { "atlB.colour", 6 }, { "atlB.level", 7 }, { "envA1.mode", 0 }, { "envA1.attack", 0.001f },
            { "envA1.decay", 0.3f }, { "envA2.mode", 0 }, { "envA2.attack", 0.001f }, { "envA2.decay", 0.5f },
            { "envA3.mode", 2 }, { "envA3.attack", 1.5f }, { "envA3.decay", 2.5f }, { "casA1.mode", 2 },
            { "casA1.cutoff", 700 }, { "casA1.cv", 0.3f }, { "casA2.mode", 3 }, { "casA2.cutoff", 1500 },
            { "casA2.cv", 0.3f }, { "penA.run", 1 }, { "penA.rate", 118.0f / 60.0f * 4.0f },
            { "penA.divA", clockDivisionKnob (3) }, { "penA.divB", clockDivisionKnob (4) }, { "dlyA.divA", 9 },
            { "dlyA.fb", 0.3f }, { "revA.decay", 2.2f } } },
        { "Melodic Sequences", "Copper Rain", 88, 12,
          "Atlas plucks and a Paradox reed counterline play five against seven through two independently animated Cascade sections.",
          { { "atlA", 0 }, { "pdxA", 1 }, { "casA", 3 }, { "envA", 4 }, { "lpgA", 5 }, { "seq", 6 }, { "dlyA", 8 },
            { "revA", 9 }, { "out", 10 } },
          { "atlA", "pdxA" },
          { { 0, "atlA", 0, 0, 11, 2, 5, 1, false, 50, 0.008f }, { 1, "pdxA", 1, 0, 11, 2, 7, 13, false, 60, 0.02f } },
          { { "envA", 2, "casA", 2 }, { "envA", 3, "casA", 3 } },
          { { "atlA.model", plucked }, { "atlA.coarse", 261.6256f }, { "atlA.timbre", 3 }, { "atlA.colour", 4 },
            { "atlA.level", 6.5f }, { "pdxA.coarse", 130.8128f }, { "pdxA.tableA", reedTable },
            { "pdxA.tableB", evenTable }, { "pdxA.morph", 2 }, { "pdxA.level", 6 }, { "envA1.mode", 0 },
            { "envA1.attack", 0.001f }, { "envA1.decay", 0.5f }, { "envA2.mode", 0 }, { "envA2.attack", 0.006f },
            { "envA2.decay", 0.8f }, { "envA3.mode", 2 }, { "envA3.attack", 2 }, { "envA3.decay", 3 },
            { "envA4.mode", 2 }, { "envA4.attack", 3.3f }, { "envA4.decay", 2.1f }, { "casA1.cutoff", 2000 },
            { "casA1.cv", 0.4f }, { "casA2.cutoff", 1300 }, { "casA2.cv", 0.4f }, { "dlyA.divA", 7 },
            { "dlyA.fb", 0.38f }, { "revA.decay", 3.2f } } },
    };

    // Empty group lists, as in addModelStudies.
    addComposedRows (list, rows, {}, {});
}

//==============================================================================
// 132-137: a table oscillator and a folding oscillator under chance voltages and a
// divided clock, straight from their gates to the output and effects.
void addMarrowvale (std::vector<FactoryPreset>& list)
{
    // A row holds only what varies. Category, tempo, rack size, module layout, shared wiring and
    // shared pairs come from the loop below.
    struct ValeRow
    {
        const char* name;
        const char* description;
        // Passed to presetOutputSettings together with division and a fixed return level of 5.8.
        float reverbDecay, feedback;
        int division;
        // Cables added after the shared ones and after the output settings. They set where each
        // row's strikes and souA feeds come from.
        std::vector<Wire> wires;
        Pairs own;
    };

    // penA output 1 feeds souA input 2; souA output 4 feeds mmA input 2; mmA outputs 0 and 1 drive
    // inputs 0 and 1 of both pdxA and osc1. pdxA then enters gate channel 0 and osc1 channel 1,
    // struck by envA outputs 0 and 1 at inputs 4 and 5. This rack has no casA, so the paths are
    // written here instead of using addVoicePath.
    const std::vector<Wire> shared {
        { "penA", 1, "souA", 2 }, { "souA", 4, "mmA", 2 }, { "mmA", 0, "pdxA", 0 }, { "mmA", 0, "osc1", 0 },
        { "mmA", 1, "pdxA", 1 },  { "mmA", 1, "osc1", 1 }, { "pdxA", 0, "lpgA", 0 }, { "osc1", 0, "lpgA", 1 },
        { "envA", 0, "lpgA", 4 }, { "envA", 1, "lpgA", 5 }, { "lpgA", 0, "out", 0 },  { "lpgA", 0, "dlyA", 0 },
        { "lpgA", 0, "revA", 0 }, { "lpgA", 1, "out", 1 },  { "lpgA", 1, "dlyA", 1 }, { "lpgA", 1, "revA", 1 },
    };
    // Appended after presetOutputSettings, so the out.* values here follow whatever levels that
    // call writes. out.lev3 and out.lev4 of 5.8 match the return level passed to it.
    const Pairs sharedPairs {
        { "lpgA1.mode", 1 },    { "lpgA2.mode", 1 },       { "mmA1.type", 0 },        { "mmA1.k2", 5 },
        { "mmA2.type", 0 },     { "mmA2.k1", 0.9f },       { "mmA2.k2", 5 },          { "osc1.sym", 4.8f },
        { "osc1.transpose", 0 }, { "pdxA.level", 5.5f },   { "pdxA.morphMod", 1 },    { "penA.run", 1 },
        { "penA.set", 0 },      { "penA.divA", clockDivisionKnob (3) }, { "penA.divB", clockDivisionKnob (5) },
        { "souA.skew", 4.2f },  { "out.lev2", 4.5f },      { "out.lev3", 5.8f },      { "out.lev4", 5.8f },
        { "out.master", 7.5f },
    };

    // Rows differ mostly in strike sources. Chance Lanterns, Folded Current and Orbiting Seeds
    // strike envA from penA outputs, and Orbiting Seeds swaps them so output 2 strikes envA input
    // 0. Slope Garden and Glass Estuary add one modulation cable each, and Soft Collision adds
    // none.
    const std::vector<ValeRow> rows {
        { "Glass Estuary",
          "Slowly moving complex tones and a folded sine breathe through low-pass gates; a small pitch drift keeps the space alive.",
          6.5f, 0.4f, 4, { { "souA", 3, "mmA", 0 } },
          { { "mmA1.k1", 0.3f }, { "pdxA.coarse", 130.8128f }, { "pdxA.tableA", glassTable },
            { "pdxA.tableB", sineTable }, { "pdxA.morph", 3 }, { "osc1.coarse", 196 }, { "osc1.timbre", 2.5f },
            { "envA1.mode", 2 }, { "envA1.attack", 1.5f }, { "envA1.decay", 2.2f }, { "envA2.mode", 2 },
            { "envA2.attack", 2.2f }, { "envA2.decay", 3.1f }, { "souA.rate1", 0.2f }, { "souA.rate2", 0.3f } } },
        { "Slope Garden",
          "Unequal cycling slopes open two low-pass gates and gently reshape a harmonic complex oscillator. No regular drum clock.",
          5.0f, 0.34f, 7, { { "envA", 2, "osc1", 2 } },
          { { "pdxA.coarse", 98 }, { "pdxA.tableA", oddTable }, { "pdxA.tableB", evenTable }, { "pdxA.morph", 4 },
            { "osc1.coarse", 146.8324f }, { "osc1.timbre", 3.5f }, { "osc1.order", 1 }, { "envA1.mode", 2 },
            { "envA1.attack", 0.7f }, { "envA1.decay", 1.9f }, { "envA2.mode", 2 }, { "envA2.attack", 1.3f },
            { "envA2.decay", 0.8f }, { "envA3.mode", 2 }, { "envA3.attack", 2.5f }, { "envA3.decay", 3.5f },
            { "souA.rate2", 0.5f } } },
        { "Chance Lanterns",
          "Held chance voltages choose a bounded, unquantized pitch region while divided pulses strike wooden and glass-like tones.",
          3.8f, 0.36f, 7,
          { { "penA", 1, "envA", 0 }, { "penA", 2, "envA", 1 }, { "penA", 2, "souA", 3 }, { "souA", 6, "mmA", 0 } },
          { { "mmA1.k1", 2.5f }, { "pdxA.coarse", 261.6256f }, { "pdxA.tableA", glassTable },
            { "pdxA.tableB", sineTable }, { "pdxA.morph", 2 }, { "osc1.coarse", 196 }, { "osc1.timbre", 1.2f },
            { "envA1.mode", 0 }, { "envA1.attack", 0.001f }, { "envA1.decay", 0.35f }, { "envA2.mode", 0 },
            { "envA2.attack", 0.001f }, { "envA2.decay", 0.5f }, { "souA.rate2", 0.4f } } },
        { "Folded Current",
          "Folded sine harmonics and a tracked complex oscillator trade short low-pass-gate gestures under slow random timbre control.",
          3.2f, 0.32f, 5, { { "penA", 1, "envA", 0 }, { "penA", 2, "envA", 1 } },
          { { "pdxA.coarse", 130.8128f }, { "pdxA.tableA", sineTable }, { "pdxA.tableB", evenTable },
            { "pdxA.track", 1 }, { "pdxA.index", 2.5f }, { "pdxA.morph", 3 }, { "osc1.coarse", 261.6256f },
            { "osc1.timbre", 5.5f }, { "envA1.mode", 0 }, { "envA1.attack", 0.002f }, { "envA1.decay", 0.25f },
            { "envA2.mode", 0 }, { "envA2.attack", 0.002f }, { "envA2.decay", 0.3f }, { "souA.rate2", 0.3f } } },
        { "Orbiting Seeds",
          "Five-against-three pulses sample new voltages into two wandering low-pass-gate voices; dark stereo echoes join the fragments.",
          4.0f, 0.46f, 7,
          { { "penA", 2, "envA", 0 }, { "penA", 1, "envA", 1 }, { "penA", 2, "souA", 3 }, { "souA", 6, "mmA", 0 } },
          { { "mmA1.k1", 1.6f }, { "pdxA.coarse", 196 }, { "pdxA.tableA", reedTable }, { "pdxA.tableB", glassTable },
            { "pdxA.morph", 3 }, { "osc1.coarse", 130.8128f }, { "osc1.timbre", 3 }, { "envA1.mode", 0 },
            { "envA1.attack", 0.003f }, { "envA1.decay", 0.6f }, { "envA2.mode", 0 }, { "envA2.attack", 0.003f },
            { "envA2.decay", 0.45f }, { "dlyA.damp", 2000 } } },
        { "Soft Collision",
          "A glass-table oscillator and a gently folded partner rise and fall at unrelated rates, with restrained audio-rate modulation.",
          5.5f, 0.38f, 4, {},
          { { "pdxA.coarse", 220 }, { "pdxA.tableA", glassTable }, { "pdxA.tableB", reedTable }, { "pdxA.morph", 4 },
            { "osc1.coarse", 146.8324f }, { "osc1.timbre", 2 }, { "osc1.moddest", 2 }, { "osc1.modfreq", 210 },
            { "osc1.modindex", 1.2f }, { "envA1.mode", 2 }, { "envA1.attack", 0.9f }, { "envA1.decay", 1.7f },
            { "envA2.mode", 2 }, { "envA2.attack", 1.4f }, { "envA2.decay", 2.3f } } },
    };

    // k is the row's position and also sets its tempo, so reordering the rows changes each entry's
    // tempo.
    for (int k = 0; k < (int) rows.size(); ++k)
    {
        const auto& row = rows[(size_t) k];
        FactoryPreset e;
        e.category = "Marrowvale";
        e.name = row.name;
        e.description = row.description;
        // Steps of 9 bpm from 72: the six rows get 72, 81, 90, 99, 108 and 117.
        e.tempo = 72.0f + 9.0f * (float) k;
        e.rackSize = 12;
        // The same layout for all six rows, with positions 1 and 3 left empty.
        e.modules = { { "pdxA", 0 }, { "osc1", 2 }, { "envA", 4 }, { "lpgA", 5 },  { "souA", 6 },
                      { "mmA", 7 },  { "penA", 8 }, { "dlyA", 9 }, { "revA", 10 }, { "out", 11 } };

        addWires (e, shared);
        // Must come after e.tempo is set, because the header says presetOutputSettings reads the
        // entry's tempo for the synced delay.
        presetOutputSettings (e, row.reverbDecay, row.feedback, row.division, 5.8f);
        addWires (e, row.wires);
        addPairs (e, sharedPairs);
        // Twice the beat rate. For example, Chance Lanterns (k = 2) at 90 bpm gives 90 / 60 * 2 =
        // 3.0, then divided by clockDivisionKnob (3) and (5).
        addPresetParam (e, "penA.rate", e.tempo / 60.0f * 2.0f);
        addPairs (e, row.own);
        list.push_back (std::move (e));
    }
}

//==============================================================================
// 138-143: macro-oscillator and table-oscillator lanes stepped by a divided clock, a
// metallic third voice, the utility bay's slow wave on colour and filter.
void addDuskvale (std::vector<FactoryPreset>& list)
{
    struct DuskRow
    {
        // Rows fill these fields by position. After the description the order is: model, table,
        // cutoff, root, scale, lane A steps and phrase, lane B steps and bass line, lane A clock,
        // drum, reverb decay, feedback, division and own pairs.
        const char* name;
        const char* description;
        // Used as modelOrTable for the atlA and pdxA voices respectively.
        int model, table;
        float cutoff;
        int root, scale;
        int stepsA, phrase;
        int stepsB, bassLine;
        // Which penA output clocks lane A. Lane B always takes penA output 2, so rows with 2 here
        // step both lanes from the same output.
        int laneAClock;
        // Only from and out are read. Resonant Grid takes its strike from seq output 3 instead of
        // a penA output.
        Wire drum; // the source that strikes the third voice (its "to" is unused)
        float reverbDecay, feedback;
        int division;
        Pairs own;
    };

    const std::vector<DuskRow> rows {
        { "Clockwork Canopy",
          "Divided clocks move a short harmonic phrase against a seven-step bass; a third clocked metallic voice marks the shifting overlap.",
          24, 1, 2600, 0, 1, 6, 3, 7, 0, 1, { "penA", 3, "", 0 }, 3.5f, 0.38f, 7, { { "penA.limit", 3 } } },
        { "Voltage Carousel",
          "An eight-step chord cycle and five-step low sequence turn at different clock divisions while slow modulation opens the filters.",
          40, 0, 1800, 5, 1, 8, 6, 5, 3, 1, { "penA", 2, "", 0 }, 4.5f, 0.34f, 5, { { "mmA1.k1", 0.25f }, { "casA1.cv", 0.3f } } },
        { "Ratchet Mosaic",
          "A restrained wave-map voice and low reed step around three-against-five metal ratchets, with short stereo repeats.",
          38, 4, 2400, 2, 5, 16, 10, 8, 1, 1, { "penA", 3, "", 0 }, 2.2f, 0.3f, 9,
          { { "penA.limit", 5 }, { "penA.rule", 2 }, { "atlA.level", 5 } } },
        { "Filter Weather",
          "Longer wavetable tones open into alternating band-pass and notch filters while a slow control voltage changes their colour.",
          37, 3, 1600, 9, 2, 16, 13, 8, 2, 1, { "penA", 4, "", 0 }, 5.5f, 0.4f, 4,
          { { "casA1.mode", 1 }, { "casA2.mode", 3 }, { "envA1.decay", 1.6f }, { "envA2.decay", 2.2f },
            { "mmA1.k1", 0.2f }, { "penA.density", 3 } } },
        { "Probability Engine",
          "Density-thinned clock pulses advance a pentatonic line unpredictably while a separate bass clock keeps a steady reference.",
          28, 2, 3000, 7, 10, 12, 14, 8, 3, 4, { "penA", 3, "", 0 }, 3.0f, 0.36f, 7, { { "penA.density", 5 } } },
        { "Resonant Grid",
          "A resonant digital voice and low saw move through a compact sixteen-step pattern, offset by a seven-step metal accent lane.",
          18, 1, 2200, 0, 2, 16, 15, 7, 0, 1, { "seq", 3, "", 0 }, 2.8f, 0.32f, 7, { { "casA1.resonance", 6.5f } } },
    };

    // Appended after the voice, sequencer and output settings. Values here such as envA2.attack
    // and casA2.cutoff therefore follow those written by presetVoiceSettings for the same ids.
    const Pairs sharedPairs {
        { "atlA.coarse", 130.8128f }, { "atlA.colour", 3.5f }, { "atlA.level", 6 }, { "atlB.model", metalDrum },
        { "atlB.timbre", 2.5f }, { "atlB.colour", 3 }, { "atlB.level", 2.4f }, { "pdxA.coarse", 65.4064f },
        { "pdxA.morph", 2.5f }, { "casA2.cutoff", 1100 }, { "envA2.attack", 0.004f }, { "envA3.attack", 0.001f },
        { "envA3.decay", 0.1f }, { "mmA1.type", 4 }, { "mmA1.k2", 2.2f }, { "mmA2.type", 1 }, { "mmA2.k1", 4 },
        { "mmA2.k2", 6 }, { "penA.run", 1 }, { "penA.divA", clockDivisionKnob (1) },
        { "penA.divB", clockDivisionKnob (3) }, { "out.master", 9 },
    };

    for (int k = 0; k < (int) rows.size(); ++k)
    {
        const auto& row = rows[(size_t) k];
        FactoryPreset e;
        e.category = "Duskvale";
        e.name = row.name;
        e.description = row.description;
        // Steps of 7 bpm from 96: the six rows get 96, 103, 110, 117, 124 and 131.
        e.tempo = 96.0f + 7.0f * (float) k;
        e.rackSize = 18;
        // Positions 2 and 8 are left empty.
        e.modules = { { "atlA", 0 }, { "pdxA", 1 }, { "atlB", 3 }, { "casA", 4 },  { "envA", 5 },  { "lpgA", 6 },
                      { "seq", 7 },  { "penA", 9 }, { "mmA", 10 }, { "dlyA", 11 }, { "revA", 12 }, { "out", 13 } };

        // Beats per second. Lane A runs at twice this rate, lane B at this rate, and penA at four
        // times it.
        const float beat = e.tempo / 60.0f;
        // Three voices on channels 0, 1 and 2. Per the header, only channels 0 and 1 pass through
        // the ladder sections, so atlB's cutoff of 3000 is given but channel 2 has no ladder
        // section.
        presetVoiceSettings (e, "atlA", 0, row.model, 130.8128f, 3.5f, 3.5f, 0.003f, 0.6f, false, row.cutoff);
        presetVoiceSettings (e, "pdxA", 1, row.table, 65.4064f, 2.5f, 0.0f, 0.004f, 0.9f, false, 1100.0f);
        // The third voice is the same for every row: model 33, coarse 180, and a 0.1 decay for
        // short strikes.
        presetVoiceSettings (e, "atlB", 2, 33, 180.0f, 2.5f, 3.0f, 0.001f, 0.1f, false, 3000.0f);
        // Lane A plays a phrase on atlA, struck through envelope input 0; lane B plays a bass line
        // on pdxA through input 1. Both use the row's root and scale, so they stay in one key.
        presetSequencerSettings (e, 0, "atlA", 0, row.root, row.scale, beat * 2.0f, row.stepsA,
                                 factoryPhrasePattern (row.phrase), 55.0f, 0.014f);
        presetSequencerSettings (e, 1, "pdxA", 1, row.root, row.scale, beat, row.stepsB,
                                 factoryBassPattern (row.bassLine), 65.0f, 0.022f);
        // Written after both lanes' settings, so both seqA.run and seqB.run of 0 follow whatever
        // the lane calls set. The lanes are then fed from penA on seq inputs 0 and 1 below.
        addPresetParam (e, "seqA.run", 0.0f);
        addPresetParam (e, "seqB.run", 0.0f);

        // penA clocks both lanes. The drum source strikes atlB input 5 and envA input 2. mmA
        // output 0 feeds its own input 2, and output 1 goes to atlA input 2 and casA input 2.
        addWires (e, { { "penA", row.laneAClock, "seq", 0 }, { "penA", 2, "seq", 1 },
                       { row.drum.from, row.drum.out, "atlB", 5 }, { row.drum.from, row.drum.out, "envA", 2 },
                       { "mmA", 0, "mmA", 2 }, { "mmA", 1, "atlA", 2 }, { "mmA", 1, "casA", 2 } });

        // Called after tempo is set and after the lanes and wires are in place. The return level
        // of 5.5 is below Marrowvale's 5.8.
        presetOutputSettings (e, row.reverbDecay, row.feedback, row.division, 5.5f);
        addPairs (e, sharedPairs);
        // Four times the beat rate. For Clockwork Canopy, 96 / 60 * 4 = 6.4, then divided by
        // clockDivisionKnob (1) and (3) from sharedPairs.
        addPresetParam (e, "penA.rate", beat * 4.0f);
        // Last in params, after the shared pairs. Rows add penA limit, rule and density here, or
        // filter modes and levels.
        addPairs (e, row.own);
        list.push_back (std::move (e));
    }
}
} // namespace factorycatalogue
