#include "ai/AiReply.h"

#include "engine/Cabinet.h"
#include "engine/ModuleRegistry.h"
#include "engine/PatchState.h"
#include "engine/StateTreeNames.h"
#include "engine/TalvorProcessor.h"
#include "generation/Animator.h"

#include <cmath>
#include <set>

namespace talvor
{

namespace
{
using stateTree::cabinetTag;
using stateTree::modulesKey;

constexpr int maxCables = 256;
constexpr int numPresetComputers = 24;

bool isJsonInteger (const juce::var& v) { return v.isInt() || v.isInt64(); }
bool isNumber (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }

/** A JSON integer as int64; only called after isJsonInteger. */
juce::int64 integerOf (const juce::var& v) { return static_cast<juce::int64> (v); }

bool isTableWithin (const juce::var& v, int maxRows) { return v.isArray() && v.getArray()->size() <= maxRows; }

const juce::Array<juce::var>& rowsOf (const juce::var& table) { return *table.getArray(); }

/** One entry of the layout being built: the key, its first space, and whether it came
    from the starting rack already beyond the case (such an entry stays listed, unplaced). */
struct LayoutEntry
{
    juce::String key;
    juce::int64 slot;
    bool unplacedFromStart = false;
};

/** Rack spaces taken so far, for a case of n spaces. */
struct Spaces
{
    explicit Spaces (int n) : taken (static_cast<size_t> (juce::jmax (n, 0)), 0), size (n) {}

    /** Width w from slot fits the case and stays in one row of six. Wide arithmetic, so
        that no slot can wrap around the test. */
    bool fits (juce::int64 slot, int w) const
    {
        return slot >= 0 && slot + w <= size && (slot % CabinetLimits::rowLength) + w <= CabinetLimits::rowLength;
    }

    bool isFree (juce::int64 slot, int w) const
    {
        for (int k = 0; k < w; ++k)
            if (taken[static_cast<size_t> (slot + k)] != 0)
                return false;
        return true;
    }

    void take (juce::int64 slot, int w)
    {
        for (int k = 0; k < w; ++k)
            taken[static_cast<size_t> (slot + k)] = 1;
    }

