#pragma once

#include <juce_core/juce_core.h>

#include <set>

class TalvorProcessor;

namespace talvor
{
struct Cable;

/** The longest user request a prompt carries; the engine context is never cut. */
constexpr int maxPromptRequestLength = 8000;

/** The complete text an AI model receives: the fixed instructions, the mode text of
    fresh/keepRack ("NEW SOUND / CURRENT RACK", "NEW PATCH / NEW RACK" or "EDIT CURRENT"),
    the return text, the operating rules, the engine context (JSON on one line) and the
    request, cut to its first 8000 characters. */
juce::String buildPatchPrompt (TalvorProcessor& processor, const juce::String& request, bool fresh, bool keepRack);

/** The usage note a model gets for a module key ("" when there is none). */
juce::String moduleGuideForAi (const juce::String& moduleKey);

/** The racked patch in long form: {"caseSize", "modules": [{key, slot}], "parameters":
    [{id, value}], "cables": [cable objects]}; parameters of the racked modules and "out". */
juce::var patchStateToAiJson (TalvorProcessor& processor);

/** The compact form of patchStateToAiJson's object: [key, slot] and cable rows, and the
    parameters as one id:value object. */
juce::var patchToAiJson (const juce::var& longForm);

/** One cable as {"source", "output", "target", "input", "colour"}; a colour outside 0..5
    is given the graph's own fallback colour. */
juce::var cableToAiRow (TalvorProcessor& processor, const Cable& cable);

//==============================================================================
/** One AI Random or AI Repatch request: its text and the decisions the roll keeps to
    itself (case size, appearance, tempo, the controls the reply must leave alone). */
struct AiRollRequest
{
    juce::String text;
    bool repatch = false;
    int caseSize = 0;
    int theme = -1;       // panel finish 0..16, or -1 to keep
    int cableTheme = -1;  // cable colour set 0..6, or -1 to keep
    int soundDirection = 0;
    double tempo = 0.0;
    std::set<juce::String> lockedControls;
};

/** Draws an AI Random (repatch false) or AI Repatch request from the random settings of
    the processor's state tree with one generator seeded with `seed`, so one seed and one
    set of settings always give the same request. Message thread (reads the live state). */
AiRollRequest buildAiRollRequest (TalvorProcessor& processor, bool repatch, int seed);

/** Imposes the roll's decisions on a normalised reply: its case size and appearance, no
    MIDI, and no rows for the locked controls. A reply that is not an object is left alone. */
void enforceRollRequest (const AiRollRequest& roll, juce::var& reply);

} // namespace talvor
