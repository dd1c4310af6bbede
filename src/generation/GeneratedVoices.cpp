/*
 * VoiceWiring is built for a single call of wireVoicesAndRouting and fills the roll's shared lists
 * in a fixed order: pitch, gate and modulation sources first, then voices and their drum roles,
 * then each used voice's stages and chain ends, then output routing and effect sends. Its slot
 * counters hand out gate, envelope, filter and ladder channels in turn across voices, so earlier
 * voices take the first channels. setEffectReturnLevels acts only on effectsFed, which
 * sendToEffects sets. voiceMacroOscillators reworks the atl voices from the cables the graph holds
 * when it runs.
 */
#include "generation/GeneratorRoll.h"

#include "generation/ModuleKnobPasses.h"
#include "generation/RandomSettings.h"

#include <cmath>

// The voices of a roll and how they reach the output: which modules sound, what plays
// them, their chains through gates, filters and ladders, extra modulation, the output
// routing and the effect sends. Every cable goes through tryAddCable, every knob through
// setKnob; draws come from the main stream in the order written here.

namespace
{
using Port = GeneratorRoll::Port;

// Marks a voice input that does not exist; the wiring tests inputs with >= 0 and skips these.
constexpr int noPort = -1;

/** Halves away from zero, as the counts of a roll round. */
int roundedCount (float value)
{
    return (int) std::lround (value);
}

// Channels are numbered from 1 in parameter names, so channel 0 of key k gives "k1".
juce::String channelPrefix (const juce::String& key, int channel)
{
    return key + juce::String (channel + 1);
}

class VoiceWiring
{
public:
    explicit VoiceWiring (GeneratorRoll& r) : roll (r), random (r.random) {}

    // The order matters. Loopers and voices need the collected sources, and roles must exist
    // before wiring because they pick outputs and decide pitch. Routing and sends read the chain
    // ends, and sends also read returns set by routeOutputs. Repatch and smart rolls skip the
    // extra modulation and stacks.
    void run()
    {
        collectSources();
        setUpLoopers();
        collectVoices();
        assignRoles();

        const int used = voicesUsed();
        for (int v = 0; v < used; ++v)
            wireVoice (v, used);

        if (! roll.repatch && ! roll.smart)
        {
            addExtraModulation();
            addStacks();
        }

        routeOutputs();
        sendToEffects();
    }

private:
    GeneratorRoll& roll;
    juce::Random& random;

    // Running counts of the channels already handed out per stage type, spread over modules first
    // and channels second.
    int nextGateSlot = 0, nextEnvelopeSlot = 0, nextFilterSlot = 0, nextLadderSlot = 0;
    // Round-robin indices into pitchSources and gateSources for voices that are not paired by
    // index.
    int pitchCounter = 0, gateCounter = 0;
    // Set once any envelope is made to cycle by itself (mode 2); triggerEnvelope reads it to
    // decide how later untriggered envelopes behave.
    bool freeRunningEnvelope = false;
    // The two inputs the effect outputs return to, chosen by routeOutputs and read by
    // sendToEffects.
    std::vector<Port> returns;

    bool has (const char* type) const { return roll.hasModulesOfType (type); }
    int first (const char* type) const { return roll.slotOfModuleType (type, 0); }
    bool cable (Port from, Port to) { return roll.tryAddCable (from.first, from.second, to.first, to.second); }

    //==============================================================================
    void collectSources()
    {
        // Port numbers are fixed per type. seq gives pitch on 0 and 2 with gates on 1 and 3, and
        // rot gives pitch 0 with gate 1, so each pitch output's gate sits one port above it.
        for (int n = 0; n < roll.countOf ("seq"); ++n)
        {
            const int m = roll.slotOfModuleType ("seq", n);
            roll.pitchSources.insert (roll.pitchSources.end(), { { m, 0 }, { m, 2 } });
        }
        for (int n = 0; n < roll.countOf ("rot"); ++n)
            roll.pitchSources.emplace_back (roll.slotOfModuleType ("rot", n), 0);
        // sou output 6 joins the pitch sources only on a fresh roll in the explore direction.
        if (! roll.repatch && roll.direction == soundDirectionExplore)
            for (int n = 0; n < roll.countOf ("sou"); ++n)
                roll.pitchSources.emplace_back (roll.slotOfModuleType ("sou", n), 6);

        for (int n = 0; n < roll.countOf ("seq"); ++n)
        {
            const int m = roll.slotOfModuleType ("seq", n);
            roll.gateSources.insert (roll.gateSources.end(), { { m, 1 }, { m, 3 } });
        }
        for (int n = 0; n < roll.countOf ("rot"); ++n)
            roll.gateSources.emplace_back (roll.slotOfModuleType ("rot", n), 1);
        for (int n = 0; n < roll.countOf ("pen"); ++n)
        {
            const int m = roll.slotOfModuleType ("pen", n);
            roll.gateSources.insert (roll.gateSources.end(), { { m, 0 }, { m, 4 }, { m, 3 } });
            // pen outputs 1 and 2 become gate sources only on repatch.
            if (roll.repatch)
                roll.gateSources.insert (roll.gateSources.end(), { { m, 1 }, { m, 2 } });
        }

        for (int n = 0; n < roll.countOf ("sou"); ++n)
        {
            const int m = roll.slotOfModuleType ("sou", n);
            roll.modulationSources.insert (roll.modulationSources.end(), { { m, 3 }, { m, 4 }, { m, 5 } });
        }

        // Repatch shuffles the lists so voices get other sources. A smart repatch keeps pitch and
        // gate order and shuffles only modulation.
        if (roll.repatch)
        {
            if (! roll.smart)
            {
                shuffleEntries (roll.pitchSources, random);
                shuffleEntries (roll.gateSources, random);
            }
            shuffleEntries (roll.modulationSources, random);
        }
    }

