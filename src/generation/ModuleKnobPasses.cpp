/*
 * Draws new settings for twisted dual oscillators, dual ladder filters, utility bays and the macro
 * oscillator's model and voicing. Each pass finds its modules by key prefix in the cabinet layout,
 * reads real values through Knobs::value and writes through Knobs::set, which drops locked,
 * missing or non-finite values while the draws that produced them still happen. setUpUtilityBays
 * also adds cables to the processor's graph and holds it at 192 cables. collectUtilityBayTypes
 * snapshots bay types in the map form that setUpUtilityBays takes as its previous types.
 */
#include "generation/ModuleKnobPasses.h"

#include "generation/PatchRoll.h"

#include <algorithm>
#include <cmath>

using talvor::Cable;
using talvor::PortKind;

namespace
{
/** Real-value reads and lock-honouring writes of one processor's knobs. */
struct Knobs
{
    TalvorProcessor& processor;
    const HeldKnobSet& locked;

    // Returns the parameter's real, unnormalised value, or the fallback when no parameter has this
    // id. The passes cast it to int to compare switch, table and mode positions.
    float value (const juce::String& id, float fallback = 0.0f) const
    {
        const auto* raw = processor.getParameterState().getRawParameterValue (id);
        return raw != nullptr ? raw->load() : fallback;
    }

    // Converts the real value to the 0..1 range before notifying the host. A missing id, a NaN or
    // infinite value, or a locked parameter is skipped silently, so callers never need to check.
    void set (const juce::String& id, float real) const
    {
        auto* parameter = processor.getParameterState().getParameter (id);
        if (parameter != nullptr && std::isfinite (real) && isParameterFree (locked, *parameter))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (real));
    }
};

// Matching is by prefix, so "pdx" takes every key that starts with it. The order follows the
// cabinet layout's iteration.
juce::StringArray rackedKeysOfType (TalvorProcessor& processor, const char* type)
{
    juce::StringArray keys;
    for (const auto& [key, space] : processor.getCabinetLayout())
    {
        juce::ignoreUnused (space);
        if (key.startsWith (type))
            keys.add (key);
    }
    return keys;
}

/** One of the numbers 0..count-1 except those listed, drawn with one nextInt. */
int drawExcept (juce::Random& stream, int count, std::initializer_list<int> excluded)
{
    // Excluded values outside 0..count-1 have no effect. For example, count 5 excluding {2} leaves
    // {0,1,3,4}, and nextInt(4) = 2 picks 3. If every value is excluded, it returns 0 without
    // drawing.
    std::vector<int> choices;
    for (int i = 0; i < count; ++i)
        if (std::find (excluded.begin(), excluded.end(), i) == excluded.end())
            choices.push_back (i);

    return choices.empty() ? 0 : choices[(size_t) stream.nextInt ((int) choices.size())];
}

// Twisted dual oscillator configurations: range, track, sync, pitchMod, warpMod, morphMod.
const int paradoxConfigurations[6][6] = {
    { 1, 0, 0, 0, 1, 1 }, { 1, 0, 0, 0, 0, 1 }, { 0, 1, 0, 1, 0, 1 },
    { 0, 1, 1, 0, 1, 0 }, { 0, 1, 2, 0, 1, 1 }, { 0, 0, 0, 1, 1, 0 },
};
// The suffixes are in the same column order as paradoxConfigurations, so column s of a row goes to
// paradoxSwitches[s].
const char* const paradoxSwitches[6] = { ".range", ".track", ".sync", ".pitchMod", ".warpMod", ".morphMod" };

// Cascade mode numbers; notch is handled by the default branch of the cutoff switch.
constexpr int lowPass = 0, bandPass = 1, highPass = 2, notch = 3;
} // namespace

