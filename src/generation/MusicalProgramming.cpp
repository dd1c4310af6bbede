/*
 * Fills in the knob values of a roll once its modules and cables are in place, through two entry
 * points. programmeArrangement runs an Arranger, whose run() reads the scale and an arrangement
 * and then calls each of its stages in a fixed order on the shared GeneratorRoll. Every stage
 * draws from the roll's one juce::Random, so moving a stage or adding a draw changes everything
 * the same seed produces after it. programmeSequencers is a simpler pass: it writes one
 * eight-degree phrase into every sequencer lane of the layout and returns a notice naming modules
 * the chosen direction lacks. Both end by asking sequencers, circular sequencers and clocks to
 * restart, so they begin together from step one.
 */
#include "generation/GeneratorRoll.h"

#include "engine/ChoiceLists.h"
#include "generation/RandomSettings.h"
#include "modules/FlightPath.h"
#include "modules/Orbit.h"
#include "modules/Pulsar.h"

#include <cmath>

// The music of a roll in every direction but Explore: sequencer lanes from an
// arrangement of motif, bass, harmony and groove; oscillators voiced from the palette or
// from their drum and texture roles; clocks, noise, envelopes, gates, delay, reverb and
// output levels of the rhythmic directions; and the line that says what was made.

namespace
{
using Port = GeneratorRoll::Port;

constexpr float middleC = 261.6256f;

// The scale index is clamped to the table's 16 entries before the lookup, so an out-of-range
// setting reads the first or last scale.
int scaleSize (int scale)
{
    return talvor::scaleTable[(size_t) juce::jlimit (0, 15, scale)].size;
}

/** A degree of three octaves of an n-note scale, as a stage knob value. */
float stageValue (int degree, int n)
{
    return ((float) degree + 0.25f) * 10.0f / (3.0f * (float) n);
}

/** Asks a sequencer, circular sequencer or clock to start again from its first step. */
void requestRestart (talvor::Module* module)
{
    if (auto* sequencer = dynamic_cast<talvor::FlightPath*> (module))
        sequencer->restartRequest.store (true);
    else if (auto* circle = dynamic_cast<talvor::Orbit*> (module))
        circle->restartRequest.store (true);
    else if (auto* clock = dynamic_cast<talvor::Pulsar*> (module))
        clock->restartRequest.store (true);
}

// Covers every module in the seq, rot and pen groups, whatever roll placed them.
void requestEveryRestart (TalvorProcessor& processor)
{
    for (auto* m : processor.seq.modules)
        requestRestart (m);
    for (auto* m : processor.rot.modules)
        requestRestart (m);
    for (auto* m : processor.pen.modules)
        requestRestart (m);
}

/** The lane a pitch source plays: a sequencer's track A (pitch output 0) or B, or a
    circular sequencer itself. */
juce::String lanePrefix (const GeneratorRoll& roll, Port source)
{
    const auto key = roll.keyOf (source.first);
    if (moduleTypeOfKey (key) == "seq")
        return key + (source.second == 0 ? "A" : "B");
    return key;
}

// Gives the physical step count: 16 for a sequencer track and 12 otherwise. programmeLanes also
// uses it to tell sequencers apart.
int laneStepCount (const GeneratorRoll& roll, Port source)
{
    return moduleTypeOfKey (roll.keyOf (source.first)) == "seq" ? 16 : 12;
}

//==============================================================================
/** Block B: everything after the smart-idea voicing. */
class Arranger
{
public:
    // random is a reference to the roll's generator, so the draws here continue the roll's
    // sequence and are not a fresh stream.
    explicit Arranger (GeneratorRoll& r) : roll (r), random (r.random) {}

    // The order matters. chooseRhythmForm must run before programmeLanes and writeIdea, which read
    // form and cycleForms. setUpClocks runs before shapeEnvelopes, which reads reclockedVoices.
    // The restart comes last, after every knob is written.
    void run()
    {
        scale = readSettingInt (roll.state, "soundScale", 11, 0, 15);
        n = scaleSize (scale);
        arrangement = chooseArrangement (roll.state, random, roll.paletteIndex);

        chooseRhythmForm();
        programmeLanes();
        voice();
        setUpClocks();
        shapeEnvelopes();
        shapeGates();
        setUpEffects();
        setOutputLevels();
        writeIdea();
        requestEveryRestart (roll.processor);
    }

private:
    GeneratorRoll& roll;
    juce::Random& random;
    int scale = 11, n = 5;
    MusicArrangement arrangement;
    int form = 0;
    bool cycleForms = false;