    void setUpLoopers()
    {
        const auto& pitch = roll.pitchSources;
        const auto& gate = roll.gateSources;

        // Looper i takes pitch and gate source i, wrapping by modulo: with three pitch sources,
        // the fourth looper takes the first.
        for (int i = 0; i < roll.countOf ("loop"); ++i)
        {
            const int looper = roll.slotOfModuleType ("loop", i);
            if (! roll.repatch)
            {
                const auto key = roll.keyOf (looper);
                roll.setKnob (key + ".tempo", roll.tempo);
                roll.setKnob (key + ".bars", 0.0f);
                roll.setKnob (key + ".play", 1.0f);
                roll.setKnob (key + ".rec", 0.0f);
            }
            if (! pitch.empty())
                cable (pitch[(size_t) i % pitch.size()], { looper, 0 });
            if (! gate.empty())
                cable (gate[(size_t) i % gate.size()], { looper, 1 });
        }

        // Read by triggerEnvelope to decide whether an envelope without gate sources may cycle by
        // itself.
        roll.sequencerRacked = has ("seq") || has ("rot") || has ("pen");
    }

    //==============================================================================
    void collectVoices()
    {
        auto& voices = roll.voices;
        // Every osc, tws, atl and pdx module becomes a voice, in that type order, with the fixed
        // ports 0, 0 and 1.
        for (const char* type : { "osc", "tws", "atl", "pdx" })
            for (int n = 0; n < roll.countOf (type); ++n)
                voices.push_back ({ roll.slotOfModuleType (type, n), 0, 0, 1 });

        const int count = (int) voices.size();
        // A smart rhythmic roll with at least two voices adds a sou voice while env and lpg each
        // have more than count channels (four per module). Three voices and one env give 3 < 4, so
        // it fits.
        if (roll.smart && roll.rhythmic && has ("sou") && count >= 2 && count < 4 * roll.countOf ("env")
            && count < 4 * roll.countOf ("lpg"))
            voices.push_back ({ first ("sou"), random.nextBool() ? 0 : 1, noPort, noPort });

        // With no voice of any kind, sou alone becomes the only voice.
        if (voices.empty() && has ("sou"))
            voices.push_back ({ first ("sou"), 1, noPort, noPort });

        // Repatch shuffles voice order, and outside smart each osc voice takes output 0 or 1 by
        // coin.
        if (roll.repatch)
        {
            shuffleEntries (voices, random);
            if (! roll.smart)
                for (auto& voice : voices)
                    if (roll.keyOf (voice.module).startsWith ("osc") && random.nextBool())
                        voice.output = 1;
        }

        // One null role per voice, so roleOf can be read for every voice even when assignRoles
        // returns early.
        roll.roles.assign (voices.size(), nullptr);
    }

    void assignRoles()
    {
        // Only smart rhythmic rolls get drum roles. Without melody, voice v takes role index v.
        // With melody, a pitched voice gets a role only at v = 2 when there are fewer than six
        // pitch sources (with three voices or more), or from the fifth voice on otherwise. A noise
        // voice's index only decides whether it gets a role, and that role is always the noise
        // drum.
        if (! (roll.smart && roll.rhythmic))
            return;

        const bool melodicToo = roll.melodic;
        const int count = (int) roll.voices.size();
        const int pitchSources = (int) roll.pitchSources.size();

        for (int v = 0; v < count; ++v)
        {
            const bool noise = roll.isNoiseVoice (v);
            int c = -1; // no role

            if (! melodicToo)
                c = v;
            else if (noise)
                c = v < 4 ? 1 : v - 4;
            else if (pitchSources < 6)
                c = (v == 2 && count >= 3) ? 1 : -1;
            else
                c = v < 4 ? -1 : v - 4;

            if (c < 0)
                continue;

            // Pitched roles come from a scene texture (index mod 3) or the kit's voice list (index
            // mod 6).
            const DrumVoice* role = noise              ? &drumVoices()[(size_t) noiseDrumVoice]
                                  : roll.sceneActive ? &roll.scene().textures[(size_t) (c % 3)]
                                                     : &drumVoices()[(size_t) roll.kit().voices[(size_t) (c % 6)]];
            roll.roles[(size_t) v] = role;

            auto& voice = roll.voices[(size_t) v];
            // Noise voices use output 0 for kits 4 and 6 and 1 otherwise. osc voices take the
            // role's output, and other voices keep theirs.
            if (noise)
                voice.output = (roll.kitIndex == 4 || roll.kitIndex == 6) ? 0 : 1;
            else if (roll.keyOf (voice.module).startsWith ("osc"))
                voice.output = role->output;
        }
    }

