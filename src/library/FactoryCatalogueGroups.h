#pragma once

// The catalogue builder's own parts: the groups of entries (each appending its entries in
// program order), the passes over the finished list, and the names the groups share.

#include "library/FactoryCatalogue.h"

namespace factorycatalogue
{
void addInstrumentVoices (std::vector<FactoryPreset>& list); // 0-15
void addSequencedDuets (std::vector<FactoryPreset>& list);   // 16-31
void addSonglines (std::vector<FactoryPreset>& list);        // 32-47
void addRhythmMachines (std::vector<FactoryPreset>& list);   // 48-63
void addChordPads (std::vector<FactoryPreset>& list);        // 64-71
void addDrones (std::vector<FactoryPreset>& list);           // 72-79
void addSoundEffects (std::vector<FactoryPreset>& list);     // 80-95
void addSpectralVoices (std::vector<FactoryPreset>& list);   // 96-111
void addComposedRacks (std::vector<FactoryPreset>& list);    // 112-119
void addModelStudies (std::vector<FactoryPreset>& list);     // 120-127
void addDuets (std::vector<FactoryPreset>& list);            // 128-131
void addMarrowvale (std::vector<FactoryPreset>& list);       // 132-137
void addDuskvale (std::vector<FactoryPreset>& list);         // 138-143

/** Room and echo settings for the entries on basic racks (drawn defaults, own values kept). */
void applySpacePass (std::vector<FactoryPreset>& list);

/** The authored phrases, tempo, echoes and descriptions of the songlines. */
void applySonglinePass (std::vector<FactoryPreset>& list);

/** Categories of the entries that need a player, panel finishes and cable colour sets. */
void applyFinalPass (std::vector<FactoryPreset>& list);

/** Macro-oscillator models by number. */
enum Model : int
{
    csSaw = 0,
    tripleSaw = 9,
    tripleTriangle = 11,
    tripleSine = 12,
    sawSwarm = 14,
    digitalLowPass = 17,
    digitalPeak = 18,
    vosim = 21,
    vowel = 22,
    harmonics = 24,
    fm = 25,
    plucked = 28,
    bowed = 29,
    blown = 30,
    flute = 31,
    bell = 32,
    metalDrum = 33,
    kick = 34,
    cymbal = 35,
    snare = 36,
    wavetable = 37,
    waveMap = 38,
    waveLine = 39,
    chords = 40,
    filteredNoise = 41,
    clockedNoise = 43,
    particles = 45,
};

/** Table-oscillator tables by number. */
enum Table : int
{
    sineTable = 0,
    oddTable,
    evenTable,
    glassTable,
    reedTable,
    memoryTableA,
    memoryTableB,
    memoryTableC,
};

/** The clock knob that selects division n (1..8) in the clock's "All" division set:
    the lower part of the division's sixteenth of the knob. */
inline float clockDivisionKnob (int n) { return ((float) n - 0.75f) * 0.625f; }
} // namespace factorycatalogue
