#include "generation/HeldKnobs.h"

std::function<void()> heldKnobsChangedHook;

namespace
{
template <typename Visit>
void forEachPiece (const juce::String& text, Visit&& visit)
{
    int start = 0;
    for (;;)
    {
        const int comma = text.indexOfChar (start, ',');
        const int end = comma < 0 ? text.length() : comma;

        if (end > start)
            visit (text.substring (start, end));

        if (comma < 0)
            return;

        start = comma + 1;
    }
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
    auto& held = heldKnobRegistry();
    held.clear();
    forEachPiece (text, [&held] (const juce::String& id) { held.insert (id); });
}

juce::String heldKnobsToString()
{
    const auto& held = heldKnobRegistry();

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

void replaceHeldKnobs (bool releaseAll, const juce::StringArray& parameterIds)
{
    auto& held = heldKnobRegistry();
    held.clear();

    if (! releaseAll)
        for (const auto& id : parameterIds)
            if (id.isNotEmpty())
                held.insert (id);
}

HeldKnobSet readKnobLocks (const juce::ValueTree& state, bool useLocks)
{
    HeldKnobSet locks;

    if (useLocks)
        forEachPiece (state.getProperty (knobHeldKey).toString(),
                      [&locks] (const juce::String& id) { locks.insert (id); });

    return locks;
}
