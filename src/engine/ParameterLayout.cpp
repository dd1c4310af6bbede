/*
 * Declares every automatable parameter of the rack from tables and walks them in one fixed order.
 * Each module type has a table of Row entries; layoutSections pairs types with row groups, and
 * visitLayout expands every instance, channel and numbered row into an id, a name and a default
 * for a visitor. createParameterLayout turns each visit into a JUCE parameter, while LayoutIds
 * records the same ids, in the same order, for lookup by index or by UTF-8 text. Both use the same
 * walk, so a parameter's index is its place in it, and inserting or moving a row or section shifts
 * every later index.
 */
#include "engine/ParameterLayout.h"

#include "engine/ChoiceLists.h"
#include "engine/ModuleRegistry.h"
#include "engine/TalvorProcessor.h"

#include <cmath>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace talvor
{

// Picks the skew that puts centre at the knob's midpoint: JUCE maps a proportion p to start + (end
// - start) * p^(1/skew), so p = 0.5 lands on centre. For 27.5 to 3520 centred at 261.63, (261.63 -
// 27.5) / 3492.5 is about 0.067 and the skew about 0.256. Centre must lie strictly between start
// and end for the logarithm to be defined.
juce::NormalisableRange<float> skewForCentre (float start, float end, float centre)
{
    const float skew = std::log (0.5f) / std::log ((centre - start) / (end - start));
    // Interval 0 keeps the range continuous, and false keeps the skew one-sided from start.
    return { start, end, 0.0f, skew, false };
}

namespace
{

//==============================================================================
// One row of a module's parameter table. Its parameter exists once per instance, or
// once per channel or track when the row sits in a per-channel group.

enum class Kind
{
    floating,
    integer,
    boolean,
    choice
};

using ItemList = juce::StringArray (*)();

// Holds everything one parameter needs except its id and name stems; the builders below fill only
// the fields each kind uses.
struct Row
{
    const char* suffix;   // id suffix; in a numbered row '#' stands for the number
    const char* label;    // last part of the name; '#' as in the suffix
    Kind kind;
    float start = 0.0f;
    float end = 1.0f;
    float interval = 0.0f;
    float centre = 0.0f;  // skew centre; 0 for a linear range (no table centres a range at 0)
    float defaultValue = 0.0f; // real value, item index or 0/1
    float defaultStepPerChannel = 0.0f; // added once for each channel after the first
    ItemList items = nullptr;
    int count = 0;        // a numbered row expands to numbers 1..count in its place
};

// Linear and continuous: centre 0 tells makeParameter not to skew.
constexpr Row knob (const char* suffix, float start, float end, float defaultValue, const char* label)
{
    return { suffix, label, Kind::floating, start, end, 0.0f, 0.0f, defaultValue };
}

// The envelope attack below, 0.0005 to 10 centred at 0.05, gets a skew near 0.13, so most of the
// knob covers short values.
constexpr Row skewed (const char* suffix, float start, float end, float centre, float defaultValue, const char* label)
{
    return { suffix, label, Kind::floating, start, end, 0.0f, centre, defaultValue };
}

/** A count held in a float: whole values only. */
constexpr Row stepped (const char* suffix, float start, float end, float defaultValue, const char* label)
{
    // Interval 1 snaps the range to whole numbers while the parameter stays a float.
    return { suffix, label, Kind::floating, start, end, 1.0f, 0.0f, defaultValue };
}

constexpr Row whole (const char* suffix, int minimum, int maximum, int defaultValue, const char* label)
{
    // Becomes an integer parameter; the bounds travel as floats and are cast back in
    // makeParameter.
    return { suffix, label, Kind::integer, (float) minimum, (float) maximum, 1.0f, 0.0f, (float) defaultValue };
}

constexpr Row toggle (const char* suffix, bool defaultOn, const char* label)
{
    // Stored as 0 or 1 and read back by comparing with 0.5.
    return { suffix, label, Kind::boolean, 0.0f, 1.0f, 1.0f, 0.0f, defaultOn ? 1.0f : 0.0f };
}

constexpr Row choice (const char* suffix, ItemList items, int defaultIndex, const char* label)
{
    // Start and end stay 0, since a choice's range comes from its item list; the default is an
    // item index.
    return { suffix, label, Kind::choice, 0.0f, 0.0f, 0.0f, 0.0f, (float) defaultIndex, 0.0f, items };
}

constexpr Row numbered (int count, Row row)
{
    // Returns a copy with count set; the one entry then stands for count parameters.
    row.count = count;
    return row;
}

constexpr Row channelDefaultStep (float step, Row row)
{
    // Returns a copy; the step is added per channel index, so it matters only in channel groups.
    row.defaultStepPerChannel = step;
    return row;
}

//==============================================================================
// Choice items that only one module type uses. The shared lists live in ChoiceLists.

juce::StringArray oscOrders() { return { "First", "Higher" }; }
juce::StringArray oscModWaves() { return { "Sine", "Triangle", "Saw", "Square" }; }
juce::StringArray oscModDestinations() { return { "Off", "Pitch", "Timbre", "Amp" }; }
juce::StringArray envModes() { return { "Transient", "Sustained", "Cyclic" }; }
juce::StringArray lpgModes() { return { "Gate", "Combo", "Filter" }; }
juce::StringArray penRules() { return { "Up", "Down", "Up/Down", "Random", "Drunk" }; }
juce::StringArray penDivisionSets() { return { "All", "Odd", "Even", "Prime", "Triplet", "Fib", "Pow2" }; }
juce::StringArray mmTypes() { return { "Atten", "Slew", "AR", "VCA", "LFO" }; }
juce::StringArray prgOrders() { return { "FORWARD", "PING-PONG", "RANDOM" }; }
juce::StringArray twsModDestinations() { return { "Off", "Pitch", "Twist", "Crush" }; }
juce::StringArray loopLengths() { return { "1 bar", "2 bars", "4 bars", "8 bars", "16 bars" }; }
juce::StringArray loopQuantise() { return { "Off", "1/4", "1/8", "1/16", "1/32" }; }
juce::StringArray pdxModWaves() { return { "Sine", "Triangle", "Square" }; }
juce::StringArray pdxModRanges() { return { "Audio", "Low" }; }
juce::StringArray pdxTracking() { return { "Free", "Track" }; }
juce::StringArray pdxSyncModes() { return { "Off", "Hard", "Soft" }; }
juce::StringArray offOn() { return { "Off", "On" }; }
juce::StringArray casModes() { return { "LP", "BP", "HP", "Notch" }; }

//==============================================================================
// The parameter tables, in the order of their rows inside one instance or channel.

const Row oscRows[] {
    // The coarse default equals its centre, so a new oscillator's knob sits at its midpoint.
    skewed (".coarse", 27.5f, 3520.0f, 261.63f, 261.63f, "Frequency"),
    knob (".fine", -1.0f, 1.0f, 0.0f, "Fine"),
    whole (".transpose", -24, 24, 0, "Transpose"),
    knob (".timbre", 0.0f, 10.0f, 2.5f, "Timbre"),
    knob (".sym", 0.0f, 10.0f, 5.0f, "Symmetry"),
    choice (".order", oscOrders, 0, "Order"),
    skewed (".modfreq", 0.05f, 1000.0f, 6.0f, 5.0f, "Mod Freq"),
    choice (".modwave", oscModWaves, 0, "Mod Wave"),
    choice (".moddest", oscModDestinations, 0, "Mod Dest"),
    knob (".modindex", 0.0f, 10.0f, 0.0f, "Mod Index"),
};

const Row envRows[] {
    skewed (".attack", 0.0005f, 10.0f, 0.05f, 0.003f, "Attack"),
    skewed (".decay", 0.002f, 10.0f, 0.3f, 0.35f, "Decay"),
    choice (".mode", envModes, 1, "Mode"),
};

const Row lpgRows[] {
    knob (".level", 0.0f, 10.0f, 0.0f, "Level"),
    choice (".mode", lpgModes, 1, "Mode"),
};

const Row dlyRows[] {
    // With 0.01 to 2.5 centred at 0.3, the centre is about 0.117 of the span, giving a skew near
    // 0.32.
    skewed (".timeA", 0.01f, 2.5f, 0.3f, 0.36f, "Time A"),
    skewed (".timeB", 0.01f, 2.5f, 0.3f, 0.48f, "Time B"),
    knob (".fb", 0.0f, 1.1f, 0.45f, "Feedback"),
    knob (".xfeed", 0.0f, 1.0f, 0.3f, "Cross Feed"),
    skewed (".damp", 500.0f, 16000.0f, 5000.0f, 6000.0f, "Damp"),
    skewed (".modrate", 0.05f, 5.0f, 0.5f, 0.4f, "Mod Rate"),
    knob (".moddepth", 0.0f, 10.0f, 1.5f, "Mod Depth"),
    knob (".mix", 0.0f, 1.0f, 1.0f, "Mix"),
    toggle (".sync", false, "Tempo Sync"),
    toggle (".pingpong", false, "Ping-Pong"),
    knob (".tempo", 20.0f, 300.0f, 120.0f, "Tempo"),
    choice (".divA", delayDivisionNames, 8, "Division A"),
    choice (".divB", delayDivisionNames, 5, "Division B"),
};

// Limit is a whole-number count held in a float, through stepped.
const Row penRows[] {
    skewed (".rate", 0.1f, 30.0f, 2.5f, 2.0f, "Rate"),
    knob (".swing", 0.0f, 10.0f, 0.0f, "Swing"),
    toggle (".run", false, "Run"),
    knob (".divA", 0.0f, 10.0f, 2.5f, "Div A"),
    knob (".divB", 0.0f, 10.0f, 1.8f, "Div B"),
    choice (".rule", penRules, 0, "Rule"),
    stepped (".limit", 1.0f, 8.0f, 4.0f, "Limit"),
    knob (".density", 0.0f, 10.0f, 10.0f, "Density"),
    choice (".set", penDivisionSets, 0, "Div Set"),
};

const Row mmRows[] {
    choice (".type", mmTypes, 0, "Type"),
    knob (".k1", 0.0f, 10.0f, 5.0f, "K1"),
    knob (".k2", 0.0f, 10.0f, 5.0f, "K2"),
};

// Morph starts at 0, so its centre 4 is 4/60 of the span, a skew of about 0.256.
const Row prgRows[] {
    skewed (".rate", 0.01f, 4.0f, 0.25f, 0.25f, "Rate"),
    toggle (".run", false, "Run"),
    choice (".order", prgOrders, 0, "Order"),
    stepped (".slots", 2.0f, 8.0f, 8.0f, "Slots"),
    skewed (".morph", 0.0f, 60.0f, 4.0f, 4.0f, "Morph Time"),
};

const Row revRows[] {
    knob (".pre", 0.0f, 0.25f, 0.02f, "Pre-Delay"),
    knob (".size", 0.5f, 1.5f, 1.0f, "Size"),
    skewed (".decay", 0.2f, 20.0f, 2.5f, 2.4f, "Decay"),
    skewed (".damp", 1000.0f, 16000.0f, 5000.0f, 5500.0f, "Damp"),
    knob (".diff", 0.0f, 0.7f, 0.55f, "Diffusion"),
    knob (".mod", 0.0f, 1.0f, 0.35f, "Mod"),
    knob (".mix", 0.0f, 1.0f, 1.0f, "Mix"),
};

const Row kbdRows[] {
    whole (".transpose", -24, 24, 0, "Transpose"),
    knob (".glide", 0.0f, 0.5f, 0.02f, "Glide"),
};

// These rows repeat for each channel; mixRows follow once per instance after the last channel.
const Row mixChannelRows[] {
    knob (".level", 0.0f, 10.0f, 6.0f, "Level"),
    knob (".pan", -1.0f, 1.0f, 0.0f, "Pan"),
};

const Row mixRows[] {
    knob (".gain", 0.0f, 10.0f, 0.0f, "Preamp Gain"),
    knob (".master", 0.0f, 10.0f, 7.0f, "Master"),
};

const Row twsRows[] {
    skewed (".coarse", 27.5f, 3520.0f, 261.63f, 261.63f, "Frequency"),
    knob (".fine", -1.0f, 1.0f, 0.0f, "Fine"),
    whole (".transpose", -24, 24, 0, "Transpose"),
    knob (".twist", 0.0f, 10.0f, 3.0f, "Twist"),
    knob (".crush", 0.0f, 10.0f, 0.0f, "Crush"),
    skewed (".modfreq", 0.05f, 1000.0f, 6.0f, 5.0f, "Mod Freq"),
    choice (".moddest", twsModDestinations, 0, "Mod Dest"),
    knob (".modindex", 0.0f, 10.0f, 0.0f, "Mod Index"),
};

// Shift's centre 100 is about 2% of its span, giving a skew near 0.18.
const Row shfRows[] {
    skewed (".shift", 0.1f, 5000.0f, 100.0f, 50.0f, "Shift"),
    knob (".mix", 0.0f, 10.0f, 10.0f, "Mix"),
};

const Row loopRows[] {
    // Item order is the choice index, so the default 2 selects "4 bars".
    choice (".bars", loopLengths, 2, "Length"),
    knob (".tempo", 20.0f, 300.0f, 120.0f, "Tempo"),
    toggle (".rec", false, "Record"),
    toggle (".play", false, "Play"),
    toggle (".overdub", false, "Overdub"),
    choice (".quant", loopQuantise, 0, "Quantize"),
};

// The sources sit a quarter turn apart by default: angles 0, 2.5, 5 and 7.5.
const Row rtrRows[] {
    // Rate is skewed from 0, which is allowed because only the centre has to lie above start.
    knob (".level", 0.0f, 10.0f, 7.0f, "Level"),
    channelDefaultStep (2.5f, knob (".angle", 0.0f, 10.0f, 0.0f, "Angle")),
    knob (".radius", 0.0f, 10.0f, 7.0f, "Radius"),
    skewed (".rate", 0.0f, 10.0f, 0.5f, 0.0f, "Rate"),
    toggle (".dir", false, "Reverse"),
};

const Row fltRows[] {
    skewed (".freq", 30.0f, 12000.0f, 800.0f, 800.0f, "Freq"),
    knob (".q", 0.0f, 10.0f, 3.0f, "Q"),
    knob (".lev", 0.0f, 10.0f, 7.0f, "Level"),
    knob (".morph", 0.0f, 10.0f, 0.0f, "Morph"),
};

// The twelve stage rows expand in place after Quantize: "rotA.s1" to "rotA.s12", named "Orbit A
// Stage 1" onward.
const Row rotRows[] {
    skewed (".rate", 0.1f, 30.0f, 2.0f, 2.0f, "Rate"),
    stepped (".steps", 1.0f, 12.0f, 8.0f, "Stages"),
    knob (".glide", 0.0f, 0.5f, 0.0f, "Glide"),
    toggle (".run", false, "Run"),
    choice (".root", noteNameList, 0, "Root"),
    choice (".scale", scaleNames, 2, "Scale"),
    toggle (".quant", true, "Quantize"),
    numbered (12, knob (".s#", 0.0f, 10.0f, 0.0f, "Stage #")),
};

// The sixteen bands come first, so each instance's Q follows its Band 16.
const Row spcRows[] {
    numbered (16, knob (".b#", 0.0f, 10.0f, 6.0f, "Band #")),
    knob (".q", 0.0f, 10.0f, 5.0f, "Q"),
    knob (".response", 0.0f, 10.0f, 0.0f, "Response"),
    knob (".tilt", 0.0f, 10.0f, 5.0f, "Tilt"),
    knob (".level", 0.0f, 10.0f, 7.0f, "Level"),
};

const Row souRows[] {
    skewed (".rate1", 0.05f, 25.0f, 1.5f, 1.0f, "Fluct Rate 1"),
    skewed (".rate2", 0.05f, 25.0f, 1.5f, 3.0f, "Fluct Rate 2"),
    stepped (".n", 1.0f, 6.0f, 3.0f, "Quantized N"),
    knob (".skew", 0.0f, 10.0f, 5.0f, "Stored Skew"),
};

const Row seqRows[] {
    skewed (".rate", 0.1f, 30.0f, 2.0f, 2.0f, "Rate"),
    stepped (".steps", 1.0f, 16.0f, 8.0f, "Stages"),
    knob (".glide", 0.0f, 0.5f, 0.0f, "Glide"),
    toggle (".run", false, "Run"),
    choice (".root", noteNameList, 0, "Root"),
    choice (".scale", scaleNames, 2, "Scale"),
    toggle (".quant", true, "Quantize"),
    numbered (16, knob (".s#", 0.0f, 10.0f, 0.0f, "Stage #")),
};

// The sequencers' gate lengths and step switches come after all other rows of the
// layout; their place in the order is what saved documents list.
const Row sequencerGateRows[] {
    // One row used by two sections: per track for the seq instances, once per instance for rot.
    knob (".gate", 0.0f, 95.0f, 0.0f, "Gate Length"),
};

const Row seqPlayRows[] {
    // Every step plays by default; the first track's ids run from "seqA.play1" to "seqA.play16".
    numbered (16, toggle (".play#", true, "Step # Play")),
};

const Row rotPlayRows[] {
    numbered (12, toggle (".play#", true, "Step # Play")),
};

// The bridge is one instance without a letter: "Bridge 1 Level", "Bridge Master".
const Row outRows[] {
    // The numbers are written into suffixes and labels directly, so this table needs no numbered
    // rows.
    knob (".lev1", 0.0f, 10.0f, 7.0f, "1 Level"),
    knob (".pan1", -1.0f, 1.0f, 0.0f, "1 Pan"),
    knob (".lev2", 0.0f, 10.0f, 7.0f, "2 Level"),
    knob (".pan2", -1.0f, 1.0f, 0.0f, "2 Pan"),
    knob (".lev3", 0.0f, 10.0f, 5.0f, "3 Level"),
    knob (".pan3", -1.0f, 1.0f, -0.7f, "3 Pan"),
    knob (".lev4", 0.0f, 10.0f, 5.0f, "4 Level"),
    knob (".pan4", -1.0f, 1.0f, 0.7f, "4 Pan"),
    knob (".master", 0.0f, 10.0f, 7.0f, "Master"),
};

// The macro oscillator and the twisted oscillator start with the same pitch rows.
const Row pitchRows[] {
    // Coarse reaches 7040 and transpose spans -36 to 36, wider than the osc and tws tables.
    skewed (".coarse", 27.5f, 7040.0f, 261.6256f, 261.6256f, "Frequency"),
    knob (".fine", -1.0f, 1.0f, 0.0f, "Fine"),
    whole (".transpose", -36, 36, 0, "Transpose"),
    knob (".level", 0.0f, 10.0f, 7.0f, "Level"),
};

const Row atlRows[] {
    choice (".model", atlasModelNames, 1, "Model"),
    knob (".timbre", 0.0f, 10.0f, 4.0f, "Timbre"),
    knob (".colour", 0.0f, 10.0f, 5.0f, "Colour"),
    knob (".fm", -1.0f, 1.0f, 0.0f, "FM amount"),
    knob (".timbreCv", -1.0f, 1.0f, 0.3f, "Timbre CV"),
    knob (".colourCv", -1.0f, 1.0f, 0.3f, "Colour CV"),
};

const Row pdxRows[] {
    // The three on/off switches are choice parameters over "Off" and "On" rather than toggles.
    knob (".warp", 0.0f, 10.0f, 1.0f, "Warp"),
    knob (".morph", 0.0f, 10.0f, 3.0f, "Morph"),
    choice (".tableA", paradoxTableNames, 0, "Table A"),
    choice (".tableB", paradoxTableNames, 1, "Table B"),
    skewed (".modfreq", 27.0f, 7040.0f, 440.0f, 440.0f, "Mod Frequency"),
    choice (".modwave", pdxModWaves, 0, "Mod Wave"),
    choice (".range", pdxModRanges, 0, "Mod Range"),
    choice (".track", pdxTracking, 1, "Pitch Track"),
    choice (".sync", pdxSyncModes, 0, "Sync"),
    knob (".index", 0.0f, 10.0f, 0.0f, "Mod Index"),
    choice (".pitchMod", offOn, 0, "pitchMod"),
    choice (".warpMod", offOn, 0, "warpMod"),
    choice (".morphMod", offOn, 0, "morphMod"),
    knob (".fm", -1.0f, 1.0f, 0.0f, "FM / Memory Scan A"),
    knob (".modfm", -1.0f, 1.0f, 0.0f, "Mod FM / Memory Scan B"),
};

const Row casRows[] {
    // Cutoff's default 1600 lies above its skew centre 900, so a new filter's knob sits past its
    // midpoint.
    skewed (".cutoff", 20.0f, 18000.0f, 900.0f, 1600.0f, "Cutoff"),
    knob (".resonance", 0.0f, 10.0f, 2.0f, "Resonance"),
    knob (".drive", 0.0f, 10.0f, 1.0f, "Drive"),
    knob (".cv", -1.0f, 1.0f, 0.3f, "Cutoff CV"),
    knob (".level", 0.0f, 10.0f, 8.0f, "Level"),
    choice (".mode", casModes, 0, "Mode"),
};

//==============================================================================
// Module types and the sections of the layout order.

struct ModuleType
{
    // Passed to makeModuleKey with keyForm to build each instance's key.
    const char* prefix;
    KeyForm keyForm;
    // Pool size: each section emits its groups for instances 0 to instances - 1.
    int instances;
    // Start of every display name; the instance letter is added unless the form is single.
    const char* namePrefix;
};

// Keys run "osc1" to "osc24", while names carry letters A to X.
constexpr ModuleType oscType { "osc", KeyForm::numbered, 24, "Duvivuzu Dedovuz" };
constexpr ModuleType envType { "env", KeyForm::lettered, 24, "Thruster Array" };
constexpr ModuleType lpgType { "lpg", KeyForm::lettered, 24, "Divo Vozu" };
constexpr ModuleType dlyType { "dly", KeyForm::lettered, 24, "Time Rift" };
constexpr ModuleType penType { "pen", KeyForm::lettered, 24, "Pulsar" };
constexpr ModuleType mmType { "mm", KeyForm::lettered, 24, "Bulkhead" };
constexpr ModuleType prgType { "prg", KeyForm::lettered, 24, "Flight Computer" };
constexpr ModuleType revType { "rev", KeyForm::lettered, 24, "Void Chamber" };
// Keys "kbd", "kbd2" up to "kbd12".
constexpr ModuleType kbdType { "kbd", KeyForm::bareThenNumbered, 12, "Contact Plate" };
constexpr ModuleType mixType { "mix", KeyForm::lettered, 24, "Conflux" };
constexpr ModuleType twsType { "tws", KeyForm::lettered, 24, "Warp Core" };
constexpr ModuleType shfType { "shf", KeyForm::lettered, 24, "Doppler" };
constexpr ModuleType loopType { "loop", KeyForm::lettered, 12, "Memory Core" };
constexpr ModuleType rtrType { "rtr", KeyForm::lettered, 12, "Vector Field" };
constexpr ModuleType fltType { "flt", KeyForm::lettered, 24, "Prism" };
constexpr ModuleType rotType { "rot", KeyForm::lettered, 12, "Orbit" };
constexpr ModuleType spcType { "spc", KeyForm::lettered, 12, "Spectra" };
constexpr ModuleType souType { "sou", KeyForm::lettered, 24, "Uncertainty Drive" };
constexpr ModuleType seqType { "seq", KeyForm::bareThenNumbered, 12, "Flight Path" };
// The only single type: key "out" and name "Bridge" with no letter.
constexpr ModuleType outType { "out", KeyForm::single, 1, "Bridge" };
constexpr ModuleType atlType { "atl", KeyForm::lettered, 24, "Atlas" };
constexpr ModuleType pdxType { "pdx", KeyForm::lettered, 12, "Paradox" };
constexpr ModuleType casType { "cas", KeyForm::lettered, 24, "Cascade" };

/** How a group's rows repeat inside an instance, and how the repeat shows in ids and names. */
enum class Channels
{
    none,    // once:              "osc1.coarse"   "Duvivuzu Dedovuz A Frequency"
    joined,  // numbered channels: "envA1.attack"  "Thruster Array A1 Attack"
    spaced,  // numbered channels: "mixC6.pan"     "Conflux C 6 Pan"
    tracks   // lettered tracks:   "seq2A.rate"    "Flight Path BA Rate"
};

struct RowGroup
{
    // A default group has no rows, so the unused second slot of a section emits nothing.
    Channels channels = Channels::none;
    int numChannels = 0;
    const Row* rows = nullptr;
    int numRows = 0;
};

template <size_t N>
constexpr RowGroup perInstance (const Row (&rows)[N])
{
    // One pass with channel index 0.
    return { Channels::none, 1, rows, (int) N };
}

template <size_t N>
constexpr RowGroup perChannel (Channels form, int numChannels, const Row (&rows)[N])
{
    return { form, numChannels, rows, (int) N };
}

/** Every instance of one type, each with its groups in order. */
struct Section
{
    // Sections may repeat a type; each repeat walks all its instances again.
    const ModuleType* type;
    RowGroup groups[2];
};

// This order is parameter order. A repeated type is walked in full each time, so every seq
// instance's main rows come before any seq gate row, and all gate rows before any play switch.
const Section layoutSections[] {
    { &oscType, { perInstance (oscRows) } },
    { &envType, { perChannel (Channels::joined, 4, envRows) } },
    { &lpgType, { perChannel (Channels::joined, 4, lpgRows) } },
    { &dlyType, { perInstance (dlyRows) } },
    { &penType, { perInstance (penRows) } },
    { &mmType, { perChannel (Channels::joined, 4, mmRows) } },
    { &prgType, { perInstance (prgRows) } },
    { &revType, { perInstance (revRows) } },
    { &kbdType, { perInstance (kbdRows) } },
    { &mixType, { perChannel (Channels::spaced, 6, mixChannelRows), perInstance (mixRows) } },
    { &twsType, { perInstance (twsRows) } },
    { &shfType, { perInstance (shfRows) } },

    { &loopType, { perInstance (loopRows) } },
    { &rtrType, { perChannel (Channels::spaced, 4, rtrRows) } },
    { &fltType, { perChannel (Channels::joined, 3, fltRows) } },
    { &rotType, { perInstance (rotRows) } },
    { &spcType, { perInstance (spcRows) } },
    { &souType, { perInstance (souRows) } },
    { &seqType, { perChannel (Channels::tracks, 2, seqRows) } },
    { &outType, { perInstance (outRows) } },

    { &seqType, { perChannel (Channels::tracks, 2, sequencerGateRows) } },
    { &rotType, { perInstance (sequencerGateRows) } },
    { &seqType, { perChannel (Channels::tracks, 2, seqPlayRows) } },
    { &rotType, { perInstance (rotPlayRows) } },

    { &atlType, { perInstance (pitchRows), perInstance (atlRows) } },
    { &pdxType, { perInstance (pitchRows), perInstance (pdxRows) } },
    { &casType, { perChannel (Channels::joined, 2, casRows) } },
};

//==============================================================================

juce::String expandNumber (const char* pattern, int number)
{
    // Replaces every '#', in a suffix or a label alike: ".s#" with 3 gives ".s3".
    return juce::String (pattern).replace ("#", juce::String (number));
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Row& row, const juce::String& id,
                                                           const juce::String& name, float defaultValue)
{
    // Every id is declared with version hint 1.
    const juce::ParameterID parameterId { id, 1 };

    switch (row.kind)
    {
        case Kind::integer:
            // The integer default is rounded to the nearest whole value.
            return std::make_unique<juce::AudioParameterInt> (parameterId, name, (int) row.start, (int) row.end,
                                                              juce::roundToInt (defaultValue));
        case Kind::boolean:
            return std::make_unique<juce::AudioParameterBool> (parameterId, name, defaultValue > 0.5f);
        case Kind::choice:
            // The item list is built afresh for each parameter; the default index is rounded.
            return std::make_unique<juce::AudioParameterChoice> (parameterId, name, row.items(),
                                                                 juce::roundToInt (defaultValue));
        case Kind::floating:
            break;
    }

    // A positive centre picks the skewed range, which has no interval; otherwise interval applies,
    // 1 for stepped rows and 0 for knobs.
    auto range = row.centre > 0.0f ? skewForCentre (row.start, row.end, row.centre)
                                   : juce::NormalisableRange<float> (row.start, row.end, row.interval);
    return std::make_unique<juce::AudioParameterFloat> (parameterId, name, range, defaultValue);
}

/** Calls visit (row, id, name, default value) for every parameter of one group, in order. */
template <typename Visit>
void visitRows (const RowGroup& group, const juce::String& idStem, const juce::String& nameStem, int channelIndex,
                Visit& visit)
{
    for (int r = 0; r < group.numRows; ++r)
    {
        const auto& row = group.rows[r];
        // channelIndex is 0 outside channel groups, so a step never changes a per-instance
        // default.
        const float defaultValue = row.defaultValue + row.defaultStepPerChannel * (float) channelIndex;

        if (row.count == 0)
        {
            // The suffix joins the id stem directly ("rotA" + ".rate"); the label gets a space
            // after the name stem.
            visit (row, idStem + row.suffix, nameStem + " " + row.label, defaultValue);
            continue;
        }

        // A numbered row expands where it stands, so the next row follows its last number.
        for (int number = 1; number <= row.count; ++number)
            visit (row, idStem + expandNumber (row.suffix, number), nameStem + " " + expandNumber (row.label, number),
                   defaultValue);
    }
}

/** The same for every parameter of the layout, in the processor's order. */
template <typename Visit>
void visitLayout (Visit&& visit)
{
    for (const auto& section : layoutSections)
    {
        const auto& type = *section.type;

        for (int instance = 0; instance < type.instances; ++instance)
        {
            // For example "envC" for instance 2 of env, or "seq2" for instance 1 of seq.
            const auto key = makeModuleKey (type.prefix, type.keyForm, instance);
            const auto letter = moduleLetterString (instance);
            // Names carry the instance letter even where the key carries a number ("osc2" is "B").
            const juce::String instanceName = type.keyForm == KeyForm::single
                                                  ? juce::String (type.namePrefix)
                                                  : juce::String (type.namePrefix) + " " + letter;

            for (const auto& group : section.groups)
            {
                // A per-instance group adds no token to the id or the name.
                if (group.channels == Channels::none)
                {
                    visitRows (group, key, instanceName, 0, visit);
                    continue;
                }

                for (int channel = 0; channel < group.numChannels; ++channel)
                {
                    // Tracks are lettered from A and channels numbered from 1: flt instance 1,
                    // channel 2 gives "fltB3.freq" and "Prism B3 Freq".
                    const auto token = group.channels == Channels::tracks ? moduleLetterString (channel)
                                                                          : juce::String (channel + 1);
                    const auto separator = group.channels == Channels::spaced ? " " : "";
                    visitRows (group, key + token, instanceName + separator + token, channel, visit);
                }
            }
        }
    }
}

/** Every id of the layout, and where each stands, looked up by its UTF-8 bytes. */
struct LayoutIds
{
    std::vector<juce::String> ids;
    // Views into the ids' own text, which never moves: a juce::String's text is shared and
    // never changed in place.
    std::unordered_map<std::string_view, int> indexOf;

    // Walks the same layout as createParameterLayout, so ids[i] is the id of parameter i.
    LayoutIds()
    {
        ids.reserve (numLayoutParameters);
        visitLayout ([this] (const Row&, const juce::String& id, const juce::String&, float) { ids.push_back (id); });

        // If an id appeared twice, emplace would keep its first index.
        indexOf.reserve (ids.size());
        for (size_t i = 0; i < ids.size(); ++i)
            indexOf.emplace (std::string_view (ids[i].toRawUTF8(), ids[i].getNumBytesAsUTF8()), static_cast<int> (i));
    }
};

const LayoutIds& layoutIds()
{
    // Built once, on first use; the language runs this initialisation once even with concurrent
    // callers.
    static const LayoutIds table;
    return table;
}

} // namespace

// Exact match on the UTF-8 bytes, so callers need no juce::String; -1 for any id outside the
// layout.
int layoutParameterIndex (std::string_view utf8Id)
{
    const auto& table = layoutIds();
    const auto found = table.indexOf.find (utf8Id);
    return found == table.indexOf.end() ? -1 : found->second;
}

// The index must lie within the layout; no range check is made.
const juce::String& layoutParameterId (int index)
{
    return layoutIds().ids[static_cast<size_t> (index)];
}
} // namespace talvor

//==============================================================================

juce::AudioProcessorValueTreeState::ParameterLayout TalvorProcessor::createParameterLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;
    parameters.reserve (talvor::numLayoutParameters);

    // Each visit makes one parameter, so parameter i matches layoutParameterId (i).
    talvor::visitLayout ([&parameters] (const talvor::Row& row, const juce::String& id, const juce::String& name,
                                        float defaultValue) {
        parameters.push_back (talvor::makeParameter (row, id, name, defaultValue));
    });

    // The walk's count must equal numLayoutParameters, the size reserved here and in LayoutIds.
    jassert ((int) parameters.size() == talvor::numLayoutParameters);

    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // The layout takes every parameter from the vector's unique pointers.
    layout.add (parameters.begin(), parameters.end());
    return layout;
}
