/*
 * Prepares one generation pass over the processor's current modules and provides the helpers that
 * pass works with. The constructor starts from the graph's existing cables and collects the
 * indices of modules that may receive new cables, leaving out MIDI and keyboard modules, reverbs
 * and delays when their switches are off, and always leaving out "prg" and "mm" modules. The cable
 * density is limited to 0 to 1, and a non-finite value becomes 0. Parameter writes go through the
 * host-notifying path unless the locked knob set holds that parameter, and port lookups return -1
 * or an empty name for a port that does not exist.
 */
#include "generation/GenerationPass.h"

#include "generation/PatchRoll.h"

#include <cmath>

using talvor::PortKind;

GenerationPass::GenerationPass (TalvorProcessor& p, juce::Random& stream, const CabinetLayout& layout, float cableDensity,
                                float stackingAmount, float pitchChance, bool everyModule, bool includeMidi,
                                bool includeReverb, bool includeDelay, const HeldKnobSet* locked, bool musicalOnly)
    : processor (p),
      random (stream),
      density (juce::jlimit (0.0f, 1.0f, std::isfinite (cableDensity) ? cableDensity : 0.0f)),
      stacking (stackingAmount),
      pitchModulationChance (pitchChance),
      cableEveryModule (everyModule),
      musicalInputsOnly (musicalOnly),
      lockedKnobs (locked)
{
    cables = processor.getGraph().getCables();

    // Only the keys of the layout matter here; the space each module takes is ignored.
    for (const auto& [key, space] : layout)
    {
        juce::ignoreUnused (space);
        if ((key == "midi" || key.startsWith ("kbd")) && ! includeMidi)
            continue;
        if (key.startsWith ("rev") && ! includeReverb)
            continue;
        if (key.startsWith ("dly") && ! includeDelay)
            continue;
        if (key.startsWith ("prg") || key.startsWith ("mm"))
            continue; // preset computers and utility bays get cables of their own

        const int index = processor.findModuleIndex (key);
        // A key with no module in the processor gives -1 and is left out.
        if (index >= 0)
            moduleIndices.push_back (index);
    }
}

void GenerationPass::setParameter (const juce::String& parameterId, float value)
{
    auto* parameter = processor.getParameterState().getParameter (parameterId);
    // An unknown parameter ID or a NaN or infinite value leaves the parameter unchanged.
    if (parameter == nullptr || ! std::isfinite (value))
        return;

    // Parameters held by the locked knob set keep their current values through the pass.
    if (lockedKnobs != nullptr && ! isParameterFree (*lockedKnobs, *parameter))
        return;

    // The value is given in the parameter's own range and converted to 0 to 1 before the host is
    // notified.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float GenerationPass::parameterValue (const juce::String& parameterId) const
{
    const auto* value = processor.getParameterState().getRawParameterValue (parameterId);
    // A missing parameter reads as 0 instead of failing.
    return value != nullptr ? value->load() : 0.0f;
}

bool GenerationPass::isModuleOfKind (int index, const juce::String& prefix) const
{
    return processor.getModuleKey (index).startsWith (prefix);
}

void GenerationPass::shuffle (std::vector<Port>& entries)
{
    shuffleEntries (entries, random);
}

int GenerationPass::inputKind (Port input) const
{
    const auto* m = module (input.first);
    // Kind -1 stands for a missing module or a port index outside its input list; the other
    // lookups below follow the same pattern.
    return m != nullptr && input.second >= 0 && input.second < (int) m->inputs.size()
               ? m->inputs[(size_t) input.second].kind
               : -1;
}

int GenerationPass::outputKind (Port output) const
{
    const auto* m = module (output.first);
    return m != nullptr && output.second >= 0 && output.second < (int) m->outputs.size()
               ? m->outputs[(size_t) output.second].kind
               : -1;
}

juce::String GenerationPass::inputName (Port input) const
{
    const auto* m = module (input.first);
    return m != nullptr && input.second >= 0 && input.second < (int) m->inputs.size()
               ? m->inputs[(size_t) input.second].name
               : juce::String();
}

juce::String GenerationPass::outputName (Port output) const
{
    const auto* m = module (output.first);
    return m != nullptr && output.second >= 0 && output.second < (int) m->outputs.size()
               ? m->outputs[(size_t) output.second].name
               : juce::String();
}