//==============================================================================
void randomiseParadoxKnobs (TalvorProcessor& processor, juce::Random& stream, bool melodic, const HeldKnobSet& locked)
{
    const Knobs knobs { processor, locked };
    const float ratios[] = { 0.5f, 1.0f, 1.5f, 2.0f, 3.0f };

    for (const auto& key : rackedKeysOfType (processor, "pdx"))
    {
        // 1. Another configuration: never the one it has, never row 5 when melodic.
        std::vector<int> rows;
        // The current configuration is found by comparing all six switches. The six rows are
        // distinct, so at most one row is dropped and rows keeps at least four entries for
        // nextInt. If no row matches, every allowed row stays.
        for (int row = 0; row < (melodic ? 5 : 6); ++row)
        {
            bool same = true;
            for (int s = 0; s < 6; ++s)
                same = same && (int) knobs.value (key + paradoxSwitches[s]) == paradoxConfigurations[row][s];
            if (! same)
                rows.push_back (row);
        }
        const int row = rows[(size_t) stream.nextInt ((int) rows.size())];
        for (int s = 0; s < 6; ++s)
            knobs.set (key + paradoxSwitches[s], (float) paradoxConfigurations[row][s]);

        // 2. Other tables; melodic patches keep to the first five.
        const int tables = melodic ? 5 : 8;
        // tableB excludes both its own current table and the new tableA, so the two tables always
        // differ. For the modulator wave, adding 1 or 2 modulo 3 always changes it: wave 2 plus a
        // draw of 1 gives (2+2)%3 = 1.
        const int tableA = drawExcept (stream, tables, { (int) knobs.value (key + ".tableA") });
        const int tableB = drawExcept (stream, tables, { (int) knobs.value (key + ".tableB"), tableA });
        knobs.set (key + ".tableA", (float) tableA);
        knobs.set (key + ".tableB", (float) tableB);

        // 3. Another modulator wave of sine, triangle and square.
        knobs.set (key + ".modwave", (float) (((int) knobs.value (key + ".modwave") + stream.nextInt (2) + 1) % 3));

        // 4.-6. The modulator and the morphing.
        const bool low = paradoxConfigurations[row][0] == 1;
        const bool tracking = paradoxConfigurations[row][1] == 1;
        float modFrequency;
        // The low range draws a modulator frequency of 27..160. Otherwise the frequency is the
        // principal pitch times a ratio, or 440 times a ratio when tracking. The principal pitch
        // is coarse times 2^((transpose+fine)/12). For example, coarse 220 with transpose 12 gives
        // 440, and ratio 1.5 then gives 660.
        if (low)
        {
            modFrequency = stream.nextFloat() * 133.0f + 27.0f;
        }
        else
        {
            const float principal = knobs.value (key + ".coarse", 261.6256f)
                                  * std::pow (2.0f, (knobs.value (key + ".transpose") + knobs.value (key + ".fine")) / 12.0f);
            modFrequency = (tracking ? 440.0f : principal) * ratios[stream.nextInt (5)];
        }
        knobs.set (key + ".modfreq", modFrequency);

        // The index range is 0.6..2.2 in the low range. Otherwise it is about 0.15..0.65 when
        // melodic and 0.3..1.8 when not.
        const float index = low ? stream.nextFloat() * 1.6f + 0.6f
                          : melodic ? stream.nextFloat() * 0.49999997f + 0.15f
                                    : stream.nextFloat() * 1.5f + 0.3f;
        knobs.set (key + ".index", index);

        // Warp is drawn in 0.1..1.2 when melodic and 0.1..2.5 otherwise; morph is drawn in 2..8.
        knobs.set (key + ".warp", stream.nextFloat() * ((melodic ? 1.2f : 2.5f) - 0.1f) + 0.1f);
        knobs.set (key + ".morph", stream.nextFloat() * 6.0f + 2.0f);

        // 7. Frequency modulation only scans the tables that have memory.
        knobs.set (key + ".fm", tableA >= 5 ? stream.nextFloat() * 1.2f - 0.6f : 0.0f);
        // Tables 5..7 are only reachable when not melodic, so melodic patches always get zero on
        // both FM knobs.
        knobs.set (key + ".modfm", tableB >= 5 ? stream.nextFloat() * 1.2f - 0.6f : 0.0f);
    }
}

