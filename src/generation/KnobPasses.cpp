/*
 * Two passes move a processor's knobs without rewiring it. randomiseKnobs walks every float
 * parameter whose id starts with one of the given module keys and is not locked. It draws a new
 * normalised value for each (a transposition or a scale step in melodic mode, otherwise a nudge of
 * up to amount) and clamps it to the band that knobBand picks by suffix. applySmartIdea seeds its
 * own stream and picks one of five voicing ideas. It then walks the cabinet layout, blending each
 * module's knobs toward targets built from the tempo, the patch scale and, for envelopes, the
 * clock cables feeding them, and finally stores the idea name in the state tree.
 */
#include "generation/KnobPasses.h"

#include "engine/ChoiceLists.h"
#include "generation/Arrangements.h"
#include "generation/PatchRoll.h"
#include "generation/RandomSettings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
struct SmartIdea
{
    const char* name;
    float attackFactor; // envelope times follow the clock that triggers them
    float decayFactor;
    // Blended as is into an osc module's modindex. Multiplied by 0.35 and held to 0.2..2.2, it
    // goes into a pdx module's index: Metallic motion's 3.0 gives 1.05, and Warm pulse's 0.8 gives
    // 0.28.
    float modulationIndex;
    // Blended into the mix of both rev and dly modules.
    float effectMix;
    float reverbDecay;
};

// The row positions are what stream.nextInt (5) picks and what metallicMotion and breathingTexture
// compare against, so those constants must follow the rows.
const SmartIdea smartIdeas[] = {
    { "Plucked glass", 0.008f, 0.55f, 1.5f, 0.16f, 1.2f },
    { "Warm pulse", 0.02f, 0.8f, 0.8f, 0.09f, 0.7f },
    { "Metallic motion", 0.004f, 0.35f, 3.0f, 0.2f, 2.0f },
    { "Breathing texture", 0.3f, 1.8f, 1.8f, 0.3f, 4.0f },
    { "Dry mechanism", 0.002f, 0.24f, 2.4f, 0.04f, 0.4f },
};

constexpr int metallicMotion = 2;
constexpr int breathingTexture = 3;

// Zero appears twice, so a melodic transpose redraw lands on 0 two times in ten.
const int transpositions[] = { -12, -7, -5, 0, 0, 3, 4, 5, 7, 12 };
// osc modules draw from all six ratios; pdx modules draw from the first four, 0.5 to 2.0.
const float frequencyRatios[] = { 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f };

bool endsWithAny (const juce::String& id, std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes)
        if (id.endsWith (suffix))
            return true;
    return false;
}

/** A sequencer stage knob (".s" and a step number), not one of the other ".s" names. */
bool isStageKnob (const juce::String& id)
{
    // Any id containing ".s" counts unless it ends with one of the listed names, so "seq1A.s5"
    // qualifies and "dly1.swing" does not.
    return id.contains (".s") && ! endsWithAny (id, { ".sym", ".size", ".skew", ".swing", ".shift" });
}

/** Reads and blends knobs of one processor for the smart-idea voicing. */
struct Voicer
{
    TalvorProcessor& processor;
    const HeldKnobSet& locked;
    // The fraction of the normalised distance that each blend covers.
    float amount;

    float value (const juce::String& id, float fallback) const
    {
        const auto* raw = processor.getParameterState().getRawParameterValue (id);
        // The raw value is in real units. An unknown id yields the fallback, so targets are still
        // computed for knobs the patch lacks.
        return raw != nullptr ? raw->load() : fallback;
    }

    /** Moves the knob `amount` of the way to the target (real units), when it is free. */
    void blend (const juce::String& id, float target) const
    {
        auto* parameter = processor.getParameterState().getParameter (id);
        // Non-finite targets are left out, as are knobs that isParameterFree rejects for the
        // locked set.
        if (parameter == nullptr || ! std::isfinite (target) || ! isParameterFree (locked, *parameter))
            return;

        const float current = parameter->getValue();
        // Blending happens in normalised space: amount 0.5, current 0.2 and a target at 0.6 give
        // 0.4. On a skewed range, the real result is therefore not the real-unit midpoint.
        parameter->setValueNotifyingHost (
            juce::jlimit (0.0f, 1.0f, current + (parameter->convertTo0to1 (target) - current) * amount));
    }

