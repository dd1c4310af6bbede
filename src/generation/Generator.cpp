/*
 * Rolls a new patch, or rewires the current rack, from one seed. generateRandomPatch builds a
 * Generator, and its run walks a fixed sequence of steps and returns the patch name. A
 * GeneratorRoll carries each choice from one step to the next: direction, palette, tempo, key,
 * layout, density and locks. Most draws come from the main stream in call order, so moving a step
 * or adding a draw changes every later result for the same seed. Tempo, atlas, paradox, cascade
 * and utility work use their own streams, seeded from the same seed, so they leave the main
 * sequence alone. A repatch skips the reset and the rack sizing and works from the current rack.
 */
#include "generation/Generator.h"

#include "engine/Cabinet.h"
#include "engine/PatchState.h"
#include "generation/Animator.h"
#include "generation/GenerationPass.h"
#include "generation/GeneratorRoll.h"
#include "generation/KnobPasses.h"
#include "generation/ModuleKnobPasses.h"
#include "generation/PatchNames.h"
#include "generation/RandomSettings.h"
#include "modules/MemoryCore.h"
#include "modules/UncertaintyDrive.h"
#include "panels/ModulePresets.h"

#include <cmath>

// The seed is kept for the side streams. state is a juce::ValueTree copy, so it shares the
// processor's parameter tree rather than holding a snapshot.
GeneratorRoll::GeneratorRoll (TalvorProcessor& p, juce::Random& mainStream, bool isRepatch, int rollSeed)
    : PatchRoll (p, mainStream, isRepatch), seed (rollSeed), state (p.getParameterState().state)
{
}

const DrumVoice* GeneratorRoll::roleOf (int voice) const
{
    // An out-of-range voice, negative ones included, answers null instead of reading past roles.
    return voice >= 0 && voice < (int) roles.size() ? roles[(size_t) voice] : nullptr;
}

bool GeneratorRoll::isNoiseVoice (int voice) const
{
    // An out-of-range voice is never a noise voice.
    return voice >= 0 && voice < (int) voices.size() && keyOf (voices[(size_t) voice].module).startsWith ("sou");
}

int GeneratorRoll::countOf (const juce::String& type) const
{
    // find adds no entry for an unplaced type, unlike the operator[] used in prepareChannelOrders;
    // such a type counts 0.
    const auto found = typeMap.find (type);
    return found != typeMap.end() ? (int) found->second.size() : 0;
}

juce::String GeneratorRoll::envelopeOf (int voice) const
{
    // The first entry for the voice wins. A voice with no envelope gives an empty prefix, and
    // gateOf below works the same way.
    for (const auto& entry : voiceEnvelopes)
        if (entry.voice == voice)
            return entry.prefix;
    return {};
}

juce::String GeneratorRoll::gateOf (int voice) const
{
    for (const auto& entry : voiceGates)
        if (entry.voice == voice)
            return entry.prefix;
    return {};
}

float GeneratorRoll::valueOf (const juce::String& parameterId, float fallback) const
{
    // An unknown parameter id answers fallback instead of failing.
    const auto* raw = processor.getParameterState().getRawParameterValue (parameterId);
    return raw != nullptr ? raw->load() : fallback;
}

//==============================================================================
namespace
{
/** The type prefixes a Repatch recognises in the rack, in the order it looks them up. */
const char* const repatchTypeOrder[] = { "midi", "out", "osc", "env", "lpg", "flt", "dly", "rev", "sou", "pen", "mix", "rtr",
                                         "tws", "shf", "rot", "spc", "seq", "kbd", "loop", "atl", "pdx", "cas", "mm" };

/** The number of two-space pairs a rack-size setting stands for. */
int rackPairs (int spaces)
{
    // Example: 4 spaces give 2 pairs, 13 give 7 (rounded up) and 24 give 12. Values below 4 give 2
    // and values above 24 give 12, so a rack always spans 4 to 24 spaces.
    if (spaces < 4)
        return 2;
    if (spaces <= 24)
        return (spaces + 1) / 2;
    return 12;
}

juce::String densityWord (float density)
{
    // Example: a density of 0.5 reads "moderately patched". The cut points fall roughly at thirds
    // of the 0 to 1 range.
    if (density < 0.36f)
        return "lightly patched";
    if (density < 0.72f)
        return "moderately patched";
    return "densely patched";
}

class Generator
{
public:
    // The members are built in declaration order, and random is declared before roll, so the
    // stream exists before roll is handed it. Keep that order.
    Generator (TalvorProcessor& p, int s, bool isRepatch)
        : processor (p), state (p.getParameterState().state), seed (s), repatch (isRepatch),
          roll (p, random, isRepatch, s)
    {
    }

