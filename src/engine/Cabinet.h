#pragma once

#include "engine/TalvorProcessor.h"

/** Rack spaces a module takes: 2 for the sequencers, touch keys, circular sequencers,
    filter banks, routers, loopers and table oscillators, 1 for every other module. */
int moduleWidth (const juce::String& moduleKey);

/** The case: rows of six spaces, between 4 and 24 spaces. */
namespace CabinetLimits
{
constexpr int rowLength = 6;
constexpr int minSize = 4;
constexpr int maxSize = 24;

/** The size of a case that nothing has sized: a new processor's, a basic rack's. */
constexpr int defaultSize = 24;

/** Entries read from one module list; there are 446 modules. */
constexpr int maxEntries = 512;

/** Slots read from a module list are kept within -1 (none) .. maxSlot. */
constexpr int maxSlot = 9999;
} // namespace CabinetLimits
