/*
 * Suggests where a cable from a fixed jack could go, with a sentence explaining each suggestion.
 * Each jack is described by its trimmed module type word, its port name and kind, and the number
 * of cables already on it. A source and destination pair is matched against an ordered rule table
 * of space-separated word patterns, and the first matching rule gives a base score and text.
 * describeCableHint adjusts the score for patches into the same module and for free jacks, sorts
 * best first, and keeps only the best hint of each rule up to the requested count.
 */
#include "editor/cables/PatchHints.h"

#include <algorithm>

namespace talvor
{
namespace
{
// Appended right after the rule's sentence, which is why it starts with a space; only a cable
// whose two ends are on one module gets it.
constexpr const char* feedbackWarning
    = " It feeds the module back into itself, which can run away - start with the knobs low.";

/** A patch into the module itself loses this much; a free input gains freeInputBonus, a
    free output freeOutputBonus. */
constexpr float feedbackPenalty = 4.0f;
constexpr float freeInputBonus = 2.0f;
constexpr float freeOutputBonus = 1.0f;

// True when any cable of the list has the same ends as this one, as Cable::sameEnds judges it;
// used to leave out a patch already made.
bool hasCable (const std::vector<Cable>& cables, const Cable& cable)
{
    return std::any_of (cables.begin(), cables.end(), [&cable] (const Cable& c) { return c.sameEnds (cable); });
}

// Counts cables at the end that matters: for an input, those arriving at its module and port; for
// an output, those leaving it.
int32_t cablesAt (const std::vector<Cable>& cables, const HintCandidate& jack)
{
    return (int32_t) std::count_if (cables.begin(), cables.end(), [&jack] (const Cable& c)
    {
        return jack.isInput ? (c.destModule == jack.moduleIndex && c.destPort == jack.portIndex)
                            : (c.sourceModule == jack.moduleIndex && c.sourcePort == jack.portIndex);
    });
}

// Collects what the rules match on. The module type comes from keyOf, trimmed by hintWord, and is
// empty when keyOf is empty. The port name and kind are filled in only when the module exists and
// has that port, and portExists records whether they were.
HintJack describe (const PatchGraph& graph, const ModuleKeyOf& keyOf, const HintCandidate& jack,
                   const std::vector<Cable>& cables)
{
    HintJack info;
    info.moduleIndex = jack.moduleIndex;
    info.portIndex = jack.portIndex;
    info.isInput = jack.isInput;
    info.moduleType = hintWord (keyOf ? keyOf (jack.moduleIndex) : juce::String());

    if (const auto* module = graph.getModule (jack.moduleIndex))
    {
        const auto& ports = jack.isInput ? module->inputs : module->outputs;

        // A panel's jack may name a port its module does not have: no name, no hint.
        if (jack.portIndex >= 0 && jack.portIndex < (int) ports.size())
        {
            const auto& port = ports[(size_t) jack.portIndex];
            info.portName = hintWord (port.name);
            info.portKind = port.kind;
            info.portExists = true;
        }
    }

    info.cableCount = cablesAt (cables, jack);
    return info;
}

// Rules are tried in list order and the first whose four patterns all match wins, so an earlier
// specific rule hides a later general one. number receives the rule's index, which later keeps one
// hint per rule. When nothing matches, the result is null and number stays as it was.
const PatchHintRule* firstMatchingRule (const HintJack& source, const HintJack& destination, int& number)
{
    const auto& rules = patchHintRules();

    for (size_t i = 0; i < rules.size(); ++i)
    {
        const auto& rule = rules[i];

        if (matchesHintPattern (rule.sourceTypes, source.moduleType)
            && matchesHintPattern (rule.sourcePorts, source.portName)
            && matchesHintPattern (rule.destinationTypes, destination.moduleType)
            && matchesHintPattern (rule.destinationPorts, destination.portName))
        {
            number = (int) i;
            return &rule;
        }
    }

    return nullptr;
}
} // namespace

// Built once on the first call and kept from then on; the index in each trailing comment is the
// number firstMatchingRule reports. A pattern is a list of words compared whole against the
// trimmed names, or "*" for anything.
const std::vector<PatchHintRule>& patchHintRules()
{
    // Source types, source ports, destination types, destination ports, score, sentence.
    static const std::vector<PatchHintRule> rules {
        { "osc tws atl pdx", "final out", "lpg", "in", 10.0f,
          "The classic struck voice. The Divo Vozu closes tone and volume together, so every note blooms and decays like a plucked string." }, // 0
        { "osc tws atl pdx", "sine modosc", "lpg", "in", 7.0f,
          "A purer wave through the gate: soft, round, marimba-like notes." }, // 1
        { "osc tws atl pdx", "final out sine modosc modulator", "flt", "in", 7.0f,
          "The Prism filter sweeps the tone smoothly - good for pads, basses and slow movement." }, // 2
        { "osc tws atl pdx", "final out sine modosc modulator", "spc", "in", 6.0f,
          "The Spectra bank splits the sound into bands, for vocal and metallic colours." }, // 3
        { "osc tws atl pdx", "final out sine modosc modulator", "shf", "in", 5.0f,
          "Frequency shifting pulls the harmonics out of tune with each other: bells and clangs." }, // 4
        { "osc tws atl pdx", "final out sine modosc modulator", "spc", "mod", 4.0f,
          "A second source as the modulator makes the filter bank talk, vocoder-style." }, // 5
        { "sou", "white pink red", "lpg", "in", 7.0f,
          "Noise through a gate is percussion: hats and snares with a short envelope, gusts with a long one." }, // 6
        { "sou", "white pink red", "flt", "in", 6.0f,
          "Filtered noise is wind, surf and breath - sweep the filter slowly." }, // 7
        { "sou", "white pink red", "spc", "in", 5.0f,
          "Noise through the filter bank gives pitched, whistling tones." }, // 8
        { "dly", "out", "rev", "in", 8.0f,
          "Delay into reverb is the classic send chain: echoes that melt into a tail." }, // 9
        { "lpg flt cas spc shf mix mm", "*", "dly", "in", 6.0f,
          "A delay after the shaping repeats each note in time with itself." }, // 10
        { "lpg flt cas spc shf mix mm dly", "*", "rev", "in", 6.0f,
          "Reverb puts the voice in a room; after the gate it keeps each strike's attack crisp." }, // 11
        { "lpg flt cas spc shf dly rev mix mm loop", "*", "out", "in", 8.0f,
          "This is how you hear it: Dar Avuviz is the way out to your speakers." }, // 12
        { "osc tws atl pdx sou", "*", "out", "in", 3.0f,
          "Straight out with no gate sounds like a raw drone. Through an Divo Vozu first is usually better." }, // 13
        { "lpg", "out", "flt cas spc shf", "in", 5.0f,
          "Shaping after the gate keeps the pluck and recolours it." }, // 14
        { "env", "env", "lpg", "cv", 10.0f,
          "This is what makes the gate strike: each trigger opens it, and the optocoupler lets it fall back naturally." }, // 15
        { "env", "env", "osc", "timbre", 8.0f,
          "Brightness follows each note, so attacks bite and tails mellow." }, // 16
        { "env", "env", "tws", "twist", 8.0f,
          "Folding follows each note: harmonics flare on the attack and settle." }, // 17
        { "env", "env", "flt", "cv", 7.0f,
          "The classic per-note filter sweep." }, // 18
        { "env", "env", "shf", "cv", 5.0f,
          "The shift glides with each note, for a falling, sci-fi zap." }, // 19
        { "env", "env", "osc tws atl pdx", "pitch", 3.0f,
          "A little envelope on pitch gives drum-like pitch drops. Turn it down for subtlety." }, // 20
        { "seq rot loop midi kbd", "cv pitch", "osc tws atl pdx", "pitch", 10.0f,
          "A stepped voltage into pitch plays a melody: each stage is a note." }, // 21
        { "seq rot", "cv", "osc", "timbre", 5.0f,
          "A sequence on timbre changes the tone every step: rhythm in the colour, not the notes." }, // 22
        { "seq rot", "cv", "flt", "cv", 5.0f,
          "The filter opens and closes in step with the sequence." }, // 23
        { "seq rot midi kbd loop pen", "pulse gate tick div tock", "env", "trig", 10.0f,
          "Pulses fire the envelope: one note per step." }, // 24
        { "pen", "ratchet", "env", "trig", 8.0f,
          "Ratchet bursts retrigger the envelope, for rolls and stutters." }, // 25
        { "pen", "tick div tock ratchet", "seq", "clk", 9.0f,
          "The clock walks the sequencer forward one stage per tick." }, // 26
        { "pen", "tick div tock", "rot loop", "clk clkIn", 8.0f,
          "Keeps this module in time with the rest of the rack." }, // 27
        { "*", "pulse gate tick div tock bar ratchet chg", "sou", "srvPulse qrvPulse", 6.0f,
          "Each pulse samples a fresh random voltage: random notes or colours, in time." }, // 28
        { "*", "pulse gate tick div tock bar", "pen", "clkIn ratIn", 5.0f,
          "Lets another rhythm drive the clock, so the rack follows it." }, // 29
        { "*", "pulse gate tick div tock bar ratchet chg", "env", "trig", 6.0f,
          "Any pulse can fire an envelope." }, // 30
        { "sou", "fluct", "osc", "timbre", 8.0f,
          "Slow random voltage on timbre makes the tone wander like something alive." }, // 31
        { "sou", "fluct", "tws", "twist", 8.0f,
          "The fold drifts on its own, so a held note never sounds the same twice." }, // 32
        { "sou", "fluct", "flt", "cv", 7.0f,
          "The filter breathes on its own: a pad that never quite repeats." }, // 33
        { "sou", "fluct", "mix", "panCv", 7.0f,
          "The voice drifts around the stereo field." }, // 34
        { "sou", "fluct", "dly", "tcv", 6.0f,
          "Random drift on delay time gives tape-like wow and flutter." }, // 35
        { "sou", "fluct", "shf", "cv", 5.0f,
          "The shift wanders, so the bell tones never settle." }, // 36
        { "sou", "srv qrv", "osc tws atl pdx", "pitch", 7.0f,
          "Stored random voltage on pitch plays a new random note each time it is clocked." }, // 37
        { "sou", "srv qrv", "osc", "timbre", 6.0f,
          "A new tone colour on every clock pulse." }, // 38
        { "midi kbd", "vel press", "osc", "timbre", 7.0f,
          "Play harder, sound brighter: expression into tone." }, // 39
        { "midi kbd", "vel press", "lpg", "cv", 6.0f,
          "Harder playing opens the gate further." }, // 40
        { "mix", "env", "osc", "timbre", 6.0f,
          "The mix's own loudness drives the tone, so the patch reacts to itself." }, // 41
        { "mix", "env", "flt", "cv", 6.0f,
          "The filter follows the loudness of the mix: a self-ducking, pumping effect." }, // 42
        { "*", "*", "out", "level", 5.0f,
          "Raises this channel's level from the knob setting: 10 V adds the full range. Lower the knob for envelope control." }, // 43
        { "*", "*", "out", "pan", 5.0f,
          "Moves the channel across stereo. From centre, -5 V is left and +5 V is right." }, // 44
        { "*", "*", "rot", "rate", 5.0f,
          "Changes the internal step speed: +1.2 V doubles it. External clock pulses still advance the sequence directly." }, // 45
        { "*", "*", "rot", "glide", 5.0f,
          "Adds glide between notes. +10 V adds the full glide range." }, // 46
        { "*", "*", "rot", "stages", 5.0f,
          "Changes the sequence length: +1 V adds one stage, limited to 1-12." }, // 47
        { "env seq rot", "*", "atl", "trigger", 8.0f,
          "Strikes Atlas percussion, plucked and bell models. Use a clock or envelope for repeated notes." }, // 48
        { "env sou", "*", "atl", "timbre colour", 7.0f,
          "Moves the macro model's tone. Set the TIM CV or COL CV amount to control the depth." }, // 49
        { "env sou", "*", "pdx", "warp morph", 8.0f,
          "Moves the waveshaping drive or crossfade between the two tables." }, // 50
        { "env seq rot", "*", "cas", "cutoff", 8.0f,
          "Sweeps this independent ladder filter. The CV amount controls depth and direction." }, // 51
        { "osc tws atl pdx", "*", "cas", "in", 8.0f,
          "Shapes this voice through one of Cascade's independent filter sections." }, // 52
        { "*", "*", "osc", "symmetry", 5.0f,
          "Offsets the wavefolder symmetry for moving harmonics. One volt adds one knob unit." }, // 53
        { "*", "*", "osc", "modfreq", 5.0f,
          "Changes modulation oscillator frequency: +1.2 V doubles its rate." }, // 54
        { "*", "*", "osc", "modindex", 5.0f,
          "Adds modulation depth. Select Pitch, Timbre or Amp as the destination to hear it." }, // 55
        { "*", "*", "env", "attack decay", 5.0f,
          "Changes envelope time: +2 V doubles it; negative voltage makes it shorter." }, // 56
        { "*", "*", "spc", "tiltCv", 4.0f,
          "Tilts the filter bank's balance between low and high bands." }, // 57
        { "*", "*", "mix", "panCv", 4.0f,
          "Moves this channel around the stereo field." }, // 58
        { "*", "*", "dly", "tcv", 4.0f,
          "Modulates the delay time." }, // 59
        { "*", "*", "mm", "in mod", 2.0f,
          "Through a Utility Bay, to scale or invert it first." }, // 60
    };

    return rules;
}

// Drops trailing digits and capital letters so numbered or suffixed names share one word, but
// always keeps the first character. "osc2" gives "osc" and "outL" gives "out". "clkIn" stays as it
// is because it ends in a lowercase letter. "ABC" gives "A", and an empty name stays empty.
juce::String hintWord (const juce::String& name)
{
    int length = name.length();

    while (length > 1)
    {
        const auto c = name[length - 1];

        if (! (juce::CharacterFunctions::isDigit (c) || (c >= 'A' && c <= 'Z')))
            break;

        --length;
    }

    return name.substring (0, length);
}

// A pattern of exactly "*" matches any value, even an empty one. Otherwise the value must equal
// one of the words, case included, so "env" does not match "envelope" and an empty value matches
// nothing.
bool matchesHintPattern (const juce::String& pattern, const juce::String& value)
{
    if (pattern == "*")
        return true;

    juce::StringArray words;
    words.addTokens (pattern, " ", "");

    for (const auto& word : words)
        if (word.isNotEmpty() && word == value)
            return true;

    return false;
}

// Counts cables from the graph's current list.
HintJack describeHintJack (const PatchGraph& graph, const ModuleKeyOf& keyOf, const HintCandidate& jack)
{
    return describe (graph, keyOf, jack, graph.getCables());
}

std::vector<PatchHint> describeCableHint (const PatchGraph& graph, const ModuleKeyOf& keyOf,
                                          const HintCandidate& fixed, const std::vector<HintCandidate>& candidates,
                                          int maxCount)
{
    std::vector<PatchHint> result;

    // A fixed module index out of range gives no hints at all, even for candidates on real
    // modules.
    if (fixed.moduleIndex < 0 || fixed.moduleIndex >= graph.getNumModules())
        return result;

    // Taken once and shared by every describe call and by the duplicate test below.
    const auto cables = graph.getCables();
    const auto fixedInfo = describe (graph, keyOf, fixed, cables);
    std::vector<PatchHint> hints;

    for (const auto& q : candidates)
    {
        // Only an output can pair with an input, so a candidate in the fixed jack's own direction
        // is passed over.
        if (q.isInput == fixed.isInput)
            continue;

        const auto& source = fixed.isInput ? q : fixed;
        const auto& destination = fixed.isInput ? fixed : q;
        // The trial cable runs from whichever end is the output; its colour slot is -1, since only
        // its ends are tested.
        const Cable cable { source.moduleIndex, source.portIndex, destination.moduleIndex, destination.portIndex, -1 };

        // validateCable decides whether the graph would take it, and a patch whose ends already
        // exist is never suggested again.
        if (! graph.validateCable (cable) || hasCable (cables, cable))
            continue;

        const auto qInfo = describe (graph, keyOf, q, cables);

        // If either jack names a port its module lacks, there is no name to match and no hint.
        if (! qInfo.portExists || ! fixedInfo.portExists)
            continue;

        const auto& sourceInfo = fixed.isInput ? qInfo : fixedInfo;
        const auto& destinationInfo = fixed.isInput ? fixedInfo : qInfo;

        int number = -1;
        const auto* rule = firstMatchingRule (sourceInfo, destinationInfo, number);

        // No matching rule, or one scoring 0 or less, means no suggestion.
        if (rule == nullptr || rule->score <= 0.0f)
            continue;

        float score = rule->score;
        juce::String text (rule->text);

        // Both ends are on one module: the score drops by 4 before any bonus, so a rule worth 5
        // leaves 1.
        if (source.moduleIndex == destination.moduleIndex)
        {
            text << feedbackWarning;
            score -= feedbackPenalty;
        }

        // Only the candidate's own cables count, not the fixed jack's. A taken input keeps its
        // score and gets a note such as " That input already has 2 cables; stacking adds them
        // together."; a free input gains 2. An output that already has cables gains nothing and
        // gets no note.
        if (q.isInput)
        {
            if (const int n = qInfo.cableCount; n > 0)
                text << " That input already has " << n << (n == 1 ? " cable" : " cables")
                     << "; stacking adds them together.";
            else
                score += freeInputBonus;
        }
        else if (qInfo.cableCount == 0)
        {
            score += freeOutputBonus;
        }

        // The last field is the matched rule's index.
        hints.push_back ({ q.moduleIndex, q.portIndex, q.isInput, score, text, number });
    }

    // Highest score first; stable_sort keeps candidate order among equal scores. For example, an
    // "osc" module's "out" into a free "in" on an "lpg" module matches rule 0 and scores 10 + 2 =
    // 12. The same patch into an input that already has a cable stays at 10.
    std::stable_sort (hints.begin(), hints.end(), [] (const PatchHint& a, const PatchHint& b) { return a.score > b.score; });

    // One suggestion per rule, best first.
    for (const auto& hint : hints)
    {
        // A maxCount of 0 or less returns nothing.
        if ((int) result.size() >= maxCount)
            break;

        // Since hints are already sorted, the first hint kept for a rule is its best. Later hints
        // under the same rule are dropped even while the result has room, which spreads the
        // suggestions across different rules.
        const bool ruleTaken = std::any_of (result.begin(), result.end(), [&hint] (const PatchHint& h) { return h.rule == hint.rule; });

        if (! ruleTaken)
            result.push_back (hint);
    }

    return result;
}
} // namespace talvor