void randomiseCascadeKnobs (TalvorProcessor& processor, juce::Random& stream, bool melodic, const HeldKnobSet& locked)
{
    const Knobs knobs { processor, locked };

    for (const auto& key : rackedKeysOfType (processor, "cas"))
    {
        const int module = processor.findModuleIndex (key);

        // Each cascade module has two channels, with ids key+"1" and key+"2". The "mode + 1..3
        // modulo 4" step always picks another mode.
        for (int c = 0; c < 2; ++c)
        {
            const auto prefix = key + juce::String (c + 1);

            // Always another filter type, tuned to the lowest oscillator it hears.
            const int mode = ((int) knobs.value (prefix + ".mode") + stream.nextInt (3) + 1) % 4;
            const float base = minimumOscillatorFrequencyInto (processor, module, c);

            float cutoff;
            // The cutoff is a random multiple of the base frequency, clamped to the band of its
            // mode. For example, lowpass, not melodic, base 100 and draw 0.5 give (0.5·15+3)·100 =
            // 1050, which lies inside 280..12000.
            switch (mode)
            {
                case lowPass:  cutoff = juce::jlimit (280.0f, 12000.0f, (stream.nextFloat() * ((melodic ? 12.0f : 18.0f) - 3.0f) + 3.0f) * base); break;
                case bandPass: cutoff = juce::jlimit (90.0f, 5000.0f, (stream.nextFloat() * 1.5500001f + 0.85f) * base); break;
                case highPass: cutoff = juce::jlimit (25.0f, 850.0f, (stream.nextFloat() * 0.28f + 0.12f) * base); break;
                default:       cutoff = juce::jlimit (180.0f, 7000.0f, (stream.nextFloat() * 4.5f + 1.5f) * base); break;
            }

            knobs.set (prefix + ".mode", (float) mode);
            knobs.set (prefix + ".cutoff", cutoff);
            // Notch gets zero resonance without a draw, so the number of draws depends on the
            // mode. Other modes get 0.5..2.2 when melodic and 0.5..3.2 otherwise.
            knobs.set (prefix + ".resonance", mode == notch ? 0.0f
                                                            : stream.nextFloat() * ((melodic ? 2.2f : 3.2f) - 0.5f) + 0.5f);
            knobs.set (prefix + ".drive", stream.nextFloat() * ((melodic ? 1.2f : 2.0f) - 0.2f) + 0.2f);

            // The CV depth is drawn between 0.03 and a cap set by the mode (highpass 0.08,
            // bandpass 0.12, others 0.18), and its sign is chosen at random.
            const float most = mode == highPass ? 0.08f : mode == bandPass ? 0.12f : 0.18f;
            const float amount = stream.nextFloat() * (most - 0.03f) + 0.03f;
            knobs.set (prefix + ".cv", stream.nextBool() ? amount : -amount);
        }
    }
}

//==============================================================================
UtilityBayTypes collectUtilityBayTypes (TalvorProcessor& processor)
{
    // Each utility module has bays 1..4; bay ids with no parameter are left out of the map.
    UtilityBayTypes types;
    auto& parameters = processor.getParameterState();

    for (const auto& key : rackedKeysOfType (processor, "mm"))
    {
        for (int b = 1; b <= 4; ++b)
        {
            const auto id = key + juce::String (b) + ".type";
            if (const auto* raw = parameters.getRawParameterValue (id))
                types[id] = (int) raw->load();
        }
    }
    return types;
}

