#include "engine/FactoryPrograms.h"

#include "engine/Cabinet.h"
#include "engine/PatchState.h"
#include "engine/StateTreeNames.h"
#include "generation/Animator.h"
#include "generation/Arrangements.h"
#include "library/FactoryPreset.h"

#include <cmath>

namespace
{
struct KeyedCable
{
    const char* source;
    int sourcePort;
    const char* dest;
    int destPort;
};

using CableList = std::vector<KeyedCable>;

// midi pitch -> osc1 pitch, midi pulse -> envA trig1, envA env1 -> lpgA cv1,
// osc1 final -> lpgA in1, lpgA out1 -> out in1, lpgA out1 -> revA inL,
// revA outL -> out in3, revA outR -> out in4.
const CableList defaultCables {
    { "midi", 0, "osc1", 0 }, { "midi", 1, "envA", 0 }, { "envA", 0, "lpgA", 4 }, { "osc1", 0, "lpgA", 0 },
    { "lpgA", 0, "out", 0 },  { "lpgA", 0, "revA", 0 }, { "revA", 0, "out", 2 },  { "revA", 1, "out", 3 },
};

const char* const basicRacks[numBasicRackKinds] = {
    "midi,kbd,osc1,envA,lpgA,revA,out",
    "midi,seq,osc1,envA,lpgA,dlyA,revA,out",
    "osc1,osc2,envA,lpgA,fltA,souA,revA,out",
    "souA,osc1,seq,envA,lpgA,fltA,dlyA,revA,out",
    "midi,rotA,osc1,envA,lpgA,dlyA,revA,out",
    "midi,kbd,osc1,souA,spcA,envA,lpgA,revA,out",
    "midi,penA,seq,osc1,osc2,envA,lpgA,dlyA,revA,out",
};

/** The eleven cables that kinds 1 and 4 share after their player's two. */
CableList withSequencedVoice (CableList player)
{
    const CableList voice {
        { "midi", 0, "osc1", 0 }, { "envA", 0, "lpgA", 4 }, { "osc1", 0, "lpgA", 0 }, { "lpgA", 0, "out", 0 },
        { "lpgA", 0, "dlyA", 0 }, { "lpgA", 0, "dlyA", 1 }, { "dlyA", 0, "out", 2 },  { "dlyA", 1, "out", 3 },
        { "lpgA", 0, "revA", 0 }, { "revA", 0, "out", 2 },  { "revA", 1, "out", 3 },
    };
    player.insert (player.end(), voice.begin(), voice.end());
    return player;
}

const std::vector<CableList>& basicCables()
{
    static const std::vector<CableList> tables {
        // 0: played voice through a gate and reverb.
        { { "midi", 0, "osc1", 0 }, { "midi", 1, "envA", 0 }, { "kbd", 0, "osc1", 0 }, { "kbd", 1, "envA", 0 },
          { "envA", 0, "lpgA", 4 }, { "osc1", 0, "lpgA", 0 }, { "lpgA", 0, "out", 0 }, { "lpgA", 0, "revA", 0 },
          { "revA", 0, "out", 2 }, { "revA", 1, "out", 3 } },
        // 1: the sequencer plays the voice.
        withSequencedVoice ({ { "seq", 0, "osc1", 0 }, { "seq", 1, "envA", 0 } }),
        // 2: two voices, one filtered, with drifting timbres.
        { { "envA", 0, "lpgA", 4 }, { "envA", 1, "lpgA", 5 }, { "osc1", 0, "lpgA", 0 }, { "osc2", 0, "fltA", 0 },
          { "fltA", 0, "lpgA", 1 }, { "lpgA", 0, "out", 0 }, { "lpgA", 1, "out", 1 }, { "souA", 3, "osc1", 1 },
          { "souA", 4, "osc2", 1 }, { "lpgA", 0, "revA", 0 }, { "lpgA", 1, "revA", 1 }, { "revA", 0, "out", 2 },
          { "revA", 1, "out", 3 } },
        // 3: filtered noise and a voice under the sequencer.
        { { "souA", 0, "fltA", 0 }, { "fltA", 0, "lpgA", 0 }, { "osc1", 0, "lpgA", 1 }, { "seq", 1, "envA", 0 },
          { "envA", 0, "lpgA", 4 }, { "envA", 1, "lpgA", 4 }, { "envA", 1, "lpgA", 5 }, { "lpgA", 0, "out", 0 },
          { "lpgA", 1, "out", 1 }, { "lpgA", 0, "dlyA", 0 }, { "lpgA", 1, "dlyA", 1 }, { "dlyA", 0, "out", 2 },
          { "dlyA", 1, "out", 3 }, { "lpgA", 0, "revA", 0 }, { "lpgA", 1, "revA", 1 }, { "revA", 0, "out", 2 },
          { "revA", 1, "out", 3 }, { "souA", 3, "dlyA", 2 } },
        // 4: as 1, with the circular sequencer as the player.
        withSequencedVoice ({ { "rotA", 0, "osc1", 0 }, { "rotA", 1, "envA", 0 } }),
        // 5: a played voice through the filter bank's odd and even bands.
        { { "midi", 0, "osc1", 0 }, { "midi", 1, "envA", 0 }, { "kbd", 0, "osc1", 0 }, { "kbd", 1, "envA", 0 },
          { "osc1", 0, "spcA", 0 }, { "souA", 0, "spcA", 1 }, { "spcA", 0, "lpgA", 0 }, { "spcA", 1, "lpgA", 1 },
          { "envA", 0, "lpgA", 4 }, { "envA", 0, "lpgA", 5 }, { "lpgA", 0, "out", 0 }, { "lpgA", 1, "out", 1 },
          { "lpgA", 0, "revA", 0 }, { "lpgA", 1, "revA", 1 }, { "revA", 0, "out", 2 }, { "revA", 1, "out", 3 } },
        // 6: a clocked sequencer with ratchets on a second voice.
        { { "penA", 0, "seq", 0 }, { "seq", 0, "osc1", 0 }, { "seq", 1, "envA", 0 }, { "midi", 0, "osc1", 0 },
          { "envA", 0, "lpgA", 4 }, { "osc1", 0, "lpgA", 0 }, { "lpgA", 0, "out", 0 }, { "penA", 3, "envA", 1 },
          { "envA", 1, "lpgA", 5 }, { "osc2", 0, "lpgA", 1 }, { "lpgA", 1, "out", 1 }, { "lpgA", 0, "dlyA", 0 },
          { "lpgA", 0, "dlyA", 1 }, { "dlyA", 0, "out", 2 }, { "dlyA", 1, "out", 3 }, { "lpgA", 0, "revA", 0 },
          { "lpgA", 1, "revA", 1 }, { "revA", 0, "out", 2 }, { "revA", 1, "out", 3 } },
    };
    return tables;
}

/** Publishes an empty list, then adds each cable with the fallback colour; cables the
    graph refuses (unknown keys, bad ports, duplicates) are skipped. */
template <typename Cables, typename Resolve>
void replaceCables (TalvorProcessor& p, const Cables& cables, Resolve resolve)
{
    auto& graph = p.getGraph();
    const juce::ScopedLock sl (graph.getWriterLock());
    graph.setCables ({});
    for (const auto& c : cables)
        graph.addCable (resolve (c));
}

talvor::Cable resolveKeyed (const TalvorProcessor& p, const KeyedCable& c)
{
    return { p.findModuleIndex (c.source), c.sourcePort, p.findModuleIndex (c.dest), c.destPort, -1 };
}

bool isBasicKind (int kind) { return kind >= 0 && kind < numBasicRackKinds; }
} // namespace

