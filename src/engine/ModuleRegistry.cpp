#include "engine/ModuleRegistry.h"

#include "engine/TalvorProcessor.h"
#include "generation/Morpher.h"

#include <array>
#include <cmath>

namespace talvor
{

juce::String moduleLetterString (int index)
{
    return juce::String::charToString (static_cast<juce::juce_wchar> ('A' + index));
}

juce::String makeModuleKey (const char* prefix, KeyForm form, int instanceIndex)
{
    switch (form)
    {
        case KeyForm::single:
            return prefix;
        case KeyForm::numbered:
            return juce::String (prefix) + juce::String (instanceIndex + 1);
        case KeyForm::bareThenNumbered:
            // There is no "seq1": the first instance is the bare prefix.
            return instanceIndex == 0 ? juce::String (prefix) : juce::String (prefix) + juce::String (instanceIndex + 1);
        case KeyForm::lettered:
            break;
    }

    return juce::String (prefix) + moduleLetterString (instanceIndex);
}

juce::String casKey (int index) { return makeModuleKey ("cas", KeyForm::lettered, index); }
juce::String dlyKey (int index) { return makeModuleKey ("dly", KeyForm::lettered, index); }
juce::String envKey (int index) { return makeModuleKey ("env", KeyForm::lettered, index); }
juce::String fltKey (int index) { return makeModuleKey ("flt", KeyForm::lettered, index); }
juce::String loopKey (int index) { return makeModuleKey ("loop", KeyForm::lettered, index); }
juce::String lpgKey (int index) { return makeModuleKey ("lpg", KeyForm::lettered, index); }
juce::String mixKey (int index) { return makeModuleKey ("mix", KeyForm::lettered, index); }
juce::String mmKey (int index) { return makeModuleKey ("mm", KeyForm::lettered, index); }
juce::String penKey (int index) { return makeModuleKey ("pen", KeyForm::lettered, index); }
juce::String prgKey (int index) { return makeModuleKey ("prg", KeyForm::lettered, index); }
juce::String revKey (int index) { return makeModuleKey ("rev", KeyForm::lettered, index); }
juce::String rotKey (int index) { return makeModuleKey ("rot", KeyForm::lettered, index); }
juce::String rtrKey (int index) { return makeModuleKey ("rtr", KeyForm::lettered, index); }
juce::String shfKey (int index) { return makeModuleKey ("shf", KeyForm::lettered, index); }
juce::String souKey (int index) { return makeModuleKey ("sou", KeyForm::lettered, index); }
juce::String spcKey (int index) { return makeModuleKey ("spc", KeyForm::lettered, index); }
juce::String twsKey (int index) { return makeModuleKey ("tws", KeyForm::lettered, index); }
juce::String kbdKey (int index) { return makeModuleKey ("kbd", KeyForm::bareThenNumbered, index); }
juce::String seqKey (int index) { return makeModuleKey ("seq", KeyForm::bareThenNumbered, index); }

juce::String longestOwningKey (const std::map<juce::String, int>& keys, const juce::String& parameterId,
                               int longestKeyLength)
{
    // The owner is the longest key that is a proper prefix of the id, so try the
    // prefixes from the longest a key can be down to one character.
    for (int length = juce::jmin (parameterId.length() - 1, longestKeyLength); length > 0; --length)
    {
        auto found = keys.find (parameterId.substring (0, length));
        if (found != keys.end())
            return found->first;
    }

    return {};
}

} // namespace talvor

//==============================================================================

namespace
{

template <typename Pool>
void registerPool (std::vector<juce::String>& keys, std::map<juce::String, int>& indexByKey,
                   const char* prefix, talvor::KeyForm form, const Pool& pool)
{
    for (int i = 0; i < Pool::size; ++i)
    {
        const int moduleIndex = pool.indices[(size_t) i];
        if (moduleIndex < 0 || moduleIndex >= (int) keys.size())
            continue;

        const auto key = talvor::makeModuleKey (prefix, form, i);
        keys[(size_t) moduleIndex] = key;
        indexByKey[key] = moduleIndex;
    }
}

/** A one-instance pool for the translator's and the bridge's single index. */
struct SingleIndex
{
    static constexpr int size = 1;
    std::array<int, 1> indices;
};

} // namespace

