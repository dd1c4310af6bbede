// The catalogue's sequenced duets, songlines, rhythm machines and chord pads: one table
// row per entry, each group's rules turning the row into voices, lanes and cables.

#include "library/FactoryCatalogueGroups.h"

namespace factorycatalogue
{
namespace
{
// Marks a row with no drum voice; every other drum value in the table is a macro-oscillator model
// number, and those are all zero or above.
constexpr int noDrum = -1;
} // namespace

//==============================================================================
// 16-31: a macro-oscillator melody over a table-oscillator bass, both from the step
// sequencer, and in half of them a clocked drum voice.
void addSequencedDuets (std::vector<FactoryPreset>& list)
{
    // A row gives the lead model, the root and scale that both sequencers share, the drum model or
    // noDrum, the lead's step count, the tempo in BPM, the lead's attack, decay and cutoff, and
    // the index passed to factoryBassPattern.
    struct DuetRow
    {
        const char* name;
        int model, root, scale, drum, steps;
        float tempo, attack, decay, cutoff;
        int bass;
        const char* description;
    };

    // The phrase of each row is the row's own position in the table.
    const DuetRow rows[] {
        { "Star Chart", plucked, 0, 2, noDrum, 16, 96, 0.002f, 0.85f, 4200, 0,
          "A plucked minor theme answers a warm low reed; dotted stereo echoes leave room for the rests." },
        { "Trajectory Plotter", chords, 9, 2, kick, 16, 112, 0.003f, 0.35f, 3600, 1,
          "Minor chord stabs, a syncopated bass and a restrained kick create a spacious electronic groove." },
        { "Autopilot", waveMap, 2, 5, kick, 16, 124, 0.002f, 0.3f, 3200, 2,
          "A Dorian wave-map arpeggio climbs above an offbeat bass and steady low drum." },
        { "Gyro Wheel", bell, 7, 10, noDrum, 12, 88, 0.001f, 1.4f, 5200, 3,
          "Twelve-step pentatonic bells rotate against an eight-step bass; long echoes join the phrases." },
        { "Salvage Rig", wavetable, 4, 12, metalDrum, 16, 103, 0.002f, 0.28f, 2800, 1,
          "A gritty blues wavetable riff, clipped bass answers and a low metal drum make a lopsided machine groove." },
        { "Hydroponics Bay", flute, 5, 1, noDrum, 16, 76, 0.09f, 1.2f, 3000, 0,
          "A breathy flute melody moves over soft lower notes, with a generous room and space between gestures." },
        { "Antigrav Lift", csSaw, 7, 8, kick, 16, 118, 0.01f, 0.5f, 1800, 2,
          "Broad saw phrases open over changing bass notes and a quiet kick; the filter keeps the top end warm." },
        { "Fusion Engine", fm, 3, 1, kick, 16, 128, 0.001f, 0.25f, 4800, 3,
          "Clean FM notes interleave with a bouncing bass and a tight kick, followed by short dotted echoes." },
        { "Decaying Orbit", bowed, 9, 2, noDrum, 16, 68, 0.12f, 2.2f, 2400, 0,
          "A descending bowed melody hangs above sustained low notes and slowly fading stereo trails." },
        { "Coolant Leak", waveLine, 1, 6, snare, 16, 132, 0.001f, 0.22f, 3400, 1,
          "Broken wave-line phrases and short bass stabs weave around sparse snare-like accents." },
        { "Nav Circuit", harmonics, 5, 1, noDrum, 16, 72, 0.03f, 1.1f, 2600, 0,
          "An unhurried harmonic melody resolves into a mellow bass, with clear quarter-note repeats." },
        { "Slow Scanner", tripleSine, 0, 1, noDrum, 16, 82, 0.08f, 1.8f, 2200, 3,
          "Soft sine chords and rounded low notes form a spacious major-key study with a long chamber tail." },
        { "Sensor Grid", plucked, 2, 10, metalDrum, 12, 110, 0.001f, 0.45f, 3800, 2,
          "A springy pentatonic pluck, skipping bass and muted metal taps form an airy interlocking groove." },
        { "Spillway Cascade", vowel, 4, 2, noDrum, 16, 94, 0.06f, 1.3f, 2600, 0,
          "A vowel-like lead traces a lyrical minor phrase while a dark lower voice holds the harmonic outline." },
        { "Drift Compensator", chords, 2, 2, kick, 16, 90, 0.07f, 1.5f, 1900, 1,
          "Soft minor chords breathe between bass answers and a slow kick, wrapped in dub-like echoes." },
        { "Pulse Manifold", digitalLowPass, 10, 6, snare, 12, 138, 0.001f, 0.18f, 4400, 3,
          "Clipped digital-filter notes, staggered bass and dry snare accents make a restless broken rhythm." },
    };

    // Sixteen rows are written out, so the count is fixed. The index i also picks the lead phrase
    // and varies several knobs and output settings, so reordering rows changes more than the
    // names.
    for (int i = 0; i < 16; ++i)
    {
        const auto& row = rows[i];
        const bool drums = row.drum != noDrum;
        // Only five rows cross 0.05: Hydroponics Bay (0.09), Decaying Orbit (0.12), Slow Scanner
        // (0.08), Spillway Cascade (0.06) and Drift Compensator (0.07). For them, the lead
        // sequencer's last argument becomes 0.055 and the first output setting becomes 4.5.
        const bool slowAttack = row.attack > 0.05f;

        FactoryPreset e;
        e.name = row.name;
        e.category = drums ? "Melody & Beats" : "Melodic Sequences";
        e.description = row.description;
        e.tempo = row.tempo;

        // The two drum modules go after the sequencer and before the echo, room and output. The
        // effects therefore stay at the end of the list that placeModulesInRows lays out.
        std::vector<ModuleSpan> rack { { "atlA", 1 }, { "pdxA", 2 }, { "casA", 1 }, { "envA", 1 }, { "lpgA", 1 }, { "seq", 2 } };
        if (drums)
            rack.insert (rack.end(), { { "atlB", 1 }, { "penA", 1 } });
        rack.insert (rack.end(), { { "dlyA", 1 }, { "revA", 1 }, { "out", 1 } });
        placeModulesInRows (e, rack);

        // The lead sits in voice slot 0 on 130.8128 Hz (C3). Its two unnamed knobs step with the
        // row index: for i = 5, i & 3 = 1 gives 3.65 and i % 3 = 2 gives 4.2.
        presetVoiceSettings (e, "atlA", 0, row.model, 130.8128f, (float) (i & 3) * 0.65f + 3.0f,
                             (float) (i % 3) * 0.5f + 3.2f, row.attack, row.decay, false, row.cutoff);
        // The bass sits in slot 1, an octave lower at 65.4064 Hz, and cycles tables 0, 1, 2 (sine,
        // odd, even) by i % 3. Its decay is shortened to 0.42 when a drum plays. Its last value
        // runs from 850 to 1600, for example 3 × 250 + 850 = 1600 at i = 7.
        presetVoiceSettings (e, "pdxA", 1, i % 3, 65.4064f, 1.8f, 0.0f, 0.008f, drums ? 0.42f : 1.6f, false,
                             (float) (i & 3) * 250.0f + 850.0f);

        // The lead steps at tempo / 60 × 2, so 96 BPM gives 3.2 steps per second. The bass below
        // steps at a quarter of that (0.8 at 96 BPM) over eight fixed steps. A sixteen-step lead
        // therefore cycles in 5 s against a 10 s bass, and twelve-step rows shift against it.
        presetSequencerSettings (e, 0, "atlA", 0, row.root, row.scale, row.tempo / 60.0f * 2.0f, row.steps,
                                 factoryPhrasePattern (i), 60.0f, slowAttack ? 0.055f : 0.008f);
        presetSequencerSettings (e, 1, "pdxA", 1, row.root, row.scale, row.tempo / 60.0f * 0.5f, 8,
                                 factoryBassPattern (row.bass), 70.0f, 0.03f);

        if (drums)
        {
            // A kick is tuned to 58 Hz with 0.22 decay. Metal drums and snares get 150 Hz and
            // 0.12. The clock fires once per beat for a kick (118 BPM gives about 1.97 Hz) and
            // every other beat for the rest.
            const bool kickDrum = row.drum == kick;
            presetVoiceSettings (e, "atlB", 2, row.drum, kickDrum ? 58.0f : 150.0f, 2.8f, 3.3f, 0.001f,
                                 kickDrum ? 0.22f : 0.12f, false, 3000.0f);
            addPresetParam (e, "atlB.level", 3.0f);
            addPresetParam (e, "penA.run", 1.0f);
            addPresetParam (e, "penA.rate", row.tempo / 60.0f * (kickDrum ? 1.0f : 0.5f));
            // One clock output triggers both the drum voice's input 5 and envelope input 2. This
            // pairs the clock with voice slot 2 the same way the rhythm machines pair output,
            // voice and envelope input.
            addPresetCable (e, "penA", 0, "atlB", 5);
            addPresetCable (e, "penA", 0, "envA", 2);
        }

        // Only Drift Compensator (i = 14) gets 0.44 for the second setting. Rows 0, 3, 6, 9, 12
        // and 15 get 5 for the third, the others 7.
        presetOutputSettings (e, slowAttack ? 4.5f : 2.5f, i == 14 ? 0.44f : 0.32f, i % 3 != 0 ? 7 : 5, 5.5f);
        addPresetParam (e, "out.master", 9.0f);
        addPresetParam (e, "atlA.level", 7.0f);

        list.push_back (std::move (e));
    }
}

//==============================================================================
// 32-47: the basic sequenced voice playing one phrase on the step sequencer or the
// circular sequencer; the songline pass writes the phrase, tempo and description.
void addSonglines (std::vector<FactoryPreset>& list)
{
    // A row chooses between the circular sequencer (rotA) and the step sequencer (seqA). It
    // carries that sequencer's root, scale, rate, steps and glide, the seed for its phrase, and
    // the timbre of osc1 and decay of envA1.
    struct SonglineRow
    {
        const char* name;
        bool circular;
        int root, scale;
        float rate;
        int steps, seed;
        float glide, timbre, decay;
    };

    // Each row has its own seed, 3101 to 3116. The same seed always gives the same phrase, so the
    // factory entries stay the same from build to build.
    const SonglineRow rows[] {
        { "Frost Vent", false, 0, 10, 2.8f, 8, 3101, 0.0f, 2.4f, 0.42f },
        { "Flow Regulator", false, 7, 1, 3.4f, 16, 3102, 0.02f, 3.0f, 0.3f },
        { "Marker Lights", true, 4, 14, 2.2f, 8, 3103, 0.0f, 1.8f, 0.6f },
        { "Derelict Beacon", false, 9, 10, 4.2f, 12, 3104, 0.01f, 3.6f, 0.22f },
        { "Canyon Sounder", true, 2, 5, 1.4f, 12, 3105, 0.06f, 2.2f, 0.85f },
        { "Watch Bell", false, 4, 3, 2.0f, 8, 3106, 0.0f, 1.5f, 0.7f },
        { "Oxygen Reed", false, 11, 6, 3.0f, 16, 3107, 0.03f, 4.2f, 0.35f },
        { "Copper Winding", true, 0, 1, 1.8f, 10, 3108, 0.02f, 2.8f, 0.55f },
        { "Observation Dome", false, 5, 7, 3.8f, 16, 3109, 0.0f, 2.0f, 0.28f },
        { "Shuttle Run", false, 9, 4, 2.6f, 12, 3110, 0.015f, 3.2f, 0.4f },
        { "Viewport Garden", true, 3, 11, 3.2f, 12, 3111, 0.0f, 1.9f, 0.32f },
        { "Woven Filament", false, 7, 8, 4.6f, 16, 3112, 0.0f, 3.4f, 0.2f },
        { "Landing Steps", true, 10, 2, 2.4f, 9, 3113, 0.04f, 2.6f, 0.5f },
        { "Atmosphere Probe", false, 2, 13, 3.6f, 16, 3114, 0.025f, 2.9f, 0.3f },
        { "Quiet Apogee", true, 5, 15, 1.6f, 11, 3115, 0.05f, 2.1f, 0.9f },
        { "Homing Signal", false, 0, 1, 2.1f, 8, 3116, 0.0f, 2.3f, 0.48f },
    };

    // Shared by every row. Because seqA.run is on here, circular rows must switch it off again
    // before starting rotA.
    const FactoryPreset::ParamList common {
        { "seqA.run", 1 },          { "seqA.quant", 1 },      { "envA1.mode", 0 },
        { "envA1.attack", 0.001f }, { "envA1.decay", 0.18f }, { "out.lev2", 4.5f },
    };
    const FactoryPreset::ParamList returns { { "out.lev3", 6 }, { "out.lev4", 6 } };

    for (const auto& row : rows)
    {
        // The third argument is 4 for circular rows and 1 for step rows. Every entry gets the same
        // common and return lists.
        FactoryPreset e ("Melodic Sequences", row.name, row.circular ? 4 : 1, common, returns);
        // The prefix of whichever sequencer plays the row; all the row's sequencer settings and
        // the phrase slots are written under it.
        const juce::String p = row.circular ? "rotA" : "seqA";

        if (row.circular)
        {
            addPresetParam (e, "seqA.run", 0.0f);
            addPresetParam (e, "rotA.run", 1.0f);
            addPresetParam (e, "rotA.quant", 1.0f);
        }

        addPresetParam (e, p + ".root", (float) row.root);
        addPresetParam (e, p + ".scale", (float) row.scale);
        addPresetParam (e, p + ".rate", row.rate);
        // Circular rows are capped at 12 steps and step rows at 16, the same lengths the phrase is
        // written for below. Every row in the table is already within its cap, for example Canyon
        // Sounder's 12.
        addPresetParam (e, p + ".steps", (float) juce::jmin (row.steps, row.circular ? 12 : 16));
        addPresetParam (e, p + ".glide", row.glide);
        addPresetParam (e, "osc1.timbre", row.timbre);
        // Replaces the 0.18 decay from the common list with the row's own value.
        addPresetParam (e, "envA1.decay", row.decay);

        // The phrase always fills the full 12 or 16 slots under p + ".s", even when the row uses
        // fewer steps. Passing the row's scale lets the seeded notes match what the sequencer
        // quantises to.
        makeSeededPhrase (e, row.seed, row.scale, p + ".s", row.circular ? 12 : 16);
        list.push_back (std::move (e));
    }
}

//==============================================================================
// 48-63: three clocked macro-oscillator drum voices, no melody.
void addRhythmMachines (std::vector<FactoryPreset>& list)
{
    // A row gives one model for each of the three voices and the tempo in BPM. It also gives two
    // clock divisions from 1 to 8 for clockDivisionKnob, the master level, and a sentence that
    // becomes the start of the description.
    struct RhythmRow
    {
        const char* name;
        int models[3];
        float tempo;
        int divisionA, divisionB;
        float master;
        const char* sentence;
    };

    const RhythmRow rows[] {
        { "Prime Actuator", { kick, metalDrum, cymbal }, 108, 4, 3, 8.0f,
          "Deep kick, brushed metal and fine cymbal ticks in four against three." },
        { "Spiral Governor", { metalDrum, particles, cymbal }, 92, 3, 5, 8.4f,
          "Hollow metal knocks and granular particles weave three against five." },
        { "Ratchet Assembly", { particles, metalDrum, snare }, 78, 5, 7, 8.6f,
          "Sparse particles, struck metal and muted snare chatter orbit at five against seven." },
        { "Odd Gearbox", { kick, snare, cymbal }, 128, 2, 3, 7.8f,
          "A firm low drum and snare line anchor crisp, lightly swung top ticks." },
        { "Failing Gyro", { filteredNoise, metalDrum, particles }, 84, 3, 4, 8.5f,
          "Filtered noise breaths and metal clicks shift against scattered particles." },
        { "Triplet Turbine", { kick, metalDrum, cymbal }, 116, 3, 2, 8.0f,
          "Metal drums and bright cymbal taps play triplets against a rounded low pulse." },
        { "Particle Density", { particles, filteredNoise, metalDrum }, 142, 2, 3, 8.7f,
          "Quick particle flecks and filtered-noise swishes skip around resonant taps." },
        { "Pendulum Rig", { kick, snare, filteredNoise }, 96, 2, 3, 7.9f,
          "A swung kick-and-snare mechanism breathes through a filtered-noise layer." },
        { "Clockwork Servos", { metalDrum, clockedNoise, cymbal }, 132, 2, 5, 8.3f,
          "Tight metal knocks and clocked-noise clicks leave space for short echoes." },
        { "Power Coupling", { kick, metalDrum, snare }, 120, 1, 3, 7.7f,
          "A driving low pulse meets off-grid metal taps and snare ratchets." },
        { "Cracked Flywheel", { particles, snare, filteredNoise }, 105, 3, 5, 8.5f,
          "Broken particle clusters and snare taps sit above softly filtered noise." },
        { "Swing Arm", { kick, cymbal, metalDrum }, 88, 2, 3, 8.1f,
          "A lazy swung low drum supports delicate cymbal and muted metal accents." },
        { "Polyrhythm Lattice", { metalDrum, particles, cymbal }, 100, 5, 7, 8.4f,
          "Five-against-seven metal and particle pulses open into a spacious chamber." },
        { "Burst Thruster", { clockedNoise, metalDrum, snare }, 136, 2, 3, 8.2f,
          "Clocked-noise chatter and metal accents alternate with short snare bursts." },
        { "Metric Slip", { metalDrum, filteredNoise, particles }, 74, 3, 5, 8.8f,
          "Slow filtered noise and particles leave large gaps between hollow metal hits." },
        { "Twin Chronometers", { kick, metalDrum, cymbal }, 112, 1, 6, 7.9f,
          "Rounded low pulses and six-beat metal accents carry a fine, dry top line." },
    };

    const char* const voices[3] = { "atlA", "atlB", "atlC" };

    for (int i = 0; i < 16; ++i)
    {
        const auto& row = rows[i];
        FactoryPreset e;
        e.name = row.name;
        e.category = "Rhythms & Percussion";
        e.tempo = row.tempo;
        e.description = juce::String (row.sentence) + " No MIDI or melodic sequence; stereo delay and reverb reveal the gaps.";

        placeModulesInRows (e, { { "atlA", 1 }, { "atlB", 1 }, { "atlC", 1 }, { "penA", 1 }, { "casA", 1 },
                                 { "envA", 1 }, { "lpgA", 1 }, { "dlyA", 1 }, { "revA", 1 }, { "out", 1 } });

        // Each voice's pitch depends on its model and the row index. A kick uses 52 + 5 × (i & 3),
        // a metal drum 145 + 38 × (i % 5), and a cymbal a fixed 230. Anything else uses 260 + 90 ×
        // (i % 3). In Spiral Governor (i = 1), this gives metal 183, particles 350 and cymbal 230.
        for (int v = 0; v < 3; ++v)
        {
            const int m = row.models[v];
            const float coarse = m == kick        ? 5.0f * (float) (i & 3) + 52.0f
                                 : m == metalDrum ? 38.0f * (float) (i % 5) + 145.0f
                                 : m == cymbal    ? 230.0f
                                                  : 90.0f * (float) (i % 3) + 260.0f;
            // The third voice always decays in 0.07, whatever its model. Otherwise a kick decays
            // in 0.25 and other models in 0.24 + 0.08 × (i % 3). In Odd Gearbox (i = 3), this
            // gives kick 0.25, snare 0.24 and cymbal 0.07.
            const float decay = v == 2 ? 0.07f : m == kick ? 0.25f : (float) (i % 3) * 0.08f + 0.24f;

            presetVoiceSettings (e, voices[v], v, m, coarse, (float) ((i + v) % 4) * 0.6f + 2.2f,
                                 (float) ((i + 2 * v) % 5) * 0.5f + 2.5f, 0.001f, decay, false,
                                 v == 0 ? 3600.0f : 2600.0f);
            // The third voice is set quieter than the others. The first two voices' levels are
            // written again as 9 after the loop.
            addPresetParam (e, juce::String (voices[v]) + ".level", v == 2 ? 2.5f : 5.5f);

            // The first voice takes clock output 1 and the second takes output 2. The third takes
            // output 4, except on rows 0, 3, 6, 9, 12 and 15, where it takes output 3. That same
            // output also triggers envelope input v.
            const int clockOut = v < 2 ? v + 1 : (i % 3 != 0 ? 4 : 3);
            addPresetCable (e, "penA", clockOut, voices[v], 5);
            addPresetCable (e, "penA", clockOut, "envA", v);
        }

        addPresetParam (e, "penA.run", 1.0f);
        // Four clock ticks per beat, so 108 BPM gives 7.2 Hz. The divisions below are counted
        // against this rate.
        addPresetParam (e, "penA.rate", row.tempo / 60.0f * 4.0f);
        addPresetParam (e, "penA.set", 0.0f);
        addPresetParam (e, "penA.density", i % 3 != 0 ? 4.0f : 6.0f);
        // Pendulum Rig and Swing Arm (i = 7 and 11) get heavy swing. Rows with i & 3 == 1 (1, 5,
        // 9, 13) get light swing, and the rest get none. The two cases never overlap because 7 and
        // 11 both have i & 3 == 3.
        addPresetParam (e, "penA.swing", (i == 7 || i == 11) ? 3.5f : (i & 3) == 1 ? 1.2f : 0.0f);
        // For example, division 4 becomes (4 − 0.75) × 0.625 = 2.03125, and division 3 becomes
        // 1.40625.
        addPresetParam (e, "penA.divA", clockDivisionKnob (row.divisionA));
        addPresetParam (e, "penA.divB", clockDivisionKnob (row.divisionB));
        // The rule cycles 0 to 3 and the limit cycles 2 to 4, so neighbouring rows differ even
        // when their models match.
        addPresetParam (e, "penA.rule", (float) (i & 3));
        addPresetParam (e, "penA.limit", (float) (i % 3 + 2));

        // Polyrhythm Lattice (i = 12) gets the longest first setting at 5.5. Otherwise rows with i
        // & 3 == 2 get 3.6 and the rest 1.4. Rows with i & 3 == 0 get 0.24 for the second setting
        // instead of 0.36.
        presetOutputSettings (e, i == 12 ? 5.5f : (i & 3) == 2 ? 3.6f : 1.4f, (i & 3) != 0 ? 0.36f : 0.24f,
                              i % 3 != 0 ? 7 : 9, 4.8f);
        addPresetParam (e, "out.master", row.master);
        addPresetParam (e, "atlA.level", 9.0f);
        addPresetParam (e, "atlB.level", 9.0f);
        addPresetParam (e, "out.lev1", 9.5f);
        addPresetParam (e, "out.lev2", 9.5f);
        addPresetParam (e, "out.lev3", 7.5f);
        addPresetParam (e, "out.lev4", 7.5f);

        list.push_back (std::move (e));
    }
}

//==============================================================================
// 64-71: three cycling macro-oscillator voices a chord apart, their timbres swept by
// one slow envelope.
void addChordPads (std::vector<FactoryPreset>& list)
{
    // The second voice sounds at root × ratio2 and the third at root × ratio3. Aurora Shield, for
    // example, gives 130.8128, 163.516 and 196.219 Hz.
    struct PadRow
    {
        const char* name;
        int models[3];
        float root, ratio2, ratio3;
        const char* description;
    };

    const PadRow rows[] {
        { "Nebula Bank", { sawSwarm, harmonics, tripleSine }, 110.0f, 2.0f, 1.5f,
          "A detuned saw bed, upper harmonics and soft sine fifth swell at independent rates." },
        { "Deep Field Array", { tripleSine, bowed, harmonics }, 98.0f, 1.2f, 1.5f,
          "Low sine warmth, a bowed minor third and a faint harmonic fifth unfold slowly without sub-bass mud." },
        { "Aurora Shield", { chords, flute, csSaw }, 130.8128f, 1.25f, 1.5f,
          "Major chord clouds, breathy flute and a soft saw fifth open through independent filters." },
        { "Tidal Generator", { bowed, blown, tripleSine }, 110.0f, 1.5f, 5.0f / 3.0f,
          "Bowed and blown tones overlap a quiet sine sixth, with slow attacks and long stereo trails." },
        { "Cargo Hold", { harmonics, vowel, tripleTriangle }, 87.3071f, 1.5f, 2.0f,
          "A harmonic bed and vowel-like fifth drift above a restrained triangular shimmer." },
        { "Slow Ignition", { tripleSaw, tripleSine, flute }, 116.5409f, 1.25f, 1.5f,
          "Warm saws bloom around a soft sine third and a flute fifth, with audible dotted echoes." },
        { "Ion Haze", { blown, bowed, harmonics }, 146.8324f, 2.0f, 1.5f,
          "Airy blown and bowed voices circle a delicate harmonic fifth in a bright, spacious chamber." },
        { "Iron Shroud", { wavetable, fm, harmonics }, 73.4162f, 1.2f, 1.5f,
          "A dark wavetable bed and restrained FM third emerge beneath a soft harmonic fifth." },
    };

    const char* const voices[3] = { "atlA", "atlB", "atlC" };
    // The first two voices are pulled slightly apart in opposite directions, and the third stays
    // at its exact ratio.
    const float fine[3] = { -0.03f, 0.025f, 0.0f };

    for (int i = 0; i < 8; ++i)
    {
        const auto& row = rows[i];
        FactoryPreset e;
        e.name = row.name;
        e.category = "Pads & Drones";
        e.description = row.description;
        // Tempo rises by 4 BPM per row, from 60 to 88.
        e.tempo = 60.0f + 4.0f * (float) i;

        placeModulesInRows (e, { { "atlA", 1 }, { "atlB", 1 }, { "atlC", 1 }, { "casA", 1 }, { "envA", 1 },
                                 { "lpgA", 1 }, { "dlyA", 1 }, { "revA", 1 }, { "out", 1 } });

        const float ratios[3] = { 1.0f, row.ratio2, row.ratio3 };
        for (int v = 0; v < 3; ++v)
        {
            const auto fv = (float) v;
            // Attack, decay and last value all grow with the voice index, so the upper voices
            // swell later and open brighter. In Deep Field Array (i = 1), voice 0 gets attack 1.7,
            // decay 3.1 and 2400. Voice 2 gets 3.2, 5.3 and 5600. The flag is true here, where the
            // other groups pass false.
            presetVoiceSettings (e, voices[v], v, row.models[v], row.root * ratios[v], (float) (i % 3) * 0.65f + 2.5f,
                                 0.55f * fv + 2.6f, 0.75f * fv + 1.3f + 0.4f * (float) (i % 3),
                                 1.1f * fv + 2.5f + 0.6f * (float) (i & 3), true,
                                 400.0f * (4.0f * fv + (float) (i % 3) + 5.0f));
            addPresetParam (e, juce::String (voices[v]) + ".level", v == 2 ? 2.2f : 5.2f);
            addPresetParam (e, juce::String (voices[v]) + ".fine", fine[v]);
            // Envelope output 3 feeds input 1 of all three voices, so a single envelope sweeps
            // every timbre together.
            addPresetCable (e, "envA", 3, voices[v], 1);
        }

        // Mode 2, with attack 5.5 and decay 7.3, are the only envelope settings this group writes.
        addPresetParam (e, "envA4.mode", 2.0f);
        addPresetParam (e, "envA4.attack", 5.5f);
        addPresetParam (e, "envA4.decay", 7.3f);

        // The first setting steps 6, 7.5 and 9 with i % 3; the other settings are the same for
        // every pad.
        presetOutputSettings (e, (float) (i % 3) * 1.5f + 6.0f, 0.34f, 4, 5.8f);
        addPresetParam (e, "out.master", 9.5f);
        // The first two voices' levels, set to 5.2 in the loop, are written again here as 6.7.
        addPresetParam (e, "atlA.level", 6.7f);
        addPresetParam (e, "atlB.level", 6.7f);

        list.push_back (std::move (e));
    }
}
} // namespace factorycatalogue
