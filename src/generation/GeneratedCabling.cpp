/*
 * Builds the cables of a generated patch inside a GenerationPass. cablePatch runs seven steps in
 * order: audio chains that end at the bridge module, then lists of control sources and targets,
 * then set-up of sources already in use, modulation, one cable for any still untouched module, and
 * finally layered modulation. Every cable goes through addCable, which checks it with the graph,
 * refuses duplicates and anything past maxCables, and records it in the pass's own cables list.
 * The query helpers read only that list, never the graph. Sources and targets are collected only
 * after the audio chains, because inputIsFree judges a control input by whether its channel's
 * audio input is cabled yet.
 */
#include "generation/GenerationPass.h"

#include "generation/PatchRoll.h"
#include "modules/MemoryCore.h"

#include <cmath>

using talvor::Cable;
using talvor::PortKind;

namespace
{
// Port kinds as plain ints, so they compare directly with the int kind fields of module ports.
constexpr int cvKind = (int) PortKind::cv;
constexpr int audioKind = (int) PortKind::audio;
constexpr int gateKind = (int) PortKind::gate;

// CV and gate both count as control signals when sources and targets are collected.
bool isControl (int kind) { return kind == cvKind || kind == gateKind; }

/** Halves away from zero, as every count of this pass rounds. */
int roundedCount (float value)
{
    // For example, density 0.5 gives 0.5 × 3 = 1.5 extra chains, which rounds to 2; -1.5 would
    // round to -2.
    return (int) std::lround (value);
}

/** A pitch input takes only an output that carries a pitch. */
bool carriesPitch (const juce::String& outputName)
{
    // Decided by name alone: a CV output named anything other than these, or not starting with
    // "pitch", is refused.
    return outputName.startsWith ("pitch") || outputName == "cvA" || outputName == "cvB" || outputName == "cv";
}
} // namespace

//==============================================================================
bool GenerationPass::addCable (int sourceModule, int sourceOutput, int destModule, int destInput)
{
    // Self-cables and anything past maxCables are refused before the graph is asked. The duplicate
    // check covers only the pass's own list. The cable is recorded locally only after the graph
    // has accepted it, so the list and the graph stay in step.
    if (sourceModule == destModule || (int) cables.size() >= maxCables)
        return false;

    const Cable cable { sourceModule, sourceOutput, destModule, destInput, -1 };
    auto& graph = processor.getGraph();
    if (! graph.validateCable (cable))
        return false;

    for (const auto& c : cables)
        if (c.sameEnds (cable))
            return false;

    if (! graph.addCable (cable))
        return false;

    cables.push_back (cable);
    return true;
}

// Fan-in of one input, counted over the pass's cables only; 0 means this pass has not cabled it
// yet.
int GenerationPass::countCablesTo (Port input) const
{
    int count = 0;
    for (const auto& c : cables)
        count += (c.destModule == input.first && c.destPort == input.second) ? 1 : 0;
    return count;
}

// Only cables landing on an audio-kind input count; control cables into the module do not.
bool GenerationPass::hasAudioCableInto (int index) const
{
    for (const auto& c : cables)
        if (c.destModule == index && inputKind ({ c.destModule, c.destPort }) == audioKind)
            return true;
    return false;
}

// Depth-first search along the pass's cables; true as soon as to is popped, so reaches (x, x) is
// true. Used to keep new cables from closing loops: with cables 1→2 and 2→3, reaches (1, 3) is
// true, so 3 may not feed 1.
bool GenerationPass::reaches (int from, int to) const
{
    std::vector<int> stack { from };
    std::set<int> visited;

    while (! stack.empty())
    {
        const int here = stack.back();
        stack.pop_back();
        if (here == to)
            return true;
        // Each module is expanded once; the visited set stops cycles from looping forever.
        if (! visited.insert (here).second)
            continue;

        for (const auto& c : cables)
            if (c.sourceModule == here)
                stack.push_back (c.destModule);
    }
    return false;
}

// Whether the module is either end of any cable in the pass; modules with none are the ones later
// steps try to bring in.
bool GenerationPass::touchesAnyCable (int index) const
{
    for (const auto& c : cables)
        if (c.sourceModule == index || c.destModule == index)
            return true;
    return false;
}