    int voicesUsed() const
    {
        const int count = (int) roll.voices.size();
        if (count == 0)
            return 0; // nothing sounds: no voice to take

        // Smart rolls, and repatch with rpAllOsc or rpAllModules, use every voice.
        if (roll.smart
            || (roll.repatch
                && (readSettingBool (roll.state, "rpAllOsc", false) || readSettingBool (roll.state, "rpAllModules", false))))
            return count;

        // Otherwise the count scales with density: 4 voices at density 0.5 give round (0.625 × 4)
        // = round (2.5) = 3. It is clamped to at least 1 and at most the voice count.
        return juce::jlimit (1, count, roundedCount ((0.75f * roll.density + 0.25f) * (float) count));
    }

    //==============================================================================
    bool pitchWanted (int v)
    {
        // A role decides first: pitch only for a melodic roll and a pitched role. Without a role,
        // melodic rolls always take pitch and rhythmic ones never do. A repatch draws against
        // melodicAmount, and only that branch uses a draw.
        if (const auto* role = roll.roleOf (v))
            return roll.melodic && role->pitched != 0;
        if (roll.melodic)
            return true;
        if (roll.rhythmic)
            return false;
        if (roll.repatch)
            return random.nextFloat() < roll.melodicAmount;
        return true;
    }

    void wireVoice (int v, int used)
    {
        const auto& voice = roll.voices[(size_t) v];
        const auto& pitch = roll.pitchSources;
        const auto& modulation = roll.modulationSources;
        const bool explore = ! roll.melodic && ! roll.rhythmic;
        // The current end of this voice's chain; each stage cables end into itself and moves end
        // to its own output.
        Port end { voice.module, voice.output };

        // Pitch.
        const bool wanted = pitchWanted (v);
        if (voice.pitchInput >= 0 && wanted && ! pitch.empty())
        {
            // Smart rolls pair pitch source v with voice v, others take the next in turn; both
            // wrap by modulo.
            const int i = roll.smart ? v : pitchCounter++;
            cable (pitch[(size_t) i % pitch.size()], { voice.module, voice.pitchInput });
        }
        else if (explore && voice.pitchInput >= 0 && ! modulation.empty() && (! roll.repatch || v > 0))
        {
            // Explore rolls without pitch cable a random modulation source into the pitch input
            // instead, except on the first voice of a repatch.
            cable (modulation[(size_t) random.nextInt ((int) modulation.size())], { voice.module, voice.pitchInput });
        }

        // With a scene active, the modulation input also takes pitch source v.
        if (roll.sceneActive && voice.modulationInput >= 0 && ! pitch.empty())
            cable (pitch[(size_t) v % pitch.size()], { voice.module, voice.modulationInput });

        if (explore && voice.pitchInput >= 0)
        {
            // MIDI pitch joins with chance 0.5 × density + 0.35, so 0.6 at density 0.5. The draw
            // is taken only when a midi module exists.
            if (has ("midi") && random.nextFloat() < 0.5f * roll.density + 0.35f)
                cable ({ roll.processor.translatorIndex, 0 }, { voice.module, voice.pitchInput });
            if (has ("kbd"))
                cable ({ first ("kbd"), 0 }, { voice.module, voice.pitchInput });
        }

        // Modulation.
        if (! roll.smart && voice.modulationInput >= 0 && ! modulation.empty()
            && random.nextFloat() < 0.8f * roll.density + 0.15f)
        {
            const auto source = modulation[(size_t) random.nextInt ((int) modulation.size())];
            int input = voice.modulationInput;
            // On osc the target becomes input 4 for an env source and input 2 otherwise, instead
            // of the voice's modulation input.
            if (roll.keyOf (voice.module).startsWith ("osc"))
                input = roll.keyOf (source.first).startsWith ("env") ? 4 : 2; // mod index, else symmetry
            cable (source, { voice.module, input });

            // Dense fresh rolls (above 0.8) add a second random source into the plain modulation
            // input.
            if (! roll.repatch && roll.density > 0.8f && modulation.size() >= 2)
                cable (modulation[(size_t) random.nextInt ((int) modulation.size())],
                       { voice.module, voice.modulationInput });
        }

        // Gate or filter, the first stage.
        if (! gateStage (v, end))
            filterStage (end);
        // Kept so that a single-voice roll can also route the signal after the first stage.
        const Port firstStageEnd = end;

        // Non-smart rolls may add a filter stage while flt channels remain. Its modulation goes
        // three ports above the channel just entered, so channel 1 takes it on input 4.
        if (! roll.smart && filterSlotFree() && random.nextFloat() < 0.75f * roll.density + 0.1f)
        {
            filterStage (end);
            if (! modulation.empty() && random.nextFloat() < 0.75f * roll.density + 0.15f)
                cable (modulation[(size_t) random.nextInt ((int) modulation.size())], { end.first, end.second + 3 });
        }

        ladderStage (v, end);

        // spc follows only the first voice and shf only the last used voice, in neither smart nor
        // melodic rolls. On repatch their output is random.
        if (! roll.smart && ! roll.melodic && v == 0 && has ("spc"))
        {
            const int spectra = first ("spc");
            cable (end, { spectra, 0 });
            if (has ("sou"))
                cable ({ first ("sou"), 1 }, { spectra, 1 });
            end = { spectra, roll.repatch ? random.nextInt (outputCount (spectra)) : 2 };
        }

        if (! roll.smart && ! roll.melodic && v == used - 1 && has ("shf"))
        {
            const int shifter = first ("shf");
            cable (end, { shifter, 0 });
            end = { shifter, roll.repatch ? random.nextInt (outputCount (shifter)) : 0 };
        }

        // With one voice, the end after the first stage is kept too whenever later stages
        // followed, so gate then ladder gives routing both the gate's and the ladder's output.
        if (used == 1 && firstStageEnd != end)
            roll.chainEnds.push_back (firstStageEnd);
        roll.chainEnds.push_back (end);
    }

