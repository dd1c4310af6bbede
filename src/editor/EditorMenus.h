#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TalvorEditor;

/*  The SYSTEM and FLOW menus of the toolbar, the flow mode and the look re-applied after
    an AI edit. Each menu is built by a function that returns it, so whoever shows it and
    whoever checks it read the same items; showing it is the editor's showSystemMenu and
    showFlowMenu. Message thread only. */

/** The SYSTEM menu: the AI assistant, the connections panel, the random settings, the
    case size, random patches from MIDI input, randomising and clearing the system. Every
    item carries its own action. */
juce::PopupMenu buildSystemMenu (TalvorEditor& editor);

namespace talvor
{
/** The result ids of the FLOW menu; 0 is a dismissed menu. */
namespace flowMenu
{
constexpr int simple = 1;
constexpr int detailed = 2;
constexpr int off = 3;
} // namespace flowMenu

/** The flow modes as the overlay and the state tree hold them. */
namespace flow
{
constexpr int off = 0;
constexpr int simple = 1;
constexpr int detailed = 2;
} // namespace flow
} // namespace talvor

/** The FLOW menu, the overlay's current mode ticked; its items are the talvor::flowMenu ids. */
juce::PopupMenu buildFlowMenu (TalvorEditor& editor);

/** Applies a FLOW menu result: the overlay's mode, "flowMode" and "flow" in the state,
    the FLOW button's toggle state. Nothing happens for a gone editor (null), for a
    dismissed menu (0) or for an id the menu does not have. */
void setFlowMode (TalvorEditor* editor, int result);
void setFlowMode (TalvorEditor& editor, int result);

/** The flow mode 0..2 of the state tree: "flowMode", by default 1 while "flow" (default
    true) is on and 0 when it is off; a stored value outside 0..2 is clamped. */
int readFlowMode (const juce::ValueTree& state);

/** What the AI window calls after it changed the patch: the toolbar, the patch's stored
    look, the animation button, cables and undo controls are brought in line and the star
    is checked again on the next tick. */
void applySavedLook (TalvorEditor& editor);
