#pragma once

// What the Vector Field and Memory Core panels draw of their modules' state, and where:
// the panels draw it, the editor's tick stores it and repaints these areas.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace talvor
{
class PanelBase;

/** What the Vector Field panel draws of one of its four sources. */
struct SourceDisplay
{
    float level = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};

/** What the Memory Core panel draws of its loop. */
struct LoopDisplay
{
    float position = 0.0f;
    int noteCount = 0;
    bool recording = false;
};

/** The Vector Field's field and the Memory Core's loop strip, in panel coordinates. */
const juce::Rectangle<int> vectorFieldArea { 350, 60, 222, 210 };
const juce::Rectangle<int> loopStripArea { 18, 144, 550, 44 };

/** The panel areas the timer repaints when a display moved: all that the display draws.
    The field and as far as a source's circle reaches past it, from a centre on its edge
    (radius 9 at full level, half its outline, a pixel of smoothing); the loop strip and
    the note count under it, down to y 198. */
const juce::Rectangle<int> sourceDisplayArea = vectorFieldArea.expanded (11);
const juce::Rectangle<int> loopDisplayArea = loopStripArea.withBottom (198);

/** The source display of a Vector Field panel, null for any other panel (defined with
    the panel). */
std::array<SourceDisplay, 4>* vectorFieldDisplay (PanelBase& panel);

/** The loop display of a Memory Core panel, null for any other panel (defined with the
    panel). */
LoopDisplay* memoryCoreDisplay (PanelBase& panel);
} // namespace talvor