    int outputCount (int module) const
    {
        // Never below 1, and 1 for a missing module, so nextInt always gets a positive bound.
        const auto* m = roll.processor.getGraph().getModule (module);
        return m != nullptr ? juce::jmax (1, (int) m->outputs.size()) : 1;
    }

    /** A gate channel with its envelope; false when no gate channel is left. */
    bool gateStage (int v, Port& end)
    {
        const int gates = roll.countOf ("lpg");
        // Up to four channels per lpg. Slot k uses module k % gates and channel order entry (k /
        // gates) % 4, so with two modules slots 0 and 1 take the first channel of each, and slots
        // 2 and 3 the second.
        if (gates == 0 || nextGateSlot >= 4 * gates)
            return false;

        const int k = nextGateSlot++;
        const int gate = roll.slotOfModuleType ("lpg", k % gates);
        const int channel = roll.gateChannelOrder[(size_t) ((k / gates) % 4)];
        const auto gatePrefix = channelPrefix (roll.keyOf (gate), channel);

        cable (end, { gate, channel });
        roll.voiceGates.push_back ({ v, gatePrefix });

        const int envelopes = roll.countOf ("env");
        // With an envelope channel free, the envelope feeds the gate's control input at channel +
        // 4, and the gate gets level 0 with mode 0–2. Otherwise the gate takes mode 1 at a level
        // of 5 to 8.
        if (envelopes > 0 && nextEnvelopeSlot < 4 * envelopes)
        {
            const int e = nextEnvelopeSlot++;
            const int envelope = roll.slotOfModuleType ("env", e % envelopes);
            const int envelopeChannel = roll.envelopeChannelOrder[(size_t) ((e / envelopes) % 4)];
            const auto envelopePrefix = channelPrefix (roll.keyOf (envelope), envelopeChannel);
            roll.voiceEnvelopes.push_back ({ v, envelopePrefix });
            cable ({ envelope, envelopeChannel }, { gate, channel + 4 });

            triggerEnvelope (v, envelope, envelopeChannel, envelopePrefix);

            roll.setKnob (envelopePrefix + ".decay", roll.uniformDraw (0.08f, 2.2f));
            roll.setKnob (gatePrefix + ".mode", (float) random.nextInt (3));
            roll.setKnob (gatePrefix + ".level", 0.0f);
        }
        else
        {
            roll.setKnob (gatePrefix + ".mode", 1.0f);
            roll.setKnob (gatePrefix + ".level", roll.uniformDraw (5.0f, 8.0f));
        }

        end = { gate, channel };
        return true;
    }

    void triggerEnvelope (int v, int envelope, int channel, const juce::String& prefix)
    {
        const bool gatesExist = ! roll.gateSources.empty();
        bool freeRunningFirst = false;

        // The first voice of an explore repatch cycles by itself and sets freeRunningEnvelope.
        if (roll.repatch && roll.direction == soundDirectionExplore && v == 0)
        {
            roll.setKnob (prefix + ".mode", 2.0f);
            roll.setKnob (prefix + ".attack", roll.uniformDraw (0.02f, 0.8f));
            freeRunningEnvelope = true;
            freeRunningFirst = true;
        }
        else if (gatesExist)
        {
            const auto& pitch = roll.pitchSources;
            Port trigger;
            // In smart rolls the trigger is the port after pitch source v; other rolls take the
            // next gate source in turn.
            if (roll.smart && ! pitch.empty())
            {
                const auto p = pitch[(size_t) v % pitch.size()];
                trigger = { p.first, p.second + 1 }; // the gate beside that pitch output
            }
            else
            {
                trigger = roll.gateSources[(size_t) gateCounter++ % roll.gateSources.size()];
            }
            cable (trigger, { envelope, channel });
        }

        if (gatesExist)
        {
            // Smart rolls take mode 1 when the draw is 0.75 or more, about a quarter of the time,
            // with attack 0.001–0.002. Mode 0 gets 0.001–0.25. The draw is taken even when the
            // roll is not smart.
            const float x = random.nextFloat();
            const int mode = (x >= 0.75f && roll.smart) ? 1 : 0;
            roll.setKnob (prefix + ".mode", (float) mode);
            roll.setKnob (prefix + ".attack", mode == 0 ? roll.uniformDraw (0.001f, 0.25f) : roll.uniformDraw (0.001f, 0.002f));
            return;
        }

        // No gate sources: the MIDI gate, or an envelope that runs by itself.
        const bool midi = has ("midi");
        // The MIDI gate triggers the envelope unless the envelope was just set cycling above.
        if (midi && ! freeRunningFirst)
            cable ({ roll.processor.translatorIndex, 1 }, { envelope, channel });

        // With no sequencer racked and no envelope cycling yet, this one cycles. Otherwise MIDI
        // makes it mode 1, and without MIDI it cycles too.
        if (! roll.sequencerRacked && ! freeRunningEnvelope)
        {
            roll.setKnob (prefix + ".mode", 2.0f);
            roll.setKnob (prefix + ".attack", roll.uniformDraw (0.2f, 2.5f));
            freeRunningEnvelope = true;
        }
        else if (midi)
        {
            roll.setKnob (prefix + ".mode", 1.0f);
            roll.setKnob (prefix + ".attack", roll.uniformDraw (0.001f, 0.4f));
        }
        else
        {
            roll.setKnob (prefix + ".mode", 2.0f);
            roll.setKnob (prefix + ".attack", roll.uniformDraw (0.2f, 2.5f));
            freeRunningEnvelope = true;
        }
    }

