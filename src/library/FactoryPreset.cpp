/*
 * Holds a catalogue entry's category, name, base layout and ordered id/value pairs, where later
 * pairs override earlier ones on lookup. Entries decide from cables, layout and first-envelope
 * mode whether they need a player, and the full catalogue is built once and shared by reference.
 */
#include "library/FactoryPreset.h"

#include "library/FactoryCatalogue.h"

FactoryPreset::FactoryPreset (juce::String cat, juce::String entryName, int layout,
                              const ParamList& firstPairs, const ParamList& secondPairs)
    : name (std::move (entryName)), category (std::move (cat)), baseLayout (layout)
{
    // Reserves room for both lists at once, so the two inserts never reallocate.
    params.reserve (firstPairs.size() + secondPairs.size());
    params.insert (params.end(), firstPairs.begin(), firstPairs.end());
    params.insert (params.end(), secondPairs.begin(), secondPairs.end());
}

// Scans from the back, so the last pair with a matching id wins. With common envA1.mode 1 followed
// by an own value of 2, the result is 2. A missing id returns fallback.
float FactoryPreset::paramValue (const juce::String& id, float fallback) const
{
    for (auto it = params.rbegin(); it != params.rend(); ++it)
        if (it->first == id)
            return it->second;
    return fallback;
}

// Any cable means no player is needed. Otherwise layout 0 always needs one, and layout 5 needs one
// unless envA1.mode is 2. A missing mode yields -1, which counts as needing one. All other layouts
// return false.
bool FactoryPreset::needsPlayer() const
{
    if (! cables.empty())
        return false;
    if (baseLayout == 0)
        return true;
    return baseLayout == 5 && paramValue ("envA1.mode", -1.0f) != 2.0f;
}

// Every caller gets a reference to the same vector, filled by buildFactoryPresets on the first
// call.
const std::vector<FactoryPreset>& factoryPresets()
{
    // Built once, by the first caller; concurrent first callers wait for it.
    static const std::vector<FactoryPreset> catalogue = buildFactoryPresets();
    return catalogue;
}