    std::vector<char> taken;
    int size;
};

struct CableRow
{
    int sourceModule = -1;
    int output = 0;
    int destModule = -1;
    int input = 0;
    int colour = 0;
    juce::String source, target;
};

/** Reads a cable row; "" or the sentence of the first test it fails. */
juce::String readCableRow (TalvorProcessor& candidate, const juce::var& row, CableRow& cable)
{
    const auto source = row["source"], target = row["target"];
    const auto output = row["output"], input = row["input"], colour = row["colour"];
    if (! source.isString() || ! target.isString() || ! isJsonInteger (output) || ! isJsonInteger (input) || ! isJsonInteger (colour))
        return "Invalid cable data.";

    const char* const badPorts = "Invalid cable ports or incompatible signal types.";
    cable.source = source.toString();
    cable.target = target.toString();
    cable.sourceModule = candidate.findModuleIndex (cable.source);
    cable.destModule = candidate.findModuleIndex (cable.target);
    const auto* from = candidate.getGraph().getModule (cable.sourceModule);
    const auto* to = candidate.getGraph().getModule (cable.destModule);
    if (cable.sourceModule < 0 || cable.destModule < 0 || from == nullptr || to == nullptr)
        return badPorts;

    // Ports and colour are compared in 64 bits before they are narrowed.
    const auto out = integerOf (output), in = integerOf (input), c = integerOf (colour);
    if (out < 0 || out >= static_cast<juce::int64> (from->outputs.size()) || in < 0 || in >= static_cast<juce::int64> (to->inputs.size()))
        return badPorts;
    if (c < 0 || c > 5)
        return badPorts;

    cable.output = static_cast<int> (out);
    cable.input = static_cast<int> (in);
    cable.colour = static_cast<int> (c);

    const bool fromAudio = from->outputs[static_cast<size_t> (cable.output)].kind == static_cast<int> (PortKind::audio);
    const bool toAudio = to->inputs[static_cast<size_t> (cable.input)].kind == static_cast<int> (PortKind::audio);
    if (fromAudio != toAudio)
        return badPorts;

    return {};
}
} // namespace

//==============================================================================
std::vector<Cable> copyProcessorCables (const TalvorProcessor& processor)
{
    return processor.getGraph().getCables();
}

juce::String applyAiPatch (TalvorProcessor& candidate, const juce::XmlElement& before, const juce::var& reply,
                           bool fresh, bool keepRack)
{
    const bool currentRack = fresh && keepRack; // "NEW SOUND / CURRENT RACK"
    const bool newRack = fresh && ! keepRack;   // "NEW PATCH / NEW RACK"

    // 1. to 5.: the shape of the reply.
    if (reply.getDynamicObject() == nullptr) // an array counts as an object to the variant class
        return "Codex did not return a patch object.";

    for (const char* setting : { "basePreset", "caseSize", "theme", "cableTheme" })
        if (! isJsonInteger (reply[setting]))
            return juce::String ("Invalid numeric setting: ") + setting;

    for (const char* table : { "modules", "parameters", "removeCables", "addCables" })
        if (! isTableWithin (reply[table], AiReplyLimits::maxTableRows))
            return "Invalid or oversized patch edits.";

    const auto name = reply["name"], summary = reply["summary"];
    if (! name.isString() || name.toString().trim().isEmpty() || name.toString().length() > 100
        || ! summary.isString() || summary.toString().length() > 2000 || ! reply["midiRequired"].isBool())
        return "Missing patch name or description.";

    // Every setting is compared in 64 bits, so 2^32 + 24 is never taken for 24.
    const auto basePreset = integerOf (reply["basePreset"]);
    const auto caseSize = integerOf (reply["caseSize"]);
    const auto theme = integerOf (reply["theme"]);
    const auto cableTheme = integerOf (reply["cableTheme"]);

    if (basePreset != (newRack ? -2 : -1))
        return "The response selected an invalid starting patch.";

    // 6. The candidate starts from the patch as it was when the request began.
    //    It keeps no knob animation and no Morpher: either would move its knobs from the
    //    message thread while it is built and rendered elsewhere (and switching a running
    //    Animator off would start a glide back). Both are deleted, not switched off.
    if (! candidate.loadPatchState (before))
        return "The response selected an invalid starting patch.";
    candidate.setAnimator (nullptr);
    candidate.deleteMorpher();

    // 7. A new sound in the current rack keeps the rack and drops every cable.
    if (currentRack)
    {
        if (rowsOf (reply["modules"]).size() != 0 || (caseSize != 0 && caseSize != candidate.getCabinetSize()))
            return "Use current rack must preserve all modules, positions and case size.";

        const juce::ScopedLock sl (candidate.getGraph().getWriterLock());
        candidate.getGraph().setCables ({});
    }

    // 8. A new rack starts empty, without even the translator and the output.
    if (basePreset == -2)
    {
        candidate.clearRack();
        candidate.setCabinetSize (CabinetLimits::maxSize);
        candidate.getParameterState().state.getChildWithName (cabinetTag).setProperty (modulesKey, juce::String(), nullptr);
        candidate.syncModulesWithCabinet();
    }

    // 9. Case size and appearance.
    const bool caseSizeValid = caseSize == 0 || (caseSize >= CabinetLimits::minSize && caseSize <= CabinetLimits::maxSize && caseSize % 2 == 0);
    if (! caseSizeValid || theme < -1 || theme > 16 || cableTheme < -1 || cableTheme > 6)
        return "Case size or appearance is outside supported values.";

    const int startingCaseSize = candidate.getCabinetSize();
    if (caseSize != 0)
        candidate.setCabinetSize (static_cast<int> (caseSize));

    // 10. The layout: the starting rack, then the reply's rows.
    std::vector<LayoutEntry> layout;
    for (const auto& [key, slot] : candidate.getCabinetLayout())
    {
        // A module kept from a case that has since shrunk has no place; it stays listed,
        // as the cabinet keeps it, instead of failing the fit test below.
        const bool beyondCase = slot < 0 || static_cast<juce::int64> (slot) + moduleWidth (key) > startingCaseSize;
        layout.push_back ({ key, slot, beyondCase });
    }

    std::set<juce::String> seenModules;
    for (const auto& row : rowsOf (reply["modules"]))
    {
        const auto keyVar = row["key"], slotVar = row["slot"];
        if (! keyVar.isString() || ! isJsonInteger (slotVar))
            return "Invalid module placement.";

        const auto key = keyVar.toString();
        const auto slot = integerOf (slotVar);
        if (candidate.findModuleIndex (key) < 0 || key.startsWith ("prg") || slot < -2 || ! seenModules.insert (key).second)
            return "Unknown or duplicate module: " + key;

        layout.erase (std::remove_if (layout.begin(), layout.end(), [&] (const LayoutEntry& e) { return e.key == key; }),
                      layout.end());

        if (slot == -1)
            candidate.removeModuleFromRack (key);
        else
            layout.push_back ({ key, slot, false });
    }

    // 11. Fixed places.
    int n = candidate.getCabinetSize();
    {
        Spaces spaces (n);
        for (const auto& entry : layout)
        {
            if (entry.unplacedFromStart || entry.slot < 0)
                continue;

            const int w = moduleWidth (entry.key);
            if (! spaces.fits (entry.slot, w))
                return "A module does not fit in the case: " + entry.key;
            if (! spaces.isFree (entry.slot, w))
                return "Modules overlap in the case.";
            spaces.take (entry.slot, w);
        }

        // 12. Automatic places, first free position from the left.
        for (auto& entry : layout)
        {
            if (entry.unplacedFromStart || entry.slot != -2)
                continue;

            const int w = moduleWidth (entry.key);
            bool placed = false;
            for (int p = 0; p + w <= n && ! placed; ++p)
            {
                if (spaces.fits (p, w) && spaces.isFree (p, w))
                {
                    spaces.take (p, w);
                    entry.slot = p;
                    placed = true;
                }
            }

            if (! placed)
                return "The selected modules need more rack space. Try fewer modules.";
        }
    }

    // 13. A new rack without a wanted size gets the smallest even case that holds it.
    if (newRack && caseSize == 0)
    {
        juce::int64 end = CabinetLimits::minSize;
        for (const auto& entry : layout)
            if (! entry.unplacedFromStart)
                end = juce::jmax (end, entry.slot + moduleWidth (entry.key));

        n = static_cast<int> (juce::jmin<juce::int64> (CabinetLimits::maxSize, end + (end % 2)));
        candidate.setCabinetSize (n);
    }

    // 14. Every entry once more against the final case.
    std::set<juce::String> placedKeys;
    juce::StringArray layoutStrings;
    {
        Spaces spaces (n);
        for (const auto& entry : layout)
        {
            layoutStrings.add (entry.key + "@" + juce::String (entry.slot));
            if (entry.unplacedFromStart)
                continue;

            const int w = moduleWidth (entry.key);
            if (! spaces.fits (entry.slot, w))
                return "A module does not fit in the case: " + entry.key;
            if (! spaces.isFree (entry.slot, w))
                return "Modules overlap in the case.";
            spaces.take (entry.slot, w);
            placedKeys.insert (entry.key);
        }
    }

    // 15. and 16.
    if (placedKeys.count ("out") == 0)
        return "The patch needs Dar Avuviz output module.";

    candidate.getParameterState().state.getChildWithName (cabinetTag).setProperty (modulesKey, layoutStrings.joinIntoString (","), nullptr);
    candidate.syncModulesWithCabinet();

    // 17. Controls.
    std::set<juce::String> seenControls;
    for (const auto& row : rowsOf (reply["parameters"]))
    {
        const auto idVar = row["id"], valueVar = row["value"];
        const auto id = idVar.isString() ? idVar.toString() : juce::String();
        auto* parameter = idVar.isString() ? candidate.getParameterState().getParameter (id) : nullptr;

        if (parameter == nullptr || ! isNumber (valueVar) || ! seenControls.insert (id).second
            || placedKeys.count (candidate.moduleKeyOfParameter (id)) == 0 || id.startsWith ("prg"))
            return "Unknown, unracked or duplicate control: " + id;

        const double value = static_cast<double> (valueVar);
        const auto range = parameter->getNormalisableRange();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            return "Control value is out of range: " + id;

        const bool isSwitch = dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr
                           || dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr
                           || dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
        if (isSwitch && value != std::floor (value))
            return "Switch value must be a whole number: " + id;

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (static_cast<float> (value)));
    }

