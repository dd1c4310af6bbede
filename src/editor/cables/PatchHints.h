#pragma once

#include "engine/PatchGraph.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

class TalvorEditor;

/*  Patch hints: while a cable is dragged, the overlay rings every jack the plug could go
    into and, with HINTS on, suggests up to three destinations that make musical sense,
    each from a different rule of a fixed table keyed by module type and port name. The
    ranking works on plain data (the graph, module keys, candidate jacks) so tests drive it
    without a window; buildPatchHints fills the overlay's targets and notes from it. */

namespace talvor
{
/** A jack the cable could be connected to. */
struct HintCandidate
{
    int32_t moduleIndex = -1;
    int32_t portIndex = -1;
    bool isInput = false;
};

/** What the ranking knows of a jack. */
struct HintJack
{
    int32_t moduleIndex = -1;
    int32_t portIndex = -1;
    bool isInput = false;
    juce::String moduleType;   // the module key without trailing digits and capitals
    juce::String portName;     // the port's name shortened the same way
    int32_t portKind = 0;      // PortKind
    int32_t cableCount = 0;    // cables ending at this input, or starting at this output
    bool portExists = false;   // the port index lies in the module's port list
};

/** One suggestion for a candidate, before the best are picked. */
struct PatchHint
{
    int32_t moduleIndex = -1;
    int32_t portIndex = -1;
    bool isInput = false;
    float score = 0.0f;
    juce::String text;
    int32_t rule = -1;
};

/** A connection rule: four patterns (space-separated words, or "*" for anything), the
    rule's score and its sentence. */
struct PatchHintRule
{
    const char* sourceTypes;
    const char* sourcePorts;
    const char* destinationTypes;
    const char* destinationPorts;
    float score;
    const char* text;
};

/** The 61 rules in table order; a rule's number is its position. */
const std::vector<PatchHintRule>& patchHintRules();

/** A module key or port name without its trailing digits and capitals, keeping at least
    the first character: osc12 gives osc, envA gives env, outL gives out. */
juce::String hintWord (const juce::String& name);

/** Whether the pattern is "*" or one of its words equals the value (case matters). */
bool matchesHintPattern (const juce::String& pattern, const juce::String& value);

using ModuleKeyOf = std::function<juce::String (int moduleIndex)>;

/** What the ranking knows of the jack, from the graph's modules and cables. A port index
    outside the module's list leaves portExists false. */
HintJack describeHintJack (const PatchGraph& graph, const ModuleKeyOf& keyOf, const HintCandidate& jack);

/** The best suggestions for a cable from `fixed` to one of the candidates, best first, at
    most maxCount, each from a different rule. */
std::vector<PatchHint> describeCableHint (const PatchGraph& graph, const ModuleKeyOf& keyOf,
                                          const HintCandidate& fixed, const std::vector<HintCandidate>& candidates,
                                          int maxCount);
} // namespace talvor
