#include "generation/HeldKnobs.h"

#include "engine/ParameterLayout.h"

#include <algorithm>
#include <string_view>
#include <vector>

std::function<void()> heldKnobsChangedHook;

namespace
{
/** The layout places of the parameters the text names between its commas, read in one
    pass over its UTF-8 bytes (a comma is never part of a longer character). A piece that
    names no parameter, a blank or other characters included, is passed over. */
std::vector<bool> parametersNamedIn (const juce::String& text)
{
    std::vector<bool> named (static_cast<size_t> (talvor::numLayoutParameters), false);
    const std::string_view bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());

    for (size_t start = 0; start < bytes.size();)
    {
        const auto comma = std::min (bytes.find (',', start), bytes.size());
        if (comma > start)
            if (const int index = talvor::layoutParameterIndex (bytes.substr (start, comma - start)); index >= 0)
                named[static_cast<size_t> (index)] = true;
        start = comma + 1;
    }

    return named;
}

/** The held set a "knobHeld" text gives: each parameter it names, once. However long
    the text, the set holds at most one id per parameter. */
HeldKnobSet heldSetOf (const juce::String& text)
{
    const auto named = parametersNamedIn (text);
    HeldKnobSet held;
    for (size_t i = 0; i < named.size(); ++i)
        if (named[i])
            held.insert (talvor::layoutParameterId (static_cast<int> (i)));
    return held;
}

juce::String joinIds (const HeldKnobSet& held)
{
    size_t bytes = 0;
    for (const auto& id : held)
        bytes += id.getNumBytesAsUTF8() + 1;

    // "No knobs" holds every float parameter: a few thousand ids, built in one buffer.
    juce::String joined;
    joined.preallocateBytes (bytes);

    for (const auto& id : held)
    {
        if (joined.isNotEmpty())
            joined << ',';
        joined << id;
    }

    return joined;
}
} // namespace

HeldKnobSet& heldKnobRegistry()
{
    static HeldKnobSet registry;
    return registry;
}

bool isKnobFree (const juce::String& parameterId)
{
    return heldKnobRegistry().count (parameterId) == 0;
}

void removeHeldKnob (const juce::String& parameterId)
{
    heldKnobRegistry().erase (parameterId);
}

void loadHeldKnobs (const juce::String& text)
{
    heldKnobRegistry() = heldSetOf (text);
}

juce::String heldKnobsToString()
{
    return joinIds (heldKnobRegistry());
}

juce::String heldKnobsText (const juce::String& text)
{
    return joinIds (heldSetOf (text));
}

void replaceHeldKnobs (bool releaseAll, const juce::StringArray& parameterIds)
{
    auto& held = heldKnobRegistry();
    held.clear();

    if (! releaseAll)
        for (const auto& id : parameterIds)
            if (talvor::layoutParameterIndex ({ id.toRawUTF8(), id.getNumBytesAsUTF8() }) >= 0)
                held.insert (id);
}

HeldKnobSet readKnobLocks (const juce::ValueTree& state, bool useLocks)
{
    if (! useLocks)
        return {};
    return heldSetOf (state.getProperty (knobHeldKey).toString());
}