    bool filterSlotFree() const
    {
        const int filters = roll.countOf ("flt");
        // Three channels per flt module.
        return filters > 0 && nextFilterSlot < 3 * filters;
    }

    void filterStage (Port& end)
    {
        if (! filterSlotFree())
            return;

        const int filters = roll.countOf ("flt");
        const int f = nextFilterSlot++;
        const int filter = roll.slotOfModuleType ("flt", f % filters);
        // Slot f uses module f % filters and channel order entry (f / filters) % 3, spreading like
        // the gate slots.
        const int channel = roll.filterChannelOrder[(size_t) ((f / filters) % 3)];
        cable (end, { filter, channel });
        end = { filter, channel };
    }

    void ladderStage (int v, Port& end)
    {
        const int ladders = roll.countOf ("cas");
        // Two channels per cas module, in plain order: slot j uses module j % ladders and channel
        // j / ladders.
        if (ladders == 0 || nextLadderSlot >= 2 * ladders)
            return;

        const int j = nextLadderSlot++;
        const int ladder = roll.slotOfModuleType ("cas", j % ladders);
        const int channel = j / ladders;
        const auto prefix = channelPrefix (roll.keyOf (ladder), channel);
        cable (end, { ladder, channel });

        // On fresh smart rolls the first voice stays in mode 0 and others draw a mode from 0–3.
        // Cutoff is fixed per mode, with 4800 for the first voice in mode 0 and 2800 for later
        // ones. Mode 3 gets no resonance.
        if (! roll.repatch && roll.smart)
        {
            const int mode = v == 0 ? 0 : random.nextInt (4);
            roll.setKnob (prefix + ".mode", (float) mode);
            roll.setKnob (prefix + ".cutoff", mode == 2   ? 350.0f
                                              : mode == 1 ? 1400.0f
                                              : mode == 3 ? 1800.0f
                                              : v == 0    ? 4800.0f
                                                          : 2800.0f);
            roll.setKnob (prefix + ".resonance", mode == 3 ? 0.0f : roll.uniformDraw (1.0f, 3.0f));
            roll.setKnob (prefix + ".drive", roll.uniformDraw (0.3f, 1.5f));
        }

        // The voice's envelope prefix is split back into a module key (last character dropped) and
        // a channel (trailing number minus one), then cabled into ladder input channel + 2. The
        // split holds for the one-digit channels 1 to 4.
        const auto envelopePrefix = roll.envelopeOf (v);
        if (envelopePrefix.isNotEmpty())
        {
            const int envelope = roll.processor.findModuleIndex (envelopePrefix.dropLastCharacters (1));
            cable ({ envelope, envelopePrefix.getTrailingIntValue() - 1 }, { ladder, channel + 2 });
            if (! roll.repatch)
                roll.setKnob (prefix + ".cv", 0.12f);
        }

        end = { ladder, channel };
    }

    //==============================================================================
    void addExtraModulation()
    {
        const auto& modulation = roll.modulationSources;
        // Runs only above density 0.55, for round ((density − 0.5) × 12) rounds, so 6 at density
        // 1. Each round sends a random source to one of three places: a coin chooses a voice's
        // modulation input, otherwise it goes to flt input 3–5, else lpg input 4–7.
        if (! (roll.density > 0.55f) || modulation.empty())
            return;

        const int rounds = roundedCount ((roll.density - 0.5f) * 12.0f);
        for (int r = 0; r < rounds; ++r)
        {
            const auto source = modulation[(size_t) random.nextInt ((int) modulation.size())];

            if (! roll.voices.empty() && random.nextBool())
            {
                const auto& voice = roll.voices[(size_t) random.nextInt ((int) roll.voices.size())];
                if (voice.modulationInput >= 0)
                    cable (source, { voice.module, voice.modulationInput });
            }
            else if (has ("flt"))
            {
                const int filter = roll.slotOfModuleType ("flt", random.nextInt (roll.countOf ("flt")));
                cable (source, { filter, 3 + random.nextInt (3) });
            }
            else if (has ("lpg"))
            {
                const int gate = roll.slotOfModuleType ("lpg", random.nextInt (roll.countOf ("lpg")));
                cable (source, { gate, 4 + random.nextInt (4) });
            }
        }
    }

    void addStacks()
    {
        const auto& modulation = roll.modulationSources;
        // randStack, 0.2 by default, × 3 × the voice count gives the number of extra cables: 4
        // voices give round (2.4) = 2.
        const float amount = (float) readSettingNumber (roll.state, "randStack", 0.2);
        if (! (amount > 0.01f) || modulation.empty() || roll.voices.empty())
            return;

        const int count = (int) roll.voices.size();
        const int stacks = roundedCount ((float) count * amount * 3.0f);
        for (int s = 0; s < stacks; ++s)
        {
            const auto& voice = roll.voices[(size_t) random.nextInt (count)];
            if (voice.modulationInput >= 0)
                cable (modulation[(size_t) random.nextInt ((int) modulation.size())],
                       { voice.module, voice.modulationInput });
        }
    }

