#pragma once

// The racks the editor benchmarks measure: racks the dice makes, each a fixed roll, and the
// checked-in dense rack of the earlier editor benchmarks. A roll is what the dice button rolls
// with a given seed (the finish and the cable colours stay, so each benchmark chooses them).
// Shared by the benchmarks and the tool that writes a rack into the stand-alone program's
// saved settings.

#include "engine/TalvorProcessor.h"
#include "generation/Generator.h"

#include <array>
#include <memory>

namespace marrowind::bench
{
/** One rack of the set. A roll starts from the dense rack, as a dice click on it would. */
struct DiceRack
{
    const char* name;
    int seed;             // the roll's seed; 0: the dense rack itself
    int sizeMin, sizeMax;   // rack spaces
    double caseMin;         // how full the case is filled at least
    double densityMin, densityMax;
};

/** The set, worst first. The densest: of 400 seeds rolled at 24 spaces with a
    full case and the densest cabling (72 to 160 cables, 91 the median), the densest with
    two sequencers running and envelopes firing: 155 cables, 21 modules. Two rolls of the
    default settings (7 to 120 cables, 42 the median, over 120 seeds) near the
    middle of their size: three rows (18 spaces, 45 cables, 15 modules) and four rows (24
    spaces, 69 cables, 20 modules). And the dense rack (53 cables, 21 panels). */
inline const std::array<DiceRack, 4>& diceRacks()
{
    static const std::array<DiceRack, 4> racks { {
        { "densest roll", 111577181, 24, 24, 1.0, 1.0, 1.0 },
        { "typical roll, 4 rows", 4616986, 4, 24, 0.55, 0.12, 1.0 },
        { "typical roll, 3 rows", 2693242, 4, 24, 0.55, 0.12, 1.0 },
        { "dense rack", 0, 0, 0, 0.0, 0.0, 0.0 },
    } };
    return racks;
}

inline bool isRolled (const DiceRack& rack) noexcept
{
    return rack.seed != 0;
}

inline juce::File denseRackFile()
{
    return juce::File (MARROWIND_BENCH_DIR).getChildFile ("dense-rack.k310k");
}

/** Loads the dense rack; false when the file is missing or refused. */
inline bool loadDenseRack (TalvorProcessor& processor)
{
    const auto xml = juce::XmlDocument::parse (denseRackFile());
    return xml != nullptr && processor.loadPatchState (*xml);
}

/** The generation settings of the rack's roll, in the state tree; the look stays. */
inline void setRollSettings (juce::ValueTree state, const DiceRack& rack)
{
    state.setProperty ("randSizeMin", rack.sizeMin, nullptr);
    state.setProperty ("randSizeMax", rack.sizeMax, nullptr);
    state.setProperty ("randCaseMin", rack.caseMin, nullptr);
    state.setProperty ("randPatchMin", rack.densityMin, nullptr);
    state.setProperty ("randPatchMax", rack.densityMax, nullptr);
    state.setProperty ("randTheme", false, nullptr);
    state.setProperty ("randCableWay", false, nullptr);
}

/** Puts the rack into a processor without an editor, as a roll on the dense rack leaves it
    (or the dense rack itself); false when the dense rack cannot be loaded. */
inline bool makeRack (TalvorProcessor& processor, const DiceRack& rack)
{
    if (! loadDenseRack (processor))
        return false;

    if (isRolled (rack))
    {
        setRollSettings (processor.getParameterState().state, rack);
        juce::String name;
        processor.performEdit ([&] { generateRandomPatch (processor, name, rack.seed, false); });
    }

    return true;
}
} // namespace marrowind::bench
