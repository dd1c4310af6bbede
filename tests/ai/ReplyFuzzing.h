#pragma once

// One fuzz input through the reply stages, shared by the libFuzzer target and the seeded
// randomised test. The first byte chooses the road, the rest is the reply's bytes:
//   bits 0-1: 0 a chat-completions answer, 1 a Messages answer, 2 a pasted reply,
//             3 a raw object handed to applyAiPatch without its tables normalised;
//   bit 2: fresh; bit 3: keep the rack.
// A reply that applies is checked against what a valid candidate must hold.

#include "ai/AiReply.h"
#include "engine/Cabinet.h"
#include "engine/ModuleRegistry.h"
#include "engine/TalvorProcessor.h"

#include <cmath>
#include <cstdint>
#include <array>
#include <set>

namespace marrowind::test
{

struct ReplyFuzzCounts
{
    int inputs = 0;
    int patchesRead = 0;
    int applied = 0;
};

/** "" when the candidate is a patch the rack can hold, else what is wrong with it. */
inline juce::String candidateProblem (TalvorProcessor& candidate)
{
    const int size = candidate.getCabinetSize();
    if (size < CabinetLimits::minSize || size > CabinetLimits::maxSize)
        return "case size " + juce::String (size);

    // The written module list: placed entries lie in the case, in one row, apart.
    const auto modules = candidate.getParameterState().state.getChildWithName ("CABINET").getProperty ("modules").toString();
    std::set<juce::String> placed;
    std::vector<char> taken (static_cast<size_t> (size), 0);
    for (const auto& entry : juce::StringArray::fromTokens (modules, ",", ""))
    {
        const auto key = entry.upToFirstOccurrenceOf ("@", false, false);
        const auto slot = entry.fromFirstOccurrenceOf ("@", false, false).getLargeIntValue();
        const int w = moduleWidth (key);
        if (candidate.findModuleIndex (key) < 0 || key.startsWith ("prg"))
            return "module " + key;
        if (slot < 0)
            return "no slot for " + key;
        if (slot + w > size)
            continue; // listed from a case that shrank, without a place
        if (slot % 6 + w > 6)
            return "row crossed by " + key;
        for (int k = 0; k < w; ++k)
            if (taken[static_cast<size_t> (slot + k)]++ != 0)
                return "overlap at " + juce::String (slot + k);
        placed.insert (key);
    }

    if (placed.count ("out") == 0)
        return "no output";

    const auto cables = talvor::copyProcessorCables (candidate);
    if (cables.size() > 256)
        return "cables " + juce::String (static_cast<int> (cables.size()));

    std::set<std::array<int32_t, 4>> ends;
    for (const auto& c : cables)
    {
        if (! candidate.getGraph().validateCable (c) || c.colourSlot < 0 || c.colourSlot > 5)
            return "invalid cable";
        if (placed.count (candidate.getModuleKey (c.sourceModule)) == 0 || placed.count (candidate.getModuleKey (c.destModule)) == 0)
            return "cable to an unplaced module";
        if (! ends.insert (std::array<int32_t, 4> { c.sourceModule, c.sourcePort, c.destModule, c.destPort }).second)
            return "duplicate cable";
    }

    for (auto* p : candidate.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const float v = ranged->getValue();
            if (! std::isfinite (v) || v < 0.0f || v > 1.0f)
                return "parameter " + ranged->getParameterID();
        }

    for (int i = 0; i < 24; ++i)
        if (candidate.getParameterState().getRawParameterValue (talvor::prgKey (i) + ".run")->load() != 0.0f)
            return "preset computer running";

    const auto name = candidate.getParameterState().state.getProperty ("patchName").toString();
    if (name.isEmpty() || name.length() > 100 || name != name.trim() || name != talvor::blankControlCharacters (name))
        return "patch name";

    return {};
}

/** Runs one input; "" or the problem found. */
inline juce::String fuzzOneReply (const uint8_t* data, size_t size, TalvorProcessor& candidate, const juce::XmlElement& before,
                                  ReplyFuzzCounts& counts)
{
    ++counts.inputs;
    if (size == 0)
        return {};

    const int road = data[0] & 3;
    const bool fresh = (data[0] & 4) != 0;
    const bool keepRack = (data[0] & 8) != 0;
    const auto text = talvor::replyTextFromBytes (data + 1, size - 1);

    juce::var patch;
    if (road == 3)
    {
        if (! talvor::parseUntrustedJson (text, patch))
            return {};
    }
    else
    {
        const auto reply = road == 2 ? talvor::extractPatchText (text, false, 3) : talvor::extractPatchText (text, true, road + 1);
        if (reply.message.isEmpty() != reply.patch.isObject())
            return "a reply with both or neither of patch and message";
        if (reply.message.isNotEmpty())
            return {};
        patch = reply.patch;
    }

    ++counts.patchesRead;
    if (talvor::applyAiPatch (candidate, before, patch, fresh, keepRack).isNotEmpty())
        return {};

    ++counts.applied;
    return candidateProblem (candidate);
}

} // namespace marrowind::test