    float bps() const { return roll.beatsPerSecond; }
    int voiceCount() const { return (int) roll.voices.size(); }

    // A roll that is not rhythmic keeps form 0 and cycleForms false. Otherwise a form 0..3 is
    // drawn, and a cycle lane is allowed only when there are at least four pitch sources and four
    // voices (three of each when not melodic).
    void chooseRhythmForm()
    {
        if (! roll.rhythmic)
            return;

        form = drawFromBag (roll.state, random, rollBags::rhythmForm, 4);
        const int least = roll.melodic ? 4 : 3;
        cycleForms = (int) roll.pitchSources.size() >= least && voiceCount() >= least;
    }

    //==============================================================================
    void programmeLanes()
    {
        const auto& palette = roll.palette();
        const int sources = (int) roll.pitchSources.size();
        const bool melodic = roll.melodic;

        for (int a = 0; a < sources; ++a)
        {
            const auto source = roll.pitchSources[(size_t) a];
            const auto prefix = lanePrefix (roll, source);
            const bool sequencer = laneStepCount (roll, source) == 16;

            // The cycle lane is index 3 in a melodic roll and index 2 otherwise (a + 1 == 3).
            const bool motif = a == 1 || sources == 1;
            const bool accent1 = roll.rhythmic && (melodic ? (a == 4 && sources >= 6) : a == 0);
            const bool accent2 = roll.rhythmic && (melodic ? (a == 5 && sources >= 6) : a == 1);
            const bool accent = accent1 || accent2;
            const bool cycle = cycleForms && form > 0 && a + (melodic ? 0 : 1) == 3;

            int steps;
            float divisor;
            if (accent)
            {
                steps = 16;
                divisor = 4.0f;
            }
            else if (motif)
            {
                steps = palette.motifSteps;
                divisor = (float) palette.cycleBeats;
            }
            else if (a >= 2)
            {
                steps = 4;
                divisor = (float) palette.cycleBeats;
            }
            else
            {
                steps = palette.bassSteps;
                divisor = (float) palette.cycleBeats;
            }

            // Later overrides win: the non-melodic 16-step setting, then the scene's divisor, then
            // the cycle form's length and divisor.
            if (! melodic && a > 1)
            {
                steps = 16;
                divisor = 4.0f;
            }
            if (roll.sceneActive)
                divisor = a == 1 ? 4.0f : (a < 3 ? 1.0f : 2.0f) * roll.scene().rateFactor;
            if (cycle)
            {
                steps = rhythmFormLengths()[(size_t) form];
                divisor = form == 3 ? 3.5f : 4.0f;
            }

            // A circular sequencer has only 12 stages, so any length of 13 or more is written as
            // 8. An accent lane's 16 steps on a circular sequencer become 8.
            const int written = (sequencer || steps < 13) ? steps : 8;

            roll.setKnob (prefix + ".steps", (float) written);
            // Steps per second are beats per second × steps / beats per cycle. At 120 BPM (bps 2),
            // 16 steps over a divisor of 4 give 8 steps a second, four per beat.
            roll.setKnob (prefix + ".rate", bps() * (float) written / divisor);
            roll.setKnob (prefix + ".run", 1.0f);
            roll.setKnob (prefix + ".gate", accent    ? 8.0f
                                            : ! melodic ? 18.0f
                                            : motif     ? palette.gate
                                            : a >= 2    ? 95.0f
                                                        : 55.0f);
            roll.setKnob (prefix + ".glide", roll.sceneActive ? roll.scene().glide
                                             : ! melodic      ? 0.0f
                                             : motif          ? palette.glide
                                             : a >= 2         ? 0.12f
                                                              : 0.01f);
            roll.setKnob (prefix + ".root", (float) readSettingInt (roll.state, "soundRoot", 0, 0, 11));
            roll.setKnob (prefix + ".scale", (float) scale);
            roll.setKnob (prefix + ".quant", roll.sceneActive ? 0.0f : 1.0f);

            // All 16 bits set: every step of the lane plays.
            constexpr int allSteps = 0xFFFF;
            int pattern;
            if (accent1)
                pattern = arrangement.groove[2];
            else if (accent2)
                pattern = arrangement.groove[3];
            else if (cycle)
                pattern = allSteps;
            else if (! melodic)
                pattern = arrangement.groove[(size_t) (a % 2 == 1 ? 1 : 0)];
            else if (! motif)
                pattern = a > 0 ? allSteps : arrangement.groove[1];
            else
                pattern = arrangement.groove[0];

            // Pulses are clamped to 1..written and are used only by the scene's Euclidean path
            // below.
            const int pulses = juce::jlimit (1, written, a == 1 ? roll.pulseBase + 2 : (a < 3 ? roll.pulseBase : 2));

            // The loop walks every physical stage, and j wraps at the written length, so stages
            // past it repeat the pattern. The harmony, motif and bass tables are indexed by the
            // step's share of the lane (j × 4, × 16, × 8 over written), so any lane length spans
            // each table once.
            for (int i = 1; i <= laneStepCount (roll, source); ++i)
            {
                const int j = (i - 1) % written;
                const int h = arrangement.harmony[(size_t) (j * 4 / written)] % n;
                int d;
                if (motif)
                    d = arrangement.motif[(size_t) (j * 16 / written)];
                else if (a >= 2)
                    d = a % 2 == 1 ? 4 : 2;
                else
                    d = arrangement.bass[(size_t) (j * 8 / written)];

                // Adds the chord degree and n (one octave up), then folds by whole octaves into
                // 0..3n−1, so the stage stays inside stageValue's three octaves. With n = 5, a
                // motif degree 7 over harmony 3 gives 15, which folds to 10.
                d += h + n;
                while (d >= 3 * n)
                    d -= n;
                while (d < 0)
                    d += n;

                const auto step = juce::String (i);
                // In a scene each stage takes a random value and consumes one draw; otherwise it
                // gets the folded degree.
                roll.setKnob (prefix + ".s" + step, roll.sceneActive ? roll.uniformDraw (0.1f, 1.8f) : stageValue (d, n));

                bool on;
                if (roll.sceneActive)
                    on = cycle || euclidStep (j, written, pulses, roll.rotationBase + 3 * a);
                else
                    on = patternStepOn (pattern, j, written);
                roll.setKnob (prefix + ".play" + step, on ? 1.0f : 0.0f);
            }
        }
    }