//==============================================================================
juce::String basicRackModules (int kind)
{
    return isBasicKind (kind) ? juce::String (basicRacks[kind]) : juce::String();
}

void basicCablesForKind (TalvorProcessor& processor, int kind)
{
    if (! isBasicKind (kind))
        return;

    replaceCables (processor, basicCables()[static_cast<size_t> (kind)],
                   [&] (const KeyedCable& c) { return resolveKeyed (processor, c); });
    writeCablesToState (processor);
    processor.notifyCablesChanged();
}

void basicRackForKind (TalvorProcessor& processor, int kind)
{
    if (! isBasicKind (kind))
        return;

    processor.ensureCabinet();
    auto cabinet = processor.getParameterState().state.getChildWithName (stateTree::cabinetTag);
    // The case a new processor has, where the browser makes a preset's favourite: every
    // basic rack fits in two rows of it.
    cabinet.setProperty (stateTree::sizeKey, CabinetLimits::defaultSize, nullptr);
    cabinet.setProperty (stateTree::modulesKey, basicRackModules (kind), nullptr);
    processor.syncModulesWithCabinet();
    processor.notifyCabinetChanged();
}

void TalvorProcessor::resetCables()
{
    replaceCables (*this, defaultCables, [this] (const KeyedCable& c) { return resolveKeyed (*this, c); });
    writeCablesToState (*this);
}