// Fan-out of one output over the pass's cables, used to favour unused modulation sources.
int GenerationPass::outputCount (Port source) const
{
    int count = 0;
    for (const auto& c : cables)
        count += (c.sourceModule == source.first && c.sourcePort == source.second) ? 1 : 0;
    return count;
}

// Exact match of both ends, so the same source into the same input is never scored twice.
bool GenerationPass::cableExists (Port source, Port target) const
{
    for (const auto& c : cables)
        if (c.sourceModule == source.first && c.sourcePort == source.second && c.destModule == target.first
            && c.destPort == target.second)
            return true;
    return false;
}

// Pitch inputs are decided by name before kind, so the gate rule below never applies to them.
// Every input that is neither pitch-named nor gate kind accepts any source.
bool GenerationPass::acceptsSource (Port source, Port target) const
{
    if (inputName (target).startsWith ("pitch"))
        return carriesPitch (outputName (source));

    if (inputKind (target) == gateKind)
    {
        // Gates take gates, or an envelope's shape; never from a module the target
        // itself drives, which would close a loop of triggers.
        const int kind = outputKind (source);
        const bool fits = kind == gateKind || (kind == cvKind && isModuleOfKind (source.first, "env"));
        // reaches (target, source) asks whether the source module lies downstream of the target's
        // module. If the target envelope already drives the source, the cable is refused.
        return fits && ! reaches (target.first, source.first);
    }

    return true;
}

// Decides whether a control input may become a modulation target. Two fixed inputs are always
// refused. With musicalInputsOnly, gate inputs, names containing pitch or fm, rot input 1 and env
// inputs from 4 up are also refused. The rest depend on whether the matching audio channel is
// cabled.
bool GenerationPass::inputIsFree (int index, int input) const
{
    const auto key = processor.getModuleKey (index);
    const Port port { index, input };

    if (key.startsWith ("atl") && input == 4)
        return false; // the model CV would jump between models
    if (key.startsWith ("loop") && input == 2)
        return false; // the looper's clock

    if (musicalInputsOnly)
    {
        const auto name = inputName (port);
        if (inputKind (port) == gateKind || name.contains ("pitch") || name.contains ("fm")
            || (key.startsWith ("rot") && input == 1) || (key.startsWith ("env") && input >= 4))
            return false;
    }

    // A channel's controls count only once its audio input carries something.
    const auto channelCabled = [this, index] (int audioInput) { return countCablesTo ({ index, audioInput }) > 0; };

    // Each control input maps to its channel's audio input by a fixed offset. For example, out
    // input 6 checks audio input (6 - 4) % 4 = 2.
    if (key == "out")
        return channelCabled ((input - 4) % 4);
    if (key.startsWith ("lpg"))
        return channelCabled (input - 4);
    if (key.startsWith ("flt"))
        return channelCabled (input - 3);
    if (key.startsWith ("cas"))
        return channelCabled (input % 2);
    if (key.startsWith ("dly"))
        return channelCabled (input - 2);
    if (key.startsWith ("rtr"))
        return channelCabled ((input - 4) % 4);
    if (key.startsWith ("mix"))
        return channelCabled (input - 6);

    // These kinds have no channel mapping: their control inputs count once the module is in any
    // cable of the pass. Any other kind is always free.
    for (const char* sounding : { "osc", "tws", "atl", "pdx", "shf", "spc" })
        if (key.startsWith (sounding))
            return touchesAnyCable (index);

    return true;
}