int setUpUtilityBays (TalvorProcessor& processor, juce::Random& stream, const juce::StringArray& moduleKeys,
                      const UtilityBayTypes& previous, const HeldKnobSet& locked)
{
    using Port = std::pair<int, int>;
    auto& graph = processor.getGraph();
    const Knobs knobs { processor, locked };

    // Returns -1 for an unknown module or port index, so such cables count neither as sources nor
    // as feeds.
    const auto outputKind = [&graph] (int module, int output) {
        const auto* m = graph.getModule (module);
        return m != nullptr && output >= 0 && output < (int) m->outputs.size() ? m->outputs[(size_t) output].kind : -1;
    };

    // 1. What the patch offers: control and trigger sources, and audio feeding the output.
    std::vector<Port> controlSources, triggerSources;
    std::vector<Cable> feeds;
    // Control sources are distinct cv or gate outputs, excluding modules keyed "midi", "kbd…" and
    // "loop…". Trigger sources are the gate outputs among them, plus any of them from "env"
    // modules. Feeds are audio cables into bridgeIndex that do not come from utility modules.
    for (const auto& c : graph.getCables())
    {
        const auto sourceKey = processor.getModuleKey (c.sourceModule);
        const int kind = outputKind (c.sourceModule, c.sourcePort);
        const Port source { c.sourceModule, c.sourcePort };

        if ((kind == (int) PortKind::cv || kind == (int) PortKind::gate) && sourceKey != "midi"
            && ! sourceKey.startsWith ("kbd") && ! sourceKey.startsWith ("loop"))
        {
            if (std::find (controlSources.begin(), controlSources.end(), source) == controlSources.end())
                controlSources.push_back (source);

            if ((kind == (int) PortKind::gate || sourceKey.startsWith ("env"))
                && std::find (triggerSources.begin(), triggerSources.end(), source) == triggerSources.end())
                triggerSources.push_back (source);
        }

        if (kind == (int) PortKind::audio && c.destModule == processor.bridgeIndex && ! sourceKey.startsWith ("mm"))
            feeds.push_back (c);
    }

    // 2. Sound-shaping inputs that nothing drives yet.
    std::vector<Port> targets;
    // Targets are judged against the cables as they stand before any bay is wired. Each target is
    // removed once it is used, so no two bays drive the same input.
    const auto cablesNow = graph.getCables();
    for (const auto& key : moduleKeys)
    {
        const int module = processor.findModuleIndex (key);
        const auto* m = graph.getModule (module);
        if (key.startsWith ("mm") || m == nullptr)
            continue;

        for (int i = 0; i < (int) m->inputs.size(); ++i)
        {
            const auto& input = m->inputs[(size_t) i];
            if (input.kind != (int) PortKind::cv)
                continue;

            const auto& name = input.name;
            // The match is by substring of the input name, so for example any name containing
            // "cut" qualifies.
            if (! (name.contains ("timbre") || name.contains ("colour") || name.contains ("warp")
                   || name.contains ("morph") || name.contains ("cut")))
                continue;

            const bool driven = std::any_of (cablesNow.begin(), cablesNow.end(), [module, i] (const Cable& c) {
                return c.destModule == module && c.destPort == i;
            });
            if (! driven)
                targets.emplace_back (module, i);
        }
    }

    const auto cableCount = [&graph] { return (int) graph.getCables().size(); };
    // add refuses self-loops and refuses once the graph holds 192 cables; its result is ignored by
    // every call below.
    const auto add = [&graph, &cableCount] (int source, int output, int dest, int input) {
        // A bay never patches into itself, and the graph stays within what the editor shows.
        if (source == dest || cableCount() >= 192)
            return false;
        return graph.addCable ({ source, output, dest, input, -1 });
    };

    // 3. Every bay of every utility module.
    int wiredAudioBays = 0;
    for (const auto& key : moduleKeys)
    {
        const int bayModule = processor.findModuleIndex (key);
        if (! key.startsWith ("mm") || bayModule < 0)
            continue;

        for (int b = 1; b <= 4; ++b)
        {
            // Bay b uses index m = b-1, so bays 3 and 4 are the audio bays. A bay reads inputs 2m
            // and 2m+1 and outputs on m; for example, bay 3 has inputs 4 and 5 and output 2.
            const int m = b - 1;
            const auto prefix = key + juce::String (b);
            const bool audioBay = m >= 2;

            // a. The feed an audio bay joins, and the envelope that shapes it.
            const Cable* feed = nullptr;
            Port envelope { -1, -1 };
            // Each audio bay draws its own feed, so both audio bays of a module may join the same
            // one.
            if (audioBay && ! feeds.empty())
            {
                feed = &feeds[(size_t) stream.nextInt ((int) feeds.size())];
                envelope = findEnvelopeOnAudioPath (processor, feed->sourceModule, feed->sourcePort);
            }

            // b.-c. A type other than the previous one.
            std::vector<int> candidates { bayAtten };
            // A VCA control bay is offered only when trigger sources exist, and trigger sources
            // are a subset of control sources. So every later draw from either list happens on a
            // non-empty list.
            if (audioBay || ! controlSources.empty())
                candidates.push_back (baySlew);
            if (audioBay ? envelope.first >= 0 : ! triggerSources.empty())
                candidates.push_back (bayVca);
            if (! audioBay)
            {
                candidates.push_back (bayLfo);
                if (! triggerSources.empty())
                    candidates.push_back (bayAr);
            }

            const auto typeId = prefix + ".type";
            // The previous type is removed only when more than one candidate is left. A previous
            // type that is not among the candidates removes nothing.
            if (const auto was = previous.find (typeId); was != previous.end() && candidates.size() > 1)
                candidates.erase (std::remove (candidates.begin(), candidates.end(), was->second), candidates.end());

            // The drawn type decides settings and cables even when a lock keeps the stored type
            // unchanged.
            const int type = candidates[(size_t) stream.nextInt ((int) candidates.size())];
            knobs.set (typeId, (float) type);

            // d. Settings.
            switch (type)
            {
                case bayAtten:
                    knobs.set (prefix + ".k1", audioBay ? stream.nextFloat() * 2.0f + 2.0f : stream.nextFloat() * 4.0f + 3.0f);
                    knobs.set (prefix + ".k2", 5.0f);
                    break;
                case baySlew:
                    knobs.set (prefix + ".k1", audioBay ? stream.nextFloat() * 0.1f + 0.1f : stream.nextFloat() * 2.5f + 0.5f);
                    // k2 takes whatever k1 now holds, so a locked k1 value is copied as well.
                    knobs.set (prefix + ".k2", knobs.value (prefix + ".k1"));
                    break;
                case bayAr:
                    knobs.set (prefix + ".k1", 0.01f);
                    knobs.set (prefix + ".k2", stream.nextFloat() * 2.2f + 0.8f);
                    break;
                case bayVca:
                    knobs.set (prefix + ".k1", audioBay ? stream.nextFloat() * 2.0f + 1.0f : stream.nextFloat() * 3.0f + 2.0f);
                    knobs.set (prefix + ".k2", stream.nextFloat() * 0.8f + 0.2f);
                    break;
                default: // LFO, control bays only
                    knobs.set (prefix + ".k1", stream.nextFloat() * 3.0f + 3.0f);
                    knobs.set (prefix + ".k2", stream.nextFloat() * 2.5f + 1.5f);
                    break;
            }

            // e. Cables, while the graph has room for a bay's three.
            if (cableCount() > 189)
                continue;

            // Sends the feed's source into the bay and the bay's output into the bridge at the
            // feed's port. The VCA bay also takes the envelope into its second input. The count
            // rises even when add refuses a cable.
            if (audioBay && feed != nullptr)
            {
                add (feed->sourceModule, feed->sourcePort, bayModule, 2 * m);
                if (type == bayVca)
                    add (envelope.first, envelope.second, bayModule, 2 * m + 1);
                add (bayModule, m, processor.bridgeIndex, feed->destPort);
                ++wiredAudioBays;
            }
            else if (! audioBay && ! targets.empty())
            {
                // An attenuator with no control source gets no input cable and sends the fixed
                // offset to its target instead.
                if (type == bayAtten && controlSources.empty())
                {
                    knobs.set (prefix + ".k2", 6.5f); // a fixed offset
                }
                else if (type == bayAr)
                {
                    const auto& trigger = triggerSources[(size_t) stream.nextInt ((int) triggerSources.size())];
                    add (trigger.first, trigger.second, bayModule, 2 * m);
                }
                else if (type != bayLfo)
                {
                    const auto& source = controlSources[(size_t) stream.nextInt ((int) controlSources.size())];
                    add (source.first, source.second, bayModule, 2 * m);
                    if (type == bayVca)
                    {
                        const auto& trigger = triggerSources[(size_t) stream.nextInt ((int) triggerSources.size())];
                        add (trigger.first, trigger.second, bayModule, 2 * m + 1);
                    }
                }

                // A control bay whose target list is already empty keeps its type and settings but
                // gets no cables.
                const int t = stream.nextInt ((int) targets.size());
                add (bayModule, m, targets[(size_t) t].first, targets[(size_t) t].second);
                targets.erase (targets.begin() + t);
            }
        }
    }

    // Counts audio bays that had a feed, whether or not every cable was accepted.
    return wiredAudioBays;
}