    /** Sets the knob to the target without blending, when it is free. */
    void set (const juce::String& id, float target) const
    {
        auto* parameter = processor.getParameterState().getParameter (id);
        if (parameter != nullptr && std::isfinite (target) && isParameterFree (locked, *parameter))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (target));
    }
};

/** The note count of a scale of the sequencers' table, the index rounded and clamped. */
int scaleNoteCount (float scaleIndex)
{
    // A non-finite index falls back to row 11. 10.5 rounds to 11, and anything outside 0..15 is
    // clamped, so the table must hold at least 16 rows.
    const int index = std::isfinite (scaleIndex) ? juce::jlimit (0, 15, (int) std::lround (scaleIndex)) : 11;
    return talvor::scaleTable[(size_t) index].size;
}
} // namespace

const juce::StringArray& smartIdeaNames()
{
    // Built once, in smartIdeas order, so name i belongs to idea i.
    static const juce::StringArray names = [] {
        juce::StringArray n;
        for (const auto& idea : smartIdeas)
            n.add (idea.name);
        return n;
    }();
    return names;
}

// Bands are in normalised 0..1 units, and the first matching rule wins: an id containing ".lev"
// gets the level band whatever it ends with. For example, "flt1.cutoff" is kept within 0.15..0.85.
// An id that no rule matches gets a default KnobBand.
KnobBand knobBand (const juce::String& id)
{
    if (id.endsWith (".level") || id.contains (".lev") || endsWithAny (id, { ".master", ".mix", ".gain" }))
        return { 0.35f, 1.0f };
    if (id.endsWith (".attack"))
        return { 0.0f, 0.35f };
    if (id.endsWith (".decay"))
        return { 0.12f, 1.0f };
    if (endsWithAny (id, { ".freq", ".frequency", ".coarse", ".cutoff" }))
        return { 0.15f, 0.85f };
    if (id.endsWith (".shift"))
        return { 0.0f, 0.3f };
    if (endsWithAny (id, { ".q", ".resonance" }))
        return { 0.0f, 0.8f };
    if (id.endsWith (".morph"))
        return { 0.0f, 0.7f };
    if (id.endsWith (".rate"))
        return { 0.15f, 1.0f };
    if (id.endsWith (".density"))
        return { 0.35f, 1.0f };
    return {};
}

void randomiseKnobs (TalvorProcessor& processor, juce::Random& stream, const juce::StringArray& moduleKeys,
                     float amount, bool melodic, const HeldKnobSet& locked)
{
    // A NaN amount fails this test too, so nothing is drawn or changed.
    if (! (amount > 0.0f))
        return;

    // A plain starts-with: "osc1" also covers "osc10" to "osc19". Compared as bytes, as
    // thousands of ids meet every key.
    std::vector<std::pair<const char*, size_t>> keys;
    // These are pointers into moduleKeys' own strings; they stay valid because the array is not
    // changed during the walk.
    for (const auto& key : moduleKeys)
        keys.emplace_back (key.toRawUTF8(), key.getNumBytesAsUTF8());

    for (auto* p : processor.getParameters())
    {
        // Only float parameters are touched; other parameter types cost no draw.
        auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (p);
        if (parameter == nullptr)
            continue;

        const auto& id = parameter->getParameterID();
        const auto* idBytes = id.toRawUTF8();

        const bool inScope = std::any_of (keys.begin(), keys.end(), [idBytes] (const auto& key)
                                          { return std::strncmp (idBytes, key.first, key.second) == 0; });

        if (! inScope || locked.count (id) != 0)
            continue; // no draw for a knob that stays

        const float current = p->getValue();
        float proposal;

        // Each in-scope knob costs exactly one draw. A stage redraw picks the centre of one of 15
        // equal slots, so 0 gives 0.033 and 14 gives 0.967. A plain nudge with amount 0.2 from 0.5
        // lands in 0.3..0.7.
        if (melodic && id.endsWith (".transpose"))
            proposal = parameter->convertTo0to1 ((float) transpositions[stream.nextInt ((int) std::size (transpositions))]);
        else if (melodic && isStageKnob (id))
            proposal = ((float) stream.nextInt (15) + 0.5f) / 15.0f;
        else
            proposal = current + (2.0f * stream.nextFloat() - 1.0f) * amount;

        const auto band = knobBand (id);
        // The bound rule below works like this: with band 0.35..1, current 1.0 and proposal 1.1,
        // the clamp brings the value back to 1.0, so the move is mirrored to 0.9.
        float result = juce::jlimit (band.lower, band.upper, proposal);

        // A knob resting at a bound moves away from it instead of staying put.
        if (std::abs (result - current) <= 1.0e-7f && std::abs (proposal - current) > 1.0e-7f)
            result = juce::jlimit (band.lower, band.upper, current - (proposal - current));

        parameter->setValueNotifyingHost (result);
    }
}

