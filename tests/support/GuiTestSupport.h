#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  Support for the test programs that need a display (editor, app, panels, library,
    generation, ai). Each such program links the GUI test support library, whose main():

    - points HOME and XDG_CONFIG_HOME at a fresh temporary folder before JUCE starts, so
      settings, documents and the patch library of a run never touch the real home (the
      folder is removed when the run ends; set MARROWIND_KEEP_TEST_HOME=1 to keep it);
    - creates the X atoms WM_STATE and WM_PROTOCOLS on a connection it keeps open for the
      whole run: JUCE 7 only looks them up, and a bare virtual X server without a window
      manager forgets atoms once its last client leaves, which ends the first native
      window with BadAtom;
    - initialises JUCE's GUI for the whole run, on the main thread, which is the message
      thread of every test.
*/
namespace marrowind::test
{
/** The run's temporary home folder. */
juce::File testHomeFolder();

/** Empties the home folder (settings, documents, patch library) between tests that
    need a fresh machine. */
void clearTestHome();

/** Runs the message loop for about `milliseconds`: timers, async calls and async
    updaters of the message thread get their turn. */
void pumpMessages (int milliseconds);

/** Runs the message loop until `done` returns true or `timeoutMilliseconds` pass;
    returns the last value of `done`. */
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMilliseconds);

/** Runs the message loop until the program has handled every event the X server has
    made so far (focus changes, exposures) and what those posted in turn, or until
    `timeoutMilliseconds` pass. After a request to the window system (a window given the
    focus), no word of it arrives later to undo what the test does next. */
void syncWithWindowSystem (int timeoutMilliseconds = 5000);

/** Renders the component (and its children) at scale 1. */
juce::Image renderComponent (juce::Component& component);

/** Writes a PNG of the component into the build folder's "snapshots" folder as
    name + ".png" and returns the file, so a person can look at what a test drew. */
juce::File saveSnapshot (juce::Component& component, const juce::String& name);

/** Writes an already rendered image the same way. */
juce::File saveSnapshot (const juce::Image& image, const juce::String& name);

/** A mouse event at `position` (component coordinates) for calling a component's mouse
    handlers directly: `buttons` are the buttons held (e.g. ModifierKeys::leftButtonModifier),
    `dragged` whether the mouse moved since it went down. */
juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<int> position, int buttons,
                                 bool dragged = false);

/** The folder the snapshots go to. */
juce::File snapshotFolder();
} // namespace marrowind::test