    juce::String run()
    {
        // Read before any cable or knob is touched, so the bay types describe the rack as it stood
        // before this roll.
        const auto bayTypes = collectUtilityBayTypes (processor);
        // Locks are read first so every later step that takes roll.lockSet sees them. A repatch
        // reads the locks stored in state, with animation locks only when rpUseAnimLocks is set. A
        // new roll uses the held-knob registry.
        roll.lockSet = repatch ? readKnobLocks (state, readSettingBool (state, "rpUseAnimLocks", false))
                               : heldKnobRegistry();

        for (const char* key : { "randSmart", "rpSmart", "rkSmart" })
            state.removeProperty (key, nullptr);

        // Reseeding here makes the main stream depend only on seed, so the same seed and settings
        // give the same sequence of draws.
        random.setSeed ((juce::int64) seed);
        // Both a new roll and a repatch wire from no cables at all.
        removeEveryCable();
        if (! repatch)
            startAfresh();

        // The order of these steps matters: tempo needs the palette, chooseKey needs the
        // direction, fill needs the density, and randomiseKnobs needs the placed layout.
        chooseDirectionAndMaterial();
        chooseRack();
        placeModules();
        if (! repatch)
            setFirstValues();

        // The fifth argument is true for every new roll, and for a repatch only when melodicAmount
        // is above 0.5.
        randomiseKnobs (processor, random, layoutKeys(), knobVariation(), ! repatch || roll.melodicAmount > 0.5f,
                        roll.lockSet);

        prepareChannelOrders();
        // This value is used only when repatching; runGenerationPass hands a new roll a fixed
        // stacking of 0.25.
        roll.stackingAmount = (float) readSettingNumber (state, "rpStack", 0.45, 0.0, 1.0);
        roll.fanIn.clear();

        wireVoicesAndRouting (roll);
        runGenerationPass();
        setMasterLevel();
        if (! repatch)
            runEverySequencer();

        // The sequencers are programmed after the generation pass and the master level, and before
        // the effect returns and the side-stream passes.
        programmeMusic();
        setEffectReturnLevels (roll);
        runSideStreamPasses (bayTypes);

        processor.ensureCabinet();
        writeCablesToState (processor);
        // The layout is set again here. programmeMusic set it once before applySmartIdea, which
        // receives only the processor.
        processor.setCabinetLayout (roll.layout);

        // The name is drawn last from the main stream, after the density word has been fixed.
        const auto name = nameThePatch();

        resetAnimation (processor);
        processor.notifyCablesChanged();
        // A repatch leaves any running morph alone.
        if (! repatch)
            processor.cancelMorph();
        return name;
    }

private:
    TalvorProcessor& processor;
    juce::ValueTree state;
    const int seed;
    const bool repatch;
    juce::Random random; // the main stream
    GeneratorRoll roll;

    bool caseVary = false;
    float densityMin = 0.12f, densityMax = 1.0f;
    float caseMin = 0.55f, caseMax = 1.0f;

    juce::StringArray layoutKeys() const
    {
        juce::StringArray keys;
        for (const auto& entry : roll.layout)
            keys.add (entry.first);
        return keys;
    }

    float knobVariation() const
    {
        // The defaults are 0.25 for a repatch and 0.3 for a new roll.
        return repatch ? (float) readSettingNumber (state, "rpKnobVar", 0.25)
                       : (float) readSettingNumber (state, "randKnobVar", 0.3);
    }

    //==============================================================================
    void removeEveryCable()
    {
        auto& graph = processor.getGraph();
        // The writer lock is held for the swap, so no other writer can change the graph while its
        // cable list is replaced.
        const juce::ScopedLock sl (graph.getWriterLock());
        graph.setCables ({});
    }

    /** A new patch starts from nothing: noise modules forget their voltages, loopers their
        recordings, and every knob, held ones too, goes back to its default. */
    void startAfresh()
    {
        for (auto* noise : processor.sou.modules)
            if (noise != nullptr)
                noise->resetRequest.store (true);

        for (auto* looper : processor.loop.modules)
            if (looper != nullptr)
                looper->clearEvents();

        for (auto* p : processor.getParameters())
            if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (parameter->getValue() != parameter->getDefaultValue())
                    parameter->setValueNotifyingHost (parameter->getDefaultValue());
    }