void applySmartIdea (TalvorProcessor& processor, int seed, float amount, bool reknob, const HeldKnobSet& locked)
{
    auto& state = processor.getParameterState().state;

    // A zero, negative or NaN amount clears the recorded idea and leaves every knob as it is.
    if (! (amount > 0.0f))
    {
        state.removeProperty ("smartIdea", nullptr);
        return;
    }

    // This stream is separate, so its draws never shift the main stream. The two discarded draws
    // are part of the sequence, and every later draw for a seed depends on them.
    juce::Random stream ((juce::int64) (seed ^ 0x534D4152)); // "SMAR"
    stream.nextInt();
    stream.nextInt();

    const int direction = effectiveSoundDirection (state);
    const int ideaIndex = stream.nextInt ((int) std::size (smartIdeas));
    const auto& idea = smartIdeas[ideaIndex];

    double tempo = readSettingNumber (state, "generationTempo", 100.0);
    // A zero, negative or NaN tempo falls back to 100, and other values are held to 40..220. So
    // 120 gives a 0.5 s beat, and 300 gives a 0.273 s one.
    tempo = tempo > 0.0 ? juce::jlimit (40.0, 220.0, tempo) : 100.0;
    const float beat = (float) (60.0 / tempo);

    // Taken once, before any knob moves; only the envelope branch uses it.
    const auto cables = processor.getGraph().getCables();

    // A degree pattern from the patch's scale.
    const int n = scaleNoteCount ((float) readSettingNumber (state, "soundScale", 11.0));
    // p is degree 2 or 4, both capped at n - 1. The last entry is either home or n, and the stage
    // formula places n one octave above home. With n = 5, the pattern is {0, p, 2, free, 0, p, 4,
    // 0 or 5}.
    const int p = stream.nextBool() ? juce::jmin (n - 1, 2) : juce::jmin (n - 1, 4);
    const int free = stream.nextInt (n);
    const bool homeAtEnd = stream.nextBool();
    const int pattern[8] = { 0, p, juce::jmin (n - 1, 2), free, 0, p, juce::jmin (n - 1, 4), homeAtEnd ? 0 : n };

    // With Reknob and this setting, both the sequencer lanes and the stored idea name are left
    // alone.
    const bool smartArrangement = readSettingBool (state, "smartArrangement", false);
    const Voicer voicer { processor, locked, amount };

    // Modules are handled in layout order, each by the first prefix that matches. Draws are made
    // as arguments before blend checks the locks, so a held knob still consumes its draw and does
    // not shift later ones.
    for (const auto& [key, space] : processor.getCabinetLayout())
    {
        juce::ignoreUnused (space);

        if (key.startsWith ("osc"))
        {
            // Drawn for every oscillator, even one whose modulator turns out slow and so ignores
            // it.
            const float ratio = frequencyRatios[stream.nextInt (6)];
            // Pitch is coarse times 2^(transpose/12): 261.6256 Hz with transpose 7 is about 392
            // Hz, and ratio 1.5 then sets an audible modulator near 588 Hz. A slow modulator
            // becomes an LFO instead: at a 0.5 s beat with k = 4, it is set to 0.5 Hz.
            const float frequency = voicer.value (key + ".coarse", 261.6256f)
                                  * std::pow (2.0f, voicer.value (key + ".transpose", 0.0f) / 12.0f);

            // A slow modulator becomes an LFO of 2 to 8 beats; an audible one a ratio.
            const float modulation = voicer.value (key + ".modfreq", 1.0f) < 20.0f
                                         ? 1.0f / ((float) (stream.nextInt (7) + 2) * beat)
                                         : frequency * ratio;
            voicer.blend (key + ".modfreq", modulation);
            voicer.blend (key + ".modindex", idea.modulationIndex);
            voicer.blend (key + ".sym", stream.nextFloat() * 2.0f + 4.0f);
            // Metallic motion pins timbre at 6 and skips the draw; other ideas take a value in
            // 2..5.
            voicer.blend (key + ".timbre", ideaIndex == metallicMotion ? 6.0f : stream.nextFloat() * 3.0f + 2.0f);
        }
        else if (key.startsWith ("atl"))
        {
            // As with oscillators, a pinned value skips its draw, so Metallic motion and Breathing
            // texture use fewer draws here.
            voicer.blend (key + ".timbre", ideaIndex == metallicMotion ? 5.2f : stream.nextFloat() * 2.4f + 2.3f);
            voicer.blend (key + ".colour", ideaIndex == breathingTexture ? 4.8f : stream.nextFloat() * 3.0f + 2.0f);
            voicer.blend (key + ".timbreCv", stream.nextFloat() * 0.15f + 0.15f);
            voicer.blend (key + ".colourCv", stream.nextFloat() * 0.15f + 0.1f);
        }
        else if (key.startsWith ("pdx"))
        {
            const float frequency = voicer.value (key + ".coarse", 261.6256f)
                                  * std::pow (2.0f, voicer.value (key + ".transpose", 0.0f) / 12.0f);
            // When range is above 0.5, the modulator follows the beat: 108 / (k × beat), with k
            // from 2 to 6, so k = 2 at a 0.5 s beat gives 108 Hz. Otherwise it is 440 Hz (with
            // track on) or the module's own pitch, times one of the first four ratios.
            if (voicer.value (key + ".range", 0.0f) > 0.5f)
            {
                voicer.blend (key + ".modfreq", 108.0f / ((float) (stream.nextInt (5) + 2) * beat));
            }
            else
            {
                const float base = voicer.value (key + ".track", 0.0f) > 0.5f ? 440.0f : frequency;
                voicer.blend (key + ".modfreq", base * frequencyRatios[stream.nextInt (4)]);
            }
            voicer.blend (key + ".warp", ideaIndex == metallicMotion ? 1.8f : stream.nextFloat() * 0.8f + 0.3f);
            voicer.blend (key + ".morph", stream.nextFloat() * 5.0f + 2.0f);
            voicer.blend (key + ".index", juce::jlimit (0.2f, 2.2f, idea.modulationIndex * 0.35f));
        }
        else if (key.startsWith ("cas"))
        {
            // Each module has two filter slots, with prefix key plus 1 or 2, and this branch makes
            // no draws. Mode 0 gives 2800 and 3800 Hz for the two slots, modes 1 and 2 give 1100
            // and 220 Hz, and any other mode gives 1800 and 2700 Hz.
            for (int i = 1; i <= 2; ++i)
            {
                const auto prefix = key + juce::String (i);
                const int mode = (int) voicer.value (prefix + ".mode", 0.0f);
                const float cutoff = mode == 0 ? 1800.0f + 1000.0f * (float) i
                                   : mode == 1 ? 1100.0f
                                   : mode == 2 ? 220.0f
                                               : 900.0f + 900.0f * (float) i;
                voicer.blend (prefix + ".cutoff", cutoff);
                // Mode 3 gets no resonance at all.
                voicer.blend (prefix + ".resonance", mode == 3 ? 0.0f : ideaIndex == metallicMotion ? 3.8f : 1.8f);
                voicer.blend (prefix + ".drive", ideaIndex == metallicMotion ? 2.0f : 1.0f);
            }
        }
        else if (key.startsWith ("env"))
        {
            if (reknob)
                continue; // Reknob keeps envelope times

            const int envelope = processor.findModuleIndex (key);
            // Channels 1..4 map to destination ports 0..3. A channel fed by two clock cables is
            // blended twice, which moves it further toward the later cable's times.
            for (int c = 1; c <= 4; ++c)
            {
                for (const auto& cable : cables)
                {
                    if (cable.destModule != envelope || cable.destPort != c - 1)
                        continue;

                    // The clock that triggers the channel sets its time scale.
                    const auto source = processor.getModuleKey (cable.sourceModule);
                    juce::String rateId;
                    // Sequencer ports 0 and 1 take lane A's rate, and higher ports take lane B's;
                    // any other source leaves the channel alone.
                    if (source.startsWith ("seq"))
                        rateId = source + (cable.sourcePort <= 1 ? "A" : "B") + ".rate";
                    else if (source.startsWith ("rot") || source.startsWith ("pen"))
                        rateId = source + ".rate";
                    else
                        continue;

                    const float rate = voicer.value (rateId, 1.0f / beat);
                    // The rate falls back to one per beat and is floored at 0.1, so the period
                    // never exceeds 10 s. For example, Warm pulse with a 2 Hz clock gives attack
                    // 0.01 s and decay 0.4 s.
                    const float period = 1.0f / juce::jmax (rate, 0.1f);
                    const auto prefix = key + juce::String (c);
                    voicer.blend (prefix + ".attack", juce::jlimit (0.0005f, 0.5f, period * idea.attackFactor));
                    voicer.blend (prefix + ".decay", juce::jlimit (0.025f, 4.0f, period * idea.decayFactor));
                }
            }
        }
        else if (key.startsWith ("rev"))
        {
            voicer.blend (key + ".mix", idea.effectMix);
            voicer.blend (key + ".decay", idea.reverbDecay);
            // Damp is 5500 for Metallic motion and 2800 otherwise; this branch makes no draws.
            voicer.blend (key + ".damp", ideaIndex == metallicMotion ? 5500.0f : 2800.0f);
        }
        else if (key.startsWith ("dly"))
        {
            voicer.blend (key + ".mix", idea.effectMix);
            voicer.blend (key + ".fb", ideaIndex == breathingTexture ? 0.42f : 0.23f);
            // Delay times are written only when sync is off: at a 0.5 s beat, A gets 0.375 s and B
            // gets 0.5 s.
            if (voicer.value (key + ".sync", 0.0f) < 0.5f)
            {
                voicer.blend (key + ".timeA", 0.75f * beat);
                voicer.blend (key + ".timeB", beat);
            }
        }
        else if (key.startsWith ("seq") || key.startsWith ("rot"))
        {
            const bool melodicDirection = direction == soundDirectionMelodic || direction == soundDirectionMelodicRhythmic;
            // Only melodic directions rewrite steps, and Reknob with smart arrangement keeps them
            // as they are.
            if (! melodicDirection || (reknob && smartArrangement))
                continue;

            const bool isSeq = key.startsWith ("seq");
            const juce::StringArray lanes = isSeq ? juce::StringArray { key + "A", key + "B" } : juce::StringArray { key };
            // A seq module has lanes A and B of 16 steps each; a rot module has one lane of 12.
            const int steps = isSeq ? 16 : 12;

            for (int l = 0; l < lanes.size(); ++l)
            {
                // The stage knob spans three octaves of the lane's scale; the value names
                // a degree of the middle octave.
                const int f = scaleNoteCount (voicer.value (lanes[l] + ".scale", 11.0f));
                for (int i = 1; i <= steps; ++i)
                {
                    // Each step takes one draw, and it is rewritten when the draw is at most
                    // amount, so amount 1 rewrites every step. A rewritten step is set outright,
                    // not blended.
                    if (stream.nextFloat() > amount)
                        continue;

                    // Lane B starts four entries later in the pattern. The modulus folds degrees
                    // into the lane's own scale, so with f = 5 a degree of 7 becomes 1.
                    const int degree = pattern[(i - 1 + 4 * l) % 8] % (f + 1);
                    // With f = 7 and degree 2, the knob gets (7 + 2 + 0.25) × 10 / 21 ≈ 4.40.
                    voicer.set (lanes[l] + ".s" + juce::String (i),
                                ((float) f + (float) degree + 0.25f) * 10.0f / (3.0f * (float) f));
                }
            }
        }
    }

    // The name is stored even when every knob was held.
    if (! (reknob && smartArrangement))
        state.setProperty ("smartIdea", idea.name, nullptr);
}