    //==============================================================================
    void routeOutputs()
    {
        const int out = roll.processor.bridgeIndex;
        std::vector<Port> destinations;
        const bool drums = roll.smart && roll.rhythmic;

        // Drum rolls go straight to out inputs 0–2, with returns on out 2 and 3.
        if (drums)
        {
            destinations = { { out, 0 }, { out, 1 }, { out, 2 } };
            returns = { { out, 2 }, { out, 3 } };
        }
        else if (has ("rtr"))
        {
            // A rtr takes chains on inputs 0 and 1 and returns on 2 and 3, and its four outputs
            // feed the out module.
            const int router = first ("rtr");
            destinations = { { router, 0 }, { router, 1 } };
            returns = { { router, 2 }, { router, 3 } };
            for (int i = 0; i < 4; ++i)
                cable ({ router, i }, { out, i });
            roll.setKnob ("out.pan1", -0.7f);
            roll.setKnob ("out.pan2", 0.7f);
            roll.setKnob ("out.pan3", -0.35f);
            roll.setKnob ("out.pan4", 0.35f);
        }
        else if (has ("mix"))
        {
            // A mix takes up to four chains and returns on 4 and 5; its six channels get level 6
            // and a random pan.
            const int mixer = first ("mix");
            const auto key = roll.keyOf (mixer);
            destinations = { { mixer, 0 }, { mixer, 1 }, { mixer, 2 }, { mixer, 3 } };
            returns = { { mixer, 4 }, { mixer, 5 } };
            cable ({ mixer, 0 }, { out, 0 });
            cable ({ mixer, 1 }, { out, 1 });
            roll.setKnob ("out.pan1", -0.8f);
            roll.setKnob ("out.pan2", 0.8f);
            for (int channel = 1; channel <= 6; ++channel)
            {
                roll.setKnob (key + juce::String (channel) + ".level", 6.0f);
                roll.setKnob (key + juce::String (channel) + ".pan", roll.uniformDraw (-0.8f, 0.8f));
            }
        }
        else
        {
            destinations = { { out, 0 }, { out, 1 } };
            returns = { { out, 2 }, { out, 3 } };
            roll.setKnob ("out.pan1", -0.25f);
            roll.setKnob ("out.pan2", 0.25f);
        }

        // Drum rolls are not shuffled, because each role's kind indexes destinations directly.
        if (roll.repatch && ! drums)
            shuffleEntries (destinations, random);

        for (int i = 0; i < (int) roll.chainEnds.size(); ++i)
        {
            // Ends wrap over destinations, so three ends over two go to 0, 1, 0. For drums a voice
            // without a role goes to 1, or to 0 when it is the first.
            int k = i % (int) destinations.size();
            if (drums)
            {
                const auto* role = roll.roleOf (i);
                k = role != nullptr ? role->kind : (i > 0 ? 1 : 0);
            }
            cable (roll.chainEnds[(size_t) i], destinations[(size_t) k]);
        }
    }

    void sendToEffects()
    {
        const auto& ends = roll.chainEnds;
        if (ends.empty())
            return;

        // The send source.
        int send = roll.smart && ends.size() >= 2 ? 1 : 0;
        if (roll.rhythmic && ! roll.melodic)
        {
            send = -1;
            for (int i = 0; i < (int) ends.size() && send < 0; ++i)
                if (const auto* role = roll.roleOf (i); role != nullptr && role->kind == 1)
                    send = i;
            for (int i = 0; i < (int) ends.size() && send < 0; ++i)
                if (const auto* role = roll.roleOf (i); role != nullptr && role->kind != 0)
                    send = i;
            if (send < 0)
                return;
        }

        // The second send.
        const Port source = ends[(size_t) send];
        // The second send is end 2 for smart rolls with three ends, end 1 for other rolls with
        // two, and otherwise the source itself.
        Port second = source;
        if (roll.smart && ends.size() >= 3)
            second = ends[2];
        else if (! roll.smart && ends.size() >= 2)
            second = ends[1];

        // Smart melodic rolls prefer the first later end that differs from the source and has no
        // role.
        if (roll.smart && roll.melodic)
        {
            for (int i = 1; i < (int) ends.size(); ++i)
            {
                if (pairsDiffer (ends[(size_t) i], source) && roll.roleOf (i) == nullptr)
                {
                    second = ends[(size_t) i];
                    break;
                }
            }
        }

        // Each effect takes source on input 0 and second on input 1 and returns its two outputs to
        // the returns. effectsFed records whether either input cable was made.
        const auto feed = [&] (const char* type, bool allowed) {
            if (! allowed)
                return;
            for (int n = 0; n < roll.countOf (type); ++n)
            {
                const int effect = roll.slotOfModuleType (type, n);
                const bool fedA = cable (source, { effect, 0 });
                const bool fedB = cable (second, { effect, 1 });
                roll.effectsFed = roll.effectsFed || fedA || fedB;
                cable ({ effect, 0 }, returns[0]);
                cable ({ effect, 1 }, returns[1]);
            }
        };
        feed ("dly", roll.allowDelay);
        feed ("rev", roll.allowReverb);
    }
};
} // namespace

