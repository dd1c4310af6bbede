/*
 * Holds the generator's fixed tables: the sound palettes, the drum voices, the kits, the rhythm
 * scenes, the fill bag and a few index lists. Each accessor builds its array as a function-local
 * static on the first call and returns that same object by const reference afterwards. Rows are
 * filled by position, in the field order of their structs. Callers pick rows by index, so a row's
 * place and the order of its values decide what a roll gets. Some tables hold indices into others:
 * kits point into drumVoices, and the scene models follow the scene rows.
 */
#include "generation/Generator.h"

// The generator's fixed material. The order of every row is part of what a seed
// reproduces: rows are only ever appended, never reordered.

const std::array<SoundPalette, numSoundPalettes>& soundPalettes()
{
    // name, tempo, cycle beats, motif / bass steps, attack, decay (beats), glide, gate,
    // timbre, mod index, mod freq, effect return, reverb decay, order, mod dest, div A
    static const std::array<SoundPalette, numSoundPalettes> palettes { {
        { "Swelling pads", 48, 88, 32, 4, 4, 1.8f, 5.0f, 0.2f, 95.0f, 1.1f, 0.7f, 0.12f, 0.38f, 6.0f, 0, 2, 5 },
        { "Cinematic", 60, 100, 32, 8, 4, 0.65f, 4.0f, 0.13f, 94.0f, 2.7f, 1.2f, 0.19f, 0.32f, 4.5f, 0, 2, 7 },
        { "Melodic", 76, 122, 16, 16, 8, 0.055f, 1.4f, 0.1f, 82.0f, 2.2f, 0.6f, 0.7f, 0.22f, 2.4f, 0, 2, 7 },
        { "Synth pop", 92, 126, 16, 16, 8, 0.012f, 0.65f, 0.015f, 62.0f, 3.0f, 0.8f, 2.1f, 0.14f, 1.3f, 0, 2, 8 },
        { "House", 116, 130, 8, 16, 16, 0.008f, 0.4f, 0.02f, 38.0f, 3.6f, 0.9f, 1.7f, 0.12f, 1.0f, 0, 2, 7 },
        { "Techno", 124, 145, 8, 16, 16, 0.004f, 0.28f, 0.035f, 28.0f, 5.2f, 1.8f, 3.5f, 0.1f, 0.8f, 1, 2, 10 },
        { "Trance", 128, 145, 16, 16, 16, 0.014f, 0.85f, 0.01f, 74.0f, 4.2f, 1.1f, 2.8f, 0.24f, 2.8f, 1, 2, 7 },
        { "Industrial", 90, 145, 8, 16, 8, 0.003f, 0.33f, 0.005f, 26.0f, 6.6f, 2.8f, 313.0f, 0.08f, 0.7f, 1, 3, 10 },
        { "IDM", 85, 155, 8, 16, 16, 0.006f, 0.4f, 0.07f, 34.0f, 4.7f, 1.8f, 617.0f, 0.19f, 1.8f, 1, 3, 8 },
        { "Breakbeat", 118, 165, 8, 16, 8, 0.008f, 0.5f, 0.03f, 42.0f, 4.1f, 1.4f, 2.7f, 0.1f, 1.0f, 1, 2, 8 },
        { "Dub", 64, 98, 16, 8, 8, 0.045f, 1.2f, 0.09f, 55.0f, 1.6f, 0.55f, 0.3f, 0.32f, 3.6f, 0, 2, 7 },
        { "Berlin school", 88, 132, 16, 16, 8, 0.016f, 0.8f, 0.065f, 66.0f, 3.3f, 1.0f, 0.45f, 0.26f, 3.2f, 0, 2, 7 },
    } };
    // Each brace row fills the SoundPalette fields by position, so a new column must go in at the
    // same place in every row. Row 2, Melodic, is the one explorePalette names, so an Explore roll
    // gets tempo bounds 76 and 122, a 16-beat cycle, 16 motif and 8 bass steps and a 0.055 s
    // attack.
    return palettes;
}

const std::array<int, 7>& rhythmicPaletteRows()
{
    // Bag position 0 gives row 4 (House) and position 6 gives row 11 (Berlin school). Rows 0 to 3
    // and row 6 (Trance) never come out of a Rhythmic roll.
    static const std::array<int, 7> rows { 4, 5, 7, 8, 9, 10, 11 };
    return rows;
}

