#pragma once

#include "engine/TalvorProcessor.h"
#include "generation/HeldKnobs.h"

#include <set>
#include <utility>
#include <vector>

/** One pass of generated cabling over the modules of a rack: routes audio chains into
    the output module, collects control sources and destinations, connects modulation by
    scored choice, gives untriggered envelopes a free-running shape and random voltages
    a clock, and makes sure isolated modules get a cable.

    Every cable goes into the processor's graph the moment it is made and is appended to
    `cables`, so each later decision sees it. Every draw comes from `random`, in order. */
struct GenerationPass
{
    using Port = std::pair<int, int>; // (module index, port index)

    GenerationPass (TalvorProcessor& processor, juce::Random& random, const CabinetLayout& layout, float density,
                    float stacking, float pitchModulationChance, bool cableEveryModule, bool includeMidi,
                    bool includeReverb, bool includeDelay, const HeldKnobSet* lockedKnobs, bool musicalInputsOnly);

    TalvorProcessor& processor;
    juce::Random& random;
    float density;
    float stacking;
    float pitchModulationChance;
    bool cableEveryModule;
    bool musicalInputsOnly;
    const HeldKnobSet* lockedKnobs; // not owned; may be null (nothing locked)
    int outputChains = 0;
    std::vector<int> moduleIndices;
    std::vector<talvor::Cable> cables;
    std::vector<Port> modulationSources;
    std::vector<Port> modulationTargets;
    std::set<Port> preparedSources;

    static constexpr int maxCables = 192;

    //==============================================================================
    // Parameters.
    void setParameter (const juce::String& parameterId, float value);
    float parameterValue (const juce::String& parameterId) const;
    bool isModuleOfKind (int module, const juce::String& prefix) const;

    void shuffle (std::vector<Port>& entries);

    //==============================================================================
    // Cabling.
    bool addCable (int sourceModule, int sourceOutput, int destModule, int destInput);
    int countCablesTo (Port input) const;
    bool hasAudioCableInto (int module) const;
    bool reaches (int from, int to) const;
    bool inputIsFree (int module, int input) const;
    bool routeAudioInto (int module);
    bool addModulationCable (Port target, bool stacked);
    void setUpUntriggeredEnvelope (Port source);

    /** The whole pass; answers the number of chains routed into the output module. */
    int cablePatch();

private:
    bool touchesAnyCable (int module) const;
    int outputCount (Port source) const;
    bool cableExists (Port source, Port target) const;
    bool acceptsSource (Port source, Port target) const;

    const talvor::Module* module (int index) const { return processor.getGraph().getModule (index); }
    int inputKind (Port input) const;
    int outputKind (Port output) const;
    juce::String inputName (Port input) const;
    juce::String outputName (Port output) const;
};