//==============================================================================
void wireVoicesAndRouting (GeneratorRoll& roll)
{
    VoiceWiring (roll).run();
}

void setEffectReturnLevels (GeneratorRoll& roll)
{
    // Does nothing unless sendToEffects made an input cable.
    if (! roll.effectsFed)
        return;

    for (int n = 0; n < roll.countOf ("dly"); ++n)
    {
        const auto key = roll.keyOf (roll.slotOfModuleType ("dly", n));
        roll.setKnob (key + ".mix", 1.0f);
        // Feedback is clamped to 0.22–0.68, with 0.45 as the valueOf fallback.
        roll.setKnob (key + ".fb", juce::jlimit (0.22f, 0.68f, roll.valueOf (key + ".fb", 0.45f)));
    }
    for (int n = 0; n < roll.countOf ("rev"); ++n)
        roll.setKnob (roll.keyOf (roll.slotOfModuleType ("rev", n)) + ".mix", 1.0f);

    if (roll.smart)
    {
        // Effect return 0.2 gives 0.2 × 8 + 3.4 = 5.0, inside the 4.2–6.5 clamp. Rhythmic rolls
        // use the scene level or a fixed 3.6 instead.
        float level = juce::jlimit (4.2f, 6.5f, roll.palette().effectReturn * 8.0f + 3.4f);
        if (roll.rhythmic)
            level = roll.sceneActive ? juce::jlimit (3.2f, 4.5f, roll.scene().level * 10.0f + 2.0f) : 3.6f;

        roll.setKnob ("out.lev3", level);
        roll.setKnob ("out.lev4", level);
        roll.setKnob ("out.pan3", -0.7f);
        roll.setKnob ("out.pan4", 0.7f);
        return;
    }

    // Other rolls put a fixed 5 on whichever module takes the returns, matching routeOutputs: rtr
    // channels 3 and 4, mix channels 5 and 6, or out's third and fourth levels.
    constexpr float level = 5.0f;
    if (roll.hasModulesOfType ("rtr"))
    {
        const auto key = roll.keyOf (roll.slotOfModuleType ("rtr", 0));
        roll.setKnob (key + "3.level", level);
        roll.setKnob (key + "4.level", level);
        roll.setKnob (key + "3.angle", 5.0f);
        roll.setKnob (key + "4.angle", 0.0f);
        roll.setKnob (key + "3.radius", 8.0f);
        roll.setKnob (key + "4.radius", 8.0f);
    }
    else if (roll.hasModulesOfType ("mix"))
    {
        const auto key = roll.keyOf (roll.slotOfModuleType ("mix", 0));
        roll.setKnob (key + "5.level", level);
        roll.setKnob (key + "6.level", level);
        roll.setKnob (key + "5.pan", -1.0f);
        roll.setKnob (key + "6.pan", 1.0f);
    }
    else
    {
        roll.setKnob ("out.lev3", level);
        roll.setKnob ("out.lev4", level);
        roll.setKnob ("out.pan3", -1.0f);
        roll.setKnob ("out.pan4", 1.0f);
    }
}

