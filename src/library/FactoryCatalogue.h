#pragma once

#include "library/FactoryPreset.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// The factory catalogue's builder: the tools its groups are written with, and the
// build itself. Only factoryPresets() runs the build for the program; tests and the
// benchmark may run it directly.

/** Makes all 144 catalogue entries in program order. */
std::vector<FactoryPreset> buildFactoryPresets();

/** Catalogue size: the program numbers, "factory:" references and slot sources count on it. */
constexpr int numFactoryPresets = 144;

//==============================================================================
// Melodic material. A step value is a scale degree counted from 0; -1 is a rest.

using StepPattern = std::array<int, 16>;

/** One of the sixteen 16-step phrases (index taken modulo 16). */
const StepPattern& factoryPhrasePattern (int index);

/** One of the four 8-step bass lines (index taken modulo 4), written twice over 16 steps. */
const StepPattern& factoryBassPattern (int index);

/** Notes per octave of a sequencer scale (index taken modulo 16): 12, 7, 7, ... 7. */
int scaleNoteCount (int scale);

/** The scale's name as catalogue descriptions write it ("major pentatonic"). */
juce::String scaleDisplayName (int scale);

/** The root's name as catalogue descriptions write it ("C", "Eb"); index taken modulo 12. */
juce::String rootDisplayName (int root);

/** The knob value that makes a quantising sequencer play scale degree `degree` (rests
    play degree 0): the lower quarter of the degree's band of the 0..10 knob. */
float stepValueForDegree (int degree, int scale);

//==============================================================================
// Builder tools.

/** (module key, width in rack spaces) for the row placement. */
using ModuleSpan = std::pair<const char*, int>;

void addPresetParam (FactoryPreset& entry, const juce::String& id, float value);

void addPresetCable (FactoryPreset& entry, const juce::String& sourceKey, int sourcePort,
                     const juce::String& destinationKey, int destinationPort);

/** Appends the modules left to right in rows of six, never across a row, and sets the
    rack size (12 when everything fits in two rows, else 18). */
void placeModulesInRows (FactoryPreset& entry, const std::vector<ModuleSpan>& modules);

/** Appends one module at the running position by the same row rule and advances the
    position; the rack size is left to the caller. */
void placeModule (FactoryPreset& entry, int& position, const juce::String& moduleKey, int width);

/** The entry's value for id so far, or fallback. */
float presetParamOr (const FactoryPreset& entry, const juce::String& id, float fallback);

/** A fresh 18-space entry carrying only the name and category of entry `index` of the
    entries built so far (a default 18-space entry when there is no such entry). The list
    is passed in: the catalogue accessor must not be called while it is being built. */
FactoryPreset copyFactoryPreset (const std::vector<FactoryPreset>& builtSoFar, int index);

/** One linear congruential step: advances state and returns a value in 0..1. */
float lcgNextUnit (uint32_t& state);

/** Appends `count` step values prefix1..prefixN drawn from the seed: each the centre of
    one of the lower 2n of 3n equal knob bands (n = notes of the scale). */
void makeSeededPhrase (FactoryPreset& entry, int seed, int scale, const juce::String& idPrefix, int count);

/** One lane (0 = A, 1 = B) of the step sequencer "seq" playing `destinationKey` and
    striking envelope input `envelopeInput` of "envA"; `steps` values of `values` repeat
    over the sixteen steps. A macro-oscillator destination is struck on its trigger too. */
void presetSequencerSettings (FactoryPreset& entry, int lane, const juce::String& destinationKey, int envelopeInput,
                              int root, int scale, float rate, int steps, const StepPattern& values, float gate,
                              float glide);

/** One voice: oscillator `oscillatorKey` ("atl..." or "pdx...") through envelope, gate and
    (channels 0 and 1) ladder-filter channel `channel`, with its cables to the output and
    effects. `modelOrTable` is the macro oscillator's model or the table oscillator's first
    table; for a table oscillator `timbre` sets its morph and `colour` is unused. */
void presetVoiceSettings (FactoryPreset& entry, const juce::String& oscillatorKey, int channel, int modelOrTable,
                          float coarse, float timbre, float colour, float attack, float decay, bool cycling,
                          float cutoff);

/** The output levels and pans, a tempo-synced ping-pong delay (first division
    `firstDivision`) and the reverb, with the two effect returns. Reads the entry's tempo. */
void presetOutputSettings (FactoryPreset& entry, float reverbDecay, float delayFeedback, int firstDivision,
                           float returnLevel);
