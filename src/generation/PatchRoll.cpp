/*
 * Building blocks and state for one roll of the random patch generator. Module keys are derived
 * from a type and an instance count, and a key can be reduced back to its type. placeModule keeps
 * occupancy, layout and typeMap in step. slotOfModuleType rebuilds keys from typeMap to find
 * processor indices. tryAddCable goes straight into the graph and counts in fanIn what the roll
 * added per input; reclockEnvelopeTrigger uses fanIn when it removes cables. Two backward walks
 * over the audio cables find the lowest oscillator pitch reaching an input and the envelope that
 * opens a gate on the path.
 */
#include "generation/PatchRoll.h"

#include "engine/Cabinet.h"

#include <cmath>
#include <set>

using talvor::Cable;
using talvor::PortKind;

namespace
{
// These types are suffixed with a capital letter per instance, A for the first, so only 26
// instances can have a key.
const char* const letteredTypes[] = { "atl", "pdx", "cas", "mm", "env", "lpg", "flt", "dly", "rev",
                                      "sou", "pen", "mix", "rtr", "tws", "shf", "rot", "spc", "loop" };

// The index of a type here is its sort position.
const char* const rackTypeOrder[] = { "midi", "kbd", "seq", "rot", "pen", "sou", "osc", "tws", "atl", "pdx", "flt", "cas",
                                      "spc", "shf", "env", "lpg", "mm", "dly", "rev", "loop", "mix", "rtr", "out" };

bool startsWithAny (const juce::String& key, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes)
        if (key.startsWith (prefix))
            return true;
    return false;
}

// Reads the unnormalised current value, or the fallback when no parameter has that id.
float rawValue (TalvorProcessor& processor, const juce::String& id, float fallback)
{
    const auto* value = processor.getParameterState().getRawParameterValue (id);
    return value != nullptr ? value->load() : fallback;
}

// The bounds are checked before indexing, so an unknown module or port counts as not audio and the
// walks never follow control cables.
bool isAudioOutput (TalvorProcessor& processor, int module, int output)
{
    const auto* m = processor.getGraph().getModule (module);
    return m != nullptr && output >= 0 && output < (int) m->outputs.size()
        && m->outputs[(size_t) output].kind == (int) PortKind::audio;
}

/** Modules whose inputs and outputs pair by channel: a walk back through one stays on
    the channel it came in on. */
bool pairsChannels (const juce::String& key)
{
    return startsWithAny (key, { "lpg", "flt", "cas", "dly" });
}

/** A backward walk over the audio cables from (module, port). `visit` is called for
    each module reached with the port it was reached at; returning true stops the walk
    there (the walk does not go past that module). */
template <typename Visit>
void walkAudioBackwards (TalvorProcessor& processor, const std::vector<Cable>& cables, int module, int port,
                         Visit&& visit)
{
    // Pairs of module and port already expanded; this ends cycles in the cable graph.
    std::set<std::pair<int, int>> visited;
    std::vector<std::pair<int, int>> stack { { module, port } };

    while (! stack.empty())
    {
        // Depth-first: the most recently pushed source is expanded next.
        const auto here = stack.back();
        stack.pop_back();
        if (! visited.insert (here).second)
            continue;

        const auto key = processor.getModuleKey (here.first);
        // When visit returns true, the walk does not look at this module's inputs.
        if (visit (here.first, here.second, key))
            continue;

        // The port here is the output the walk arrived through (or the starting input). For a
        // paired module reached at its output 2, only cables into its input 2 are followed; other
        // modules follow cables into every input.
        const bool sameChannel = pairsChannels (key);
        for (const auto& c : cables)
        {
            if (c.destModule != here.first || (sameChannel && c.destPort != here.second))
                continue;
            // Only sources whose port is an audio output are pushed.
            if (isAudioOutput (processor, c.sourceModule, c.sourcePort))
                stack.emplace_back (c.sourceModule, c.sourcePort);
        }
    }
}
} // namespace

//==============================================================================
juce::String makeModuleId (const juce::String& type, int instance)
{
    if (instance < 0)
        return {};

    // Single-instance types keep the bare type as key.
    if (type == "midi" || type == "out")
        return type;

    // Oscillators are always numbered from 1: instance 0 gives "osc1".
    if (type == "osc")
        return "osc" + juce::String (instance + 1);

    // The first sequencer or keyboard is bare; instance 1 gives "seq2".
    if (type == "seq" || type == "kbd")
        return instance == 0 ? type : type + juce::String (instance + 1);

    for (const char* lettered : letteredTypes)
        if (type == lettered)
            return instance < 26 ? type + juce::String::charToString ((juce::juce_wchar) ('A' + instance)) : juce::String();

    // Any other type gets an empty key, which placeModule treats as a refusal.
    return {};
}