    //==============================================================================
    void chooseDirectionAndMaterial()
    {
        const bool melodicRandom = readSettingBool (state, "rpMelodicRandom", false);
        // The default amount is 0.7, clamped to 0 to 1. rpMelodicRandom replaces it with a
        // main-stream draw.
        roll.melodicAmount = melodicRandom ? random.nextFloat() : (float) readSettingNumber (state, "rpMelodic", 0.7, 0.0, 1.0);

        // Direction.
        int direction = readSoundDirection (state);
        if (direction == soundDirectionAny)
            direction = random.nextInt (4);
        roll.direction = direction;
        roll.melodic = direction == soundDirectionMelodic || direction == soundDirectionMelodicRhythmic;
        roll.rhythmic = direction == soundDirectionRhythmic || direction == soundDirectionMelodicRhythmic;
        // Only directions numbered above explore count as smart.
        roll.smart = direction > soundDirectionExplore;
        const bool explore = direction == soundDirectionExplore;

        // Palette.
        if (explore)
        {
            roll.paletteIndex = explorePalette;
        }
        else
        {
            // A value of -1, or any value out of range, means no fixed palette. Rhythmic rolls
            // then draw one of 7 rhythmic rows from a bag, and the others draw from all palettes.
            const int fixed = readSettingInt (state, "soundPalette", -1, -1, numSoundPalettes);
            if (fixed >= 0 && fixed < numSoundPalettes)
                roll.paletteIndex = fixed;
            else if (direction == soundDirectionRhythmic)
                roll.paletteIndex = rhythmicPaletteRows()[(size_t) drawFromBag (state, random, rollBags::rhythmPalette, 7)];
            else
                roll.paletteIndex = drawFromBag (state, random, rollBags::palette, numSoundPalettes);

            state.setProperty (rollBags::palette.last, roll.paletteIndex, nullptr);
        }

        // This runs after the palette is chosen, because a melodic roll clamps its tempo range to
        // the palette's range.
        chooseTempo();

        // Rhythm material.
        if (roll.smart && roll.rhythmic)
            roll.kitIndex = drawFromBag (state, random, rollBags::rhythmKit, numRhythmKits);

        int offset = 0;
        if (direction == soundDirectionRhythmic)
        {
            roll.sceneIndex = drawFromBag (state, random, rollBags::rhythmScene, numRhythmScenes);
            roll.sceneActive = true;
            // Only the rhythmic direction activates a scene. It shifts the pulse by -1, 0 or +1,
            // and rotation gains 0 to 3 only while a scene is active.
            offset = random.nextInt (3) - 1;
        }
        // Example: a scene pulseBase of 12 with an offset of +1 clamps back to 12.
        roll.pulseBase = juce::jlimit (1, 12, roll.scene().pulseBase + offset);
        roll.rotationBase = roll.scene().rotationBase + (roll.sceneActive ? random.nextInt (4) : 0);

        roll.noiseAllowed = true;
        if (roll.smart && roll.rhythmic)
            roll.noiseAllowed = drawFromBag (state, random, rollBags::rhythmColour, 8) < 3;

        chooseKey();

        // Smart rolls draw the voice character from a bag. Other rolls draw one of 0 to 5
        // directly.
        roll.voiceCharacter = roll.smart ? drawFromBag (state, random, rollBags::voice, 6) : random.nextInt (6);
        state.setProperty ("smartArrangement", roll.smart, nullptr);
        // Example: a tempo of 120 gives 2 beats per second.
        roll.beatsPerSecond = roll.tempo / 60.0f;

        // What may be racked and how dense the cabling is.
        roll.allowMidi = readSettingBool (state, repatch ? "rpMidi" : "randomMidi", true);
        roll.allowReverb = readSettingBool (state, repatch ? "rpReverb" : "randReverb", true);
        roll.allowDelay = readSettingBool (state, repatch ? "rpDelay" : "randDelay", true);

        caseVary = readSettingBool (state, "randCaseVary", false);
        densityMin = (float) readSettingNumber (state, "randPatchMin", 0.12, 0.0, 1.0);
        densityMax = (float) readSettingNumber (state, "randPatchMax", 1.0, 0.0, 1.0);
        // A random repatch density widens the range to 0.05 to 1. Otherwise min and max are both
        // set to rpDensity, so placeModules gets exactly that density: min + r * 0.
        if (repatch)
        {
            if (readSettingBool (state, "rpDensityRandom", false))
            {
                densityMin = 0.05f;
                densityMax = 1.0f;
            }
            else
            {
                densityMin = densityMax = (float) readSettingNumber (state, "rpDensity", 0.6, 0.0, 1.0);
            }
        }
        caseMin = (float) readSettingNumber (state, "randCaseMin", 0.55, 0.0, 1.0);
        caseMax = (float) readSettingNumber (state, "randCaseMax", 1.0, 0.0, 1.0);

        // The idea is drawn on every roll, repatch included. placeModules places its kinds, and
        // nameThePatch uses its name for non-smart rolls.
        roll.idea = patchIdeas()[(size_t) random.nextInt ((int) patchIdeas().size())];
    }

