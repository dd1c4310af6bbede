#pragma once

#include "engine/TalvorProcessor.h"
#include "generation/HeldKnobs.h"

/** Reknob: new knob settings for the current patch. Rack, cables, the mix, the audio
    bays and, in a musical sound direction, tuning, scale and timing stay as they are.

    Gives the knobs of the racked modules new values from the seed, writes "patchIdea"
    ("reknobbed"), restarts the animation on the new values and tells the editor; answers
    (and writes into patchName) the patch's unchanged "patchName". The caller wraps it in
    one undoable edit. Message thread only. */
juce::String& reknobPatch (TalvorProcessor& processor, juce::String& patchName, int seed);

/** The parameters a Reknob leaves alone: locked float knobs, mix levels, the audio
    bays' settings and, when musical, pitch and timing (and the whole arrangement when
    the patch has one). */
HeldKnobSet reknobProtectedSet (TalvorProcessor& processor, const HeldKnobSet& locks, bool musical, bool arrangement);