// Adds one audio chain: a cable from a sounding source into a free audio input of the module, then
// one from its audio output to a random bridge input 0–3. Nothing is added when the module is the
// bridge or an excluded kind, or when it lacks a free audio input, a candidate or an audio output.
// Once the input cable is made it returns true and counts a chain, whatever the bridge cable does.
bool GenerationPass::routeAudioInto (int index)
{
    if (index == processor.bridgeIndex || isModuleOfKind (index, "pdx") || isModuleOfKind (index, "dly")
        || isModuleOfKind (index, "rev"))
        return false;

    const auto* m = module (index);
    if (m == nullptr)
        return false;

    std::vector<Port> freeInputs;
    // An spc module offers only input 0 as an audio input.
    const int inputLimit = isModuleOfKind (index, "spc") ? 1 : (int) m->inputs.size();
    for (int i = 0; i < inputLimit; ++i)
        if (m->inputs[(size_t) i].kind == audioKind && countCablesTo ({ index, i }) == 0)
            freeInputs.emplace_back (index, i);

    if (freeInputs.empty())
        return false;

    std::vector<Port> candidates;
    for (const int b : moduleIndices)
    {
        // Only modules already in some cable may feed it, and never one downstream of it, since
        // that cable would close a loop.
        if (b == index || ! touchesAnyCable (b) || reaches (index, b))
            continue;

        const auto* source = module (b);
        if (source == nullptr)
            continue;

        const bool channelled = isModuleOfKind (b, "lpg") || isModuleOfKind (b, "flt") || isModuleOfKind (b, "cas")
                             || isModuleOfKind (b, "dly");
        const bool soundSource = isModuleOfKind (b, "osc") || isModuleOfKind (b, "tws") || isModuleOfKind (b, "atl")
                              || isModuleOfKind (b, "pdx") || isModuleOfKind (b, "sou");

        for (int j = 0; j < (int) source->outputs.size(); ++j)
        {
            if (source->outputs[(size_t) j].kind != audioKind)
                continue;

            // An audio output counts as carrying sound in three cases. For channelled kinds, input
            // j must be cabled, because output j pairs with input j. Other modules with inputs
            // must be a sound-source kind or have an audio cable in. Modules without inputs always
            // count.
            bool carriesSound;
            if (channelled)
                carriesSound = countCablesTo ({ b, j }) > 0;
            else if (! source->inputs.empty())
                carriesSound = soundSource || hasAudioCableInto (b);
            else
                carriesSound = true;

            if (carriesSound)
                candidates.emplace_back (b, j);
        }
    }

    if (candidates.empty())
        return false;

    // Shuffling makes the front entries random picks. These draws are taken even when the module
    // later proves to have no audio output.
    shuffle (freeInputs);
    shuffle (candidates);

    std::vector<int> audioOutputs;
    for (int j = 0; j < (int) m->outputs.size(); ++j)
        if (m->outputs[(size_t) j].kind == audioKind)
            audioOutputs.push_back (j);

    if (audioOutputs.empty())
        return false;

    const int chosenInput = freeInputs.front().second;
    const bool sameChannel = isModuleOfKind (index, "lpg") || isModuleOfKind (index, "flt") || isModuleOfKind (index, "cas");
    // lpg, flt and cas send out on the output with the same index as the chosen input, keeping the
    // chain in one channel. Other kinds take a random audio output, and only they use a draw here.
    const int chosenOutput = sameChannel ? chosenInput : audioOutputs[(size_t) random.nextInt ((int) audioOutputs.size())];

    const auto& from = candidates.front();
    if (! addCable (from.first, from.second, index, chosenInput))
        return false;

    // Parameter names number channels from 1: input 0 sets the module key followed by "1.level".
    if (isModuleOfKind (index, "lpg"))
        setParameter (processor.getModuleKey (index) + juce::String (chosenInput + 1) + ".level", 5.5f);

    addCable (index, chosenOutput, processor.bridgeIndex, random.nextInt (4));
    ++outputChains;
    return true;
}