    void chooseTempo()
    {
        const auto& connection = processor.getConnectionState();
        // The clock tempo counts only while following the clock. Zero or a non-finite value falls
        // back to a generated tempo.
        const float clockTempo = connection.followClock.load() ? connection.clockTempo.load() : 0.0f;

        // A separate stream keeps any tempo draws from shifting the main stream.
        juce::Random tempoStream (sideStreamSeed (seed, GeneratorStreamTags::tempo));
        // Only the three tempo keys are copied into this scratch tree, so the clamped range can be
        // written without changing the stored settings.
        juce::ValueTree tempoTree ("TEMPO");
        for (const char* key : { "soundTempoMin", "soundTempoMax", "generationTempo" })
            if (state.hasProperty (key))
                tempoTree.setProperty (key, state.getProperty (key), nullptr);

        const int a = readSettingInt (state, "soundTempoMin", 60, 40, 220);
        const int b = readSettingInt (state, "soundTempoMax", 160, 40, 220);
        // Example: settings of 60 to 160 with a palette of 80 to 140 give 80 to 140. A palette of
        // 170 to 200 makes high (160) fall below low (170), so the settings' range is used
        // unchanged.
        if (roll.melodic)
        {
            const auto& palette = roll.palette();
            const int low = juce::jmax (juce::jmin (a, b), palette.tempoMin);
            const int high = juce::jmin (palette.tempoMax, juce::jmax (a, b));
            if (high >= low)
            {
                tempoTree.setProperty ("soundTempoMin", low, nullptr);
                tempoTree.setProperty ("soundTempoMax", high, nullptr);
            }
        }

        const float tempo = clockTempo > 0.0f && std::isfinite (clockTempo)
                                ? clockTempo
                                : (float) pickGenerationTempo (tempoTree, tempoStream);
        roll.tempo = tempo;

        const bool explore = roll.direction == soundDirectionExplore;
        state.setProperty ("lastSoundDirection", roll.direction, nullptr);
        // Explore stores a tempo of 0 both in state and in the patch tempo.
        state.setProperty ("generationTempo", explore ? 0.0 : (double) tempo, nullptr);
        processor.getConnectionState().patchTempo.store (explore ? 0.0f : tempo);
    }

    void chooseKey()
    {
        // The key changes only for melodic rolls, and only while soundVaryKeyScale is on (the
        // default).
        if (! roll.melodic || ! readSettingBool (state, "soundVaryKeyScale", true))
            return;

        const int oldRoot = readSettingInt (state, "soundRoot", 0, 0, 11);
        const int oldScale = readSettingInt (state, "soundScale", 11, 0, 15);
        const auto& scales = newKeyScales();

        int root = random.nextInt (12);
        int position = random.nextInt (7);
        // Adding 1 to 11 modulo 12 always lands on a different root. Example: an old root of 3, a
        // draw of 3 and an added 4 give (3 + 5) % 12 = 8.
        if (root == oldRoot)
            root = (root + random.nextInt (11) + 1) % 12;
        // Adding 1 to 6 modulo 7 always moves to a different position among the seven. A scale not
        // found at the drawn position is kept without a second draw.
        if (scales[(size_t) position] == oldScale)
            position = (random.nextInt (6) + position + 1) % 7;

        roll.rootKey = root;
        roll.scale = scales[(size_t) position];
        state.setProperty ("soundRoot", root, nullptr);
        state.setProperty ("soundScale", roll.scale, nullptr);
    }

