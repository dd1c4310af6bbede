// The test framework first: the X headers' macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "app/StrandedXEvents.h"
#include "support/GuiTestSupport.h"

#include <memory>

// An X event that an Xlib call read along with its reply waits in Xlib's queue, where the
// message loop does not see it: a resize from outside the program (a window manager) must
// still reach the window.

using namespace marrowind::test;

namespace
{
/** A plain window on the test's X server, a second connection as "someone else" that
    resizes it, and a way to leave the resulting events stranded in the program's queue. */
class StrandedXEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.setSize (300, 200);
        window.addToDesktop (0);
        window.setVisible (true);
        ASSERT_NE (window.getPeer(), nullptr);
        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! talvor::dispatchStrandedXEvents() && window.isShowing(); }, 5000));
        pumpMessages (200);

        other = XOpenDisplay (nullptr);
        ASSERT_NE (other, nullptr);
    }

    void TearDown() override
    {
        if (other != nullptr)
            XCloseDisplay (other);
        window.removeFromDesktop();
    }

    /** Resizes the window through the other connection, then makes the program's own
        connection read the notification into Xlib's queue with a round trip, so its socket
        is empty again and the message loop has nothing to wake it. */
    void resizeAndStrand (int width, int height)
    {
        XResizeWindow (other, (::Window) window.getPeer()->getNativeHandle(), (unsigned int) width, (unsigned int) height);
        XSync (other, False);

        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        juce::XWindowSystemUtilities::ScopedXLock lock;
        XSync (display, False);
        queuedAfterRoundTrip = XEventsQueued (display, QueuedAlready);
    }

    juce::Component window;
    Display* other = nullptr;
    int queuedAfterRoundTrip = 0;
};
} // namespace

TEST_F (StrandedXEvents, AResizeLeftInXlibsQueueIsHandedToTheWindow)
{
    resizeAndStrand (520, 340);
    ASSERT_GT (queuedAfterRoundTrip, 0) << "the resize did not wait in the queue";

    EXPECT_TRUE (talvor::dispatchStrandedXEvents());
    EXPECT_EQ (window.getWidth(), 520);
    EXPECT_EQ (window.getHeight(), 340);

    // Nothing left: a second look does nothing.
    EXPECT_FALSE (talvor::dispatchStrandedXEvents());
}

TEST_F (StrandedXEvents, TheWatcherTakesUpAStrandedResizeWithinAFewTicks)
{
    talvor::StrandedXEventWatcher watcher;
    resizeAndStrand (480, 260);
    ASSERT_GT (queuedAfterRoundTrip, 0) << "the resize did not wait in the queue";

    EXPECT_TRUE (pumpMessagesUntil ([this] { return window.getWidth() == 480 && window.getHeight() == 260; },
                                    20 * talvor::StrandedXEventWatcher::intervalMilliseconds))
        << window.getBounds().toString();
}
