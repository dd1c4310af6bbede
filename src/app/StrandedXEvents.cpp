// Needs the framework's X window system and the event loop's own entry point.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "app/StrandedXEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace talvor
{
bool dispatchStrandedXEvents()
{
#if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr)
        return false;

    auto* display = windowSystem->getDisplay();
    if (display == nullptr)
        return false;

    auto* x = juce::X11Symbols::getInstance();
    int queued = 0;
    int connection = -1;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        // Only what Xlib already holds: this neither reads nor writes the connection.
        queued = x->xEventsQueued (display, QueuedAlready);
        connection = x->xConnectionNumber (display);
    }

    if (queued <= 0)
        return false;

    // The loop's own reader for the connection takes every queued event, in order.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
#else
    return false;
#endif
}

StrandedXEventWatcher::StrandedXEventWatcher()
{
    startTimer (intervalMilliseconds);
}

StrandedXEventWatcher::~StrandedXEventWatcher()
{
    stopTimer();
}

void StrandedXEventWatcher::timerCallback()
{
    dispatchStrandedXEvents();
}
} // namespace talvor
