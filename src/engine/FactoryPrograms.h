#pragma once

#include "engine/TalvorProcessor.h"

/** Number of basic rack kinds (0..6). */
constexpr int numBasicRackKinds = 7;

/** Replaces the cables with the basic rack of a kind; a kind outside 0..6 does nothing. */
void basicCablesForKind (TalvorProcessor& processor, int kind);

/** Racks the modules of the basic rack of a kind in a case of the default size; a kind
    outside 0..6 does nothing. */
void basicRackForKind (TalvorProcessor& processor, int kind);

/** The "modules" text of a basic rack kind, empty outside 0..6. */
juce::String basicRackModules (int kind);