int maxModulesOfType (const juce::String& type)
{
    if (type == "midi" || type == "out")
        return 1;

    return moduleWidth (type) == 2 ? 12 : 24;
}

juce::String moduleTypeOfKey (const juce::String& key)
{
    int end = key.length();
    // Scans back from the end while characters are digits or capitals. "lpgA1" gives "lpg"; a key
    // made only of such characters gives an empty type.
    while (end > 0)
    {
        const auto c = key[end - 1];
        if (! (juce::CharacterFunctions::isDigit (c) || (c >= 'A' && c <= 'Z')))
            break;
        --end;
    }
    return key.substring (0, end);
}

int moduleTypeOrder (const juce::String& key)
{
    const auto type = moduleTypeOfKey (key);
    for (int i = 0; i < (int) std::size (rackTypeOrder); ++i)
        if (type == rackTypeOrder[i])
            return i;
    // 99 sorts after every listed index.
    return 99;
}

const std::array<int, 16>& clockDivisionTable()
{
    static const std::array<int, 16> divisions { 1, 2, 3, 4, 5, 6, 7, 8, 12, 16, 24, 32, 48, 64, 96, 128 };
    return divisions;
}

bool isParameterFree (const HeldKnobSet& locked, const juce::RangedAudioParameter& parameter)
{
    // Non-float parameters are never held, whatever the locked set lists.
    return dynamic_cast<const juce::AudioParameterFloat*> (&parameter) == nullptr
        || locked.count (parameter.getParameterID()) == 0;
}

float minimumOscillatorFrequencyInto (TalvorProcessor& processor, int module, int input)
{
    // 20000 marks that no source lowered the result.
    float lowest = 20000.0f;
    walkAudioBackwards (processor, processor.getGraph().getCables(), module, input,
                        [&] (int, int, const juce::String& key) {
                            // Other modules return false, so the walk passes through them towards
                            // their sources.
                            if (! startsWithAny (key, { "osc", "atl", "pdx", "tws" }))
                                return false;

                            const float semitones = rawValue (processor, key + ".transpose", 0.0f)
                                                  + rawValue (processor, key + ".fine", 0.0f);
                            // Example: coarse 261.6256, transpose 12 and fine 0 give 2 × 261.6256
                            // = 523.25 Hz.
                            const float frequency = std::pow (2.0f, semitones / 12.0f)
                                                  * rawValue (processor, key + ".coarse", 261.6256f);
                            if (std::isfinite (frequency))
                                lowest = juce::jmin (lowest, frequency);
                            return true; // the walk ends at a sound source
                        });

    // A source at 20000 Hz or above never lowers the sentinel, so it is treated like no source.
    if (lowest >= 20000.0f)
        return 330.0f;
    // Example: 40 Hz becomes 55 Hz, and 2000 Hz becomes 1500 Hz.
    if (lowest < 55.0f)
        return 55.0f;
    return juce::jmin (lowest, 1500.0f);
}

std::pair<int, int> findEnvelopeOnAudioPath (TalvorProcessor& processor, int module, int port)
{
    // The cables are held in a local copy, so the walk and the lambda search the same list.
    const auto cables = processor.getGraph().getCables();
    std::pair<int, int> found { -1, -1 };

    walkAudioBackwards (processor, cables, module, port, [&] (int m, int p, const juce::String& key) {
        // Once an envelope is found, every later module stops at once, which drains the walk.
        if (found.first >= 0)
            return true;

        if (key.startsWith ("lpg"))
        {
            for (const auto& c : cables)
            {
                // A gate reached at audio port p takes its CV on input p + 4; reached at output 0,
                // the CV is input 4.
                if (c.destModule == m && c.destPort == p + 4
                    && processor.getModuleKey (c.sourceModule).startsWith ("env"))
                {
                    found = { c.sourceModule, c.sourcePort };
                    return true;
                }
            }
        }
        return false;
    });

    return found;
}

bool pairsDiffer (std::pair<int, int> a, std::pair<int, int> b)
{
    return a != b;
}

// An empty list gives false.
bool anyOtherModule (const std::vector<std::pair<int, int>>& ports, int module)
{
    for (const auto& p : ports)
        if (p.first != module)
            return true;
    return false;
}