    //==============================================================================
    void chooseRack()
    {
        // A new rack size is drawn only for new rolls with randCaseSize on. A repatch keeps the
        // processor's current size.
        if (! repatch && readSettingBool (state, "randCaseSize", true))
        {
            const int a = rackPairs (readSettingInt (state, "randSizeMin", 4, -1000, 1000));
            const int b = rackPairs (readSettingInt (state, "randSizeMax", 24, -1000, 1000));
            const int low = 2 * juce::jmin (a, b);
            const int high = 2 * juce::jmax (a, b);
            // Example: settings of 4 and 24 give 2 and 12 pairs, so low = 4, high = 24 and the
            // size is 4 + 2 * nextInt (11). That is an even size from 4 to 24.
            processor.setCabinetSize (low + 2 * random.nextInt ((high - low) / 2 + 1));
        }

        // This runs after the size is set, so the occupancy matches the rack.
        roll.clearRack (processor.getCabinetSize());
        roll.layout.clear();
        roll.typeMap.clear();

        if (repatch)
            takeCurrentRack();
    }

    void takeCurrentRack()
    {
        auto layout = processor.getCabinetLayout();

        if (readSettingBool (state, "rpReorder", false))
        {
            if (readSettingBool (state, "rpFlowOrder", false))
                std::stable_sort (layout.begin(), layout.end(), [] (const auto& x, const auto& y) {
                    return moduleTypeOrder (x.first) < moduleTypeOrder (y.first);
                });
            else
                shuffleEntries (layout, random);

            // The new order only counts when every module finds a place again.
            std::vector<char> taken ((size_t) roll.rackSize, 0);
            bool allPlaced = true;
            for (auto& entry : layout)
            {
                const int width = moduleWidth (entry.first);
                int found = -1;
                // First fit: each module takes the lowest run of free spaces wide enough for it.
                for (int m = 0; m + width <= roll.rackSize && found < 0; ++m)
                {
                    // A module may not cross a 6-space row. Example: width 2 at space 5 gives 5 +
                    // 2 = 7, so that space is skipped.
                    if (m % 6 + width > 6)
                        continue;
                    bool free = true;
                    for (int k = 0; k < width; ++k)
                        free = free && taken[(size_t) (m + k)] == 0;
                    if (free)
                        found = m;
                }

                if (found < 0)
                {
                    allPlaced = false;
                    break;
                }
                for (int k = 0; k < width; ++k)
                    taken[(size_t) (found + k)] = 1;
                entry.second = found;
            }

            // If any module fails to fit, the original layout and its spaces are restored whole.
            if (! allPlaced)
                layout = processor.getCabinetLayout();
        }

        roll.layout = layout;
        for (const auto& [key, space] : roll.layout)
        {
            const int width = moduleWidth (key);
            for (int k = 0; k < width; ++k)
                if (space + k >= 0 && space + k < roll.rackSize)
                    roll.occupancy[(size_t) (space + k)] = 1;

            bool recorded = false;
            // The key is recorded under the first type in repatchTypeOrder whose instance id
            // matches it. A key that matches no type stays in the layout but not in typeMap.
            for (const char* type : repatchTypeOrder)
            {
                for (int i = 0; i < maxModulesOfType (type) && ! recorded; ++i)
                {
                    if (makeModuleId (type, i) == key)
                    {
                        roll.typeMap[type].push_back (i);
                        recorded = true;
                    }
                }
                if (recorded)
                    break;
            }
        }
    }

    //==============================================================================
    void place (const char* type) { roll.placeModule (type); }