//==============================================================================
bool isStruckAtlasModel (int model)
{
    // Models 28 and 32..36 are treated as struck.
    return model == 28 || (model >= 32 && model <= 36);
}

int pickAtlasModel (juce::Random& stream, int current, int group, bool allowStruck)
{
    // Index 0 is empty because group 0 means every model 0..46; a group outside 0..6 is clamped
    // into that range.
    static const std::vector<int> groups[] = {
        {},
        { 0, 1, 2, 5, 6, 9, 10, 12, 24, 25 },
        { 9, 10, 11, 12, 14, 24, 29, 30, 31, 38, 39, 40 },
        { 1, 2, 3, 4, 7, 8, 21, 22, 23, 25, 26, 28, 32, 37, 39 },
        { 6, 12, 15, 24, 28, 34 },
        { 15, 16, 32, 33, 35, 36, 41, 42, 43, 45 },
        { 13, 15, 16, 21, 22, 23, 24, 27, 29, 30, 31, 32, 33, 37, 41, 42, 43, 44, 45, 46 },
    };

    std::vector<int> models;
    const int g = juce::jlimit (0, 6, group);
    if (g == 0)
        for (int m = 0; m < 47; ++m)
            models.push_back (m);
    else
        models = groups[g];

    models.erase (std::remove_if (models.begin(), models.end(),
                                  [&] (int m) { return m == current || (! allowStruck && isStruckAtlasModel (m)); }),
                  models.end());

    // For example, group 4 with current 12 and struck models not allowed leaves {6,15,24}. When
    // nothing is left, the current model is returned without a draw.
    return models.empty() ? current : models[(size_t) stream.nextInt ((int) models.size())];
}