const std::array<DrumVoice, numDrumVoices>& drumVoices()
{
    // name, Hz, spread, timbre, mod index, mod ratio, attack, decay, out, mod dest, wave,
    // order, gate mode, kind, pitched, transpose
    static const std::array<DrumVoice, numDrumVoices> voices { {
        { "Round body", 72.0f, 12.0f, 0.15f, 0.0f, 1.0f, 0.001f, 0.16f, 1, 0, 0, 0, 0, 0, 0, 0 },
        { "Punch", 94.0f, 16.0f, 0.8f, 0.35f, 2.0f, 0.001f, 0.1f, 0, 2, 0, 0, 0, 0, 0, 0 },
        { "Skin drum", 185.0f, 45.0f, 1.2f, 0.65f, 1.48f, 0.002f, 0.22f, 0, 3, 0, 0, 1, 1, 0, 0 },
        { "Wood block", 510.0f, 90.0f, 1.6f, 1.1f, 1.73f, 0.001f, 0.07f, 0, 3, 0, 0, 0, 1, 0, 0 },
        { "Rim", 830.0f, 130.0f, 2.0f, 1.3f, 1.41f, 0.001f, 0.045f, 0, 3, 1, 0, 0, 2, 0, 0 },
        { "Soft mallet", 261.626f, 0.0f, 0.55f, 0.25f, 2.0f, 0.003f, 0.65f, 0, 2, 0, 0, 0, 1, 1, 0 },
        { "Hollow tone", 261.626f, 0.0f, 2.3f, 0.75f, 1.0f, 0.012f, 0.42f, 0, 2, 1, 0, 1, 1, 1, -12 },
        { "Muted bell", 261.626f, 0.0f, 1.1f, 1.2f, 2.76f, 0.003f, 0.48f, 0, 3, 0, 0, 0, 2, 1, 0 },
        { "Brush", 360.0f, 60.0f, 0.6f, 0.45f, 0.7f, 0.018f, 0.15f, 0, 2, 0, 0, 1, 2, 0, 0 },
        { "Air tick", 920.0f, 180.0f, 0.8f, 0.4f, 1.5f, 0.002f, 0.065f, 0, 3, 0, 0, 1, 2, 0, 0 },
        { "Machine tom", 290.0f, 70.0f, 3.4f, 1.1f, 0.63f, 0.001f, 0.13f, 0, 3, 1, 1, 0, 1, 0, 0 },
        { "Dub knock", 340.0f, 60.0f, 1.8f, 0.55f, 1.5f, 0.004f, 0.25f, 0, 3, 0, 0, 0, 1, 0, 0 },
    } };
    // Row 8, Brush, is the one noiseDrumVoice names. Rows 5 to 7 are the only pitched ones, all at
    // 261.626 Hz with spread 0, and Hollow tone alone carries transpose -12. Round body is the
    // only row with output 1.
    return voices;
}

const std::array<RhythmKit, numRhythmKits>& rhythmKits()
{
    static const std::array<RhythmKit, numRhythmKits> kits { {
        { "Hand drums", { 2, 3, 6, 4, 5, 8 }, 0.08f },
        { "Rounded electro", { 0, 4, 6, 3, 5, 9 }, 0.06f },
        { "Wooden clockwork", { 11, 3, 5, 4, 6, 8 }, 0.11f },
        { "Tuned percussion", { 5, 3, 6, 7, 2, 8 }, 0.2f },
        { "Broken kit", { 1, 2, 3, 4, 6, 9 }, 0.07f },
        { "Dub room", { 0, 11, 6, 5, 3, 8 }, 0.22f },
        { "Industrial toms", { 1, 10, 2, 3, 7, 9 }, 0.08f },
        { "Brushed pulses", { 2, 6, 5, 11, 3, 8 }, 0.15f },
    } };
    // Each kit lists six distinct drumVoices rows, all within 0 to 11. For example, Hand drums {2,
    // 3, 6, 4, 5, 8} is Skin drum, Wood block, Hollow tone, Rim, Soft mallet and Brush. Level
    // factors run from 0.06 (Rounded electro) to 0.22 (Dub room).
    return kits;
}

namespace
{
/** A texture voice: audio output, order, pitched and transpose are 0 for all of them. */
constexpr DrumVoice texture (const char* name, float hz, float spread, float timbre, float index, float ratio,
                             float attack, float decay, int destination, int wave, int gateMode, int kind)
{
    // The arguments follow the struct's order with the four fixed fields left out, and the zeros
    // go into their own slots: output after decay, order after wave, pitched and transpose last.
    // The integer frequencies and spreads in the scene rows convert to float here.
    return { name, hz, spread, timbre, index, ratio, attack, decay, 0, destination, wave, 0, gateMode, kind, 0, 0 };
}
} // namespace