    void placeModules()
    {
        const int size = roll.rackSize;

        // The core of each direction.
        if (roll.melodic)
            for (const char* type : { "osc", "out", "rot", "env", "lpg" })
                place (type);
        else if (roll.rhythmic)
            for (const char* type : { "osc", "out", "env", "lpg", "rot" })
                place (type);
        else if (size < 8)
            for (const char* type : { "osc", "lpg", "env", "out" })
                place (type);

        // Larger smart racks add sequencers, oscillators, rhythm parts and effects in steps at 12,
        // 18 and 24 spaces. Delay and reverb depend on what the roll allows.
        if (roll.smart)
        {
            if (size >= 12)
            {
                place ("seq");
                place ("osc");
                if (roll.rhythmic && ! roll.hasModulesOfType ("rot"))
                    place ("rot");
                if (roll.rhythmic)
                {
                    place ("pen");
                    place ("sou");
                }
                if (roll.allowDelay)
                    place ("dly");
                if (roll.allowReverb)
                    place ("rev");
                if (size >= 18)
                {
                    // A 65% chance.
                    if (random.nextFloat() < 0.65f)
                        place ("cas");
                    for (const char* type : { "osc", "seq", "osc" })
                        place (type);
                }
                if (size >= 24)
                    for (const char* type : { "env", "lpg", "seq", "osc", "osc" })
                        place (type);
                if (roll.rhythmic && size >= 18 && random.nextBool())
                    place ("pen");
            }
            // Smart rhythmic racks of 8 to 11 spaces get their pen and sou here instead of in the
            // block above.
            if (roll.rhythmic && size >= 8 && size <= 11)
            {
                place ("pen");
                place ("sou");
            }
        }

        // The patch idea.
        for (const auto& type : roll.idea.coreKinds)
            roll.placeModule (type);

        auto optional = roll.idea.optionalKinds;
        std::vector<juce::String> kinds (optional.begin(), optional.end());
        // The optional kinds are shuffled first, so when space runs out it is not always the same
        // kinds that miss out. Each one then gets an 80% chance.
        shuffleEntries (kinds, random);
        for (const auto& type : kinds)
            if (random.nextFloat() < 0.8f)
                roll.placeModule (type);

        // Density and how full the case gets.
        roll.density = densityMin + random.nextFloat() * (densityMax - densityMin);
        roll.densityWord = densityWord (roll.density);

        int target = size;
        if (caseVary)
        {
            const float share = caseMin + random.nextFloat() * (caseMax - caseMin);
            // Example: a 24-space rack with a share of 0.6 gives lround (14.4) = 14 spaces. At
            // least 1 space is always used.
            target = juce::jlimit (1, size, (int) std::lround ((float) size * share));
        }

        fill (target);
    }

    void fill (int target)
    {
        // This is capped at 64 rounds, and it stops once the used spaces reach target.
        for (int round = 0; round < 64 && roll.rackSize - roll.freeSpaces() < target; ++round)
        {
            std::vector<const char*> bag;
            for (const auto& entry : moduleFillTable())
            {
                const int count = roll.countOf (entry.kind);
                if (count < entry.cap)
                    bag.insert (bag.end(), (size_t) juce::jmax (entry.weight - count, 1), entry.kind);
            }
            if (bag.empty())
                return;

            if (roll.placeModule (bag[(size_t) random.nextInt ((int) bag.size())]))
                continue;

            // If the drawn kind does not fit, each bag entry is tried in order. When none fits the
            // rack is full for this table, so filling ends.
            bool placed = false;
            for (const char* kind : bag)
                if ((placed = roll.placeModule (kind)))
                    break;
            if (! placed)
                return;
        }
    }