// Scores every eligible source and cables the best. Unstacked targets take one cable; stacked ones
// take up to two, or three when stacking exceeds 0.7. A score is a random draw, +1.5 if the source
// is unused, −0.1 per existing use, and +0.75 for matching kinds. When stacked, a reused source
// adds +2, and +1.5 is added if the target already has a source of another kind. An unused CV
// source into a CV input scores draw + 2.25.
bool GenerationPass::addModulationCable (Port target, bool stacked)
{
    const int limit = ! stacked ? 1 : stacking > 0.7f ? 3 : 2;
    if (countCablesTo (target) >= limit || modulationSources.empty())
        return false;

    float bestScore = -1.0f;
    Port best { -1, -1 };

    for (const auto& source : modulationSources)
    {
        if (source.first == target.first || ! acceptsSource (source, target) || cableExists (source, target))
            continue;

        const int fanOut = outputCount (source);
        float score = random.nextFloat() + (fanOut == 0 ? 1.5f : 0.0f) - 0.1f * (float) fanOut;

        if (stacked)
        {
            if (fanOut > 0)
                score += 2.0f;

            // Distinct signals combine at one input: a gate beside a CV is worth more.
            for (const auto& c : cables)
            {
                if (c.destModule == target.first && c.destPort == target.second
                    && outputKind ({ c.sourceModule, c.sourcePort }) != outputKind (source))
                {
                    score += 1.5f;
                    break;
                }
            }
        }

        if (outputKind (source) == inputKind (target))
            score += 0.75f;

        if (score > bestScore)
        {
            bestScore = score;
            best = source;
        }
    }

    // With no eligible source, best stays at -1 and nothing changes.
    if (best.first < 0 || ! addCable (best.first, best.second, target.first, target.second))
        return false;

    // Once per source port; see setUpUntriggeredEnvelope.
    setUpUntriggeredEnvelope (best);

    if (isModuleOfKind (target.first, "env"))
    {
        // A trigger arrives: a held or sustained channel becomes a short transient.
        const auto prefix = processor.getModuleKey (target.first) + juce::String (target.second + 1);
        // Modes 0 and 1 (below 1.5) become 0 with attack capped at 0.2; mode 2 and above is left
        // alone.
        if (parameterValue (prefix + ".mode") < 1.5f)
        {
            setParameter (prefix + ".mode", 0.0f);
            setParameter (prefix + ".attack", juce::jmin (parameterValue (prefix + ".attack"), 0.2f));
        }
    }

    return true;
}

void GenerationPass::setUpUntriggeredEnvelope (Port source)
{
    // preparedSources limits the set-up to once per source port, so a later call does nothing even
    // if its cabling changed since.
    if (! preparedSources.insert (source).second)
        return;

    const auto [s, o] = source;

    // An env channel counts as untriggered when its input with the same index has no cable in the
    // pass. It becomes mode 2 with attack clamped to 0.02–1.5 and decay to 0.08–3, so an attack of
    // 0.005 becomes 0.02.
    if (isModuleOfKind (s, "env") && countCablesTo ({ s, o }) == 0)
    {
        // Nothing triggers this channel: it cycles on its own.
        const auto prefix = processor.getModuleKey (s) + juce::String (o + 1);
        setParameter (prefix + ".mode", 2.0f);
        setParameter (prefix + ".attack", juce::jlimit (0.02f, 1.5f, parameterValue (prefix + ".attack")));
        setParameter (prefix + ".decay", juce::jlimit (0.08f, 3.0f, parameterValue (prefix + ".decay")));
        return;
    }

    // A random voltage that holds its value needs a clock on its pulse input.
    if (isModuleOfKind (s, "sou") && o > 4)
        addModulationCable ({ s, o - 3 }, false);
}