    //==============================================================================
    void voice()
    {
        const auto& palette = roll.palette();
        const int brokenTransmissions = 3;

        for (int v = 0; v < voiceCount(); ++v)
        {
            const auto key = roll.keyOf (roll.voices[(size_t) v].module);
            const auto type = moduleTypeOfKey (key);
            const auto* role = roll.roleOf (v);

            if (type == "atl")
            {
                // The model is drawn even when repatch keeps the knob, so the number of draws does
                // not depend on repatch for this type.
                int model = firstVoiceAtlasModel;
                if (v > 0)
                    model = roll.paletteIndex > 1 ? brightAtlasModels()[(size_t) random.nextInt (15)]
                                                  : softAtlasModels()[(size_t) random.nextInt (12)];
                if (role != nullptr)
                {
                    if (roll.sceneActive)
                        model = sceneAtlasModels()[(size_t) roll.sceneIndex][(size_t) random.nextInt (3)];
                    else if (role->kind == 0)
                        model = 34; // Kick
                    else if (role->kind == 1)
                        model = 33; // Metal Drum
                    else
                        model = random.nextBool() ? 35 : 36; // Cymbal or Snare
                }

                if (! roll.repatch)
                    roll.setKnob (key + ".model", (float) model);
                // A role's frequency is clamped to 65..1200 Hz; without a role the voice sits at
                // middle C.
                roll.setKnob (key + ".coarse", role != nullptr ? juce::jlimit (65.0f, 1200.0f, role->frequency) : middleC);
                roll.setKnob (key + ".transpose", (role != nullptr || v > 0) ? 0.0f : -12.0f);
                roll.setKnob (key + ".fine", 0.0f);
                roll.setKnob (key + ".timbre", roll.uniformDraw (2.0f, 5.2f));
                roll.setKnob (key + ".colour", roll.uniformDraw (2.0f, 6.0f));
                roll.setKnob (key + ".timbreCv", 0.25f);
                roll.setKnob (key + ".level", 6.5f);
                continue;
            }

            if (type == "pdx")
            {
                roll.setKnob (key + ".coarse", role != nullptr ? juce::jlimit (55.0f, 900.0f, role->frequency) : middleC);
                roll.setKnob (key + ".transpose", v == 0 ? -12.0f : 0.0f);
                roll.setKnob (key + ".fine", 0.0f);

                // On repatch these draws are skipped, so every later draw in the roll shifts by
                // their count.
                if (! roll.repatch)
                {
                    const bool w = roll.sceneActive ? false : random.nextFloat() < 0.4f;
                    roll.setKnob (key + ".tableA", (float) random.nextInt (3));
                    roll.setKnob (key + ".tableB", roll.sceneActive && roll.sceneIndex == brokenTransmissions
                                                       ? (float) (5 + random.nextInt (3))
                                                       : (float) (1 + random.nextInt (4)));
                    roll.setKnob (key + ".range", w ? 0.0f : 1.0f);
                    roll.setKnob (key + ".track", w ? 1.0f : 0.0f);
                    roll.setKnob (key + ".sync", 0.0f);
                    roll.setKnob (key + ".pitchMod", w ? 1.0f : 0.0f);
                    roll.setKnob (key + ".morphMod", w ? 0.0f : 1.0f);
                    roll.setKnob (key + ".warpMod", w ? 0.0f : (random.nextBool() ? 1.0f : 0.0f));
                }

                // Read back after the block above, so on repatch the range already in the patch
                // decides the mod frequency and index ranges.
                const bool lowRange = roll.valueOf (key + ".range", 0.0f) > 0.5f;
                roll.setKnob (key + ".warp", roll.uniformDraw (0.1f, role != nullptr ? 2.2f : 0.8f));
                roll.setKnob (key + ".morph", roll.uniformDraw (2.0f, 7.0f));
                roll.setKnob (key + ".modfreq", lowRange ? roll.uniformDraw (27.0f, 120.0f)
                                                         : clockModulatorRatios()[(size_t) random.nextInt (5)] * 440.0f);
                roll.setKnob (key + ".index", lowRange ? roll.uniformDraw (0.6f, 2.0f) : roll.uniformDraw (0.2f, 0.7f));
                roll.setKnob (key + ".level", 6.5f);
                continue;
            }

            // Folding and twisted oscillators, and a noise voice (whose ids do not exist:
            // the draws still happen, nothing changes).
            if (role != nullptr)
            {
                // One draw spreads the pitch by up to ±spread around the role's frequency. The
                // modulator frequency below follows that drawn pitch through the role's ratio.
                const float c = role->frequency + roll.uniformDraw (-role->spread, role->spread);
                roll.setKnob (key + ".coarse", c);
                roll.setKnob (key + ".transpose", (float) role->transpose);
                roll.setKnob (key + ".fine", 0.0f);
                roll.setKnob (key + ".timbre", roll.uniformDraw (0.85f, 1.15f) * role->timbre);
                roll.setKnob (key + ".sym", 5.0f);
                roll.setKnob (key + ".order", (float) role->order);
                roll.setKnob (key + ".modwave", (float) role->modulationWave);
                roll.setKnob (key + ".moddest", (float) role->modulationDestination);
                roll.setKnob (key + ".modfreq", c * role->modulationRatio);
                roll.setKnob (key + ".modindex", roll.uniformDraw (0.8f, 1.2f) * role->modulationIndex);
                roll.setKnob (key + ".twist", 0.6f * role->timbre);
                roll.setKnob (key + ".crush", roll.sceneActive ? (roll.sceneIndex == brokenTransmissions ? 1.2f : 0.0f)
                                              : roll.kitIndex == 6 ? 1.5f
                                                                   : 0.0f);
                continue;
            }

            roll.setKnob (key + ".coarse", middleC);
            float transpose;
            // Without a role, a voice 0 with company sits two octaves down and a lone voice 0
            // stays put. Voice 1 stays put. Voices 2 and up drop an octave only when paletteIndex
            // is 0 or 1.
            if (v >= 1)
                transpose = (v < 2 || roll.paletteIndex > 1) ? 0.0f : -12.0f;
            else
                transpose = voiceCount() < 2 ? 0.0f : -24.0f;
            roll.setKnob (key + ".transpose", transpose);
            // Melodic voices from index 2 on alternate ±0.045 of fine tune, so neighbouring voices
            // beat against each other.
            roll.setKnob (key + ".fine", roll.melodic && v > 1 ? (v % 2 == 1 ? -0.045f : 0.045f) : 0.0f);
            // Later voices scatter ±0.6 around the palette timbre; the first is capped at 2.
            roll.setKnob (key + ".timbre", v >= 1 ? (random.nextFloat() - 0.5f) * 1.2f + palette.timbre
                                                  : juce::jmin (palette.timbre, 2.0f));
            roll.setKnob (key + ".sym", 5.0f);
            roll.setKnob (key + ".order", (float) palette.order);
            roll.setKnob (key + ".modwave", roll.paletteIndex == 7 ? 2.0f : (float) (roll.voiceCharacter % 2));
            roll.setKnob (key + ".moddest", (float) palette.modulationDestination);
            roll.setKnob (key + ".modfreq", (0.3f * random.nextFloat() + 0.85f) * palette.modulationFrequency);
            roll.setKnob (key + ".modindex", v >= 1 ? (0.4f * random.nextFloat() + 0.8f) * palette.modulationIndex : 0.35f);
        }
    }

