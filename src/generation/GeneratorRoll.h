#pragma once

#include "generation/Arrangements.h"
#include "generation/Generator.h"
#include "generation/PatchRoll.h"

#include <array>
#include <utility>
#include <vector>

/** What one call of the generator decides and builds, shared by its stages: the roll
    machinery (PatchRoll) plus the musical choices, the signal sources, the voices with
    their roles and the chain ends that reach the output. Message thread only. */
struct GeneratorRoll : PatchRoll
{
    using Port = std::pair<int, int>; // (module index, port index)

    GeneratorRoll (TalvorProcessor& processor, juce::Random& mainStream, bool repatch, int seed);

    int seed;
    juce::ValueTree state;

    // Musical choices.
    int paletteIndex = explorePalette;
    int kitIndex = 0;
    int sceneIndex = 0;
    bool sceneActive = false;
    int pulseBase = 3;
    int rotationBase = 0;
    int voiceCharacter = 0;
    float tempo = 120.0f;
    float beatsPerSecond = 2.0f;
    PatchIdea idea;
    juce::String densityWord;

    // Channel orders of gates, envelopes and filters (shuffled in Repatch).
    std::vector<int> gateChannelOrder { 0, 1, 2, 3 };
    std::vector<int> envelopeChannelOrder { 0, 1, 2, 3 };
    std::vector<int> filterChannelOrder { 0, 1, 2 };

    // Sources, voices and where they end.
    std::vector<Port> pitchSources, gateSources, modulationSources;
    bool sequencerRacked = false;
    std::vector<GeneratedVoice> voices;
    std::vector<const DrumVoice*> roles; // one per voice; null for none
    std::vector<Port> chainEnds;
    bool effectsFed = false; // a send reached a delay or a reverb
    int passCables = 0;      // what the generation pass reports

    const SoundPalette& palette() const { return soundPalettes()[(size_t) paletteIndex]; }
    const RhythmKit& kit() const { return rhythmKits()[(size_t) kitIndex]; }
    const RhythmScene& scene() const { return rhythmScenes()[(size_t) sceneIndex]; }

    /** The role of a voice; null for none and for an index past the voice list. */
    const DrumVoice* roleOf (int voice) const;

    /** True for a voice played by a noise module. */
    bool isNoiseVoice (int voice) const;

    /** The key of a module index ("osc1", "envB"). */
    juce::String keyOf (int module) const { return processor.getModuleKey (module); }

    /** Racked instances of a type. */
    int countOf (const juce::String& type) const;

    /** The recorded envelope (or gate) prefix of a voice; empty when none. */
    juce::String envelopeOf (int voice) const;
    juce::String gateOf (int voice) const;

    /** A parameter's current real value, or the fallback for an unknown id. */
    float valueOf (const juce::String& parameterId, float fallback) const;

    /** Chain ends plus generation-pass cables, never below 1 (the master level and the
        utility-bay share count them). */
    int outputFeeds() const { return juce::jmax ((int) chainEnds.size() + passCables, 1); }
};

//==============================================================================
// The generator's stages, in the order the roll calls them.

/** Sources, loopers, voices with their roles and chains, extra modulation, output
    routing and effect sends. */
void wireVoicesAndRouting (GeneratorRoll& roll);

/** Effect return levels and pans, after the musical programming. */
void setEffectReturnLevels (GeneratorRoll& roll);

/** The macro-oscillator voices' envelopes, trigger cables and (Repatch) models, from the
    Atlas stream. */
void voiceMacroOscillators (GeneratorRoll& roll, juce::Random& atlasStream);

/** Tuning and first lane values of the sequencers and clocks, oscillator pitch and
    rhythmic envelope times; answers the notice the rack deserves ("" for none). */
juce::String programmeSequencers (GeneratorRoll& roll);

/** The arrangement: lanes, voicing, clocks, envelopes, gates, effects, output levels and
    the idea text. */
void programmeArrangement (GeneratorRoll& roll);