//==============================================================================
void voiceMacroOscillators (GeneratorRoll& roll, juce::Random& atlasStream)
{
    // Reworks each atl voice in turn. It clears old triggers, finds the voice's envelope, gathers
    // what should trigger it, and on repatch picks a model and knob ranges from atlasStream.
    // Finally it cables the triggers into input 5.
    auto& graph = roll.processor.getGraph();
    const auto& pitch = roll.pitchSources;
    const auto& gates = roll.gateSources;

    for (int v = 0; v < (int) roll.voices.size(); ++v)
    {
        const auto& voice = roll.voices[(size_t) v];
        if (! roll.keyOf (voice.module).startsWith ("atl"))
            continue;

        const auto key = roll.keyOf (voice.module);
        constexpr int triggerInput = 5;

        // A sounding voice is played by its envelope's triggers, not by what it had.
        if (outputZeroCabled (graph.getCables(), voice))
        {
            // When outputZeroCabled holds, cables into the trigger input are removed, and fanIn
            // drops by one for each removal that succeeds, never below 0.
            for (const auto& c : graph.getCables())
            {
                if (c.destModule != voice.module || c.destPort != triggerInput)
                    continue;
                if (graph.removeCable (c))
                {
                    auto counted = roll.fanIn.find ({ voice.module, triggerInput });
                    if (counted != roll.fanIn.end() && counted->second > 0)
                        --counted->second;
                }
            }
        }

        // The voice's envelope, recorded or found on its path into a gate.
        auto envelopePrefix = roll.envelopeOf (v);
        // Without a recorded envelope, the graph is searched for a cable from output 0 into lpg
        // audio input 0–3 whose control input (same + 4) is fed by an env. Both prefixes are then
        // recorded for the voice.
        if (envelopePrefix.isEmpty())
        {
            const auto cables = graph.getCables();
            for (const auto& intoGate : cables)
            {
                if (intoGate.sourceModule != voice.module || intoGate.sourcePort != 0 || intoGate.destPort > 3
                    || ! roll.keyOf (intoGate.destModule).startsWith ("lpg"))
                    continue;

                for (const auto& control : cables)
                {
                    if (control.destModule == intoGate.destModule && control.destPort == intoGate.destPort + 4
                        && roll.keyOf (control.sourceModule).startsWith ("env"))
                    {
                        envelopePrefix = roll.keyOf (control.sourceModule) + juce::String (control.sourcePort + 1);
                        roll.voiceEnvelopes.push_back ({ v, envelopePrefix });
                        roll.voiceGates.push_back ({ v, roll.keyOf (intoGate.destModule) + juce::String (intoGate.destPort + 1) });
                        break;
                    }
                }
                if (envelopePrefix.isNotEmpty())
                    break;
            }
        }

        const bool hasEnvelope = envelopePrefix.isNotEmpty();
        const int envelope = hasEnvelope ? roll.processor.findModuleIndex (envelopePrefix.dropLastCharacters (1)) : -1;
        const int envelopeChannel = hasEnvelope ? envelopePrefix.getTrailingIntValue() - 1 : -1;

        // What triggers it.
        std::vector<Port> triggers;
        // Without an envelope, the trigger is the port after pitch source v in smart rolls, or
        // gate source v by modulo.
        if (! hasEnvelope)
        {
            if (roll.smart && ! pitch.empty())
            {
                const auto p = pitch[(size_t) v % pitch.size()];
                triggers.emplace_back (p.first, p.second + 1);
            }
            else if (! gates.empty())
            {
                triggers.push_back (gates[(size_t) v % gates.size()]);
            }
        }
        else
        {
            // With an envelope, its own triggers are used; a cycling envelope (mode above 1.5)
            // with none triggers the voice itself.
            for (const auto& c : graph.getCables())
                if (c.destModule == envelope && c.destPort == envelopeChannel)
                    triggers.emplace_back (c.sourceModule, c.sourcePort);

            if (triggers.empty() && roll.valueOf (envelopePrefix + ".mode", 0.0f) > 1.5f)
                triggers.emplace_back (envelope, envelopeChannel);
        }

        if (roll.repatch)
        {
            const auto* role = roll.roleOf (v);
            // Group 6 with a scene, 5 or 4 by role kind, 3 or 2 by palette for later or lone
            // voices, and 1 for the first of several. Non-smart rolls use 0.
            int group = 0;
            if (roll.smart)
            {
                if (roll.sceneActive)
                    group = 6;
                else if (role != nullptr)
                    group = role->kind != 0 ? 5 : 4;
                else if (v > 0 || roll.voices.size() < 2)
                    group = roll.paletteIndex > 1 ? 3 : 2;
                else
                    group = 1;
            }

            const int current = (int) std::lround (roll.valueOf (key + ".model", 1.0f));
            const int model = pickAtlasModel (atlasStream, current, group, ! triggers.empty());
            const auto ranges = atlasModelEnvelopeRanges (atlasStream, model, roll.melodic && role == nullptr);

            roll.setKnob (key + ".model", (float) model);
            roll.setKnob (key + ".timbre", ranges.timbre);
            roll.setKnob (key + ".colour", ranges.colour);
            roll.setKnob (key + ".timbreCv", ranges.timbreCv);
            roll.setKnob (key + ".colourCv", ranges.colourCv);
            roll.setKnob (key + ".fm", 0.0f);

            // Non-smart models 33–36 get a fixed coarse value per model and no transpose.
            if (! roll.smart && model >= 33 && model <= 36)
            {
                roll.setKnob (key + ".coarse", model == 34 ? 75.0f : model == 35 ? 1200.0f : 240.0f);
                roll.setKnob (key + ".transpose", 0.0f);
            }

            if (hasEnvelope)
            {
                // Group 2 keeps the longer of the model's and the current attack, decay never
                // shortens, and the voice's gate goes to mode 0.
                const float attack = group == 2 ? juce::jmax (ranges.attack, roll.valueOf (envelopePrefix + ".attack", 0.0f))
                                                : ranges.attack;
                roll.setKnob (envelopePrefix + ".attack", attack);
                roll.setKnob (envelopePrefix + ".decay",
                              juce::jmax (roll.valueOf (envelopePrefix + ".decay", 0.0f), ranges.decay));

                const auto gatePrefix = roll.gateOf (v);
                if (gatePrefix.isNotEmpty())
                    roll.setKnob (gatePrefix + ".mode", 0.0f);
            }
        }

        const auto struck = [&] { return isStruckAtlasModel ((int) std::lround (roll.valueOf (key + ".model", 1.0f))); };

        // When anyOtherModule holds, the envelope is set to mode 0 on repatch or for struck
        // models, and struck models also cap attack at 0.002.
        if (hasEnvelope && anyOtherModule (triggers, envelope) && (roll.repatch || struck()))
        {
            roll.setKnob (envelopePrefix + ".mode", 0.0f);
            if (struck())
                roll.setKnob (envelopePrefix + ".attack",
                              juce::jmin (roll.valueOf (envelopePrefix + ".attack", 0.002f), 0.002f));
        }

        for (const auto& trigger : triggers)
            roll.tryAddCable (trigger.first, trigger.second, voice.module, triggerInput);

        // A struck model left without a trigger cable becomes model 24.
        if (! triggerCabled (graph.getCables(), voice) && struck())
            roll.setKnob (key + ".model", 24.0f);
    }
}
