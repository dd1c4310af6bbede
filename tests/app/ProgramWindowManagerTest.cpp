#include "ProgramRun.h"
#include "engine/TalvorProcessor.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>
#include <utility>

// The real program on a display of its own with a window manager (openbox), as a user
// meets it on a laptop screen of 2560 x 1600: the window manager resizes and maximises
// the window, and the program must follow and stay on the screen.

using namespace marrowind::test;

namespace
{
constexpr int screenWidth = 2560;
constexpr int screenHeight = 1600;

/** A virtual X server of its own (it picks a free display number) with openbox managing
    its windows. Nothing runs when Xvfb or openbox is missing. */
class ManagedDisplay
{
public:
    ManagedDisplay()
    {
        // Windows come and go while the test looks at them (the manager's client list can
        // name a window that is gone by the time its title is read): an X error must not
        // end the test program, as Xlib's own handler would.
        previousErrorHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

        if (! server.start (juce::StringArray { "Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-screen", "0",
                                                juce::String (screenWidth) + "x" + juce::String (screenHeight) + "x24" },
                            juce::ChildProcess::wantStdOut))
            return;

        // Xvfb writes its display number once it accepts clients.
        juce::String number;
        char digit = 0;
        while (server.readProcessOutput (&digit, 1) == 1 && digit != '\n')
            number += juce::String::charToString ((juce::juce_wchar) (unsigned char) digit);

        if (number.isEmpty())
            return;

        name = ":" + number.trim();
        display = XOpenDisplay (name.toRawUTF8());
        if (display == nullptr)
            return;

        if (! windowManager.start (juce::StringArray { "env", "DISPLAY=" + name, "openbox" }, 0))
            return;

        // openbox announces itself on the root window once it manages windows.
        const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
        managed = pumpMessagesUntil ([this, check] { return rootHas (check); }, 20000);
    }

    ~ManagedDisplay()
    {
        if (display != nullptr)
            XCloseDisplay (display);
        XSetErrorHandler (previousErrorHandler);

        if (windowManager.isRunning())
            windowManager.kill();
        if (server.isRunning())
            server.kill();
    }

    bool isReady() const { return managed; }

    /** The program's window among the window manager's clients. */
    Window findWindow (const juce::String& title)
    {
        const auto clients = rootWindowList (XInternAtom (display, "_NET_CLIENT_LIST", False));
        for (auto window : clients)
        {
            XTextProperty text {};
            if (XGetWMName (display, window, &text) != 0 && text.value != nullptr)
            {
                const juce::String windowTitle (reinterpret_cast<const char*> (text.value), text.nitems);
                XFree (text.value);
                if (windowTitle == title)
                    return window;
            }
        }
        return 0;
    }

    /** The client area on the screen (the program draws its own title bar inside it). */
    juce::Rectangle<int> clientArea (Window window)
    {
        XWindowAttributes attributes {};
        XGetWindowAttributes (display, window, &attributes);
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return { x, y, attributes.width, attributes.height };
    }