void TalvorProcessor::buildModuleRegistry()
{
    using talvor::KeyForm;

    moduleKeys.assign ((size_t) graph.getNumModules(), juce::String());
    moduleIndexByKey.clear();

    auto add = [this] (const char* prefix, KeyForm form, const auto& pool)
    {
        registerPool (moduleKeys, moduleIndexByKey, prefix, form, pool);
    };

    add ("midi", KeyForm::single, SingleIndex { { translatorIndex } });
    add ("out", KeyForm::single, SingleIndex { { bridgeIndex } });
    add ("osc", KeyForm::numbered, osc);
    add ("env", KeyForm::lettered, env);
    add ("lpg", KeyForm::lettered, lpg);
    add ("flt", KeyForm::lettered, flt);
    add ("dly", KeyForm::lettered, dly);
    add ("rev", KeyForm::lettered, rev);
    add ("sou", KeyForm::lettered, sou);
    add ("pen", KeyForm::lettered, pen);
    add ("mm", KeyForm::lettered, mm);
    add ("prg", KeyForm::lettered, prg);

    // Preset computers answer program changes whether or not they are racked.
    for (int moduleIndex : prg.indices)
        if (moduleIndex >= 0 && moduleIndex < graph.getNumModules())
            graph.pinModule (moduleIndex);

    // Only the live processor, built on the message thread, follows program changes
    // with a Morpher. Private processors built on other threads (audition candidates,
    // temporary readers) must not have message-thread timers running against their
    // state while their own thread still uses or destroys it.
    morpher.reset();
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        morpher = std::make_unique<Morpher> (*this);
        morpher->startTimerHz (30);
    }

    add ("mix", KeyForm::lettered, mix);
    add ("rtr", KeyForm::lettered, rtr);
    add ("loop", KeyForm::lettered, loop);
    add ("tws", KeyForm::lettered, tws);
    add ("shf", KeyForm::lettered, shf);
    add ("atl", KeyForm::lettered, atl);
    add ("pdx", KeyForm::lettered, pdx);
    add ("cas", KeyForm::lettered, cas);
    add ("rot", KeyForm::lettered, rot);
    add ("spc", KeyForm::lettered, spc);
    add ("seq", KeyForm::bareThenNumbered, seq);
    add ("kbd", KeyForm::bareThenNumbered, kbd);

    longestModuleKeyLength = 0;
    for (const auto& entry : moduleIndexByKey)
        longestModuleKeyLength = juce::jmax (longestModuleKeyLength, entry.first.length());

    // The owner of every parameter, found once, so that per-module operations visit
    // only their own parameters instead of testing every id against every key.
    parametersByModule.assign (moduleKeys.size(), {});
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        const auto owner = moduleKeyOfParameter (ranged->getParameterID());
        const int moduleIndex = findModuleIndex (owner);
        if (moduleIndex >= 0)
            parametersByModule[(size_t) moduleIndex].push_back (ranged);
    }
}

int TalvorProcessor::findModuleIndex (const juce::String& moduleKey) const
{
    auto found = moduleIndexByKey.find (moduleKey);
    return found == moduleIndexByKey.end() ? -1 : found->second;
}

juce::String TalvorProcessor::getModuleKey (int moduleIndex) const
{
    if (moduleIndex < 0 || moduleIndex >= (int) moduleKeys.size())
        return {};

    return moduleKeys[(size_t) moduleIndex];
}

juce::String TalvorProcessor::moduleKeyOfParameter (const juce::String& parameterId) const
{
    return talvor::longestOwningKey (moduleIndexByKey, parameterId, longestModuleKeyLength);
}

ParameterValueList TalvorProcessor::getModuleParameterValues (const juce::String& moduleKey) const
{
    ParameterValueList values;
    const int moduleIndex = findModuleIndex (moduleKey);
    if (moduleIndex < 0 || moduleIndex >= (int) parametersByModule.size())
        return values;

    const auto& owned = parametersByModule[(size_t) moduleIndex];
    values.reserve (owned.size());

    for (auto* parameter : owned)
        values.emplace_back (parameter->getParameterID().substring (moduleKey.length()),
                             parameter->convertFrom0to1 (parameter->getValue()));

    return values;
}

void TalvorProcessor::applyParameterValues (const juce::String& moduleKey, const ParameterValueList& values)
{
    if (findModuleIndex (moduleKey) < 0)
        return;

    for (const auto& [suffix, value] : values)
    {
        // Values come from the clipboard and preset files: "nan" and "inf" parse, but
        // never reach a parameter.
        if (! std::isfinite (value))
            continue;

        const auto id = moduleKey + suffix;

        // Only this module's own parameters: "osc1" with the suffix "2.coarse" would
        // name "osc12.coarse", which belongs to another module.
        if (moduleKeyOfParameter (id) != moduleKey)
            continue;

        if (auto* parameter = parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }
}

void TalvorProcessor::resetModuleParameters (const juce::String& moduleKey)
{
    const int moduleIndex = findModuleIndex (moduleKey);
    if (moduleIndex < 0 || moduleIndex >= (int) parametersByModule.size())
        return;

    for (auto* parameter : parametersByModule[(size_t) moduleIndex])
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}