//==============================================================================
int GenerationPass::cablePatch()
{
    // 1. Chains for modules no cable touches yet.
    auto order = moduleIndices;
    // Modules are visited in random order. With cableEveryModule each untouched one gets a chain
    // attempt; otherwise the chance is density / 2. Modules cabled earlier in this loop are
    // skipped.
    shuffleEntries (order, random);
    for (const int m : order)
    {
        if (touchesAnyCable (m))
            continue;

        if (cableEveryModule || random.nextFloat() < density * 0.5f)
            routeAudioInto (m);
    }

    // 2. Extra chains.
    const int extraChains = roundedCount (density * 3.0f);
    // Each round makes at most one chain: the first module in a fresh shuffle that accepts one
    // ends the round. Density 0.4 gives round (1.2) = 1 round.
    for (int r = 0; r < extraChains; ++r)
    {
        shuffleEntries (order, random);
        for (const int m : order)
            if (routeAudioInto (m))
                break;
    }

    // 3. Control sources and destinations.
    for (const int m : moduleIndices)
    {
        const auto* mod = module (m);
        if (mod == nullptr)
            continue;

        const auto key = processor.getModuleKey (m);
        bool offersOutputs = true;
        bool offersRecording = true;

        // A mix offers control outputs only once audio reaches it. A loop offers them only while
        // play or rec is on, and its outputs 0 and 1 only after it has counted gate events.
        if (key.startsWith ("mix"))
        {
            offersOutputs = hasAudioCableInto (m);
        }
        else if (key.startsWith ("loop"))
        {
            offersOutputs = parameterValue (key + ".play") >= 0.5f || parameterValue (key + ".rec") >= 0.5f;
            const auto* looper = dynamic_cast<const talvor::MemoryCore*> (mod);
            offersRecording = looper != nullptr && looper->gateEventCount.load() > 0;
        }

        if (offersOutputs)
        {
            for (int o = 0; o < (int) mod->outputs.size(); ++o)
            {
                if (! isControl (mod->outputs[(size_t) o].kind))
                    continue;
                if (key.startsWith ("loop") && o <= 1 && ! offersRecording)
                    continue; // pitch and gate of an empty loop say nothing
                modulationSources.emplace_back (m, o);
            }
        }

        const bool pitchedVoice = key.startsWith ("osc") || key.startsWith ("tws");
        for (int i = 0; i < (int) mod->inputs.size(); ++i)
        {
            if (! isControl (mod->inputs[(size_t) i].kind) || ! inputIsFree (m, i))
                continue;

            // Pitch inputs of osc and tws become targets only with chance pitchModulationChance,
            // using one draw per such input.
            if (pitchedVoice && mod->inputs[(size_t) i].name.startsWith ("pitch")
                && ! (random.nextFloat() < pitchModulationChance))
                continue;

            modulationTargets.emplace_back (m, i);
        }
    }

    // 4. Sources already in use get their set-up.
    const auto cablesNow = cables;
    for (const auto& c : cablesNow)
        if (isControl (outputKind ({ c.sourceModule, c.sourcePort })))
            setUpUntriggeredEnvelope ({ c.sourceModule, c.sourcePort });

    // 5. Modulation.
    shuffle (modulationTargets);
    // 10 targets at density 0.5 want round (10 × 0.8 × 0.5) = 4 cables. Only targets still without
    // a cable are tried, and failed attempts do not count.
    const int wanted = roundedCount ((float) modulationTargets.size() * 0.8f * density);
    int made = 0;
    for (const auto& target : modulationTargets)
    {
        if (made >= wanted)
            break;
        if (countCablesTo (target) == 0 && addModulationCable (target, false))
            ++made;
    }

    // 6. A cable for every module still without one.
    if (cableEveryModule)
    {
        // Each untouched module tries its own sources in order against targets on other modules
        // that have no cable yet. The first cable made ends its search.
        for (const int m : moduleIndices)
        {
            if (touchesAnyCable (m))
                continue;

            bool done = false;
            for (const auto& source : modulationSources)
            {
                if (source.first != m)
                    continue;

                for (const auto& target : modulationTargets)
                {
                    if (target.first == m || ! acceptsSource (source, target) || countCablesTo (target) > 0)
                        continue;

                    if (addCable (source.first, source.second, target.first, target.second))
                    {
                        setUpUntriggeredEnvelope (source);
                        done = true;
                        break;
                    }
                }

                if (done)
                    break;
            }
        }
    }

    // 7. Layered modulation: more than one signal into some inputs.
    int layers = roundedCount ((float) juce::jmin ((int) (modulationTargets.size() + modulationSources.size()), 20)
                               * (stacking * density));
    // The layer budget is targets plus sources, capped at 20, times stacking × density, so 20 ×
    // 0.6 × 0.5 = 6. Pass k adds a cable only to targets holding at most k, so depth grows by one
    // per pass up to lastDepth. Gate and pitch targets are never layered.
    const int lastDepth = stacking > 0.7f ? 3 : 2;
    for (int k = 1; layers > 0 && k < lastDepth; ++k)
    {
        shuffle (modulationTargets);
        for (const auto& target : modulationTargets)
        {
            if (layers < 1)
                break;
            if (inputKind (target) == gateKind || inputName (target).startsWith ("pitch"))
                continue;
            if (countCablesTo (target) <= k && addModulationCable (target, true))
                --layers;
        }
    }

    // The number of audio chains made by routeAudioInto during this pass.
    return outputChains;
}
