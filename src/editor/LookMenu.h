#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class TalvorEditor;

/** The THEME menu: the panel finishes, then the cable colour sets; each choice is one
    undoable edit stored in the patch as "theme" or "cableway". */
juce::PopupMenu buildLookMenu (TalvorEditor& editor);
void showLookMenu (TalvorEditor& editor);