    /** The client area with the window manager's frame around it. */
    juce::Rectangle<int> outerArea (Window window)
    {
        auto area = clientArea (window);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_FRAME_EXTENTS", False), 0, 4, False,
                                XA_CARDINAL, &type, &format, &count, &after, &data)
                == Success
            && data != nullptr)
        {
            if (count == 4)
            {
                const auto* extents = reinterpret_cast<const long*> (data); // left, right, top, bottom
                area = juce::BorderSize<int> ((int) extents[2], (int) extents[0], (int) extents[3], (int) extents[1])
                           .addedTo (area);
            }
            XFree (data);
        }
        return area;
    }

    void resize (Window window, int width, int height)
    {
        XResizeWindow (display, window, (unsigned int) width, (unsigned int) height);
        XFlush (display);
    }

    /** Asks the window manager to maximise or restore the window, as its title bar would. */
    void maximise (Window window, bool on)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "_NET_WM_STATE", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = on ? 1 : 0;
        event.xclient.data.l[1] = (long) XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
        event.xclient.data.l[2] = (long) XInternAtom (display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
        event.xclient.data.l[3] = 1;
        XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush (display);
    }

    /** What the screen shows in the area. */
    juce::Image capture (juce::Rectangle<int> area)
    {
        area = area.getIntersection ({ 0, 0, screenWidth, screenHeight });
        juce::Image image (juce::Image::RGB, juce::jmax (1, area.getWidth()), juce::jmax (1, area.getHeight()), false);
        auto* shot = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned int) area.getWidth(),
                                (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
        if (shot == nullptr)
            return image;

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const auto value = XGetPixel (shot, x, y);
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) (value >> 16), (juce::uint8) (value >> 8), (juce::uint8) value));
            }

        XDestroyImage (shot);
        return image;
    }

    /** Moves the pointer to the screen point, lets the program see it there (as a hand
        rests a moment before it clicks), then presses and releases the button. */
    void click (juce::Point<int> at)
    {
        XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
        XSync (display, False);
        juce::Thread::sleep (hoverMilliseconds);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
    }

    /** Asks the window manager to bring the window to the front and give it the keyboard,
        as a task bar or a pager does. */
    void activate (Window window)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager: the user's own request
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush (display);
    }

    /** Presses and releases a key; the window with the keyboard focus gets it. */
    void pressKey (KeySym key)
    {
        const auto code = XKeysymToKeycode (display, key);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, CurrentTime);
        XSync (display, False);
    }

    Window focusedWindow()
    {
        Window window = 0;
        int revert = 0;
        XGetInputFocus (display, &window, &revert);
        return window;
    }

    /** The window `window` is a transient window of; 0 when none. */
    Window transientFor (Window window)
    {
        Window owner = 0;
        return XGetTransientForHint (display, window, &owner) != 0 ? owner : 0;
    }

    /** The window's place among the managed windows, counted from the bottom; -1 when
        the window manager does not manage it. */
    int stackingPosition (Window window)
    {
        const auto stack = rootWindowList (XInternAtom (display, "_NET_CLIENT_LIST_STACKING", False));
        const auto found = std::find (stack.begin(), stack.end(), window);
        return found == stack.end() ? -1 : (int) (found - stack.begin());
    }

    /** The topmost pop-up (a window the manager does not manage, as a menu is) of the
        process on screen; 0 when there is none. */
    Window popUpOf (pid_t pid)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;

        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        {
            // Bottom to top: the last match is the topmost.
            for (unsigned int i = 0; i < count; ++i)
            {
                XWindowAttributes attributes {};
                if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.override_redirect
                    && attributes.map_state == IsViewable && processOf (children[i]) == (long) pid)
                    found = children[i];
            }
            if (children != nullptr)
                XFree (children);
        }
        return found;
    }

    juce::String name;

    /** How long the pointer rests on a spot before a click. */
    static constexpr int hoverMilliseconds = 300;

private:
    bool rootHas (Atom property) { return ! rootWindowList (property).empty(); }

    long processOf (Window window)
    {
        long process = -1;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, window, XInternAtom (display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                                &type, &format, &count, &after, &data)
                == Success
            && data != nullptr)
        {
            if (count == 1)
                process = *reinterpret_cast<const long*> (data);
            XFree (data);
        }
        return process;
    }

    std::vector<Window> rootWindowList (Atom property)
    {
        std::vector<Window> windows;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;

        if (XGetWindowProperty (display, DefaultRootWindow (display), property, 0, 1024, False, XA_WINDOW, &type, &format,
                                &count, &after, &data)
                == Success
            && data != nullptr)
        {
            const auto* list = reinterpret_cast<const Window*> (data);
            windows.assign (list, list + count);
            XFree (data);
        }
        return windows;
    }

    juce::ChildProcess server, windowManager;
    XErrorHandler previousErrorHandler = nullptr;
    Display* display = nullptr;
    bool managed = false;
};

/** What the lower right of the client area shows, from points sampled every 8 px: the
    share showing the bare window (its background colour: the editor does not cover
    them), and the share not drawn yet (pure black or white, as a freshly exposed area). */
struct Coverage
{
    float bare = 1.0f;
    float blank = 1.0f;

    /** Drawn, and covered by the editor (a few points may hit black or white on the rack
        itself, the middle of a jack, a white cable). */
    bool isCovered() const { return bare < 0.02f && blank < 0.3f; }
};