AtlasVoicing atlasModelEnvelopeRanges (juce::Random& stream, int model, bool harmonicColours)
{
    // These defaults hold for models 0..8, 15, 16 and 24; each branch below overrides some of
    // them. Every model draws the default timbre and colour first, so the total number of draws
    // depends on the model.
    AtlasVoicing v;
    v.timbre = stream.nextFloat() * 4.0f + 2.0f;
    v.colour = stream.nextFloat() * 4.0f + 2.0f;
    v.timbreCv = 0.18f;
    v.colourCv = 0.12f;
    v.attack = 0.003f;
    v.decay = 0.45f;

    const auto in = [model] (int a, int b) { return model >= a && model <= b; };

    if (in (9, 14))
    {
        v.timbre = stream.nextFloat() * 2.2f + 0.8f;
        v.colour = stream.nextFloat() * 3.0f + 2.0f;
        v.attack = 0.035f;
        v.decay = 0.9f;
    }
    else if (in (17, 20))
    {
        v.timbre = stream.nextFloat() * 3.0f + 3.5f;
        v.colour = stream.nextFloat() * 2.0f + 1.0f;
    }
    else if (in (21, 23))
    {
        v.timbre = stream.nextFloat() * 5.5f + 1.5f;
        v.colour = stream.nextFloat() * 3.5f + 2.5f;
        v.attack = 0.025f;
        v.decay = 0.7f;
    }
    else if (in (25, 27))
    {
        // Model 25 reaches a timbre of up to 3.5, while models 26 and 27 reach up to 2.2. With
        // harmonic colours, colour becomes one of four fixed values and its CV drops to 0;
        // otherwise the default colour draw stays.
        const float top = model == 25 ? 3.5f : 2.2f;
        v.timbre = stream.nextFloat() * (top - 0.8f) + 0.8f;
        v.timbreCv = 0.12f;
        if (harmonicColours)
        {
            // Colours that land on harmonic frequency ratios.
            const float harmonic[] = { 4.0625f, 5.0f, 5.5484f, 5.9375f };
            v.colour = harmonic[stream.nextInt (4)];
            v.colourCv = 0.0f;
        }
    }
    else if (model == 28 || model == 32)
    {
        v.timbre = stream.nextFloat() * 3.0f + 3.5f;
        v.colour = stream.nextFloat() * 3.0f + 1.0f;
        v.attack = 0.001f;
        // Of the two, model 32 gets the longer decay, 1.4 against 0.8.
        v.decay = model == 32 ? 1.4f : 0.8f;
    }
    else if (in (29, 31))
    {
        v.timbre = stream.nextFloat() * 3.0f + 3.0f;
        v.colour = stream.nextFloat() * 3.0f + 3.0f;
        v.attack = 0.03f;
        v.decay = 0.9f;
    }
    else if (in (33, 36))
    {
        v.timbre = stream.nextFloat() * 3.0f + 2.0f;
        v.colour = stream.nextFloat() * 3.0f + 2.0f;
        v.timbreCv = 0.1f;
        v.colourCv = 0.08f;
        v.attack = 0.001f;
        // Model 35 decays in 0.6, while the other models in 33..36 decay in 0.3.
        v.decay = model == 35 ? 0.6f : 0.3f;
    }
    else if (in (37, 40))
    {
        v.timbre = stream.nextFloat() * 6.0f + 1.5f;
        v.colour = stream.nextFloat() * 4.0f + 2.0f;
        v.timbreCv = 0.12f;
        v.decay = 0.8f;
    }
    else if (in (41, 46))
    {
        v.timbre = stream.nextFloat() * 3.0f + 2.0f;
        v.colour = stream.nextFloat() * 3.0f + 3.0f;
        v.timbreCv = 0.1f;
        v.colourCv = 0.08f;
        v.decay = 0.3f;
    }

    return v;
}
