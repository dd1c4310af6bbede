#include "generation/PatchNames.h"

#include <iterator>

namespace
{
// Two draws give 40 x 36 = 1440 names; the order of each list is part of what a seed
// reproduces, so entries are only ever appended to a new list, never reordered.
const char* const firstWords[] = {
    "Velvet", "Copper", "Glass",  "Hollow", "Distant",  "Amber",  "Cobalt",   "Salt",    "Iron",    "Paper",
    "Quiet",  "Silver", "Static", "Tidal",  "Woven",    "Lucid",  "Feral",    "Humid",   "Marbled", "Opal",
    "Pale",   "Slow",   "Bright", "Bitter", "Cinder",   "Dusty",  "Electric", "Frayed",  "Granite", "Idle",
    "Lunar",  "Mossy",  "Nervous", "Ochre", "Patient",  "Restless", "Sodium", "Tender",  "Vacant",  "Warm",
};

const char* const secondWords[] = {
    "Pendulum", "Drift",  "Bloom",  "Lattice", "Cascade", "Engine",  "Chorus",   "Circuit",  "Orbit",  "Ritual",
    "Weather",  "Chamber", "Garden", "Harbour", "Mantra", "Beacon",  "Tide",     "Ladder",   "Rain",   "Bell",
    "Motor",    "Thread", "Spiral", "Field",   "Hymn",    "Lantern", "Meridian", "Nocturne", "Parade", "Quarry",
    "Signal",   "Terrace", "Undertow", "Verge", "Window", "Anchor",
};

static_assert (std::size (firstWords) == 40);
static_assert (std::size (secondWords) == 36);
} // namespace

juce::String pickPatchNameWords (juce::Random& random)
{
    const auto* first = firstWords[random.nextInt (static_cast<int> (std::size (firstWords)))];
    const auto* second = secondWords[random.nextInt (static_cast<int> (std::size (secondWords)))];
    return juce::String (first) + " " + second;
}

juce::String makeRandomPatchName (juce::Random& random)
{
    return pickPatchNameWords (random);
}