    //==============================================================================
    void setUpClocks()
    {
        // Needs a rhythmic roll with at least one clock; otherwise clocks, reclocking and noise
        // wiring are all skipped.
        if (! (roll.rhythmic && roll.hasModulesOfType ("pen")))
            return;

        const int p = roll.paletteIndex;
        const int scene = roll.sceneIndex;
        const bool busy = roll.sceneActive ? (scene == 1 || scene == 3 || scene == 6) : (p == 7 || p == 8 || p == 9);
        const int clocks = roll.countOf ("pen");

        for (int c = 0; c < clocks; ++c)
        {
            const auto key = roll.keyOf (roll.slotOfModuleType ("pen", c));
            // currentClock is set before the two setClockDivision calls, which are passed only the
            // knob suffix.
            roll.currentClock = key;
            roll.setKnob (key + ".run", 1.0f);
            roll.setKnob (key + ".rate", (c == 0 ? 4.0f : 3.0f) * bps());
            roll.setKnob (key + ".swing", (p == 5 || p == 6) ? 0.0f : roll.uniformDraw (0.5f, busy ? 4.5f : 2.5f));
            // The density's lower bound is 3 in a scene, 4.5 when busy and 7 otherwise; the upper
            // bound is 7 in a scene and 9.5 otherwise.
            roll.setKnob (key + ".density", roll.uniformDraw (roll.sceneActive ? 3.0f : busy ? 4.5f : 7.0f,
                                                              roll.sceneActive ? 7.0f : 9.5f));
            roll.setKnob (key + ".set", 0.0f);
            roll.setClockDivision (".divA", c == 0 ? 2 : 3);
            roll.setClockDivision (".divB", c == 0 ? 4 : 5);
            roll.setKnob (key + ".rule", busy ? 3.0f : (float) random.nextInt (3));
            roll.setKnob (key + ".limit", busy ? (float) (2 + random.nextInt (3)) : (float) (1 + random.nextInt (2)));
        }

        // Clock pulses take over some envelope triggers.
        const int voices = voiceCount();
        const int sources = (int) roll.pitchSources.size();
        int b = -1;
        if (voices > 0)
        {
            // b is the voice whose trigger gets the ratchet. A melodic roll with six sources and
            // six voices uses voice 5. With fewer, it uses voice 2, or the last voice when there
            // are under four (five voices and four sources give 2). A roll that is not melodic
            // uses voice 1, or voice 0 when alone.
            if (roll.melodic)
                b = (sources < 6 || voices < 6) ? (voices < 4 ? voices - 1 : 2) : 5;
            else
                b = juce::jmin (voices - 1, 1);

            roll.reclockEnvelopeTrigger (b, 0, 3, true); // the ratchet
        }

        // Without a random-pulse module, the second clock's divider B may retrigger voice 4
        // (melodic) or 3. The return then skips the noise wiring.
        if (! roll.hasModulesOfType ("sou"))
        {
            if (clocks >= 2 && voices > (roll.melodic ? 4 : 3))
                roll.reclockEnvelopeTrigger (roll.melodic ? 4 : 3, 1, 2, false); // divider B
            return;
        }

        const int noise = roll.slotOfModuleType ("sou", 0);
        if (voices > 0)
        {
            const int last = voices - 1;
            // Only a noise voice in the last slot is reclocked, and never the ratchet voice. With
            // two clocks the divider is drawn as 2 or 4, so that extra draw happens only then.
            if (roll.voices[(size_t) last].module == noise && last != b)
                roll.reclockEnvelopeTrigger (last, clocks >= 2 ? 1 : 0, clocks < 2 ? 4 : (random.nextBool() ? 2 : 4), false);
        }

        const int clock0 = roll.slotOfModuleType ("pen", 0);
        // With a single clock, both cables below start from clock 0.
        const int clock1 = roll.slotOfModuleType ("pen", clocks >= 2 ? 1 : 0);
        roll.tryAddCable (clock0, 1, noise, 2); // divA -> quantised random pulse
        roll.tryAddCable (clock0, 4, noise, 3); // tock -> stored random 1 pulse
        roll.tryAddCable (clock1, 2, noise, 4); // divB -> stored random 2 pulse

        const auto key = roll.keyOf (noise);
        roll.setKnob (key + ".n", (float) (2 + random.nextInt (3)));
        roll.setKnob (key + ".skew", roll.uniformDraw (8.0f, 10.0f));
        roll.setKnob (key + ".rate1", 0.25f * bps());
        roll.setKnob (key + ".rate2", 0.5f * bps());

        for (const auto& entry : roll.voiceEnvelopes)
        {
            // Entries whose voice index is out of range or is not the noise module are skipped.
            // The module key is the prefix minus its last character.
            if (entry.voice < 0 || entry.voice >= voices || roll.voices[(size_t) entry.voice].module != noise)
                continue;
            const int envelope = roll.processor.findModuleIndex (entry.prefix.dropLastCharacters (1));
            roll.tryAddCable (noise, 6, envelope, entry.prefix.getTrailingIntValue() + 7); // the channel's decay input
        }
    }

