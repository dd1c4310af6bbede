#pragma once

#include "engine/TalvorProcessor.h"
#include "generation/Arrangements.h"

#include <array>
#include <cstdint>

/** The random patch generator: the dice, the first patch of a new editor and Repatch.

    One integer seed decides a whole patch. The main stream is seeded with the seed; a
    few side passes draw from streams of their own, seeded with the seed (widened to 64
    bits with its sign) XOR a tag, so that they never shift the main stream's draws.
    Every draw happens in a fixed order, so the same seed, settings and starting state
    give the same patch, byte for byte. */

/** Rolls a new patch into the processor (repatch false), or rewires the current rack
    (repatch true), from the generation settings of the state tree. Writes the new name
    into patchName and answers it. The caller wraps it in an undoable edit where one is
    wanted; it never fails. Message thread only. */
juce::String& generateRandomPatch (TalvorProcessor& processor, juce::String& patchName, int seed, bool repatch);

//==============================================================================
/** Side streams: the seed, widened, XOR one of these. */
namespace GeneratorStreamTags
{
constexpr int64_t tempo = 0x4D5744;        // three letters, never padded to four
constexpr int64_t atlas = 0x41544C41;      // "ATLA"
constexpr int64_t paradox = 0x50415241;    // "PARA"
constexpr int64_t cascade = 0x43415343;    // "CASC"
constexpr int64_t utility = 0x5554494C;    // "UTIL"
} // namespace GeneratorStreamTags

/** The seed of a side stream. */
inline int64_t sideStreamSeed (int seed, int64_t tag)
{
    return (int64_t) seed ^ tag;
}

//==============================================================================
/** A musical style: tempo range, lane lengths, envelope and oscillator shape, effect
    depth. Columns are in real parameter units (seconds, beats, Hz, steps). */
struct SoundPalette
{
    const char* name;
    int tempoMin, tempoMax;
    int cycleBeats;
    int motifSteps, bassSteps;
    float attack;       // envelope attack, seconds
    float decayBeats;   // envelope decay, beats
    float glide;        // motif lane glide
    float gate;         // motif lane gate length
    float timbre, modulationIndex, modulationFrequency;
    float effectReturn;
    float reverbDecay;
    int order, modulationDestination, delayDivisionA;
};

const std::array<SoundPalette, numSoundPalettes>& soundPalettes();

/** The palettes a Rhythmic roll draws from, by bag position. */
const std::array<int, 7>& rhythmicPaletteRows();

/** The palette an Explore roll always uses. */
constexpr int explorePalette = 2;

/** A sounding role of a voice: a drum of a kit or a texture of a rhythm scene. */
struct DrumVoice
{
    const char* name;
    float frequency, spread, timbre, modulationIndex, modulationRatio, attack, decay;
    int output, modulationDestination, modulationWave, order, gateMode, kind, pitched, transpose;
};

constexpr int numDrumVoices = 12;
const std::array<DrumVoice, numDrumVoices>& drumVoices();

/** The drum a noise voice of a rhythmic roll plays. */
constexpr int noiseDrumVoice = 8;

/** A drum kit: six drum voices and how loud the kit sits in the mix. */
struct RhythmKit
{
    const char* name;
    std::array<int, 6> voices;
    float levelFactor;
};

constexpr int numRhythmKits = 8;
const std::array<RhythmKit, numRhythmKits>& rhythmKits();

/** A rhythm scene: three texture voices in place of kit drums, and its pulse, timing and
    space. */
struct RhythmScene
{
    const char* name;
    std::array<DrumVoice, 3> textures;
    int pulseBase, rotationBase;
    float rateFactor, glide, level, reverbDecay, delayFeedback;
};

constexpr int numRhythmScenes = 8;
const std::array<RhythmScene, numRhythmScenes>& rhythmScenes();

/** One kind the fill may add: at most `cap` instances, `weight` tickets in the bag. */
struct ModuleFillEntry
{
    const char* kind;
    int cap;
    int weight;
};

const std::array<ModuleFillEntry, 22>& moduleFillTable();

/** The scales a new key may take (rows of the sequencer scale table). */
const std::array<int, 7>& newKeyScales();

/** Macro-oscillator models by voice and palette, by scene texture and by drum kind. */
constexpr int firstVoiceAtlasModel = 6;
const std::array<int, 15>& brightAtlasModels(); // palettes above 1
const std::array<int, 12>& softAtlasModels();   // palettes 0 and 1
const std::array<std::array<int, 3>, numRhythmScenes>& sceneAtlasModels();

/** Lengths of the rhythm forms 0..3. */
const std::array<int, 4>& rhythmFormLengths();

/** The twisted oscillator's clock-modulator ratios (times 440 Hz). */
const std::array<float, 5>& clockModulatorRatios();
