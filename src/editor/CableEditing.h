#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TalvorEditor;

namespace talvor
{
class CableOverlay;
class Jack;
}

/*  The editor's side of the patch cables: the views drawn from the processor's cable list,
    and the drag of a plug from jack to jack (TalvorEditor's cable-host operations live in
    CableEditing.cpp as well). */

/** Rebuilds the cable overlay's views from the processor's cables and the jacks now shown,
    then repaints the overlay. */
void rebuildCables (TalvorEditor& editor);

/** A jack's text in cable labels: the module's title, its instance letter, " · " and the
    port name; the port name alone when the editor knows no module with the jack's index. */
juce::String jackLabelText (const TalvorEditor& editor, const talvor::Jack& jack);

/** Everything the overlay draws for a cable in the hand, in overlay coordinates: the cable
    with its shadow, plugs and tags in boxes along its curve, the target rings and the hint
    panel with its dots; nothing while no cable is dragged. */
std::vector<juce::Rectangle<int>> dragDrawnAreas (talvor::CableOverlay& overlay);

/** Rebuilds the suggestions for the cable being dragged. */
void buildPatchHints (TalvorEditor& editor);