    // 18. Cables: removals, then additions. The list is built here and published once,
    //     which is what adding and removing one cable at a time would leave behind.
    auto cables = copyProcessorCables (candidate);
    const auto findEnds = [&cables] (const CableRow& row) {
        return std::find_if (cables.begin(), cables.end(), [&row] (const Cable& c) {
            return c.sourceModule == row.sourceModule && c.sourcePort == row.output && c.destModule == row.destModule
                && c.destPort == row.input;
        });
    };

    for (const auto& row : rowsOf (reply["removeCables"]))
    {
        CableRow cable;
        const auto problem = readCableRow (candidate, row, cable);
        if (problem.isNotEmpty())
            return problem;

        const auto it = findEnds (cable);
        if (it != cables.end())
            cables.erase (it);
    }

    for (const auto& row : rowsOf (reply["addCables"]))
    {
        CableRow cable;
        const auto problem = readCableRow (candidate, row, cable);
        if (problem.isNotEmpty())
            return problem;

        if (placedKeys.count (cable.source) == 0 || placedKeys.count (cable.target) == 0)
            return "Cable refers to a module outside the rack.";
        if (findEnds (cable) != cables.end())
            return "Duplicate cable in the proposed patch.";

        cables.push_back ({ cable.sourceModule, cable.output, cable.destModule, cable.input, cable.colour });
    }

