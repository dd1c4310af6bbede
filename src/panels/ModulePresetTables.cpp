// The built-in module presets. The order of the types, of the presets within a type and
// of the pairs within a preset is stored data: the random patch generator picks a preset
// by its index, so a seed reproduces a patch only while these lists stay as they are.

#include "panels/ModulePresets.h"

#include <utility>

namespace
{
// Pairs one module type's prefix with its ordered preset list; tables() holds one of these per
// type, and lookups compare typePrefix by exact string equality.
struct TypePresets
{
    // The short type key, such as "osc" or "seq". builtInModulePresets matches its argument
    // against this, and modulePresetTypes lists these keys in table order. If two entries shared a
    // prefix, the lookup would always return the first, and the second's presets could not be
    // reached by prefix.
    juce::String typePrefix;
    // Each preset is a name and a list of parameter-suffix and value pairs. A suffix starting with
    // "." follows the module key directly, while forms like "1.mode" or "A.steps" put a channel or
    // track before the dot. These match the ids the panels build: IrisGatePanel forms key + "1" +
    // ".mode", and FlightPathPanel forms moduleKey + "A" + ".steps". Switch and choice parameters
    // are given as numbers, such as { "A.run", 1 } or { ".moddest", 2 }.
    ModulePresetList presets;
};

// Builds every table from nested brace initialisers: the outer list holds one TypePresets per
// type, and each preset is { name, { { suffix, value }, ... } }. A preset lists only the pairs it
// sets, so lists vary in length: "Half Open" for "lpg" names only channel 1's mode and level, and
// "Flat" for "spc" names all eight bands plus tilt and response. The same suffix may take
// different values in different presets but appears at most once within a preset.
std::vector<TypePresets> buildTables()
{
    // Whole numbers are written as int literals and fractions as float literals, sometimes in the
    // same list, as in { ".timbre", 3 } beside { ".timbre", 0.3f }; both initialise the same value
    // field. The "seq" entries use track letters A and B, the same letters FlightPathPanel appends
    // to its module key, and a preset may name both tracks, as "A+B Polyrhythm" does.
    return {
        { "osc",
          { { "Pure Sine", { { ".timbre", 0.3f }, { ".sym", 5 }, { ".order", 0 }, { ".moddest", 0 } } },
            { "Soft Fold", { { ".timbre", 3 }, { ".sym", 5 }, { ".order", 0 }, { ".moddest", 0 } } },
            { "Deep Fold", { { ".timbre", 7.5f }, { ".sym", 6.5f }, { ".order", 1 }, { ".moddest", 0 } } },
            { "Metallic FM", { { ".timbre", 2.5f }, { ".moddest", 1 }, { ".modindex", 5 }, { ".modfreq", 430 } } },
            { "Bell", { { ".timbre", 3 }, { ".moddest", 3 }, { ".modindex", 6 }, { ".modfreq", 780 } } },
            { "Slow Vibrato", { { ".timbre", 2 }, { ".moddest", 1 }, { ".modindex", 1.2f }, { ".modfreq", 5.5f } } },
            { "Timbre Sweep", { { ".timbre", 4 }, { ".moddest", 2 }, { ".modindex", 6 }, { ".modfreq", 0.35f } } },
            { "Sub Bass", { { ".transpose", -12 }, { ".timbre", 5 }, { ".sym", 6 }, { ".order", 1 } } } } },

        { "tws",
          { { "Clean PD", { { ".twist", 2 }, { ".crush", 0 }, { ".moddest", 0 } } },
            { "Pinched", { { ".twist", 7.5f }, { ".crush", 0 } } },
            { "8-Bit", { { ".twist", 3 }, { ".crush", 6 } } },
            { "Broken Console", { { ".twist", 8 }, { ".crush", 8.5f } } },
            { "Twist LFO", { { ".moddest", 2 }, { ".modindex", 5 }, { ".modfreq", 0.6f }, { ".twist", 4 } } },
            { "Crush FM", { { ".moddest", 3 }, { ".modindex", 7 }, { ".modfreq", 120 }, { ".crush", 4 } } },
            { "Sub Grit", { { ".transpose", -12 }, { ".twist", 6 }, { ".crush", 3 } } } } },

        { "atl",
          { { "Soft Fold", { { ".model", 3 }, { ".timbre", 2.1f }, { ".colour", 3.2f } } },
            { "Wide Saw Cloud", { { ".model", 14 }, { ".timbre", 3 }, { ".colour", 2.6f } } },
            { "Sub Foundation", { { ".model", 6 }, { ".timbre", 3.1f }, { ".colour", 2 } } },
            { "Glass FM", { { ".model", 25 }, { ".timbre", 2.3f }, { ".colour", 3.7f } } },
            { "Harmonic Air", { { ".model", 24 }, { ".timbre", 4 }, { ".colour", 3 } } },
            { "Vocal Current", { { ".model", 22 }, { ".timbre", 4.5f }, { ".colour", 5.3f } } },
            { "Wave Map", { { ".model", 38 }, { ".timbre", 4.5f }, { ".colour", 2.8f } } },
            { "Wave Line", { { ".model", 39 }, { ".timbre", 3.2f }, { ".colour", 6 } } },
            { "Struck Bell (trigger)", { { ".model", 32 }, { ".timbre", 3.3f }, { ".colour", 4 } } },
            { "Bowed String", { { ".model", 29 }, { ".timbre", 4 }, { ".colour", 5.5f } } } } },

        { "pdx",
          { { "Liquid Glass",
              { { ".tableA", 1 }, { ".tableB", 3 }, { ".warp", 0.7f }, { ".morph", 3 }, { ".index", 1.2f }, { ".range", 1 },
                { ".modfreq", 32 }, { ".track", 0 }, { ".morphMod", 1 } } },
            { "Reed Choir", { { ".tableA", 2 }, { ".tableB", 4 }, { ".warp", 0.25f }, { ".morph", 6 }, { ".index", 0 } } },
            { "Metal Orbit",
              { { ".tableA", 0 }, { ".tableB", 3 }, { ".warp", 1.5f }, { ".morph", 4 }, { ".index", 1.4f },
                { ".modfreq", 660 }, { ".track", 1 }, { ".pitchMod", 1 } } },
            { "Slow Folding",
              { { ".tableA", 0 }, { ".tableB", 1 }, { ".warp", 0.8f }, { ".morph", 3 }, { ".index", 2 }, { ".range", 1 },
                { ".modfreq", 54 }, { ".track", 0 }, { ".warpMod", 1 } } },
            { "Memory Fragments",
              { { ".tableA", 5 }, { ".tableB", 6 }, { ".warp", 1 }, { ".morph", 4 }, { ".index", 2 }, { ".range", 1 },
                { ".modfreq", 32 }, { ".track", 0 }, { ".morphMod", 1 } } } } },

        { "cas",
          { { "Warm Pair",
              { { "1.mode", 0 }, { "2.mode", 0 }, { "1.cutoff", 2400 }, { "2.cutoff", 3800 }, { "1.resonance", 2 },
                { "2.resonance", 2 }, { "1.drive", 1 }, { "2.drive", 1 } } },
            { "Vocal and Air",
              { { "1.mode", 1 }, { "2.mode", 2 }, { "1.cutoff", 900 }, { "2.cutoff", 450 }, { "1.resonance", 2 },
                { "2.resonance", 1 } } },
            { "Twin Notches",
              { { "1.mode", 3 }, { "2.mode", 3 }, { "1.cutoff", 1200 }, { "2.cutoff", 2200 }, { "1.resonance", 0 },
                { "2.resonance", 0 } } },
            { "Ladder Motion",
              { { "1.mode", 0 }, { "2.mode", 0 }, { "1.cutoff", 650 }, { "2.cutoff", 1800 }, { "1.resonance", 4 },
                { "2.resonance", 3 }, { "1.drive", 2 }, { "2.drive", 1 }, { "1.cv", 0.25f }, { "2.cv", -0.2f } } } } },

        { "env",
          { { "Pluck (all)",
              { { "1.mode", 0 }, { "1.attack", 0.001f }, { "1.decay", 0.15f }, { "2.mode", 0 }, { "2.attack", 0.001f },
                { "2.decay", 0.15f }, { "3.mode", 0 }, { "3.attack", 0.001f }, { "3.decay", 0.15f }, { "4.mode", 0 },
                { "4.attack", 0.001f }, { "4.decay", 0.15f } } },
            { "Percussive", { { "1.mode", 0 }, { "1.attack", 0.0008f }, { "1.decay", 0.07f } } },
            { "Organ Sustain", { { "1.mode", 1 }, { "1.attack", 0.01f }, { "1.decay", 0.25f } } },
            { "Slow Swell", { { "1.mode", 1 }, { "1.attack", 1.6f }, { "1.decay", 2.4f } } },
            { "LFO Slow", { { "1.mode", 2 }, { "1.attack", 2.5f }, { "1.decay", 2.5f } } },
            { "LFO Fast", { { "1.mode", 2 }, { "1.attack", 0.08f }, { "1.decay", 0.08f } } },
            { "Staggered Quad",
              { { "1.mode", 2 }, { "1.attack", 1 }, { "1.decay", 1 }, { "2.mode", 2 }, { "2.attack", 1.7f },
                { "2.decay", 1.7f }, { "3.mode", 2 }, { "3.attack", 2.6f }, { "3.decay", 2.6f }, { "4.mode", 2 },
                { "4.attack", 4.1f }, { "4.decay", 4.1f } } } } },

        { "lpg",
          { { "Struck (all)",
              { { "1.mode", 1 }, { "1.level", 0 }, { "2.mode", 1 }, { "2.level", 0 }, { "3.mode", 1 }, { "3.level", 0 },
                { "4.mode", 1 }, { "4.level", 0 } } },
            { "VCA Only", { { "1.mode", 0 }, { "2.mode", 0 }, { "3.mode", 0 }, { "4.mode", 0 } } },
            { "Filter Only", { { "1.mode", 2 }, { "2.mode", 2 }, { "3.mode", 2 }, { "4.mode", 2 } } },
            { "Half Open", { { "1.mode", 1 }, { "1.level", 4 } } },
            { "Drone Open", { { "1.mode", 1 }, { "1.level", 8 }, { "2.mode", 1 }, { "2.level", 8 } } } } },

        { "flt",
          { { "Lowpass Warm", { { "1.morph", 0 }, { "1.freq", 700 }, { "1.q", 3 } } },
            { "Bandpass Vocal", { { "1.morph", 5 }, { "1.freq", 1100 }, { "1.q", 7 } } },
            { "Highpass Air", { { "1.morph", 10 }, { "1.freq", 2600 }, { "1.q", 2 } } },
            { "Resonant Sweep", { { "1.morph", 3 }, { "1.freq", 400 }, { "1.q", 8.5f } } },
            { "Three-Band",
              { { "1.morph", 0 }, { "1.freq", 300 }, { "2.morph", 5 }, { "2.freq", 1200 }, { "3.morph", 10 },
                { "3.freq", 4000 } } } } },

        { "spc",
          { { "Flat",
              { { ".b1", 6 }, { ".b2", 6 }, { ".b3", 6 }, { ".b4", 6 }, { ".b5", 6 }, { ".b6", 6 }, { ".b7", 6 }, { ".b8", 6 },
                { ".tilt", 5 }, { ".response", 0 } } },
            { "Vocal Formant",
              { { ".b1", 2 }, { ".b2", 9 }, { ".b3", 3 }, { ".b4", 8 }, { ".b5", 4 }, { ".b6", 2 }, { ".b7", 1 }, { ".b8", 1 },
                { ".q", 7.5f } } },
            { "Bright Tilt", { { ".tilt", 9 }, { ".q", 4 } } },
            { "Dark Tilt", { { ".tilt", 1 }, { ".q", 4 } } },
            { "Vocoder Follow", { { ".response", 6.5f }, { ".q", 8 } } },
            { "Comb",
              { { ".b1", 10 }, { ".b2", 0 }, { ".b3", 10 }, { ".b4", 0 }, { ".b5", 10 }, { ".b6", 0 }, { ".b7", 10 },
                { ".b8", 0 }, { ".q", 9 } } } } },

        { "dly",
          { { "Slapback",
              { { ".sync", 0 }, { ".timeA", 0.09f }, { ".timeB", 0.12f }, { ".fb", 0.15f }, { ".pingpong", 0 } } },
            { "Dotted Eighth", { { ".sync", 1 }, { ".divA", 7 }, { ".divB", 5 }, { ".fb", 0.45f } } },
            { "Ping-Pong 1/8", { { ".sync", 1 }, { ".divA", 8 }, { ".divB", 8 }, { ".fb", 0.55f }, { ".pingpong", 1 } } },
            { "Triplet Wash", { { ".sync", 1 }, { ".divA", 9 }, { ".divB", 6 }, { ".fb", 0.6f }, { ".damp", 4000 } } },
            { "Tape Warble",
              { { ".sync", 0 }, { ".timeA", 0.38f }, { ".fb", 0.5f }, { ".modrate", 0.7f }, { ".moddepth", 4.5f },
                { ".damp", 3500 } } },
            { "Dub Infinite",
              { { ".sync", 1 }, { ".divA", 5 }, { ".divB", 5 }, { ".fb", 1.02f }, { ".damp", 2600 }, { ".pingpong", 1 } } } } },

        { "rev",
          { { "Small Room", { { ".decay", 0.8f }, { ".size", 0.6f }, { ".pre", 0.005f }, { ".damp", 7000 } } },
            { "Concert Hall", { { ".decay", 3.2f }, { ".size", 1.15f }, { ".pre", 0.03f }, { ".damp", 5000 } } },
            { "Cathedral", { { ".decay", 8 }, { ".size", 1.4f }, { ".pre", 0.06f }, { ".damp", 3400 } } },
            { "Infinite Space", { { ".decay", 18 }, { ".size", 1.5f }, { ".damp", 2600 }, { ".mod", 0.5f } } },
            { "Bright Plate", { { ".decay", 2.4f }, { ".size", 0.85f }, { ".damp", 12000 }, { ".diff", 0.65f } } },
            { "Dark Chamber", { { ".decay", 5 }, { ".size", 1.1f }, { ".damp", 1800 } } } } },

        { "shf",
          { { "Subtle Detune", { { ".shift", 2 }, { ".mix", 6 } } },
            { "Barberpole", { { ".shift", 0.4f }, { ".mix", 10 } } },
            { "Bell Metal", { { ".shift", 170 }, { ".mix", 10 } } },
            { "Inharmonic", { { ".shift", 730 }, { ".mix", 10 } } },
            { "Extreme", { { ".shift", 3200 }, { ".mix", 10 } } },
            { "Thin Chorus", { { ".shift", 5.5f }, { ".mix", 4 } } } } },

        { "sou",
          { { "Slow Drift", { { ".rate1", 0.15f }, { ".rate2", 0.09f }, { ".skew", 5 } } },
            { "Nervous", { { ".rate1", 8 }, { ".rate2", 12 }, { ".skew", 5 } } },
            { "Coin Toss", { { ".n", 1 }, { ".skew", 5 } } },
            { "Octave Steps", { { ".n", 4 }, { ".skew", 5 } } },
            { "Sparse Highs", { { ".skew", 8.5f }, { ".rate1", 1 } } },
            { "Sparse Lows", { { ".skew", 1.5f }, { ".rate1", 1 } } } } },

        { "pen",
          { { "Straight 1/8", { { ".rate", 4 }, { ".swing", 0 }, { ".density", 10 }, { ".set", 0 }, { ".run", 1 } } },
            { "Swung", { { ".rate", 3.4f }, { ".swing", 7 }, { ".density", 10 }, { ".run", 1 } } },
            { "Prime Dividers", { { ".set", 3 }, { ".divA", 2 }, { ".divB", 4.5f }, { ".run", 1 } } },
            { "Fibonacci", { { ".set", 5 }, { ".divA", 2.5f }, { ".divB", 5.5f }, { ".run", 1 } } },
            { "Thinned Tock", { { ".density", 4 }, { ".rate", 6 }, { ".run", 1 } } },
            { "Ratchet Chaos", { { ".rule", 3 }, { ".limit", 6 }, { ".rate", 3 }, { ".run", 1 } } } } },

        { "mm",
          { { "Utility Set", { { "1.type", 0 }, { "2.type", 1 }, { "3.type", 3 }, { "4.type", 4 } } },
            { "Four Attenuators", { { "1.type", 0 }, { "2.type", 0 }, { "3.type", 0 }, { "4.type", 0 } } },
            { "Dual Slew + VCA", { { "1.type", 1 }, { "2.type", 1 }, { "3.type", 3 }, { "4.type", 3 } } },
            { "LFO Bank",
              { { "1.type", 4 }, { "1.k1", 2 }, { "2.type", 4 }, { "2.k1", 4 }, { "3.type", 4 }, { "3.k1", 6 },
                { "4.type", 4 }, { "4.k1", 8 } } },
            { "Envelope Pair", { { "1.type", 2 }, { "2.type", 2 }, { "3.type", 3 }, { "4.type", 3 } } } } },

        { "mix",
          { { "Unity",
              { { "1.level", 6 }, { "2.level", 6 }, { "3.level", 6 }, { "4.level", 6 }, { "5.level", 6 }, { "6.level", 6 },
                { ".master", 7 }, { ".gain", 0 } } },
            { "Spread Wide",
              { { "1.pan", -1 }, { "2.pan", 1 }, { "3.pan", -0.5f }, { "4.pan", 0.5f }, { "5.pan", -0.2f },
                { "6.pan", 0.2f } } },
            { "Mono Sum",
              { { "1.pan", 0 }, { "2.pan", 0 }, { "3.pan", 0 }, { "4.pan", 0 }, { "5.pan", 0 }, { "6.pan", 0 } } },
            { "Preamp Boost", { { ".gain", 7 }, { "1.level", 4 } } } } },

        { "rtr",
          { { "Static Corners",
              { { "1.angle", 1.2f }, { "1.radius", 9 }, { "1.rate", 0 }, { "2.angle", 3.7f }, { "2.radius", 9 },
                { "2.rate", 0 }, { "3.angle", 6.2f }, { "3.radius", 9 }, { "3.rate", 0 }, { "4.angle", 8.7f },
                { "4.radius", 9 }, { "4.rate", 0 } } },
            { "Slow Orbit",
              { { "1.rate", 0.08f }, { "2.rate", 0.11f }, { "3.rate", 0.06f }, { "4.rate", 0.09f }, { "1.radius", 8 },
                { "2.radius", 8 }, { "3.radius", 8 }, { "4.radius", 8 } } },
            { "Counter Spin",
              { { "1.rate", 0.3f }, { "2.rate", 0.3f }, { "2.dir", 1 }, { "3.rate", 0.5f }, { "4.rate", 0.5f },
                { "4.dir", 1 } } },
            { "Centred Mono", { { "1.radius", 0 }, { "2.radius", 0 }, { "3.radius", 0 }, { "4.radius", 0 } } },
            { "Fast Rotor", { { "1.rate", 2.5f }, { "1.radius", 10 } } } } },

        { "seq",
          { { "A: 8 Minor", { { "A.root", 0 }, { "A.scale", 2 }, { "A.steps", 8 }, { "A.quant", 1 }, { "A.run", 1 } } },
            { "A: 16 Pent", { { "A.root", 9 }, { "A.scale", 11 }, { "A.steps", 16 }, { "A.quant", 1 }, { "A.run", 1 } } },
            { "A: Glide Line", { { "A.glide", 0.1f }, { "A.rate", 2.2f }, { "A.run", 1 } } },
            { "A+B Polyrhythm",
              { { "A.steps", 8 }, { "A.rate", 4 }, { "A.run", 1 }, { "B.steps", 6 }, { "B.rate", 4 }, { "B.run", 1 } } },
            { "Free (no quant)", { { "A.quant", 0 }, { "B.quant", 0 } } } } },

        { "rot",
          { { "Minor Circle", { { ".root", 0 }, { ".scale", 2 }, { ".steps", 8 }, { ".quant", 1 }, { ".run", 1 } } },
            { "Pentatonic", { { ".root", 9 }, { ".scale", 11 }, { ".steps", 10 }, { ".quant", 1 }, { ".run", 1 } } },
            { "Whole Tone", { { ".root", 0 }, { ".scale", 13 }, { ".steps", 12 }, { ".quant", 1 }, { ".run", 1 } } },
            { "Glide Wheel", { { ".glide", 0.12f }, { ".rate", 1.6f }, { ".run", 1 } } },
            { "Fast Twelve", { { ".rate", 8 }, { ".steps", 12 }, { ".run", 1 } } } } },

        { "kbd",
          { { "Direct", { { ".glide", 0 }, { ".transpose", 0 } } },
            { "Legato Glide", { { ".glide", 0.12f } } },
            { "Octave Up", { { ".transpose", 12 } } },
            { "Octave Down", { { ".transpose", -12 } } },
            { "Fifth Up", { { ".transpose", 7 } } } } },
    };
}

// Gives the one shared table set, so every lookup and the type list read the same vectors.
const std::vector<TypePresets>& tables()
{
    // A function-local static: buildTables runs on the first call only, and C++11 makes that first
    // initialisation thread-safe, so concurrent first calls still build it once. Later calls
    // return the same vector, so references handed out by builtInModulePresets stay valid for the
    // rest of the program.
    static const std::vector<TypePresets> built = buildTables();
    return built;
}
} // namespace

// Searches the types linearly in table order. With the 20 types above, a lookup makes at most 20
// string comparisons and stops at the first exact match.
const ModulePresetList& builtInModulePresets (const juce::String& typePrefix)
{
    // The comparison is exact and case-sensitive, so "OSC" or "osc " matches no type.
    for (const auto& type : tables())
        if (type.typePrefix == typePrefix)
            return type.presets;

    // An unknown or empty prefix gets this empty static list instead of a temporary, so the
    // returned reference stays valid; callers see size zero and no preset to pick by index.
    static const ModulePresetList none;
    return none;
}

// Lists every type prefix in table order, so index 0 is "osc" and index 19 is "kbd"; a position in
// this list matches the position in tables().
const juce::StringArray& modulePresetTypes()
{
    // An immediately invoked lambda fills this static once, on the first call. Because it reads
    // tables(), it also triggers the table build if nothing else has yet.
    static const juce::StringArray types = []
    {
        juce::StringArray names;
        // Adds one name per TypePresets, in table order and without removing duplicates, so the
        // array's size always equals the number of types.
        for (const auto& type : tables())
            names.add (type.typePrefix);
        return names;
    }();

    return types;
}