// Only the voice number is compared; the prefix is ignored.
bool listsVoice (const std::vector<VoiceChannel>& list, const VoiceChannel& entry)
{
    for (const auto& e : list)
        if (e.voice == entry.voice)
            return true;
    return false;
}

bool outputZeroCabled (const std::vector<Cable>& cables, const GeneratedVoice& voice)
{
    // Port 0 is checked, not voice.output.
    for (const auto& c : cables)
        if (c.sourceModule == voice.module && c.sourcePort == 0)
            return true;
    return false;
}

bool triggerCabled (const std::vector<Cable>& cables, const GeneratedVoice& voice)
{
    // Input 5 is a macro oscillator's trigger.
    for (const auto& c : cables)
        if (c.destModule == voice.module && c.destPort == 5)
            return true;
    return false;
}

//==============================================================================
PatchRoll::PatchRoll (TalvorProcessor& p, juce::Random& r, bool isRepatch) : processor (p), random (r), repatch (isRepatch)
{
    // rackSize holds its default of 24 at this point, so the rack starts with 24 free spaces.
    clearRack (rackSize);
}

void PatchRoll::clearRack (int size)
{
    // Sizes below 1 become 1.
    rackSize = juce::jmax (1, size);
    occupancy.assign ((size_t) rackSize, 0);
}

int PatchRoll::freeSpaces() const
{
    int free = 0;
    for (const char taken : occupancy)
        free += taken == 0 ? 1 : 0;
    return free;
}

bool PatchRoll::hasModulesOfType (const juce::String& type) const
{
    const auto found = typeMap.find (type);
    return found != typeMap.end() && ! found->second.empty();
}

bool PatchRoll::placeModule (juce::String type)
{
    if (repatch)
        return false;

    // A second oscillator may come as a twisted dual oscillator (in a big rack with
    // room) or as a macro oscillator.
    if (type == "osc" && hasModulesOfType ("osc"))
    {
        // A single draw decides this. Below 0.2, with more than 17 spaces and more than 4 free,
        // the type becomes "pdx". Otherwise, below 0.65 it becomes "atl"; at 0.65 or above it
        // stays "osc". The draw is only made once an oscillator is already racked.
        const float x = random.nextFloat();
        if (x < 0.2f && rackSize > 17 && freeSpaces() > 4)
            type = "pdx";
        else if (x < 0.65f)
            type = "atl";
    }

    if (type == "flt" && random.nextFloat() < 0.5f)
        type = "cas";

    // The checks apply to the type after substitution.
    if ((type == "sou" && ! noiseAllowed) || ((type == "spc" || type == "shf") && melodic)
        || ((type == "midi" || type == "kbd") && ! allowMidi) || (type == "rev" && ! allowReverb)
        || (type == "dly" && ! allowDelay))
        return false;

    // The instance is the count already racked of this type.
    const int instance = typeMap.count (type) != 0 ? (int) typeMap[type].size() : 0;
    if (instance >= maxModulesOfType (type))
        return false;

    const auto key = makeModuleId (type, instance);
    if (key.isEmpty())
        return false;

    const int width = moduleWidth (key);

    // The output module must always find a place.
    if (type != "out" && ! hasModulesOfType ("out") && width >= freeSpaces())
        return false;

    // First fit from space 0.
    for (int space = 0; space + width <= rackSize; ++space)
    {
        // A module never crosses a multiple of six: width 2 at space 5 would end at 7, so it is
        // skipped and space 6 is tried.
        if (space % 6 + width > 6)
            continue;

        bool free = true;
        for (int k = 0; k < width; ++k)
            free = free && occupancy[(size_t) (space + k)] == 0;
        if (! free)
            continue;

        // Occupancy, layout and typeMap change together, and only on success; a refusal leaves all
        // three unchanged.
        for (int k = 0; k < width; ++k)
            occupancy[(size_t) (space + k)] = 1;
        layout.emplace_back (key, space);
        typeMap[type].push_back (instance);
        return true;
    }

    return false;
}

int PatchRoll::slotOfModuleType (const juce::String& type, int n) const
{
    const auto found = typeMap.find (type);
    if (found == typeMap.end() || n < 0 || n >= (int) found->second.size())
        return -1;

    // "midi" and "out" map to the processor's fixed indices instead of a key lookup.
    if (type == "midi")
        return processor.translatorIndex;
    if (type == "out")
        return processor.bridgeIndex;

    const auto key = makeModuleId (type, found->second[(size_t) n]);
    return key.isEmpty() ? -1 : processor.findModuleIndex (key);
}

