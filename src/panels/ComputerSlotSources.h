#pragma once

#include <juce_core/juce_core.h>

class TalvorProcessor;

/*  What each of the preset computer's eight slots plays, kept in the patch's state tree as
    "prgSlot0" to "prgSlot7" (so it travels with patches, the saved state and every undo
    step). A value is one of:
        ""              no source yet: the next visit draws one at random and keeps it
        "f:<index>"     a factory catalogue entry, by its position in the catalogue
        "l:<full path>" a patch file of the library
*/

/** The state property of slot 0..7: "prgSlot" and the slot number. */
juce::String computerSlotProperty (int slot);

/** Stores the source text of a slot in the processor's state tree, without an undo
    manager: the surrounding edit, if any, records it. */
void setComputerSlotSource (TalvorProcessor& processor, int slot, const juce::String& text);