    //==============================================================================
    void shapeEnvelopes()
    {
        // With no pitch sources the envelopes keep their values.
        if (roll.pitchSources.empty())
            return;

        const auto& palette = roll.palette();
        for (const auto& entry : roll.voiceEnvelopes)
        {
            const int v = entry.voice;
            // A lone voice is shaped as index 1, the lead, and not as the first voice.
            const int i = voiceCount() == 1 ? 1 : v;
            const auto* role = roll.roleOf (v);
            const bool reclocked = std::find (roll.reclockedVoices.begin(), roll.reclockedVoices.end(), v)
                                != roll.reclockedVoices.end();

            // Role voices and reclocked voices get mode 0; all others get mode 1.
            roll.setKnob (entry.prefix + ".mode", (role != nullptr || reclocked) ? 0.0f : 1.0f);
            roll.setKnob (entry.prefix + ".attack", role != nullptr ? role->attack
                                                    : i == 1        ? palette.attack
                                                    : i > 1         ? palette.attack * 1.8f + 0.1f
                                                                    : 0.008f);

            float decay;
            if (roll.isNoiseVoice (v))
                decay = 0.006f;
            else if (role != nullptr)
                decay = roll.uniformDraw (0.8f, 1.25f) * role->decay;
            else
                decay = (i > 0 ? palette.decayBeats : 0.45f) / bps();
            roll.setKnob (entry.prefix + ".decay", decay);
        }
    }