Coverage coverageOf (ManagedDisplay& screen, Window window)
{
    const auto client = screen.clientArea (window);
    const auto region = juce::Rectangle<int> (client.getCentreX(), client.getCentreY(), client.getWidth() / 2 - 40,
                                              client.getHeight() / 2 - 40);
    const auto image = screen.capture (region);
    const auto bare = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);

    int samples = 0, bareSamples = 0, blankSamples = 0;
    for (int y = 0; y < image.getHeight(); y += 8)
        for (int x = 0; x < image.getWidth(); x += 8)
        {
            const auto pixel = image.getPixelAt (x, y).getARGB();
            ++samples;
            bareSamples += pixel == bare.getARGB() ? 1 : 0;
            blankSamples += (pixel == juce::Colours::black.getARGB() || pixel == juce::Colours::white.getARGB()) ? 1 : 0;
        }

    if (samples == 0)
        return {};

    return { (float) bareSamples / (float) samples, (float) blankSamples / (float) samples };
}

juce::String describe (ManagedDisplay& screen, Window window)
{
    const auto coverage = coverageOf (screen, window);
    return screen.clientArea (window).toString() + ", bare " + juce::String (coverage.bare) + ", blank "
         + juce::String (coverage.blank);
}

/** Waits for the window to take the size and the editor to cover it. */
bool settlesAt (ManagedDisplay& screen, Window window, int width, int height)
{
    return pumpMessagesUntil (
        [&] {
            const auto client = screen.clientArea (window);
            return client.getWidth() == width && client.getHeight() == height && coverageOf (screen, window).isCovered();
        },
        20000);
}

/** A saved state in the program's settings file: the processor's own rack (four full
    rows, taller than the screen) at zoom 1, already opened, so no first roll. */
void saveStartingState (const ProgramRun& run)
{
    TalvorProcessor processor;
    auto& state = processor.getParameterState().state;
    state.setProperty ("opened", true, nullptr);
    state.setProperty ("zoom", 1.0, nullptr);

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);

    run.settingsFile().getParentDirectory().createDirectory();
    juce::PropertiesFile settings (run.settingsFile(), juce::PropertiesFile::Options());
    settings.setValue ("filterState", blob.toBase64Encoding());
    ASSERT_TRUE (settings.save());
}

/** The program's window once it is shown; 0 when the program ended or no window came. */
Window waitForWindow (ManagedDisplay& screen, ProgramRun& run)
{
    Window window = 0;
    pumpMessagesUntil ([&] { return (window = screen.findWindow ("Marrowind")) != 0 || ! run.isRunning(); }, 60000);
    return run.isRunning() ? window : 0;
}

void snapshotOfScreen (ManagedDisplay& screen, const juce::String& name)
{
    const auto image = screen.capture ({ 0, 0, screenWidth, screenHeight });
    saveSnapshot (image.rescaled (screenWidth / 2, screenHeight / 2), name);
}
} // namespace

