// The catalogue entries that play on the processor's basic racks: instrument voices,
// drones, sound effects and spectral voices. Each is a name, a description and its own
// pairs over the group's common ones; the space pass adds room and echoes later.

#include "library/FactoryCatalogueGroups.h"

namespace factorycatalogue
{
namespace
{
using Pairs = FactoryPreset::ParamList;

// One table row for an entry. The name and description point at string literals, so rows can sit
// in const vectors without owning any storage.
struct VoiceRow
{
    const char* name;
    const char* description;
    // Pairs that differ from the group's common list. They are stored after the common pairs, so
    // where both name the same id, paramValue returns the row's value. An empty list leaves the
    // entry with the common pairs only.
    Pairs own;
};

// Turns each row into one FactoryPreset in table order, all sharing one category and layout, and
// appends them to list. An empty rows vector adds nothing.
void addRows (std::vector<FactoryPreset>& list, const char* category, int layout, const Pairs& common,
              const std::vector<VoiceRow>& rows)
{
    for (const auto& row : rows)
    {
        // The argument order matters: the constructor appends common before the row's own pairs,
        // and that order is what lets own values win on lookup.
        FactoryPreset e (category, row.name, layout, common, row.own);
        // Assigned after construction because the constructor takes no description.
        e.description = row.description;
        // Moved rather than copied, since e is not used again in this iteration.
        list.push_back (std::move (e));
    }
}
} // namespace

//==============================================================================
// 0-15: one folding oscillator played from MIDI or the touch keys.
void addInstrumentVoices (std::vector<FactoryPreset>& list)
{
    // Sixteen rows, whose common list is empty, so each entry holds exactly its own pairs; Prime
    // Emitter's empty list gives it none at all. An id written twice within one row is stored
    // twice, and paramValue reads the later of the two.
    const std::vector<VoiceRow> rows {
        { "Prime Emitter", "A classic Duvivuzu Dedovuz voice with a rounded attack and spacious reverb.", {} },
        { "Ion Injector", "Bright higher-order folding with fast timbre modulation and a short decay.",
          { { "envA1.mode", 0 }, { "envA1.attack", 0.0006f }, { "envA1.decay", 0.11f }, { "osc1.timbre", 8.2f },
            { "osc1.order", 1 }, { "osc1.moddest", 2 }, { "osc1.modfreq", 7.5f }, { "osc1.modindex", 8.5f },
            { "envA1.decay", 0.55f }, { "revA.decay", 2.6f }, { "revA.damp", 1.5f }, { "dlyA.fb", 0.45f } } },
        { "Impact Sensor", "A low, tightly struck voice with slow pitch movement and a compact tail.",
          { { "envA1.mode", 0 }, { "envA1.attack", 0.001f }, { "envA1.decay", 0.35f }, { "osc1.transpose", -12 },
            { "osc1.timbre", 3.5f }, { "osc1.moddest", 1 }, { "osc1.modfreq", 0.4f }, { "osc1.modindex", 1.2f },
            { "revA.decay", 1.6f } } },
        { "Quartz Chime", "Bell-like amplitude modulation, a clean strike and a ringing reverb tail.",
          { { "envA1.mode", 0 }, { "envA1.attack", 0.001f }, { "envA1.decay", 2.4f }, { "osc1.timbre", 1.5f },
            { "osc1.moddest", 3 }, { "osc1.modfreq", 560 }, { "osc1.modindex", 6 }, { "revA.decay", 4.2f } } },
        { "Mass Driver", "A punchy octave-down bass with firm wavefolding and a short decay.",
          { { "envA1.mode", 0 }, { "envA1.attack", 0.002f }, { "envA1.decay", 0.4f }, { "osc1.transpose", -12 },
            { "osc1.timbre", 6.5f }, { "osc1.sym", 4 }, { "revA.decay", 1.2f } } },
        { "Air Scrubber", "A soft-edged voice with a gentle attack and airy reverb.",
          { { "envA1.attack", 0.25f }, { "envA1.decay", 1.2f }, { "osc1.timbre", 1.8f }, { "revA.decay", 4.4f },
            { "revA.size", 1.3f }, { "out.lev3", 6 }, { "out.lev4", 6 } } },
        { "Alloy Horn", "A harmonically rich horn-like voice with an open low-pass gate.",
          { { "envA1.attack", 0.06f }, { "envA1.decay", 0.6f }, { "osc1.timbre", 5.5f }, { "osc1.order", 1 },
            { "osc1.sym", 6 }, { "lpgA1.mode", 2 } } },
        { "Telemetry Bell", "Metallic audio-rate pitch modulation with a lingering bell envelope.",
          { { "envA1.mode", 0 }, { "envA1.attack", 0.001f }, { "envA1.decay", 3.5f }, { "osc1.moddest", 1 },
            { "osc1.modfreq", 347 }, { "osc1.modindex", 4.5f }, { "revA.decay", 5 } } },
        { "Plasma Lance", "A sharp lead with strong wavefolding and a quick attack.",
          { { "envA1.attack", 0.003f }, { "envA1.decay", 0.5f }, { "osc1.timbre", 7.8f }, { "osc1.sym", 3.2f },
            { "osc1.order", 1 } } },
        { "Thermal Coil", "A rounded, lightly folded tone with a medium decay.",
          { { "envA1.mode", 0 }, { "envA1.attack", 0.01f }, { "envA1.decay", 0.9f }, { "osc1.timbre", 2.2f } } },
        { "Regolith Organ", "An organ-like sustained tone with slow amplitude modulation.",
          { { "envA1.attack", 0.02f }, { "envA1.decay", 0.3f }, { "osc1.order", 1 }, { "osc1.timbre", 3 },
            { "osc1.moddest", 3 }, { "osc1.modfreq", 4.5f }, { "osc1.modindex", 2.5f } } },
        { "Inertial Damper", "A sustained mellow voice shaped by the Divo Vozu filter.",
          { { "envA1.attack", 0.08f }, { "envA1.decay", 1.4f }, { "osc1.timbre", 2.8f }, { "lpgA1.mode", 2 } } },
        { "Harmonic Manifold", "A slow sustained voice with moving wavefolding and broad reverb.",
          { { "envA1.attack", 0.6f }, { "envA1.decay", 2.5f }, { "osc1.timbre", 4 }, { "osc1.moddest", 2 },
            { "osc1.modfreq", 0.35f }, { "osc1.modindex", 4 }, { "revA.decay", 5.6f }, { "revA.size", 1.35f } } },
        { "Subspace Rumble", "An octave-down bass voice with animated timbre modulation.",
          { { "envA1.attack", 0.005f }, { "envA1.decay", 0.6f }, { "osc1.transpose", -12 }, { "osc1.timbre", 3.8f },
            { "osc1.moddest", 2 }, { "osc1.modfreq", 3.2f }, { "osc1.modindex", 3.5f } } },
        { "Observation Deck", "A gently blooming keyboard voice with a long release into reverb.",
          { { "envA1.attack", 0.18f }, { "envA1.decay", 3.2f }, { "osc1.timbre", 2.6f }, { "revA.decay", 4.6f },
            { "out.lev3", 6.2f }, { "out.lev4", 6.2f } } },
        { "Servo Marimba", "A short marimba-like strike with a quick attack and compact decay.",
          { { "envA1.mode", 0 }, { "envA1.attack", 0.0008f }, { "envA1.decay", 0.28f }, { "osc1.timbre", 1.2f },
            { "osc1.sym", 4.6f }, { "revA.decay", 1.8f } } },
    };
    // Layout 0 makes needsPlayer return true for every entry here while its cables list is empty,
    // whatever its envelope mode, because the layout-0 check comes before the envelope test.
    addRows (list, "MIDI Instruments", 0, {}, rows);
}

//==============================================================================
// 72-79: two cycling oscillators, one through the filter, drifting with the noise
// source's fluctuations; the row's two pitches come last.
void addDrones (std::vector<FactoryPreset>& list)
{
    // Shared by all eight drones. Both envelopes use mode 2, and a row overrides any of these by
    // naming the same id. For example, Cryo Bay's envA1.attack of 4 is what lookups return instead
    // of 2.5, because its own pairs follow these.
    const Pairs common {
        { "envA1.mode", 2 },   { "envA2.mode", 2 },     { "envA1.attack", 2.5f }, { "envA1.decay", 3.5f },
        { "envA2.attack", 4 }, { "envA2.decay", 5 },    { "out.lev3", 6 },        { "out.lev4", 6 },
        { "osc1.timbre", 3 },  { "osc2.timbre", 2.5f }, { "souA.rate1", 0.3f },   { "souA.rate2", 0.2f },
    };

    // Adds the two oscillator pitches to a VoiceRow. They are kept outside the own list and set on
    // the entry after construction.
    struct DroneRow
    {
        VoiceRow voice;
        // These follow equal-tempered note frequencies in hertz, as with 146.8324 and 220.0 for
        // the D and A that Cryo Bay's description names. Comms Chorus and Cabin Static share the
        // same pair.
        float pitch1, pitch2;
    };

    const std::vector<DroneRow> rows {
        { { "Cryo Bay", "D and A swells rise gradually into a broad, lingering room.",
            { { "envA1.attack", 4 }, { "revA.decay", 9 }, { "revA.size", 1.4f } } },
          146.8324f, 220.0f },
        { { "Comms Chorus", "Two low voices pulse at different slow amplitude-modulation rates.",
            { { "osc1.moddest", 3 }, { "osc1.modfreq", 0.7f }, { "osc1.modindex", 5 }, { "osc2.moddest", 3 },
              { "osc2.modfreq", 1.1f }, { "osc2.modindex", 5 }, { "revA.decay", 7 } } },
          73.4162f, 110.0f },
        { { "Dust Cloud", "Sub-bass C and G swells with a dark reverb bed.",
            { { "osc1.timbre", 4.5f }, { "osc2.timbre", 4 }, { "fltA1.freq", 600 }, { "revA.damp", 3000 } } },
          32.7032f, 48.9994f },
        { { "Shield Shimmer", "Upper C and G tones shimmer through bright, long reverb.",
            { { "osc1.timbre", 1.6f }, { "osc2.timbre", 1.2f }, { "fltA1.freq", 5000 }, { "revA.decay", 12 },
              { "revA.damp", 10000 } } },
          1046.502f, 1567.982f },
        { { "Dark Matter Vent", "Deep folded oscillators press through a resonant low filter.",
            { { "osc1.timbre", 7 }, { "osc2.timbre", 6.5f }, { "fltA1.freq", 280 }, { "fltA1.q", 8 },
              { "revA.damp", 3500 } } },
          55.0f, 82.4069f },
        { { "Cabin Static", "Low D and A tones with faster random modulation and a shorter room.",
            { { "souA.rate1", 4 }, { "souA.rate2", 3 }, { "revA.decay", 4 }, { "revA.size", 0.8f } } },
          73.4162f, 110.0f },
        { { "Choral Duct", "Midrange E and B swells overlap in a broad chamber.",
            { { "osc1.timbre", 2.2f }, { "fltA1.freq", 2200 }, { "revA.size", 1.45f } } },
          329.6276f, 493.8833f },
        { { "Endless Corridor", "Slow G and D swells with extended envelope and reverb tails.",
            { { "envA1.attack", 6 }, { "envA1.decay", 8 }, { "envA2.attack", 7 }, { "envA2.decay", 9 },
              { "revA.decay", 14 } } },
          195.9977f, 293.6648f },
    };

    for (const auto& row : rows)
    {
        // Layout 2 is neither 0 nor 5, so these entries report needsPlayer false regardless of
        // their envelope modes.
        FactoryPreset e ("Pads & Drones", row.voice.name, 2, common, row.voice.own);
        e.description = row.voice.description;
        // The pitches go in through addPresetParam only after the constructor has merged the
        // common and own pairs.
        addPresetParam (e, "osc1.coarse", row.pitch1);
        addPresetParam (e, "osc2.coarse", row.pitch2);
        list.push_back (std::move (e));
    }
}

//==============================================================================
// 80-95: filtered noise struck by the sequencer beside a cycling oscillator, into
// the delay and reverb.
void addSoundEffects (std::vector<FactoryPreset>& list)
{
    // Shared by all sixteen effects. Every row sets seqA.run to 1 in its own pairs rather than
    // here. Rows that name dlyA.fb or an output level override these values on lookup; for
    // example, Radiation Counter's out.lev2 of 2.5 is read instead of 6.
    const Pairs common {
        { "envA2.mode", 2 }, { "envA2.attack", 0.8f }, { "envA2.decay", 1.2f }, { "dlyA.fb", 0.75f },
        { "out.lev1", 7 },   { "out.lev2", 6 },        { "out.lev3", 5 },       { "out.lev4", 5 },
    };

    // Only Klaxon, Proximity Alert and Engine Room set osc1.coarse, to 523.25, 880 and 110. Engine
    // Room also transposes down 12, so its coarse value and transpose are both stored and left to
    // whatever reads them.
    const std::vector<VoiceRow> rows {
        { "Ghost Transmission", "Clocked filtered noise and a breathing oscillator trail through long echoes.",
          { { "seqA.run", 1 }, { "seqA.rate", 2 }, { "dlyA.fb", 0.8f }, { "dlyA.timeA", 0.7f }, { "dlyA.timeB", 0.9f },
            { "envA1.decay", 0.3f }, { "souA.rate1", 4 } } },
        { "Klaxon", "A pitch-modulated alarm tone rises over clocked noise and echo.",
          { { "seqA.run", 1 }, { "seqA.rate", 4 }, { "osc1.coarse", 523.25f }, { "osc1.timbre", 5 },
            { "osc1.moddest", 1 }, { "osc1.modfreq", 2.5f }, { "osc1.modindex", 6 }, { "envA2.attack", 0.4f },
            { "envA2.decay", 0.5f }, { "dlyA.fb", 0.4f } } },
        { "Static Field", "Fast noise ticks and a cycling oscillator with a bright Prism filter.",
          { { "seqA.run", 1 }, { "seqA.rate", 12 }, { "envA1.decay", 0.03f }, { "fltA1.freq", 6500 },
            { "fltA1.q", 6 }, { "osc1.timbre", 4 }, { "envA2.attack", 0.15f }, { "envA2.decay", 0.3f } } },
        { "Plate Ping", "Metallic folded tone and noise strikes repeat into stereo echoes.",
          { { "seqA.run", 1 }, { "seqA.rate", 1.5f }, { "osc1.timbre", 7.5f }, { "osc1.moddest", 1 },
            { "osc1.modfreq", 620 }, { "osc1.modindex", 3 }, { "envA1.decay", 0.15f }, { "envA2.attack", 0.002f },
            { "envA2.decay", 0.6f }, { "dlyA.fb", 0.55f }, { "dlyA.timeA", 0.33f }, { "dlyA.timeB", 0.5f } } },
        { "Airlock Cycle", "A slow mechanical breathing texture with resonant filtering.",
          { { "seqA.run", 1 }, { "seqA.rate", 0.5f }, { "fltA1.freq", 500 }, { "fltA1.q", 8.5f },
            { "envA1.attack", 0.6f }, { "envA1.decay", 1.5f }, { "envA2.attack", 2.5f }, { "envA2.decay", 3 } } },
        { "Fuel Sputter", "Rapid noise bursts tumble through short, cross-fed delays.",
          { { "seqA.run", 1 }, { "seqA.rate", 9 }, { "envA1.decay", 0.05f }, { "fltA1.freq", 1800 },
            { "dlyA.timeA", 0.08f }, { "dlyA.timeB", 0.13f }, { "dlyA.xfeed", 0.7f }, { "dlyA.fb", 0.5f } } },
        { "Proximity Alert", "An abrasive pitch-modulated alert with repeated noise accents.",
          { { "seqA.run", 1 }, { "seqA.rate", 6 }, { "osc1.coarse", 880 }, { "osc1.timbre", 6.5f },
            { "osc1.moddest", 1 }, { "osc1.modfreq", 8 }, { "osc1.modindex", 7 }, { "envA1.decay", 0.08f },
            { "envA2.attack", 0.05f }, { "envA2.decay", 0.25f } } },
        { "Breach Sheet", "A fast surge opens into a long wash of noise and reverb.",
          { { "seqA.run", 1 }, { "seqA.rate", 0.4f }, { "envA1.attack", 0.05f }, { "envA1.decay", 3 },
            { "fltA1.freq", 3000 }, { "envA2.attack", 0.1f }, { "envA2.decay", 4 }, { "revA.decay", 9 },
            { "revA.size", 1.45f } } },
        { "Radiation Counter", "Very short noise clicks scatter through unequal stereo delays.",
          { { "seqA.run", 1 }, { "seqA.rate", 14 }, { "envA1.decay", 0.008f }, { "fltA1.freq", 5000 },
            { "dlyA.timeA", 0.11f }, { "dlyA.timeB", 0.37f }, { "out.lev2", 2.5f } } },
        { "Debris Impact", "Slow random-filtered impacts with widely spaced echoes.",
          { { "seqA.run", 1 }, { "seqA.rate", 0.7f }, { "envA1.decay", 0.6f }, { "fltA1.freq", 400 },
            { "fltA1.q", 5 }, { "osc1.transpose", -24 }, { "osc1.timbre", 5 }, { "dlyA.timeA", 1.1f },
            { "dlyA.timeB", 1.6f } } },
        { "Feedback Cascade", "A slowly breathing texture with dense, damped echo repeats.",
          { { "seqA.run", 1 }, { "seqA.rate", 1.2f }, { "envA2.attack", 1.8f }, { "envA2.decay", 2.6f },
            { "dlyA.fb", 1.02f }, { "dlyA.damp", 2200 }, { "dlyA.timeA", 0.21f }, { "dlyA.timeB", 0.27f } } },
        { "Corroded Relay", "Fast envelope cycles and strong wavefolding create a rough mechanism.",
          { { "seqA.run", 1 }, { "seqA.rate", 5 }, { "envA2.attack", 0.01f }, { "envA2.decay", 0.09f },
            { "osc1.timbre", 9 }, { "osc1.sym", 2.5f }, { "osc1.order", 1 } } },
        { "Swarm Contact", "Rapid noise accents meet audio-rate timbre modulation.",
          { { "seqA.run", 1 }, { "seqA.rate", 10 }, { "envA1.decay", 0.04f }, { "osc1.timbre", 4 },
            { "osc1.moddest", 2 }, { "osc1.modfreq", 180 }, { "osc1.modindex", 7 } } },
        { "Engine Room", "An octave-down engine pulse with staggered stereo repeats.",
          { { "seqA.run", 1 }, { "seqA.rate", 3 }, { "osc1.coarse", 110 }, { "osc1.transpose", -12 },
            { "osc1.timbre", 4.5f }, { "osc1.moddest", 3 }, { "osc1.modfreq", 7 }, { "osc1.modindex", 6 },
            { "dlyA.timeA", 0.25f }, { "dlyA.timeB", 0.375f } } },
        { "Launch Sequence", "A long rising envelope opens the sound before a quick fall.",
          { { "seqA.run", 1 }, { "seqA.rate", 0.25f }, { "envA1.attack", 5 }, { "envA1.decay", 0.5f },
            { "envA2.attack", 6 }, { "envA2.decay", 0.4f }, { "osc1.moddest", 1 }, { "osc1.modfreq", 0.1f },
            { "osc1.modindex", 4 } } },
        { "Detonation", "Cyclic surges of filtered noise and tone bloom into a long chamber.",
          { { "seqA.run", 1 }, { "seqA.rate", 0.5f }, { "envA1.mode", 2 }, { "envA1.attack", 0.8f },
            { "envA1.decay", 2.2f }, { "fltA1.freq", 900 }, { "revA.decay", 11 }, { "revA.size", 1.5f } } },
    };
    // Layout 3, like the drones' layout 2, is neither 0 nor 5, so none of these entries report
    // needsPlayer true.
    addRows (list, "Sound Effects", 3, common, rows);
}

//==============================================================================
// 96-111: the played oscillator through the sixteen-band filter bank, its odd and even
// bands on the two gate channels; the band levels lead each entry's own pairs, the
// bank's response, Q and tilt follow them.
void addSpectralVoices (std::vector<FactoryPreset>& list)
{
    // Shared by all sixteen spectral voices. The first envelope's mode 1 here makes needsPlayer
    // true unless a row sets envA1.mode to 2. The two pans place the gate channels at -0.6 and
    // +0.6, which Beam Splitter widens to -1 and +1 through its own pairs.
    const Pairs common {
        { "envA1.mode", 1 }, { "envA1.attack", 0.02f }, { "envA1.decay", 0.6f }, { "lpgA1.mode", 0 },
        { "lpgA2.mode", 0 }, { "out.lev1", 6 },         { "out.lev2", 6 },       { "out.pan1", -0.6f },
        { "out.pan2", 0.6f }, { "revA.decay", 3 },      { "spcA.level", 7 },
    };

    // Carries its own category because these rows feed two categories, unlike the single category
    // of the other groups.
    struct SpectralRow
    {
        VoiceRow voice;
        const char* category;
        // Band levels by position: index 0 becomes spcA.b1 and index 15 becomes spcA.b16.
        std::array<float, 16> bands;
        // Single bank settings, added to the entry after construction rather than through the pair
        // list.
        float response, q, tilt;
    };

    // Fourteen rows go to MIDI Instruments. The two Evolving Textures rows, Transponder and Star
    // Spectrum, are the only ones setting envA1.mode to 2, so they are the spectral entries that
    // report needsPlayer false.
    const std::vector<SpectralRow> rows {
        { { "First Contact", "Midrange formant peaks shape a resonant, vowel-like keyboard voice.", {} },
          "MIDI Instruments", { 1, 1, 2, 3, 5, 7, 8, 10, 9, 6, 8, 9, 5, 3, 2, 1 }, 0, 7, 5 },
        { { "Xeno Query", "Separated low and high resonances create a bright, hollow voice.", {} },
          "MIDI Instruments", { 1, 3, 6, 9, 10, 5, 1, 0, 0, 1, 4, 8, 10, 9, 4, 2 }, 0, 7.5f, 6 },
        { { "Hollow Greeting", "Low resonant bands and restrained highs give a dark hollow tone.", {} },
          "MIDI Instruments", { 4, 7, 9, 10, 9, 8, 6, 4, 3, 2, 2, 1, 1, 1, 0, 0 }, 0, 6.5f, 3.5f },
        { { "Diffraction Comb", "Alternating spectral peaks and gaps create a sharp comb-like voice.",
            { { "osc1.timbre", 4 } } },
          "MIDI Instruments", { 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0, 9, 0 }, 0, 8, 5.5f },
        { { "Signal Decoder", "Noise analysis animates the spectral envelope of a rich carrier.",
            { { "osc1.timbre", 6 }, { "osc1.order", 1 }, { "souA.rate1", 3 } } },
          "MIDI Instruments", { 4, 5, 6, 7, 8, 8, 8, 8, 7, 7, 6, 6, 5, 5, 4, 4 }, 7, 5, 5 },
        { { "Spectrograph", "Spectral tracking and random modulation animate a broad carrier.",
            { { "osc1.timbre", 5 }, { "osc1.moddest", 2 }, { "osc1.modfreq", 0.8f }, { "osc1.modindex", 3 },
              { "souA.rate1", 2 } } },
          "MIDI Instruments", { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6 }, 5, 4, 5 },
        { { "Crystal Bank", "Bright upper-band resonances ring after a short keyboard strike.",
            { { "envA1.mode", 0 }, { "envA1.attack", 0.001f }, { "envA1.decay", 1.6f }, { "osc1.timbre", 5.5f } } },
          "MIDI Instruments", { 0, 0, 0, 0, 1, 1, 2, 3, 4, 6, 8, 10, 10, 9, 8, 6 }, 0, 9, 7 },
        { { "Ballast Shelf", "An octave-down carrier emphasizes the lowest spectral bands.",
            { { "osc1.transpose", -12 }, { "osc1.timbre", 4.5f } } },
          "MIDI Instruments", { 10, 10, 9, 8, 7, 5, 4, 3, 2, 1, 1, 0, 0, 0, 0, 0 }, 0, 5, 2.5f },
        { { "Chrome Sheen", "High-band emphasis adds a bright metallic sheen and long reverb.",
            { { "osc1.timbre", 5 }, { "revA.decay", 7 } } },
          "MIDI Instruments", { 2, 2, 3, 3, 4, 4, 5, 5, 6, 7, 8, 9, 10, 10, 10, 9 }, 0, 6, 8 },
        { { "Transponder", "Self-playing envelope swells carry a slowly tracking spectral texture.",
            { { "envA1.mode", 2 }, { "envA1.attack", 1.8f }, { "envA1.decay", 2.4f }, { "souA.rate1", 0.5f } } },
          "Evolving Textures", { 3, 4, 6, 7, 8, 7, 6, 5, 6, 7, 6, 5, 4, 3, 3, 2 }, 4, 6, 5 },
        { { "Scanner Sweep", "Narrow, strongly resonant middle bands focus the keyboard tone.", {} },
          "MIDI Instruments", { 0, 0, 0, 1, 3, 8, 10, 10, 10, 9, 7, 2, 0, 0, 0, 0 }, 0, 10, 5 },
        { { "Beam Splitter", "Odd and even spectral bands spread to opposite stereo sides.",
            { { "out.pan1", -1 }, { "out.pan2", 1 } } },
          "MIDI Instruments", { 8, 5, 8, 5, 8, 5, 8, 5, 8, 5, 8, 5, 8, 5, 8, 5 }, 0, 6, 5 },
        { { "Empty Hull", "Alternating middle-band peaks create hollow metallic resonances.", { { "osc1.timbre", 4.5f } } },
          "MIDI Instruments", { 1, 1, 1, 1, 9, 1, 9, 1, 9, 1, 9, 1, 1, 1, 1, 1 }, 0, 8.5f, 5 },
        { { "Whisper Array", "A soft attack and spectral tracking create a breathy keyboard voice.",
            { { "envA1.attack", 0.3f }, { "envA1.decay", 1.1f } } },
          "MIDI Instruments", { 2, 2, 3, 4, 5, 6, 6, 6, 6, 6, 6, 6, 5, 5, 4, 4 }, 6, 4, 6 },
        { { "Metal Resonator", "A brief folded strike rings through three emphasized spectral bands.",
            { { "envA1.mode", 0 }, { "envA1.attack", 0.001f }, { "envA1.decay", 0.9f }, { "osc1.timbre", 7 } } },
          "MIDI Instruments", { 1, 1, 1, 1, 1, 1, 10, 1, 1, 10, 1, 1, 10, 1, 1, 1 }, 0, 9, 5 },
        { { "Star Spectrum", "Self-playing slow swells and spectral tracking open into long reverb.",
            { { "envA1.mode", 2 }, { "envA1.attack", 3 }, { "envA1.decay", 4 }, { "revA.decay", 9 } } },
          "Evolving Textures", { 4, 5, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 6, 6, 5, 5 }, 5, 5, 5.5f },
    };

    for (const auto& row : rows)
    {
        // Built fresh for each row so the band pairs can be placed ahead of the row's written
        // pairs.
        Pairs own;
        // Sized for all sixteen bands plus the row's pairs so the appends never reallocate;
        // Crystal Bank, for example, needs 16 + 4 = 20.
        own.reserve (16 + row.voice.own.size());
        for (int b = 0; b < 16; ++b)
            own.emplace_back ("spcA.b" + juce::String (b + 1), row.bands[(size_t) b]);
        // The row's pairs follow the bands, so a row pair naming a band id would be the value
        // lookups see.
        own.insert (own.end(), row.voice.own.begin(), row.voice.own.end());

        // Common pairs precede the bands and row pairs. For example, Transponder's envA1.mode of 2
        // is read over the common 1, while First Contact inherits 1 and Crystal Bank sets 0, so
        // both of those need a player.
        FactoryPreset e (row.category, row.voice.name, 5, common, own);
        e.description = row.voice.description;
        // Response, Q and tilt are applied last, after the merged pair list is complete.
        addPresetParam (e, "spcA.response", row.response);
        addPresetParam (e, "spcA.q", row.q);
        addPresetParam (e, "spcA.tilt", row.tilt);
        list.push_back (std::move (e));
    }
}
} // namespace factorycatalogue