    void shapeGates()
    {
        for (const auto& entry : roll.voiceGates)
        {
            // Only gates whose voice also has an envelope entry are set.
            if (! listsVoice (roll.voiceEnvelopes, entry))
                continue;

            const auto* role = roll.roleOf (entry.voice);
            roll.setKnob (entry.prefix + ".mode", role != nullptr ? (float) role->gateMode : (entry.voice == 0 ? 1.0f : 0.0f));
            roll.setKnob (entry.prefix + ".level", 0.0f);
        }
    }

    void setUpEffects()
    {
        const int p = roll.paletteIndex;
        const auto& palette = roll.palette();

        // Every delay gets the same settings; only the feedback and damping differ by palette,
        // scene or rhythm.
        for (int d = 0; d < roll.countOf ("dly"); ++d)
        {
            const auto key = roll.keyOf (roll.slotOfModuleType ("dly", d));
            roll.setKnob (key + ".sync", 1.0f);
            roll.setKnob (key + ".tempo", roll.tempo);
            roll.setKnob (key + ".divA", (float) palette.delayDivisionA);
            roll.setKnob (key + ".divB", p == 10 ? 8.0f : 5.0f);
            roll.setKnob (key + ".fb", roll.sceneActive ? roll.scene().delayFeedback
                                       : p == 10        ? 0.46f
                                       : p > 1          ? 0.22f
                                                        : 0.3f);
            roll.setKnob (key + ".moddepth", p > 1 ? 0.12f : 0.5f);
            roll.setKnob (key + ".mix", 1.0f);
            roll.setKnob (key + ".damp", roll.rhythmic ? 2400.0f : p == 7 ? 2200.0f : 4200.0f);
        }

        // Likewise for every reverb: full mix, with the decay taken from the scene or the palette.
        for (int r = 0; r < roll.countOf ("rev"); ++r)
        {
            const auto key = roll.keyOf (roll.slotOfModuleType ("rev", r));
            roll.setKnob (key + ".mix", 1.0f);
            roll.setKnob (key + ".decay", roll.sceneActive ? roll.scene().reverbDecay : palette.reverbDecay);
            roll.setKnob (key + ".damp", roll.rhythmic ? 2800.0f : p <= 1 ? 3200.0f : 4500.0f);
        }
    }

