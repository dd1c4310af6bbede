#pragma once

#include <juce_events/juce_events.h>

namespace talvor
{
/** JUCE's message loop reads the X connection only when its socket becomes readable. An X
    call that waits for a reply (a window's geometry, the check for finished image copies
    after a paint) also reads whatever events have arrived meanwhile and keeps them in
    Xlib's own queue, where nothing wakes the loop for them. While the program has nothing
    else to draw, a resize from the window manager can wait there indefinitely: the window
    keeps its old layout and the new area stays blank until some other X event arrives.

    Hands any events left in that queue to the message loop. True when there were some.
    Does nothing without an X display. Message thread only. */
bool dispatchStrandedXEvents();

/** Looks for stranded X events a few dozen times a second on the message thread. */
class StrandedXEventWatcher : private juce::Timer
{
public:
    StrandedXEventWatcher();
    ~StrandedXEventWatcher() override;

    /** How often it looks: a stranded resize or click is taken up within this time. */
    static constexpr int intervalMilliseconds = 25;

private:
    void timerCallback() override;
};
} // namespace talvor