TEST (ProgramUnderAWindowManager, TheWindowFitsTheScreenFollowsItsSizeAndKeepsIt)
{
    ManagedDisplay screen;
    if (! screen.isReady())
        GTEST_SKIP() << "Xvfb and openbox are needed (scripts/install-deps.sh installs them)";

    const juce::Rectangle<int> wholeScreen (0, 0, screenWidth, screenHeight);
    const auto home = testHomeFolder().getChildFile ("window-manager-home");
    home.deleteRecursively();

    {
        saveStartingState (ProgramRun (home, {}, false));
        ProgramRun run (home, screen.name);
        const auto window = waitForWindow (screen, run);
        ASSERT_NE (window, 0u) << run.output();

        // A rack taller than the screen gives a window on the screen, its own title bar
        // included.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return coverageOf (screen, window).isCovered(); }, 20000))
            << describe (screen, window);
        EXPECT_TRUE (wholeScreen.contains (screen.outerArea (window))) << screen.outerArea (window).toString();
        snapshotOfScreen (screen, "window-manager-first-start");

        for (const auto& size : { juce::Point<int> (2400, 1500), juce::Point<int> (640, 400) })
        {
            screen.resize (window, size.x, size.y);
            EXPECT_TRUE (settlesAt (screen, window, size.x, size.y)) << size.toString() << ": " << describe (screen, window);
            snapshotOfScreen (screen, "window-manager-" + juce::String (size.x) + "x" + juce::String (size.y));
        }

        screen.maximise (window, true);
        EXPECT_TRUE (settlesAt (screen, window, screenWidth, screenHeight)) << describe (screen, window);
        snapshotOfScreen (screen, "window-manager-maximised");

        // The window manager restores the earlier size in its own time; a resize asked for
        // before that lands would be undone by it on a busy machine.
        screen.maximise (window, false);
        EXPECT_TRUE (pumpMessagesUntil ([&] { return screen.clientArea (window).getWidth() < screenWidth; }, 20000))
            << describe (screen, window);
        pumpMessages (300);
        screen.resize (window, 1900, 1200);
        ASSERT_TRUE (settlesAt (screen, window, 1900, 1200)) << describe (screen, window);
        EXPECT_EQ (run.stopWith (SIGTERM, 30000), 0) << run.output();
    }

    // Started again, the window has the size it had when the program quit.
    {
        ProgramRun run (home, screen.name);
        const auto window = waitForWindow (screen, run);
        ASSERT_NE (window, 0u) << run.output();

        EXPECT_TRUE (settlesAt (screen, window, 1900, 1200)) << describe (screen, window);
        EXPECT_TRUE (wholeScreen.contains (screen.outerArea (window))) << screen.outerArea (window).toString();
        EXPECT_EQ (run.stopWith (SIGTERM, 30000), 0) << run.output();
    }
}

//==============================================================================
namespace
{
/** Whether the screen shows something drawn in the area: not a single colour all over. */
bool showsDrawing (ManagedDisplay& screen, juce::Rectangle<int> area)
{
    const auto image = screen.capture (area);
    const auto first = image.getPixelAt (0, 0);
    for (int y = 0; y < image.getHeight(); y += 4)
        for (int x = 0; x < image.getWidth(); x += 4)
            if (image.getPixelAt (x, y) != first)
                return true;
    return false;
}

/** The share of sampled pixels in which two captures of one area differ. */
float differenceBetween (const juce::Image& a, const juce::Image& b)
{
    int samples = 0, different = 0;
    for (int y = 0; y < juce::jmin (a.getHeight(), b.getHeight()); y += 2)
        for (int x = 0; x < juce::jmin (a.getWidth(), b.getWidth()); x += 2)
        {
            ++samples;
            different += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
        }
    return samples == 0 ? 1.0f : (float) different / (float) samples;
}

/** Opens the window's Options menu (the button at the left of its title bar) and clicks
    its first item or its last one. */
bool chooseOption (ManagedDisplay& screen, ProgramRun& run, Window window, bool lastItem)
{
    screen.click (screen.clientArea (window).getTopLeft() + juce::Point<int> (38, 14));

    Window menu = 0;
    if (! pumpMessagesUntil ([&] { return (menu = screen.popUpOf (run.processId())) != 0
                                          && showsDrawing (screen, screen.clientArea (menu)); },
                             20000))
        return false;

    const auto items = screen.clientArea (menu);
    screen.click (lastItem ? juce::Point<int> (items.getCentreX(), items.getBottom() - 8)
                           : juce::Point<int> (items.getCentreX(), items.getY() + 10));
    return true;
}

/** Opens a dialog through the Options menu, clicks the main window beside it and checks
    that the dialog stays above the window all along and still shows; then closes it with
    Escape. */
void expectDialogStaysAbove (ManagedDisplay& screen, ProgramRun& run, Window window, bool lastItem,
                             const juce::String& title)
{
    SCOPED_TRACE (title.toStdString());
    ASSERT_TRUE (chooseOption (screen, run, window, lastItem)) << run.output();

    Window dialog = 0;
    ASSERT_TRUE (pumpMessagesUntil ([&] { return (dialog = screen.findWindow (title)) != 0
                                                 && showsDrawing (screen, screen.clientArea (dialog)); },
                                    20000))
        << run.output();

    // It belongs to the main window, for the window manager too.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return screen.transientFor (dialog) == window; }, 20000));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return screen.stackingPosition (dialog) > screen.stackingPosition (window); },
                                    20000));
    // What the dialog shows once it stands still (the window manager may still place it).
    auto area = screen.clientArea (dialog);
    pumpMessagesUntil ([&]
                       {
                           pumpMessages (200);
                           const auto now = screen.clientArea (dialog);
                           return std::exchange (area, now) == now;
                       },
                       20000);
    const auto before = screen.capture (area);
    const auto shortName = title.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    snapshotOfScreen (screen, "window-manager-dialog-" + shortName);

    // A click on the rack beside the dialog: the window manager takes it first and raises
    // the window there. Then the window brought to the front from the task bar. The
    // dialog must stay on top the whole time.
    const auto client = screen.clientArea (window);
    const auto expectDialogOnTop = [&] (const char* after)
    {
        // Watched for a while: the window manager handles the request in its own time.
        int firstLookBelow = -1;
        for (int look = 0; look < 15 && firstLookBelow < 0; ++look)
        {
            pumpMessages (100);
            if (screen.stackingPosition (dialog) < screen.stackingPosition (window))
                firstLookBelow = look;
        }
        EXPECT_EQ (firstLookBelow, -1) << after << ": the dialog fell behind the window";
        // Shown again in full once it has drawn what the window's raise exposed, which a
        // busy machine may take a while to do; a dialog left behind never is.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return differenceBetween (before, screen.capture (screen.clientArea (dialog))) < 0.05f; },
                                        10000))
            << after << ": the dialog still shows";
    };
    screen.click ({ client.getX() + 120, client.getBottom() - 120 });
    expectDialogOnTop ("a click on the window");
    screen.activate (window);
    expectDialogOnTop ("the window activated");
    snapshotOfScreen (screen, "window-manager-dialog-after-click-" + shortName);

    screen.pressKey (XK_Escape);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return screen.findWindow (title) == 0; }, 20000)) << run.output();
}
} // namespace