    //==============================================================================
    /** A dice roll's module presets and the first values of sequencers, clocks and
        oscillator transpositions. */
    void setFirstValues()
    {
        // Transposes in semitones: 3 of the 8 entries are 0 and 3 are octaves down, so a drawn
        // transpose is most often none or downward.
        static const int semitones[] = { -24, -12, -12, 0, 0, 0, 7, 12 };

        for (const auto& [key, space] : roll.layout)
        {
            juce::ignoreUnused (space);
            const auto type = moduleTypeOfKey (key);

            // The midi and out modules get no preset. Every other type with presets gets one of
            // them at random.
            if (type != "midi" && type != "out")
            {
                const auto& presets = builtInModulePresets (type);
                if (! presets.empty())
                    for (const auto& pair : presets[(size_t) random.nextInt ((int) presets.size())].values)
                        roll.setKnob (key + pair.first, pair.second);
            }

            if (type == "seq")
            {
                // Both lanes get 4 to 16 steps, a rate of 1 to 8 and step values of 0 to 6, with
                // all 16 steps playing.
                for (const char* lane : { "A", "B" })
                {
                    const auto prefix = key + lane;
                    roll.setKnob (prefix + ".run", 1.0f);
                    roll.setKnob (prefix + ".quant", 1.0f);
                    roll.setKnob (prefix + ".root", (float) random.nextInt (12));
                    roll.setKnob (prefix + ".scale", (float) random.nextInt (16));
                    roll.setKnob (prefix + ".rate", 1.0f + 7.0f * random.nextFloat());
                    roll.setKnob (prefix + ".steps", (float) (4 + random.nextInt (13)));
                    roll.setKnob (prefix + ".gate", 0.0f);
                    for (int step = 1; step <= 16; ++step)
                    {
                        roll.setKnob (prefix + ".s" + juce::String (step), 6.0f * random.nextFloat());
                        roll.setKnob (prefix + ".play" + juce::String (step), 1.0f);
                    }
                }
            }
            else if (type == "rot")
            {
                roll.setKnob (key + ".run", 1.0f);
                roll.setKnob (key + ".quant", 1.0f);
                roll.setKnob (key + ".root", (float) random.nextInt (12));
                roll.setKnob (key + ".scale", (float) random.nextInt (16));
                roll.setKnob (key + ".rate", 0.8f + 5.2f * random.nextFloat());
                // Rot gets 4 to 12 steps and a rate of 0.8 to 6, with all 12 stages set and
                // playing.
                roll.setKnob (key + ".steps", (float) (4 + random.nextInt (9)));
                roll.setKnob (key + ".gate", 0.0f);
                for (int stage = 1; stage <= 12; ++stage)
                {
                    roll.setKnob (key + ".s" + juce::String (stage), 6.0f * random.nextFloat());
                    roll.setKnob (key + ".play" + juce::String (stage), 1.0f);
                }
            }
            else if (type == "pen")
            {
                roll.setKnob (key + ".run", 1.0f);
                roll.setKnob (key + ".rate", 1.5f + 6.5f * random.nextFloat());
                // There is a 40% chance of a swing of 2 to 7, and none otherwise.
                roll.setKnob (key + ".swing", random.nextFloat() < 0.4f ? 2.0f + 5.0f * random.nextFloat() : 0.0f);
            }
            else if (type == "osc" || type == "tws" || type == "atl" || type == "pdx")
            {
                roll.setKnob (key + ".transpose", (float) semitones[random.nextInt (8)]);
            }
        }
    }

    void prepareChannelOrders()
    {
        // A new roll keeps these identity orders. Only a repatch shuffles them below.
        roll.gateChannelOrder = { 0, 1, 2, 3 };
        roll.envelopeChannelOrder = { 0, 1, 2, 3 };
        roll.filterChannelOrder = { 0, 1, 2 };

        if (! repatch)
            return;

        if (! roll.allowMidi)
        {
            // A disallowed type is emptied rather than erased, so its key stays in typeMap with no
            // instances.
            roll.typeMap["midi"].clear();
            roll.typeMap["kbd"].clear();
        }
        if (! roll.allowReverb)
            roll.typeMap["rev"].clear();
        if (! roll.allowDelay)
            roll.typeMap["dly"].clear();

        for (auto& [type, instances] : roll.typeMap)
        {
            juce::ignoreUnused (type);
            // Shuffling each type's instance list changes which instances the wiring picks first.
            shuffleEntries (instances, random);
        }
        shuffleEntries (roll.gateChannelOrder, random);
        shuffleEntries (roll.envelopeChannelOrder, random);
        shuffleEntries (roll.filterChannelOrder, random);
    }

    //==============================================================================
    void runGenerationPass()
    {
        const bool allModules = readSettingBool (state, "rpAllModules", false);
        // A repatch outside explore runs the pass only when rpAllModules is set. Otherwise it
        // records no pass cables.
        if (repatch && roll.direction != soundDirectionExplore && ! allModules)
        {
            roll.passCables = 0;
            return;
        }

        // The pass keeps the lockSet pointer without owning it. That is safe here because roll
        // outlives this local pass. Stacking is 0.25 and the pitch chance is 0.7 for a new roll.
        // Every module gets a cable on a new roll or with rpAllModules set.
        GenerationPass pass (processor, random, roll.layout, roll.density, repatch ? roll.stackingAmount : 0.25f,
                             repatch ? roll.melodicAmount : 0.7f, ! repatch || allModules, roll.allowMidi,
                             roll.allowReverb, roll.allowDelay, &roll.lockSet, roll.direction != soundDirectionExplore);
        roll.passCables = pass.cablePatch();
    }

    void setMasterLevel()
    {
        const int n = roll.outputFeeds();
        // Example: 1 feed gives 7, 4 feeds give 3.5, and 9 feeds give 2.33, which clamps to 2.5.
        // With no feeds, 7 / 0 is infinite and clamps to 7.
        roll.setKnob ("out.master", juce::jlimit (2.5f, 7.0f, 7.0f / std::sqrt ((float) n)));
    }

