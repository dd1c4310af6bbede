#include "engine/Cabinet.h"

#include "engine/PatchState.h"
#include "engine/StateTreeNames.h"
#include "generation/Animator.h"
#include "modules/MemoryCore.h"

#include <algorithm>
#include <set>
#include <string_view>

using namespace talvor;

namespace
{
using stateTree::cabinetTag;
using stateTree::sizeKey;
using stateTree::modulesKey;
const char* const defaultModules = "midi,osc1,osc2,osc3,envA,envB,lpgA,lpgB,fltA,spcA,dlyA,revA,souA,out,seq,kbd,rotA";
const char* const emptyRackModules = "midi,out";

constexpr int rowLength = CabinetLimits::rowLength;

/** One entry of the module list: a key and the wanted first space, -1 when none. */
struct ListedModule
{
    juce::String key;
    int wanted = -1;
};

juce::String trimmed (std::string_view s)
{
    return juce::String::fromUTF8 (s.data(), static_cast<int> (s.size())).trim();
}

/** The entries of a "key@slot,key,..." list in order. Blank entries are skipped, a key
    listed again is ignored (one module has one place), slots are bounded before any
    arithmetic, and the list is cut at CabinetLimits::maxEntries. */
std::vector<ListedModule> parseModuleList (const juce::String& text)
{
    std::vector<ListedModule> entries;
    std::set<juce::String> seen;
    const std::string_view all (text.toRawUTF8(), text.getNumBytesAsUTF8());

    for (size_t start = 0; start <= all.size() && entries.size() < static_cast<size_t> (CabinetLimits::maxEntries);)
    {
        auto end = all.find (',', start);
        if (end == std::string_view::npos)
            end = all.size();
        const auto piece = all.substr (start, end - start);
        start = end + 1;

        const auto at = piece.find ('@');
        ListedModule entry;
        entry.key = trimmed (piece.substr (0, at));
        if (entry.key.isEmpty() || ! seen.insert (entry.key).second)
            continue;

        if (at != std::string_view::npos)
            entry.wanted = static_cast<int> (juce::jlimit<int64_t> (-1, CabinetLimits::maxSlot, parseSaturatedInt (piece.substr (at + 1))));

        entries.push_back (entry);
    }

    return entries;
}

bool fitsInRow (int space, int width) { return space % rowLength + width <= rowLength; }

/** True when `width` spaces from `space` lie in the case, in one row, and are free. */
bool canTake (const std::vector<char>& taken, int size, int space, int width)
{
    if (space < 0 || space + width > size || ! fitsInRow (space, width))
        return false;

    for (int k = 0; k < width; ++k)
        if (taken[static_cast<size_t> (space + k)] != 0)
            return false;

    return true;
}

void take (std::vector<char>& taken, int space, int width)
{
    for (int k = 0; k < width; ++k)
        taken[static_cast<size_t> (space + k)] = 1;
}

/** A key that cannot be written into the module list without breaking it. */
bool isListableKey (const juce::String& key)
{
    return key.trim().isNotEmpty() && ! key.containsAnyOf (",@");
}
} // namespace

//==============================================================================
int moduleWidth (const juce::String& moduleKey)
{
    for (const char* widePrefix : { "seq", "kbd", "rot", "spc", "rtr", "loop", "pdx" })
        if (moduleKey.startsWith (widePrefix))
            return 2;

    return 1;
}

void TalvorProcessor::ensureCabinet()
{
    auto cabinet = parameters.state.getOrCreateChildWithName (cabinetTag, nullptr);
    if (! cabinet.hasProperty (sizeKey))
        cabinet.setProperty (sizeKey, CabinetLimits::defaultSize, nullptr);

    // A loaded document may bring a size the case cannot have. The rack is laid out with
    // it clamped, and the tree says the same, so the next save does not write it again.
    const auto stored = cabinet.getProperty (sizeKey).toString();
    const auto clamped = juce::jlimit<int64_t> (CabinetLimits::minSize, CabinetLimits::maxSize, parseSaturatedInt (stored));
    if (stored != juce::String (clamped))
        cabinet.setProperty (sizeKey, static_cast<int> (clamped), nullptr);

    if (! cabinet.hasProperty (modulesKey))
        cabinet.setProperty (modulesKey, defaultModules, nullptr);
}

int TalvorProcessor::getCabinetSize()
{
    ensureCabinet();
    const auto size = parseSaturatedInt (parameters.state.getChildWithName (cabinetTag).getProperty (sizeKey).toString());
    return static_cast<int> (juce::jlimit<int64_t> (CabinetLimits::minSize, CabinetLimits::maxSize, size));
}

void TalvorProcessor::setCabinetSize (int size)
{
    ensureCabinet();
    parameters.state.getChildWithName (cabinetTag)
        .setProperty (sizeKey, juce::jlimit (CabinetLimits::minSize, CabinetLimits::maxSize, size), nullptr);
    notifyCabinetChanged();
}

