#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Every dialog and alert of the program belongs to a window: the window system knows it as
// a transient window of that window, so it stays above it and is raised with it, and it
// lies inside the screen's work area. A modal dialog that fell behind the window it blocks
// would leave the program looking frozen.
namespace talvor
{
/** The window a dialog opened from `near` belongs to: the desktop window `near` lies in;
    when that is a pop-up (a menu, a call-out box on the desktop) or `near` is null, the
    window of the modal component the dialog opens over (when it is modal or not shown
    yet); else the program's active window; else `fallback`'s window. Never `dialog`
    itself; null when no window on screen qualifies. */
juce::Component* findDialogOwner (const juce::Component& dialog, const juce::Component* near,
                                  const juce::Component* fallback = nullptr);

/** Makes the desktop window `dialog` a transient window of the window it belongs to
    (`findDialogOwner`) and moves it inside the work area of its screen. Best called before
    the dialog is first shown; one already on screen follows as well. False when the dialog
    is not on the desktop or no owner was found. */
bool keepAboveOwner (juce::Component& dialog, const juce::Component* near, const juce::Component* fallback = nullptr);

/** The window the desktop window `dialog` is a transient window of, as the window system
    records it; null when it has none or it is not one of the program's windows. */
juce::Component* ownerOfDialog (const juce::Component& dialog);

/** Shows `dialog` modally above the window `near` lies in. A dialog with text fields gives
    the keyboard focus to its first field, so typing starts at once. The dialog deletes
    itself when dismissed, after `onResult` has had the result. */
juce::AlertWindow& showOwnedDialog (std::unique_ptr<juce::AlertWindow> dialog, const juce::Component* near,
                                    std::function<void (int)> onResult = {});

/** The framework's asynchronous message box, with its look, buttons and results (those of
    `juce::AlertWindow::showAsync`), above the window of the options' associated component
    (the program's active window when there is none). */
juce::AlertWindow& showOwnedAlert (const juce::MessageBoxOptions& options, std::function<void (int)> onResult = {});

/** A warning with the one button "OK", above the window `near` lies in. */
juce::AlertWindow& showOwnedWarning (const juce::String& title, const juce::String& message, const juce::Component* near);

/** Gives the windows the framework opens by itself (the audio settings dialog, file
    choosers, their questions and error boxes) an owner as soon as they appear: the modal
    window below them, else the active window, else the main window. Windows that have an
    owner already keep it. */
class DialogOwnerWatcher : private juce::Timer
{
public:
    explicit DialogOwnerWatcher (juce::Component& mainWindow);
    ~DialogOwnerWatcher() override;

    /** Looks at every shown desktop window now, as the timer does. */
    void ownNewWindows();

    /** How often it looks for new windows. */
    static constexpr int intervalMilliseconds = 50;

private:
    void timerCallback() override;

    juce::Component::SafePointer<juce::Component> mainWindow;
    /** The windows looked after already: the peer and its native window. */
    std::vector<std::pair<const juce::ComponentPeer*, void*>> settled;
};
} // namespace talvor
