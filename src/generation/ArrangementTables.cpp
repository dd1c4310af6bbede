#include "generation/Arrangements.h"

#include <cstring>
#include <iterator>

/*  The arrangement tables of the 12 sound palettes.

    Palette 0 ("Swelling pads") is written out in full, as are the rows that give the
    other palettes their character. The remaining rows are generated here, once, by a
    rule of our own: each palette has a character (which degrees its motifs and bass
    lines use, how long a note lasts, how far a melody may leap, how sparse it is, which
    progressions and rhythms suit it), and a fixed integer scramble of (palette, row,
    step) makes the choices inside that character. The scramble never changes, so the
    tables are the same on every run and every machine; rows are only ever appended.
*/

namespace
{
using Motif = std::array<int, 16>;
using Bass = std::array<int, 8>;
using Harmony = std::array<int, 4>;
using Groove = std::array<uint16_t, 4>;

/** A fixed scramble of three small numbers to 32 bits. */
uint32_t scramble (uint32_t palette, uint32_t row, uint32_t step)
{
    uint32_t x = palette * 0x9E3779B1u ^ (row + 0x51u) * 0x85EBCA77u ^ (step + 0x3Du) * 0xC2B2AE3Du;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    x *= 0x297A2D39u;
    x ^= x >> 15;
    return x;
}

template <size_t N>
std::array<int, N> digits (const char* text)
{
    std::array<int, N> values {};
    for (size_t i = 0; i < N; ++i)
        values[i] = text[i] - '0';
    return values;
}

/** What makes one palette's material sound like that palette. */
struct Character
{
    const char* motifDegrees;  // the degrees motifs walk over, low to high
    int motifHold;             // steps one motif note lasts: 1, 2 or 4
    int motifLeap;             // largest move between neighbouring notes, in places of motifDegrees
    int motifRests;            // out of 8: how often a step falls back to the root instead
    const char* bassDegrees;   // the degrees a bass line may leave the root for
    int bassMoves;             // out of 8: how often a bass step leaves the root
    int progressionOffset;     // where the palette starts in the progression pool
    Groove grooveBase;         // four patterns the grooves vary
};

// Palette 0 is fully written out below; its character entry is unused.
const Character characters[numSoundPalettes] = {
    { "02456", 4, 1, 0, "2457", 2, 0, { 0xFFFF, 0xFFFF, 0x8000, 0x0800 } },
    { "01234567", 1, 2, 0, "457", 2, 1, { 0xFFF0, 0xF0F0, 0x8000, 0x0808 } },        // Cinematic
    { "0123456", 1, 2, 0, "2345", 3, 2, { 0xEEEA, 0xAAAA, 0x8888, 0x2222 } },        // Melodic
    { "01234567", 2, 2, 1, "2457", 3, 3, { 0xAAAA, 0x8888, 0x0808, 0x2222 } },       // Synth pop
    { "024", 1, 1, 3, "47", 4, 4, { 0x8888, 0x2222, 0xAAAA, 0x0808 } },              // House
    { "135", 1, 1, 6, "1", 2, 5, { 0x8888, 0x0808, 0x2222, 0x8080 } },               // Techno
    { "0234567", 1, 2, 1, "345", 3, 6, { 0xAAAA, 0x8888, 0x2222, 0x0808 } },         // Trance
    { "0136", 1, 3, 4, "136", 3, 7, { 0x8A8A, 0x8888, 0x2020, 0x0A0A } },            // Industrial
    { "01234567", 1, 4, 2, "1357", 4, 8, { 0x9249, 0x8420, 0x2492, 0x4108 } },       // IDM
    { "02345", 1, 2, 2, "35", 3, 9, { 0x8A28, 0x2222, 0x0808, 0xA0A0 } },            // Breakbeat
    { "034", 2, 1, 3, "347", 2, 10, { 0x0808, 0x8080, 0x2222, 0x8000 } },            // Dub
    { "02347", 1, 2, 0, "347", 3, 11, { 0xFFFF, 0xAAAA, 0x8888, 0x2222 } },          // Berlin school
};

// Progressions of four degrees 0..6; each palette takes four in a row from its offset.
const Harmony progressionPool[] = {
    { 0, 3, 4, 0 }, { 0, 5, 3, 4 }, { 0, 4, 5, 3 }, { 0, 2, 3, 4 }, { 0, 3, 5, 4 },
    { 0, 5, 4, 3 }, { 0, 1, 3, 4 }, { 0, 4, 1, 5 }, { 0, 6, 5, 4 }, { 0, 3, 1, 4 },
    { 0, 0, 3, 3 }, { 0, 5, 0, 4 }, { 0, 2, 5, 3 }, { 0, 3, 0, 5 }, { 0, 4, 0, 3 },
};

Motif generatedMotif (int palette, int row)
{
    const auto& c = characters[palette];
    const int size = (int) std::strlen (c.motifDegrees);

    Motif motif {};
    int place = (int) (scramble ((uint32_t) palette, (uint32_t) row, 99) % (uint32_t) juce::jmin (size, 3));
    for (int step = 0; step < 16; step += c.motifHold)
    {
        const uint32_t h = scramble ((uint32_t) palette, (uint32_t) row, (uint32_t) step);
        const bool rest = (int) (h & 7u) < c.motifRests && step > 0;
        const int degree = rest ? 0 : c.motifDegrees[place] - '0';

        for (int k = 0; k < c.motifHold && step + k < 16; ++k)
            motif[(size_t) (step + k)] = degree;

        // The next note moves up or down by at most the leap, staying inside the degrees.
        const int move = (int) ((h >> 3) % (uint32_t) (2 * c.motifLeap + 1)) - c.motifLeap;
        place = juce::jlimit (0, size - 1, place + move);
    }
    return motif;
}

Bass generatedBass (int palette, int row)
{
    const auto& c = characters[palette];
    const int size = (int) std::strlen (c.bassDegrees);

    Bass bass {};
    for (int step = 1; step < 8; ++step) // a bass line always starts on the root
    {
        const uint32_t h = scramble ((uint32_t) palette + 40u, (uint32_t) row, (uint32_t) step);
        if ((int) (h & 7u) < c.bassMoves)
            bass[(size_t) step] = c.bassDegrees[(h >> 3) % (uint32_t) size] - '0';
    }
    return bass;
}

Groove generatedGroove (int palette, int row)
{
    // Row 0 is the palette's own rhythm; the others add or take away a few steps.
    Groove groove = characters[palette].grooveBase;
    if (row == 0)
        return groove;

    for (size_t lane = 0; lane < 4; ++lane)
    {
        const uint32_t h = scramble ((uint32_t) palette + 80u, (uint32_t) row, (uint32_t) lane);
        const uint16_t add = (uint16_t) (1u << (h % 16u));
        const uint16_t drop = (uint16_t) (1u << ((h >> 8) % 15u)); // never bit 15, the downbeat
        groove[lane] = (uint16_t) ((groove[lane] | add) & ~drop);
        if (groove[lane] == 0)
            groove[lane] = 0x8000;
    }
    return groove;
}

/** Rows that give each palette its character, written out; the rest are generated. */
void writeFixedRows (std::array<PaletteArrangements, numSoundPalettes>& tables)
{
    auto& pads = tables[0];
    const char* const padMotifs[] = { "0000222244442222", "2222444455554444", "4444222211110000", "0000333355552222",
                                      "1111333344441111", "2222555544440000", "0000444422226666", "3333555522221111",
                                      "4444666655552222", "0000111133334444", "5555444422223333", "2222333366664444",
                                      "1111444455553333", "6666444433331111", "3333000022225555", "5555222244440000" };
    for (size_t i = 0; i < 16; ++i)
        pads.motifs[i] = digits<16> (padMotifs[i]);

    const char* const padBass[] = { "00000000", "00004444", "00002222", "00007777",
                                    "00440000", "00005555", "00220044", "00442200" };
    for (size_t i = 0; i < 8; ++i)
        pads.bassLines[i] = digits<8> (padBass[i]);

    pads.harmonies = { { { 0, 3, 5, 3 }, { 0, 2, 4, 0 }, { 0, 5, 3, 0 }, { 0, 4, 1, 3 } } };
    pads.grooves = { { { 0xFFFF, 0xFFFF, 0x8000, 0x0800 }, { 0xFFF0, 0xFFFF, 0x8080, 0x0808 },
                       { 0xF0FF, 0xFFFF, 0x8000, 0x0020 }, { 0xFF0F, 0xFFFF, 0x8020, 0x0400 },
                       { 0xF8FF, 0xFFF0, 0x8080, 0x0202 }, { 0xFFF8, 0xF0FF, 0x8000, 0x0008 },
                       { 0xFF8F, 0xFFFF, 0x8200, 0x0040 }, { 0xF8F8, 0xFFFF, 0x8000, 0x0080 } } };

    tables[1].motifs[0] = digits<16> ("0242246457544210");
    tables[1].bassLines[0] = digits<8> ("00040004");

    tables[2].motifs[0] = digits<16> ("0246421023424210");
    tables[2].grooves[0] = { 0xEEEA, 0xAAAA, 0x8888, 0x2222 };

    tables[4].motifs[0] = digits<16> ("0240240424024020");
    tables[4].bassLines[0] = digits<8> ("07070707");

    tables[5].motifs[0] = digits<16> ("0003000300300030");
    tables[5].bassLines[0] = digits<8> ("00010001");
    tables[5].harmonies[0] = { 0, 0, 0, 1 };
}

std::array<PaletteArrangements, numSoundPalettes> buildTables()
{
    std::array<PaletteArrangements, numSoundPalettes> tables {};

    for (int p = 1; p < numSoundPalettes; ++p)
    {
        auto& t = tables[(size_t) p];
        for (int r = 0; r < motifsPerPalette; ++r)
            t.motifs[(size_t) r] = generatedMotif (p, r);
        for (int r = 0; r < bassLinesPerPalette; ++r)
            t.bassLines[(size_t) r] = generatedBass (p, r);
        for (int r = 0; r < harmoniesPerPalette; ++r)
            t.harmonies[(size_t) r] = progressionPool[(size_t) (characters[p].progressionOffset + r)
                                                      % std::size (progressionPool)];
        for (int r = 0; r < groovesPerPalette; ++r)
            t.grooves[(size_t) r] = generatedGroove (p, r);
    }

    writeFixedRows (tables);
    return tables;
}

std::array<std::array<int, 8>, phraseMelodies> buildPhrases()
{
    // Singable phrases over degrees 0..5: steps of at most two degrees, home at the end.
    std::array<std::array<int, 8>, phraseMelodies> phrases {};
    phrases[0] = { 0, 2, 1, 4, 2, 0, 1, 0 };

    for (int r = 1; r < phraseMelodies; ++r)
    {
        int degree = 0;
        for (int i = 0; i < 8; ++i)
        {
            phrases[(size_t) r][(size_t) i] = degree;
            const uint32_t h = scramble (200u, (uint32_t) r, (uint32_t) i);
            degree = juce::jlimit (0, 5, degree + (int) (h % 5u) - 2);
        }
        phrases[(size_t) r][7] = (r % 3 == 0) ? 2 : 0; // some phrases end open, most at home
    }
    return phrases;
}
} // namespace

const std::array<PaletteArrangements, numSoundPalettes>& arrangementTables()
{
    static const auto tables = buildTables();
    return tables;
}

const std::array<std::array<int, 8>, phraseMelodies>& phraseMelodyTable()
{
    static const auto phrases = buildPhrases();
    return phrases;
}