void PatchRoll::setKnob (const juce::String& parameterId, float value)
{
    auto* parameter = processor.getParameterState().getParameter (parameterId);
    // Unknown ids and non-finite values are ignored.
    if (parameter == nullptr || ! std::isfinite (value))
        return;

    // Held knobs are skipped only in Repatch.
    if (repatch && ! isParameterFree (lockSet, *parameter))
        return;

    // The real value is converted to the normalised range the parameter stores.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float PatchRoll::uniformDraw (float a, float b)
{
    // Example: with nextFloat 0.5, uniformDraw (2, 4) gives 3.
    return random.nextFloat() * (b - a) + a;
}

int PatchRoll::cableCount() const
{
    auto& graph = processor.getGraph();
    // The count is read under the graph's writer lock.
    const juce::ScopedLock sl (graph.getWriterLock());
    return (int) graph.cablesWhileLocked().size();
}

bool PatchRoll::tryAddCable (int sourceModule, int sourceOutput, int destModule, int destInput)
{
    auto& graph = processor.getGraph();
    const Cable cable { sourceModule, sourceOutput, destModule, destInput, -1 };

    // The engine takes a cable from a module into itself, a roll never makes one; and
    // a roll stays within the cables the editor can show.
    if (sourceModule == destModule || ! graph.validateCable (cable) || cableCount() >= maxCables)
        return false;

    const auto end = std::make_pair (destModule, destInput);
    const auto* dest = graph.getModule (destModule);
    // Indexing without a bounds check relies on validateCable having accepted the cable.
    const bool audioInput = dest->inputs[(size_t) destInput].kind == (int) PortKind::audio;

    if (repatch && ! audioInput)
    {
        // Only control inputs in Repatch are limited. stackingAmount 0.8 allows 3, 0.45 allows 2,
        // and 0 allows 1. Only cables this roll added count.
        const int limit = stackingAmount > 0.7f ? 3 : stackingAmount > 0.0f ? 2 : 1;
        const auto counted = fanIn.find (end);
        if (counted != fanIn.end() && counted->second >= limit)
            return false;
    }

    if (! graph.addCable (cable))
        return false;

    // Counted only after the graph accepted the cable.
    ++fanIn[end];
    return true;
}

void PatchRoll::reclockEnvelopeTrigger (int voice, int clock, int clockOutput, bool keepOld)
{
    // Only the first entry for the voice is handled; the method returns after it.
    for (const auto& entry : voiceEnvelopes)
    {
        if (entry.voice != voice)
            continue;

        // "envA3": module "envA", channel 3, whose trigger is input 2.
        const auto envelopeKey = entry.prefix.dropLastCharacters (1);
        const int channel = entry.prefix.getTrailingIntValue();
        const int envelope = processor.findModuleIndex (envelopeKey);
        // -1 when the roll racked no such clock.
        const int clockModule = slotOfModuleType ("pen", clock);
        // A channel of 0 or no trailing digits gives -1, and the removal step is skipped.
        const int trigger = channel - 1;

        if (envelope >= 0 && trigger >= 0)
        {
            for (const auto& c : processor.getGraph().getCables())
            {
                if (c.destModule != envelope || c.destPort != trigger)
                    continue;

                // The fan-in count drops only when the removal succeeds, and never below zero.
                if (processor.getGraph().removeCable (c))
                {
                    const auto counted = fanIn.find ({ envelope, trigger });
                    if (counted != fanIn.end() && counted->second > 0)
                        --counted->second;
                }

                if (keepOld)
                    tryAddCable (c.sourceModule, c.sourcePort, clockModule, 1); // the clock's ratchet input
            }
        }

        tryAddCable (clockModule, clockOutput, envelope, trigger);
        // The voice is recorded even when the new cable was refused.
        reclockedVoices.push_back (voice);
        return;
    }
}

void PatchRoll::setClockDivision (const juce::String& suffix, int division)
{
    const auto& table = clockDivisionTable();
    for (int i = 0; i < (int) table.size(); ++i)
    {
        if (table[(size_t) i] == division)
        {
            // The division knob sweeps the 16 divisions over 0..10; aim inside the i-th.
            setKnob (currentClock + suffix, ((float) i + 0.25f) * 10.0f * 0.0625f);
            return;
        }
    }
}