/** The program started on its starting state, in a fresh home of the test's own, under
    the window manager, once its window shows. */
class ProgramStartedUnderAWindowManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! screen.isReady())
            GTEST_SKIP() << "Xvfb and openbox are needed (scripts/install-deps.sh installs them)";

        const auto home = testHomeFolder().getChildFile (juce::String ("window-manager-")
                                                         + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        home.deleteRecursively();
        saveStartingState (ProgramRun (home, {}, false));
        run = std::make_unique<ProgramRun> (home, screen.name);
        window = waitForWindow (screen, *run);
        ASSERT_NE (window, 0u) << run->output();
    }

    ManagedDisplay screen;
    std::unique_ptr<ProgramRun> run;
    Window window = 0;
};

TEST_F (ProgramStartedUnderAWindowManager, ADialogStaysAboveTheMainWindowWhenTheWindowIsClicked)
{
    ASSERT_TRUE (pumpMessagesUntil ([&] { return coverageOf (screen, window).isCovered(); }, 20000))
        << describe (screen, window);

    // The program's own question, and the framework's audio settings dialog.
    expectDialogStaysAbove (screen, *run, window, true, "Reset to default state");
    expectDialogStaysAbove (screen, *run, window, false, "Audio/MIDI Settings");

    EXPECT_EQ (run->stopWith (SIGTERM, 30000), 0) << run->output();
}

TEST_F (ProgramStartedUnderAWindowManager, F11RightAfterTheStartFillsTheScreenWithNoClick)
{
    // The window manager gives the new window the keyboard; the user presses F11 as soon
    // as the rack shows.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return screen.focusedWindow() == window && coverageOf (screen, window).isCovered(); },
                                    20000))
        << describe (screen, window);
    screen.pressKey (XK_F11);
    EXPECT_TRUE (settlesAt (screen, window, screenWidth, screenHeight)) << describe (screen, window);
    snapshotOfScreen (screen, "window-manager-f11");

    screen.pressKey (XK_F11);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return screen.clientArea (window).getWidth() < screenWidth; }, 20000))
        << describe (screen, window);

    EXPECT_EQ (run->stopWith (SIGTERM, 30000), 0) << run->output();
}
