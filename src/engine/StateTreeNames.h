#pragma once

#include <juce_core/juce_core.h>

/** The names of the patch state tree's elements and properties, as its documents and
    state blobs spell them: shared by the code that writes the state's text and the code
    that reads a document back into the tree. */
namespace stateTree
{
inline const juce::Identifier stateType ("PARAMS");
inline const juce::Identifier paramTag ("PARAM");
inline const juce::Identifier cablesTag ("CABLES");
inline const juce::Identifier cableTag ("CABLE");
inline const juce::Identifier loopsTag ("LOOPS");
inline const juce::Identifier loopTag ("LOOP");

inline const juce::Identifier idKey ("id");
inline const juce::Identifier valueKey ("value");
inline const juce::Identifier sourceKeyKey ("sk");
inline const juce::Identifier sourcePortKey ("sp");
inline const juce::Identifier destKeyKey ("dk");
inline const juce::Identifier destPortKey ("dp");
inline const juce::Identifier colourSlotKey ("colourSlot");
inline const juce::Identifier loopKeyKey ("key");
inline const juce::Identifier eventsKey ("ev");

inline const juce::Identifier presetKey ("preset");
inline const juce::Identifier generationTempoKey ("generationTempo");
inline const juce::Identifier animOnKey ("animOn");
inline const juce::Identifier patchNameKey ("patchName");
inline const juce::Identifier knobHeldKey ("knobHeld");
inline const juce::Identifier cabinetTag ("CABINET");
inline const juce::Identifier modulesKey ("modules"); // of the CABINET entry
inline const juce::Identifier sizeKey ("size");       // of the CABINET entry

inline const juce::Identifier libraryFileKey ("libraryFile");
inline const juce::Identifier libraryCollectionKey ("libraryCollection");

// The look a patch carries: its panel finish and cable colour set.
inline const juce::Identifier themeKey ("theme");
inline const juce::Identifier cablewayKey ("cableway");

// The editor's settings, kept in the state so they travel with it.
inline const juce::Identifier openedKey ("opened");
inline const juce::Identifier zoomKey ("zoom");
inline const juce::Identifier shelfOpenKey ("shelfOpen");
inline const juce::Identifier sysOpenKey ("sysOpen");
inline const juce::Identifier patchHintsKey ("patchHints");
inline const juce::Identifier animKnobModeKey ("animKnobMode");
} // namespace stateTree
