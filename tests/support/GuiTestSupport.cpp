#include <gtest/gtest.h>

// The framework's X display, to hand its loop the events Xlib has already read (below).
// After gtest: the X headers' macros (None, Bool) clash with its names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/GuiTestSupport.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

#ifndef MARROWIND_SNAPSHOT_DIR
 #error "MARROWIND_SNAPSHOT_DIR names the folder the GUI tests write their PNGs to"
#endif

namespace juce
{
// The message loop's one-step dispatcher (juce_linux_Messaging.cpp). The runDispatchLoopUntil
// wrapper around it is compiled out without modal loops, which the program does not use.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);

// The framework's hidden message window (juce_linux_XWindowSystem.cpp).
extern ::Window juce_messageWindowHandle;
} // namespace juce

namespace marrowind::test
{
namespace
{
std::string homePath;

/** Creates the run's home folder and points the environment at it; before JUCE starts,
    so no JUCE object can have looked the old home up. */
void makeTemporaryHome()
{
    const char* tmp = std::getenv ("TMPDIR");
    std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/marrowind-gui-test-XXXXXX";
    std::vector<char> buffer (pattern.begin(), pattern.end());
    buffer.push_back (0);

    if (::mkdtemp (buffer.data()) == nullptr)
    {
        std::perror ("mkdtemp");
        std::exit (2);
    }

    homePath = buffer.data();
    ::setenv ("HOME", homePath.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (homePath + "/.config").c_str(), 1);
    ::setenv ("XDG_DOCUMENTS_DIR", (homePath + "/Documents").c_str(), 1);
}

class GuiEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Atoms first, on a connection that stays open until JUCE is gone.
        if (const char* name = std::getenv ("DISPLAY"); name != nullptr && *name != 0)
        {
            display = XOpenDisplay (nullptr);

            if (display != nullptr)
            {
                XInternAtom (display, "WM_STATE", False);
                XInternAtom (display, "WM_PROTOCOLS", False);
                XSync (display, False);
            }
        }

        juceGui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        // Let pending async deletions run before JUCE goes away.
        pumpMessages (20);
        juceGui.reset();

        if (display != nullptr)
            XCloseDisplay (display);

        display = nullptr;
    }

private:
    Display* display = nullptr;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceGui;
};
} // namespace

juce::File testHomeFolder()
{
    return juce::File (juce::String (homePath));
}

void clearTestHome()
{
    const auto home = testHomeFolder();

    // Hidden entries too: ".config" holds the settings files.
    for (const auto& entry : home.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        entry.deleteRecursively();
}

namespace
{
/** Wakes the message loop for X events that Xlib has already read off the connection.
    The loop polls the connection's socket and reads the X events only when it has data.
    A round trip made outside that read (the framework asks the X server which window has
    the focus when a component takes the keys, and its repaints wait for the server) reads
    every event that has arrived by then into Xlib's own queue: the socket is empty, so the
    poll does not wake for them and they wait for the next X traffic. A running program
    always has some (its repaints, the pointer); a test that waits for a focus change often
    has none. An event sent to the framework's own hidden window, which its loop ignores,
    wakes the poll, and the read then takes everything queued. */
::Display* frameworkDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

bool xEventsQueued (::Display* display)
{
    juce::XWindowSystemUtilities::ScopedXLock xLock;
    return XEventsQueued (display, QueuedAlready) > 0;
}

void wakeForQueuedXEvents()
{
    auto* display = frameworkDisplay();

    if (display == nullptr || juce::juce_messageWindowHandle == 0 || ! xEventsQueued (display))
        return;

    juce::XWindowSystemUtilities::ScopedXLock xLock;

    XEvent wake {};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = juce::juce_messageWindowHandle;
    wake.xclient.format = 32;
    XSendEvent (display, juce::juce_messageWindowHandle, False, NoEventMask, &wake);
    XFlush (display);
}
} // namespace

void pumpMessages (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}

bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMilliseconds;

    for (;;)
    {
        if (done())
            return true;

        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return done();

        if (! juce::dispatchNextMessageOnSystemQueue (true))
        {
            wakeForQueuedXEvents();
            juce::Thread::sleep (1);
        }
    }
}

void syncWithWindowSystem (int timeoutMilliseconds)
{
    auto* display = frameworkDisplay();

    if (display != nullptr)
    {
        // Every event the server has made so far is in Xlib's queue once this returns.
        juce::XWindowSystemUtilities::ScopedXLock xLock;
        XSync (display, False);
    }

    pumpMessagesUntil ([display]
                       {
                           return ! juce::dispatchNextMessageOnSystemQueue (true)
                                  && (display == nullptr || ! xEventsQueued (display));
                       },
                       timeoutMilliseconds);
}

juce::Image renderComponent (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<int> position, int buttons, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    const auto at = position.toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys (buttons),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, at, now, 1, dragged);
}

juce::File snapshotFolder()
{
    return juce::File (MARROWIND_SNAPSHOT_DIR);
}

juce::File saveSnapshot (const juce::Image& image, const juce::String& name)
{
    const auto folder = snapshotFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile (juce::File::createLegalFileName (name) + ".png");
    file.deleteFile();

    if (image.isValid())
    {
        juce::FileOutputStream out (file);

        if (out.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, out);
    }

    return file;
}

juce::File saveSnapshot (juce::Component& component, const juce::String& name)
{
    return saveSnapshot (renderComponent (component), name);
}
} // namespace marrowind::test

int main (int argc, char** argv)
{
    marrowind::test::makeTemporaryHome();

    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new marrowind::test::GuiEnvironment());
    const int result = RUN_ALL_TESTS();

    if (const char* keep = std::getenv ("MARROWIND_KEEP_TEST_HOME"); keep == nullptr || std::string (keep) != "1")
        juce::File (juce::String (marrowind::test::homePath)).deleteRecursively();
    else
        std::printf ("Test home kept in %s\n", marrowind::test::homePath.c_str());

    return result;
}