CabinetLayout TalvorProcessor::getCabinetLayout()
{
    ensureCabinet();
    const int size = getCabinetSize();
    const auto text = parameters.state.getChildWithName (cabinetTag).getProperty (modulesKey).toString();

    std::vector<char> taken (static_cast<size_t> (juce::jmax (size, 1)), 0);
    CabinetLayout layout;

    for (const auto& entry : parseModuleList (text))
    {
        const int width = moduleWidth (entry.key);
        const int wanted = entry.wanted;

        // A place beyond the case is kept, so the module returns when the case grows.
        if (wanted >= 0 && wanted + width > size)
        {
            layout.emplace_back (entry.key, wanted);
            continue;
        }

        if (wanted >= 0 && canTake (taken, size, wanted, width))
        {
            take (taken, wanted, width);
            layout.emplace_back (entry.key, wanted);
            continue;
        }

        int placed = size; // no room: listed, but without a place
        for (int s = 0; s + width <= size; ++s)
        {
            if (canTake (taken, size, s, width))
            {
                take (taken, s, width);
                placed = s;
                break;
            }
        }
        layout.emplace_back (entry.key, placed);
    }

    return layout;
}

juce::StringArray TalvorProcessor::getCabinetModuleKeys()
{
    juce::StringArray keys;
    for (const auto& entry : getCabinetLayout())
        keys.add (entry.first);
    return keys;
}

void TalvorProcessor::setCabinetLayout (const CabinetLayout& layout)
{
    ensureCabinet();

    juce::StringArray entries;
    for (const auto& [key, space] : layout)
    {
        if (! isListableKey (key))
            continue;

        entries.add (space >= 0 ? key + "@" + juce::String (juce::jmin (space, CabinetLimits::maxSlot)) : key);
    }

    parameters.state.getChildWithName (cabinetTag).setProperty (modulesKey, entries.joinIntoString (","), nullptr);
    syncModulesWithCabinet();
    notifyCabinetChanged();
}

void TalvorProcessor::placeModuleInCabinet (const juce::String& moduleKey, int wantedSpace)
{
    if (! isListableKey (moduleKey))
        return;

    auto layout = getCabinetLayout();
    layout.erase (std::remove_if (layout.begin(), layout.end(), [&] (const auto& e) { return e.first == moduleKey; }),
                  layout.end());

    const int size = getCabinetSize();
    const int width = moduleWidth (moduleKey);

    std::vector<char> taken (static_cast<size_t> (size), 0);
    for (const auto& [key, space] : layout)
    {
        const int w = moduleWidth (key);
        if (space >= 0 && space + w <= size)
            take (taken, space, w);
    }

    // The wanted space moved left just enough for the module to fit in its row, then
    // the nearest free place around it, the right-hand one first at equal distance.
    const int c = wantedSpace < 0 ? 0 : juce::jmin (wantedSpace, juce::jmax (size - width, 0));
    const int start = (c / rowLength) * rowLength + juce::jmin (c % rowLength, rowLength - width);

    for (int k = 0; k < size; ++k)
    {
        for (const int s : { start + k, start - k })
        {
            if (canTake (taken, size, s, width))
            {
                layout.emplace_back (moduleKey, s);
                setCabinetLayout (layout);
                return;
            }
        }
    }
    // No room: the module list, and the module's old place, stay as they were.
}

void TalvorProcessor::removeModuleFromRack (const juce::String& moduleKey)
{
    auto layout = getCabinetLayout();
    const auto before = layout.size();
    layout.erase (std::remove_if (layout.begin(), layout.end(), [&] (const auto& e) { return e.first == moduleKey; }),
                  layout.end());
    if (layout.size() == before)
        return;

    const int moduleIndex = findModuleIndex (moduleKey);
    if (moduleIndex >= 0)
    {
        bool dropped = false;
        {
            // One new list, published once.
            const juce::ScopedLock sl (graph.getWriterLock());
            auto cables = graph.cablesWhileLocked();
            const auto kept = std::remove_if (cables.begin(), cables.end(), [moduleIndex] (const Cable& c) {
                return c.sourceModule == moduleIndex || c.destModule == moduleIndex;
            });
            dropped = kept != cables.end();
            if (dropped)
            {
                cables.erase (kept, cables.end());
                graph.setCables (std::move (cables));
            }
        }

        if (dropped)
            writeCablesToState (*this);
    }

    setCabinetLayout (layout);
    notifyCablesChanged();
}

void TalvorProcessor::syncModulesWithCabinet()
{
    const auto keys = getCabinetModuleKeys();

    const juce::ScopedLock sl (graph.getWriterLock());
    for (int i = 0; i < graph.getNumModules(); ++i)
        graph.setInCabinet (i, false);

    for (const auto& key : keys)
    {
        const int index = findModuleIndex (key);
        if (index >= 0)
            graph.setInCabinet (index, true);
    }

    graph.setCables (graph.cablesWhileLocked());
}

void TalvorProcessor::clearLoopers()
{
    for (auto* looper : loop.modules)
        if (looper != nullptr)
            looper->clearEvents();
}

void TalvorProcessor::clearRack()
{
    {
        const juce::ScopedLock sl (graph.getWriterLock());
        graph.setCables ({});
    }

    clearLoopers();

    for (auto* p : getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

    // Every module starts afresh. One module at a time, so the audio thread waits for at
    // most one module's prepare instead of all 446 of them.
    if (preparedSampleRate > 0.0)
        for (int i = 0; i < graph.getNumModules(); ++i)
            graph.prepareModule (i, preparedSampleRate, maxBlockSize);

    writeCablesToState (*this);

    ensureCabinet();
    parameters.state.getChildWithName (cabinetTag).setProperty (modulesKey, emptyRackModules, nullptr);
    syncModulesWithCabinet();
    notifyCabinetChanged();
    resetAnimation (*this);
    notifyCablesChanged();
}
