#pragma once

#include "generation/HeldKnobs.h"

#include <juce_core/juce_core.h>

class TalvorEditor;

/** The dice without the AI: a new panel finish when "randTheme" (default on), a new
    cable colour set when "randCableWay" (default on), each always different from the
    current one, then a new patch from a fresh seed. All draws come from the system
    random generator. The caller wraps it in one undoable edit. */
void rollRandomPatch (TalvorEditor& editor);

/** The same with every draw from the given generator (the system one cannot be seeded):
    one seed gives one roll. */
void rollRandomPatch (TalvorEditor& editor, juce::Random& random);

/** Repaints the knobs whose held mark changed: a knob shows it while it is held and the
    animation runs. The marks are part of the panels' kept images, so a repaint of the
    rack around them does not bring them along. */
void repaintHeldMarks (TalvorEditor& editor, const HeldKnobSet& heldBefore, bool animationBefore);