const std::array<RhythmScene, numRhythmScenes>& rhythmScenes()
{
    // textures: name, Hz, spread, timbre, mod index, mod ratio, attack, decay, mod dest,
    // wave, gate mode, kind; then pulse base, rotation base, rate factor, glide, level,
    // reverb decay, delay feedback
    static const std::array<RhythmScene, numRhythmScenes> scenes { {
        { "Tidal machinery",
          { texture ("Breathing hull", 173, 38, 1.1f, 3.2f, 0.071f, 0.12f, 1.4f, 2, 0, 1, 1),
            texture ("Valve ticks", 620, 110, 1.6f, 3.0f, 1.713f, 0.001f, 0.055f, 1, 0, 0, 2),
            texture ("Moving undertow", 227, 42, 0.5f, 2.4f, 0.0013f, 0.7f, 3.2f, 2, 0, 1, 1) },
          3, 0, 8.0f, 0.9f, 0.24f, 3.8f, 0.32f },
        { "Dry mechanisms",
          { texture ("Ratchet body", 310, 75, 2.1f, 3.3f, 1.413f, 0.002f, 0.14f, 1, 1, 0, 1),
            texture ("Tiny gears", 740, 140, 1.0f, 2.6f, 0.637f, 0.001f, 0.038f, 1, 0, 0, 2),
            texture ("Motor breath", 197, 30, 1.6f, 2.0f, 0.013f, 0.18f, 0.7f, 2, 1, 1, 1) },
          7, 1, 4.0f, 0.3f, 0.06f, 0.7f, 0.13f },
        { "Submerged echoes",
          { texture ("Cavity pulse", 243, 55, 0.9f, 2.7f, 0.731f, 0.015f, 0.42f, 1, 0, 1, 1),
            texture ("Droplet knock", 530, 130, 0.5f, 2.4f, 2.317f, 0.001f, 0.09f, 1, 0, 0, 2),
            texture ("Pressure wash", 181, 28, 0.7f, 2.8f, 0.0021f, 0.9f, 4.0f, 2, 0, 1, 1) },
          3, 2, 8.0f, 1.2f, 0.3f, 4.5f, 0.43f },
        { "Broken transmissions",
          { texture ("Packet bursts", 390, 120, 2.0f, 4.1f, 1.817f, 0.003f, 0.19f, 1, 1, 0, 1),
            texture ("Relay clicks", 910, 210, 0.6f, 3.1f, 0.433f, 0.001f, 0.03f, 1, 0, 0, 2),
            texture ("Scanning carrier", 283, 60, 1.1f, 3.2f, 0.017f, 0.07f, 0.8f, 2, 1, 1, 1) },
          9, 3, 4.0f, 0.15f, 0.15f, 1.4f, 0.26f },
        { "Organic procession",
          { texture ("Rubbing skins", 219, 45, 1.3f, 2.2f, 1.479f, 0.025f, 0.48f, 1, 0, 1, 1),
            texture ("Seed shells", 460, 100, 1.8f, 2.8f, 2.113f, 0.004f, 0.12f, 1, 0, 0, 2),
            texture ("Bowed surface", 337, 55, 0.8f, 2.5f, 0.0037f, 0.45f, 1.9f, 2, 0, 1, 1) },
          5, 1, 4.0f, 0.6f, 0.12f, 1.8f, 0.23f },
        { "Orbital turbulence",
          { texture ("Trembling field", 267, 70, 1.4f, 4.5f, 0.047f, 0.08f, 0.9f, 3, 0, 0, 1),
            texture ("Orbit debris", 690, 140, 1.0f, 3.6f, 1.619f, 0.002f, 0.08f, 1, 0, 0, 2),
            texture ("Slow interference", 359, 85, 1.7f, 2.7f, 0.0007f, 1.2f, 4.8f, 2, 0, 1, 1) },
          5, 3, 8.0f, 1.7f, 0.28f, 5.0f, 0.35f },
        { "Industrial chamber",
          { texture ("Struck framework", 158, 30, 2.0f, 3.5f, 1.367f, 0.002f, 0.3f, 1, 0, 0, 0),
            texture ("Loose fittings", 490, 115, 2.2f, 4.0f, 2.731f, 0.003f, 0.13f, 1, 1, 0, 2),
            texture ("Ventilation", 311, 65, 1.2f, 3.2f, 0.031f, 0.3f, 1.8f, 3, 0, 1, 1) },
          7, 2, 4.0f, 0.45f, 0.17f, 2.5f, 0.28f },
        { "Sparse weather",
          { texture ("Soft gusts", 291, 70, 0.7f, 2.9f, 0.009f, 0.28f, 1.7f, 2, 0, 1, 1),
            texture ("Rain fragments", 570, 180, 1.2f, 3.7f, 1.931f, 0.003f, 0.07f, 1, 0, 0, 2),
            texture ("Distant movement", 421, 80, 0.5f, 2.1f, 0.0011f, 0.8f, 3.8f, 2, 0, 1, 1) },
          2, 0, 8.0f, 1.4f, 0.25f, 4.2f, 0.3f },
    } };
    // In every scene the second texture is kind 2 and the rate factor is either 4 or 8. Tidal
    // machinery, for example, carries pulse base 3, rotation base 0, rate factor 8, glide 0.9,
    // level 0.24, reverb decay 3.8 and delay feedback 0.32. sceneAtlasModels gives models by the
    // same scene index, so the two tables share their row order.
    return scenes;
}

