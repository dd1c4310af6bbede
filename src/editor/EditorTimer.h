#pragma once

#include "editor/widgets/PanelDisplays.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

class TalvorEditor;
class TalvorProcessor;

/*  The pieces of the editor's 30 Hz tick that work on plain data: panel lights and
    displays (the signal views' copies are cables/SignalLooks.h). TalvorEditor::timerCallback runs them in
    its fixed order (EditorTimer.cpp); tests call them directly. Message thread only. */

namespace talvor
{
//==============================================================================
// Panel lights.

/** A published value as a light shows it: 0..1, and 0 for a non-finite value. */
float lightLevel (float value) noexcept;

/** Stores the three values when the level moved by more than 0.02 or a position by more
    than 0.01; true when it stored them. Non-finite values count as 0. */
bool storeSourceDisplay (SourceDisplay& display, float level, float x, float y) noexcept;

/** Stores the loop's values when the position moved by more than 0.004 or the count or
    the flag changed; true when it stored them. */
bool storeLoopDisplay (LoopDisplay& display, float position, int noteCount, bool recording) noexcept;

/** Brings every visible module panel's lights and displays up to date with what its
    module published, and the computer drawer's panel with the loaded slot. Only what
    moved past its threshold is repainted. */
void refreshPanelLights (TalvorEditor& editor);

} // namespace talvor
