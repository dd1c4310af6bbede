#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// Keeping windows and call-outs on the screen: a window never reaches past the work area
// of its screen, and a call-out that would be cut off by the editor opens on the desktop.
namespace talvor
{
/** The frame a window manager is assumed to draw around a titled window while it has not
    reported its own: a title bar of 30 px and borders of 4 px. */
inline const juce::BorderSize<int> assumedWindowFrame { 30, 4, 4, 4 };

/** The frame the window manager draws around a desktop window; `assumed` while the
    window manager has not reported one (the window is not shown yet, or is undecorated). */
juce::BorderSize<int> windowManagerFrame (const juce::Component& window, juce::BorderSize<int> assumed = {});

/** `bounds` (a desktop window's client area, in screen coordinates) moved, and shrunk
    when it is larger, so that with `frame` around it it lies inside the work area of the
    display it is on. Unchanged when there is no display. */
juce::Rectangle<int> keptOnScreen (juce::Rectangle<int> bounds, juce::BorderSize<int> frame);

/** Opens `content` in an asynchronous call-out box pointing at `area` (in `parent`'s
    coordinates). The box lies in `parent` when it fits beside the area in the part of the
    parent that is visible, as the editor's call-outs do; when the parent is on screen but
    that part is too small for it, the box opens on the desktop, placed inside the
    screen's work area, so no part of it is cut off. */
juce::CallOutBox& launchCallOutOnScreen (std::unique_ptr<juce::Component> content, juce::Rectangle<int> area,
                                         juce::Component& parent);
} // namespace talvor