    void setOutputLevels()
    {
        if (! roll.rhythmic)
            return;

        roll.setKnob ("out.lev1", 6.5f);
        roll.setKnob ("out.lev2", 7.0f);
        roll.setKnob ("out.lev3", 2.8f);
        // Channel 4's level follows the scene or kit factor within a clamp. A kit factor of 0.2
        // gives 0.2 × 10 + 1.4 = 3.4.
        roll.setKnob ("out.lev4", roll.sceneActive ? juce::jlimit (2.2f, 4.2f, roll.scene().level * 10.0f + 1.2f)
                                                   : juce::jlimit (2.2f, 3.8f, roll.kit().levelFactor * 10.0f + 1.4f));
        roll.setKnob ("out.pan1", 0.0f);
        roll.setKnob ("out.pan2", -0.15f);
        roll.setKnob ("out.pan3", 0.3f);
        roll.setKnob ("out.pan4", 0.15f);
    }

    // Builds the line describing the roll and stores it, with the phrase and groove indexes, in
    // the state.
    void writeIdea()
    {
        juce::String idea;
        if (roll.sceneActive)
        {
            idea << roll.scene().name << " / evolving textures";
        }
        else
        {
            idea << roll.palette().name;
            if (roll.rhythmic)
                idea << " / " << roll.kit().name;
            // Indexes are stored from 0 but shown from 1.
            idea << " / phrase " << (arrangement.motifIndex + 1) << " / groove " << (arrangement.grooveIndex + 1);
        }

        if (roll.sceneActive)
        {
            if (cycleForms && form > 0)
                idea << " / " << rhythmFormLengths()[(size_t) form] << "-pulse secondary cycle";
            else
                idea << " / interlocking cycles";
        }
        else if (cycleForms)
        {
            // Indexed by form 0..3, so outside a scene a cycling roll with form 0 reads "straight
            // groove".
            static const char* const forms[] { " / straight groove", " / 3 against 4", " / 5 against 4", " / 7-step cycle" };
            idea << forms[form];
        }

        if (roll.rhythmic && roll.hasModulesOfType ("pen"))
        {
            const int clocks = roll.countOf ("pen");
            idea << " / " << clocks << " Pulsar" << (clocks >= 2 ? "s" : "");
            if (roll.hasModulesOfType ("sou"))
                idea << " + Uncertainty";
        }

        auto& state = roll.state;
        state.setProperty ("smartIdea", idea, nullptr);
        state.setProperty (musicPhraseKey, arrangement.motifIndex, nullptr);
        state.setProperty (musicGrooveKey, arrangement.grooveIndex, nullptr);
    }
};
} // namespace