//==============================================================================
int TalvorProcessor::getNumPrograms()
{
    return static_cast<int> (factoryPresets().size());
}

int TalvorProcessor::getCurrentProgram()
{
    const int requested = requestedProgram.load();
    return juce::jmax (0, requested >= 0 ? requested : currentProgram.load());
}

void TalvorProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= getNumPrograms())
        return;

    // A program rewrites the whole patch (state tree, rack, cables, undo history), which
    // belongs to the message thread. A host calling from elsewhere (its own main thread,
    // an automation thread) never waits for it: the latest request is applied there.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->currentThreadHasLockedMessageManager())
    {
        requestedProgram.store (-1);
        applyHostProgram (index);
        return;
    }

    requestedProgram.store (index);
    messageThreadInvolved.store (true);
    programRequest.triggerAsyncUpdate();
}

void TalvorProcessor::applyRequestedProgram()
{
    const int index = requestedProgram.load();
    if (index < 0)
        return;

    applyHostProgram (index);

    // A newer request that came in meanwhile stays for its own update.
    int applied = index;
    requestedProgram.compare_exchange_strong (applied, -1);
}

void TalvorProcessor::applyHostProgram (int index)
{
    if (index != currentProgram.load())
        performEdit ([this, index] { applyFactoryPreset (index); });
}

const juce::String TalvorProcessor::getProgramName (int index)
{
    const auto& catalogue = factoryPresets();
    if (index < 0 || index >= static_cast<int> (catalogue.size()))
        return {};
    const auto& entry = catalogue[static_cast<size_t> (index)];
    return entry.category + " / " + entry.name;
}

void TalvorProcessor::applyFactoryPreset (int index)
{
    const auto& catalogue = factoryPresets();
    if (index < 0 || index >= static_cast<int> (catalogue.size()))
        return;
    applyFactoryPresetEntry (catalogue[static_cast<size_t> (index)], index);
}

void TalvorProcessor::applyFactoryPresetEntry (const FactoryPreset& entry, int programIndex)
{
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    for (const auto& [id, value] : entry.params)
        if (std::isfinite (value))
            if (auto* parameter = parameters.getParameter (id))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    // A program is the same patch whatever the rack held before it: no recording of the
    // loopers and nothing the dice remembered of earlier rolls stays behind, and a basic
    // rack brings its case size as an entry's own rack does.
    clearLoopers();
    forgetRollMemory (parameters.state);

    if (entry.modules.empty())
    {
        basicCablesForKind (*this, entry.baseLayout);
        basicRackForKind (*this, entry.baseLayout);
    }
    else
    {
        replaceCables (*this, entry.cables, [this] (const PresetCable& c) -> talvor::Cable {
            return { findModuleIndex (c.sourceKey), c.sourcePort, findModuleIndex (c.destinationKey), c.destinationPort, -1 };
        });

        setCabinetSize (entry.rackSize);

        CabinetLayout layout;
        layout.reserve (entry.modules.size());
        for (const auto& m : entry.modules)
            layout.emplace_back (m.moduleKey, m.rackPosition);
        setCabinetLayout (layout);

        writeCablesToState (*this);
        notifyCablesChanged();
    }

    auto& root = parameters.state;
    // Written afresh, so they stand in the document in this order whatever was there: a
    // patch's digest reads its attributes in order.
    const auto write = [&root] (const juce::Identifier& key, const juce::var& value) {
        root.removeProperty (key, nullptr);
        root.setProperty (key, value, nullptr);
    };
    write (stateTree::patchHintsKey, false);
    write ("flowMode", 2);
    write ("flow", true);
    write (stateTree::themeKey, entry.panelFinish);
    write (stateTree::cablewayKey, entry.cableColourSet);

    currentProgram = programIndex;

    root.removeProperty (stateTree::libraryFileKey, nullptr);
    write (stateTree::libraryCollectionKey, "Factory / " + entry.category);
    root.removeProperty ("generationNotice", nullptr);
    root.removeProperty (stateTree::patchNameKey, nullptr);

    const float tempo = std::isfinite (entry.tempo) ? entry.tempo : 0.0f;
    write ("generationTempo", tempo);
    connectionState.patchTempo.store (tempo);

    root.removeProperty ("smartIdea", nullptr);
    root.removeProperty ("smartArrangement", nullptr);
    if (entry.description.isNotEmpty())
        root.setProperty ("smartIdea", entry.description, nullptr);
    root.removeProperty ("patchIdea", nullptr);

    resetAnimation (*this);
}