    void runEverySequencer()
    {
        // Run is set for every possible instance up to the type's maximum, placed or not.
        for (int i = 0; i < maxModulesOfType ("seq"); ++i)
            for (const char* lane : { "A", "B" })
                roll.setKnob (makeModuleId ("seq", i) + lane + ".run", 1.0f);
        for (int i = 0; i < maxModulesOfType ("pen"); ++i)
            roll.setKnob (makeModuleId ("pen", i) + ".run", 1.0f);
        for (int i = 0; i < maxModulesOfType ("rot"); ++i)
            roll.setKnob (makeModuleId ("rot", i) + ".run", 1.0f);
    }

    void programmeMusic()
    {
        const bool explore = roll.direction == soundDirectionExplore;
        // Explore skips sequencer programming and stores an empty notice.
        const auto notice = explore ? juce::String() : programmeSequencers (roll);

        state.setProperty ("generationNotice", notice, nullptr);
        processor.setCabinetLayout (roll.layout);
        applySmartIdea (processor, seed, 1.0f, false, roll.lockSet);

        if (roll.smart)
            programmeArrangement (roll);
    }

    void runSideStreamPasses (const UtilityBayTypes& bayTypes)
    {
        // Each pass has its own stream, so adding or removing one pass does not change the draws
        // of the others or of the main stream.
        juce::Random atlas (sideStreamSeed (seed, GeneratorStreamTags::atlas));
        voiceMacroOscillators (roll, atlas);

        if (repatch)
        {
            juce::Random paradox (sideStreamSeed (seed, GeneratorStreamTags::paradox));
            randomiseParadoxKnobs (processor, paradox, roll.melodic, roll.lockSet);
            juce::Random cascade (sideStreamSeed (seed, GeneratorStreamTags::cascade));
            randomiseCascadeKnobs (processor, cascade, roll.melodic, roll.lockSet);
        }

        juce::Random utility (sideStreamSeed (seed, GeneratorStreamTags::utility));
        const int bays = setUpUtilityBays (processor, utility, layoutKeys(), bayTypes, roll.lockSet);
        // The master level is scaled down by the share the feeds keep once the bays are added.
        // Example: 2 feeds give 7 / sqrt 2 = 4.95, and 2 bays then scale it by sqrt (2 / 4) to
        // 3.5. It is not clamped again here.
        if (bays > 0)
        {
            const float n = (float) roll.outputFeeds();
            roll.setKnob ("out.master", roll.valueOf ("out.master", 7.0f) * std::sqrt (n / ((float) bays + n)));
        }
    }

    juce::String nameThePatch()
    {
        // The words are always drawn, repatch included, even though a repatch then keeps any
        // existing name.
        auto name = pickPatchNameWords (random);
        const auto& words = roll.densityWord;

        if (repatch)
        {
            const auto current = state.getProperty ("patchName", juce::String()).toString();
            if (current.isNotEmpty())
                name = current;

            state.setProperty ("patchName", name, nullptr);
            state.setProperty ("patchIdea",
                               "repatched / "
                                   + (roll.smart ? juce::String (roll.palette().name) : soundDirectionNames()[roll.direction])
                                   + "  -  " + words,
                               nullptr);
            // A repatch also records its density and cable count.
            state.setProperty ("rpLastDensity", (double) roll.density, nullptr);
            state.setProperty ("rpLastCableCount", roll.cableCount(), nullptr);
            return name;
        }

        state.setProperty ("patchName", name, nullptr);
        juce::String idea;
        // Smart directions describe the direction with the active scene or the palette. Explore,
        // and any direction numbered at or below it, use the idea's name.
        if (roll.direction > soundDirectionExplore)
            idea << soundDirectionNames()[roll.direction] << " / "
                 << (roll.sceneActive ? roll.scene().name : roll.palette().name);
        else
            idea << roll.idea.name;
        state.setProperty ("patchIdea", idea + "  -  " + words, nullptr);
        return name;
    }
};
} // namespace

juce::String& generateRandomPatch (TalvorProcessor& processor, juce::String& patchName, int seed, bool repatch)
{
    // A temporary Generator does the whole roll. Its name is written into patchName, and that same
    // reference is returned.
    patchName = Generator (processor, seed, repatch).run();
    return patchName;
}