const std::array<ModuleFillEntry, 22>& moduleFillTable()
{
    static const std::array<ModuleFillEntry, 22> fill { {
        { "osc", 6, 5 }, { "tws", 3, 2 }, { "atl", 3, 3 }, { "pdx", 2, 2 }, { "cas", 2, 3 }, { "lpg", 3, 4 },
        { "env", 3, 4 }, { "flt", 3, 3 }, { "sou", 2, 3 }, { "pen", 2, 2 }, { "seq", 2, 2 }, { "mm", 2, 1 },
        { "rot", 2, 2 }, { "rtr", 1, 1 }, { "shf", 1, 1 }, { "spc", 1, 1 }, { "kbd", 1, 1 }, { "midi", 1, 1 },
        { "loop", 1, 1 }, { "dly", 2, 1 }, { "rev", 2, 1 }, { "mix", 1, 1 },
    } };
    // The weights sum to 45 tickets, and osc holds the largest share with 5. Caps run from 6 for
    // osc down to 1 for seven kinds.
    return fill;
}

const std::array<int, 7>& newKeyScales()
{
    // MAJOR, MINOR, HARM MINOR, DORIAN, MIXOLYDIAN, MAJ PENT, MIN PENT
    static const std::array<int, 7> scales { 1, 2, 3, 5, 8, 10, 11 };
    // The values are row indices into the sequencer scale table, not note counts. Row 11, the last
    // here, is also the soundScale fallback that applySmartIdea reads.
    return scales;
}

const std::array<int, 15>& brightAtlasModels()
{
    // Palettes above 1 draw from these fifteen. Model 39 also appears in the soft list.
    static const std::array<int, 15> models { 1, 2, 3, 4, 7, 8, 21, 22, 23, 25, 26, 28, 32, 37, 39 };
    return models;
}

const std::array<int, 12>& softAtlasModels()
{
    // Palettes 0 and 1 draw from these: Swelling pads and Cinematic.
    static const std::array<int, 12> models { 9, 10, 11, 12, 14, 24, 29, 30, 31, 38, 39, 40 };
    return models;
}

const std::array<std::array<int, 3>, numRhythmScenes>& sceneAtlasModels()
{
    // Row i gives the models of scene i's three textures, in texture order, so Tidal machinery
    // takes 24, 29 and 30. Some models recur across scenes, such as 15 in rows 2, 5 and 7.
    static const std::array<std::array<int, 3>, numRhythmScenes> models { {
        { 24, 29, 30 }, { 25, 13, 26 }, { 33, 15, 32 }, { 37, 16, 43 },
        { 41, 42, 31 }, { 43, 45, 15 }, { 22, 23, 21 }, { 15, 44, 45 },
    } };
    return models;
}

const std::array<int, 4>& rhythmFormLengths()
{
    // Indexed by form: form 0 is 4 long and form 3 is 7.
    static const std::array<int, 4> lengths { 4, 3, 5, 7 };
    return lengths;
}

const std::array<float, 5>& clockModulatorRatios()
{
    // Multiplied by 440 Hz, these give 220, 440, 660, 880 and 1320 Hz.
    static const std::array<float, 5> ratios { 0.5f, 1.0f, 1.5f, 2.0f, 3.0f };
    return ratios;
}
