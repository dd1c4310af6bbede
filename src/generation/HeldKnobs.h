#pragma once

#include "engine/StateTreeNames.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <set>

/** Knobs held still with a right click.

    The held set lives twice: in the process-wide `heldKnobRegistry`, which the knob
    widgets, the Animator and the generator consult at each use, and in the state
    tree's "knobHeld" text, which travels with saved states, patches and undo steps.
    The editor copies one into the other (loadHeldKnobs / heldKnobsToString).

    Everything here runs on the message thread only: no locks, no atomics.
*/

/** Parameter ids, ordered by plain code-point comparison. */
using HeldKnobSet = std::set<juce::String>;

/** The program-wide set of held parameter ids; empty at start, created on first use,
    alive until exit. It belongs to no editor, so a closed editor leaves it intact. */
HeldKnobSet& heldKnobRegistry();

/** True when the id is not held. */
bool isKnobFree (const juce::String& parameterId);

/** Releases the id; nothing happens when it is not held. */
void removeHeldKnob (const juce::String& parameterId);

/** Replaces the held set by the parameters the text names between its commas, each once.
    Pieces are taken exactly as written (no trimming: a piece with a blank names no
    knob); a piece that names no parameter is dropped, so however long the text (a patch
    file's, a saved state's), the set holds at most one id per parameter. One pass over
    the text: a list of 1 MB loads in milliseconds. */
void loadHeldKnobs (const juce::String& text);

/** The held ids in set order joined with "," ("" when nothing is held). */
juce::String heldKnobsToString();

/** What a "knobHeld" text holds, written as heldKnobsToString writes it: the parameters
    it names, once each, in set order. Loaded documents keep their list in this form. */
juce::String heldKnobsText (const juce::String& text);

/** Empties the held set, then, unless releaseAll, holds every id of the list that names
    a parameter. */
void replaceHeldKnobs (bool releaseAll, const juce::StringArray& parameterIds);

/** The ids a Repatch, Reknob or AI roll must leave alone: nothing when useLocks is
    false, otherwise the parameters the tree's "knobHeld" names, as loadHeldKnobs reads
    it. Reads the property, never the registry, so it follows the patch even when the
    registry differs. */
HeldKnobSet readKnobLocks (const juce::ValueTree& state, bool useLocks);

/** Called by a knob after its hold was toggled, when set. The editor assigns it while
    it exists and empties it when it closes. */
extern std::function<void()> heldKnobsChangedHook;

/** The state-tree property that stores the held set. */
using stateTree::knobHeldKey;