//==============================================================================
juce::String programmeSequencers (GeneratorRoll& roll)
{
    auto& random = roll.random;
    const int root = readSettingInt (roll.state, "soundRoot", 0, 0, 11);
    const int scale = readSettingInt (roll.state, "soundScale", 11, 0, 15);
    const int n = scaleSize (scale);
    const float bps = roll.beatsPerSecond;

    // A phrase of eight degrees from the middle octave up.
    std::array<int, 8> phrase {};
    phrase[0] = n;
    for (size_t i = 1; i < phrase.size(); ++i)
        phrase[i] = n + random.nextInt (n);

    int lanesProgrammed = 0;
    for (const auto& [key, space] : roll.layout)
    {
        juce::ignoreUnused (space);
        const auto type = moduleTypeOfKey (key);
        // Sequencers, circular sequencers and clocks are restarted as they are met, before their
        // knobs are written.
        if (type == "seq" || type == "rot" || type == "pen")
            requestRestart (roll.processor.getGraph().getModule (roll.processor.findModuleIndex (key)));

        if (type == "seq" || type == "rot")
        {
            const juce::StringArray lanes = type == "seq" ? juce::StringArray { key + "A", key + "B" }
                                                          : juce::StringArray { key };
            const int steps = type == "seq" ? 16 : 12;

            for (const auto& lane : lanes)
            {
                roll.setKnob (lane + ".run", 1.0f);
                roll.setKnob (lane + ".quant", roll.sceneActive ? 0.0f : 1.0f);
                roll.setKnob (lane + ".root", (float) root);
                roll.setKnob (lane + ".scale", (float) scale);
                // lanesProgrammed counts lanes and not modules, so a sequencer's tracks A and B
                // take different rates.
                roll.setKnob (lane + ".rate", (lanesProgrammed++ % 2 == 0 ? 2.0f : 1.0f) * bps);
                roll.setKnob (lane + ".steps", 8.0f);
                roll.setKnob (lane + ".glide", 0.0f);
                // All 16 or 12 stages are filled and the phrase repeats every eight.
                for (int k = 1; k <= steps; ++k)
                    roll.setKnob (lane + ".s" + juce::String (k), stageValue (phrase[(size_t) ((k - 1) % 8)], n));
            }
        }
        else if (type == "pen")
        {
            roll.setKnob (key + ".rate", 2.0f * bps);
            roll.setKnob (key + ".swing", 0.0f);
            roll.setKnob (key + ".run", 1.0f);
        }
        else if (type == "osc" || type == "tws")
        {
            roll.setKnob (key + ".coarse", 261.62558f);
            roll.setKnob (key + ".fine", 0.0f);
            // When not melodic, the transpose is the root minus two octaves.
            roll.setKnob (key + ".transpose", roll.melodic ? 0.0f : (float) (root - 24));
            roll.setKnob (key + ".moddest", 2.0f);
        }
        else if (type == "env" && roll.rhythmic)
        {
            for (int channel = 1; channel <= 4; ++channel)
            {
                roll.setKnob (key + juce::String (channel) + ".attack", 0.003f);
                // Attack plus decay makes half a beat: at bps 2, 0.003 + 0.247 = 0.25 s.
                roll.setKnob (key + juce::String (channel) + ".decay", 0.5f / bps - 0.003f);
            }
        }
    }

    // Returns an empty text when nothing is missing; two notices are joined by a space.
    juce::String notice;
    if (roll.melodic && roll.pitchSources.empty())
        notice = "Add Orbit or Flight Path for a quantized melody.";
    if (roll.rhythmic && ! (roll.hasModulesOfType ("env") && roll.hasModulesOfType ("lpg")))
    {
        if (notice.isNotEmpty())
            notice << " ";
        notice << "Add Thruster Array and Divo Vozu for rhythmic articulation (6+ spaces for melody and rhythm).";
    }
    return notice;
}

void programmeArrangement (GeneratorRoll& roll)
{
    // A temporary Arranger holds only references into the roll, so all its results live in the
    // roll and its state.
    Arranger (roll).run();
}