    {
        const juce::ScopedLock sl (candidate.getGraph().getWriterLock());
        candidate.getGraph().setCables (cables);
    }
    writeCablesToState (candidate);
    candidate.notifyCablesChanged();

    // 19. and 20.
    for (const auto& cable : cables)
        if (placedKeys.count (candidate.getModuleKey (cable.sourceModule)) == 0
            || placedKeys.count (candidate.getModuleKey (cable.destModule)) == 0)
            return "The patch contains a cable to an unracked module.";

    if (cables.size() > static_cast<size_t> (maxCables))
        return "The patch has too many cables.";

    // 21. Finish.
    auto state = candidate.getParameterState().state;
    state.setProperty ("patchName", blankControlCharacters (name.toString()).trim(), nullptr);
    state.removeProperty (stateTree::libraryFileKey, nullptr);
    state.removeProperty (stateTree::libraryCollectionKey, nullptr);
    if (theme >= 0)
        state.setProperty (stateTree::themeKey, static_cast<int> (theme), nullptr);
    if (cableTheme >= 0)
        state.setProperty (stateTree::cablewayKey, static_cast<int> (cableTheme), nullptr);

    for (int i = 0; i < numPresetComputers; ++i)
        if (auto* run = candidate.getParameterState().getParameter (prgKey (i) + ".run"))
            run->setValueNotifyingHost (0.0f);

    return {};
}

} // namespace talvor
