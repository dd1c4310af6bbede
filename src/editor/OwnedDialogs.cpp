// Needs the framework's X window system for the transient-window hint.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/OwnedDialogs.h"

#include "editor/ScreenPlacement.h"

#include <algorithm>

namespace talvor
{
namespace
{
#if JUCE_LINUX || JUCE_BSD
::Display* xDisplay()
{
    // Null when the X window system has not been started; the callers then do nothing instead of
    // opening a display.
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}

using NativeWindow = ::Window;

NativeWindow nativeWindowOf (const juce::ComponentPeer& peer)
{
    // On X a peer's native handle holds the window id, so it is cast through a pointer-sized
    // integer.
    return (NativeWindow) (juce::pointer_sized_uint) peer.getNativeHandle();
}

/** WM_TRANSIENT_FOR: the window manager keeps the dialog above its owner, raises it with
    the owner and places it by it. The framework never sets it on this system. */
void setTransientFor (const juce::ComponentPeer& dialog, const juce::ComponentPeer& owner)
{
    auto* display = xDisplay();
    if (display == nullptr)
        return;

    // XChangeProperty reads the value through a pointer: format 32 with count 1 stores exactly
    // this one window id.
    auto ownerWindow = nativeWindowOf (owner);
    auto* x = juce::X11Symbols::getInstance();
    // Holds the display lock across both the change and the flush.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    x->xChangeProperty (display, nativeWindowOf (dialog), XA_WM_TRANSIENT_FOR, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*> (&ownerWindow), 1);
    // Sends the request now instead of waiting for a later flush.
    x->xFlush (display);
}

// Returns 0 when there is no display or no hint, or when the property is not exactly one 32-bit
// window.
NativeWindow transientForOf (const juce::ComponentPeer& dialog)
{
    auto* display = xDisplay();
    if (display == nullptr)
        return 0;

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ::Window owner = 0;

    auto* x = juce::X11Symbols::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    if (x->xGetWindowProperty (display, nativeWindowOf (dialog), XA_WM_TRANSIENT_FOR, 0, 1, False, XA_WINDOW, &type,
                               &format, &count, &after, &data)
            == Success
        && data != nullptr)
    {
        if (type == XA_WINDOW && format == 32 && count == 1)
            owner = *reinterpret_cast<const ::Window*> (data);
        // Freed whenever the server returned data, even data of the wrong type.
        x->xFree (data);
    }
    return owner;
}
#else
using NativeWindow = void*;
// Without X there is no transient hint: setTransientFor does nothing, and transientForOf reports
// none, so ownerOfDialog returns null.
NativeWindow nativeWindowOf (const juce::ComponentPeer& peer) { return peer.getNativeHandle(); }
void setTransientFor (const juce::ComponentPeer&, const juce::ComponentPeer&) {}
NativeWindow transientForOf (const juce::ComponentPeer&) { return {}; }
#endif

/** Pop-ups (menus, tooltips, call-outs on the desktop) and windows that take no clicks
    are not windows the user arranges: they cannot own a dialog. */
constexpr int popUpFlags = juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks;

bool isPopUp (const juce::ComponentPeer& peer)
{
    // Either flag alone marks a peer as a pop-up.
    return (peer.getStyleFlags() & popUpFlags) != 0;
}

bool canOwn (const juce::Component* window, const juce::Component& dialog)
{
    // Null, the dialog itself and hidden windows are ruled out before the peer is checked.
    if (window == nullptr || window == &dialog || ! window->isShowing())
        return false;

    auto* peer = window->getPeer();
    return peer != nullptr && ! isPopUp (*peer);
}

const juce::Component* windowOf (const juce::Component* component)
{
    return component != nullptr ? component->getTopLevelComponent() : nullptr;
}

bool isTextField (const juce::Component* component)
{
    return dynamic_cast<const juce::TextEditor*> (component) != nullptr;
}

/** A dialog that asks for text takes the keyboard in its first field: the window would
    take it itself, and its buttons come first in its focus order. */
void focusFirstFieldWhenShown (juce::Component& dialog)
{
    const auto& children = dialog.getChildren();
    // A dialog with no text editor keeps its default focus.
    if (std::none_of (children.begin(), children.end(), isTextField))
        return;

    // With the dialog refusing focus, the field with order 1 takes it; other children with an
    // explicit order are moved to 2, behind the field, and children with order 0 keep no explicit
    // order.
    dialog.setWantsKeyboardFocus (false);
    for (auto* child : children)
        if (isTextField (child))
            child->setExplicitFocusOrder (1);
        else if (child->getExplicitFocusOrder() > 0)
            child->setExplicitFocusOrder (2);
}
} // namespace

juce::Component* findDialogOwner (const juce::Component& dialog, const juce::Component* near, const juce::Component* fallback)
{
    // Candidates are tried in order and the first that canOwn accepts wins; null entries are
    // skipped there.
    std::vector<const juce::Component*> candidates { windowOf (near) };

    // A modal dialog, or one about to open, belongs to the modal window it opens over.
    const bool modal = dialog.isCurrentlyModal (false);
    // Only the modal components listed after a modal dialog count; a dialog not shown yet is not
    // listed, so every modal component counts.
    if (modal || ! dialog.isVisible())
    {
        auto& manager = *juce::ModalComponentManager::getInstance();
        bool below = ! modal;
        for (int i = 0; i < manager.getNumModalComponents(); ++i)
        {
            const auto* component = manager.getModalComponent (i);
            if (component == &dialog)
                below = true;
            else if (below)
                candidates.push_back (windowOf (component));
        }
    }

    // Tried next are the program's active window, then the fallback's window.
    candidates.push_back (juce::TopLevelWindow::getActiveTopLevelWindow());
    candidates.push_back (windowOf (fallback));

    for (const auto* candidate : candidates)
        if (canOwn (candidate, dialog))
            return const_cast<juce::Component*> (candidate);

    return nullptr;
}

bool keepAboveOwner (juce::Component& dialog, const juce::Component* near, const juce::Component* fallback)
{
    auto* peer = dialog.getPeer();
    auto* owner = findDialogOwner (dialog, near, fallback);
    // No peer means the dialog is not on the desktop.
    if (peer == nullptr || owner == nullptr)
        return false;

    // The owner's peer is non-null, because canOwn accepted it.
    setTransientFor (*peer, *owner->getPeer());

    // A titled window is kept on screen together with an assumed frame, so its title bar stays
    // reachable; an untitled one uses a zero border.
    const bool titled = (peer->getStyleFlags() & juce::ComponentPeer::windowHasTitleBar) != 0;
    const auto placed = keptOnScreen (dialog.getBounds(), windowManagerFrame (dialog, titled ? assumedWindowFrame : juce::BorderSize<int>()));
    // Bounds are set only when they change, avoiding a needless move.
    if (placed != dialog.getBounds())
        dialog.setBounds (placed);

    // Returns true even when the dialog did not move.
    return true;
}

juce::Component* ownerOfDialog (const juce::Component& dialog)
{
    auto* peer = dialog.getPeer();
    if (peer == nullptr)
        return nullptr;

    // An empty NativeWindow means no hint, or a platform without one.
    const auto owner = transientForOf (*peer);
    if (owner == NativeWindow {})
        return nullptr;

    // Only the program's own peers are matched; an owner outside the program gives null.
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
        if (auto* other = juce::ComponentPeer::getPeer (i); nativeWindowOf (*other) == owner)
            return &other->getComponent();

    return nullptr;
}

juce::AlertWindow& showOwnedDialog (std::unique_ptr<juce::AlertWindow> dialog, const juce::Component* near,
                                    std::function<void (int)> onResult)
{
    // Modal and deleted when dismissed: the modal manager owns it from here on.
    auto& window = *dialog.release();

    // Called while the dialog is still hidden, so findDialogOwner takes the not-yet-shown path and
    // looks above every modal component.
    focusFirstFieldWhenShown (window);
    keepAboveOwner (window, near);
    // Deleted when dismissed (the third argument); the callback is made only when onResult is set.
    // The returned reference is valid only until then.
    window.enterModalState (true, onResult != nullptr ? juce::ModalCallbackFunction::create (std::move (onResult)) : nullptr,
                            true);
    return window;
}

juce::AlertWindow& showOwnedAlert (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
{
    auto* near = options.getAssociatedComponent();
    // The associated component's look is used, else the default, so the alert looks like the
    // framework's own message box.
    auto& lookAndFeel = near != nullptr ? near->getLookAndFeel() : juce::LookAndFeel::getDefaultLookAndFeel();

    std::unique_ptr<juce::AlertWindow> alert (lookAndFeel.createAlertWindow (
        options.getTitle(), options.getMessage(), options.getButtonText (0), options.getButtonText (1),
        options.getButtonText (2), options.getIconType(), options.getNumButtons(), near));

    return showOwnedDialog (std::move (alert), near, std::move (onResult));
}

juce::AlertWindow& showOwnedWarning (const juce::String& title, const juce::String& message, const juce::Component* near)
{
    // The const cast is needed because the options take a non-const pointer.
    return showOwnedAlert (juce::MessageBoxOptions()
                               .withIconType (juce::MessageBoxIconType::WarningIcon)
                               .withTitle (title)
                               .withMessage (message)
                               .withButton ("OK")
                               .withAssociatedComponent (const_cast<juce::Component*> (near)));
}

//==============================================================================
DialogOwnerWatcher::DialogOwnerWatcher (juce::Component& window) : mainWindow (&window)
{
    // Polls every intervalMilliseconds from construction on.
    startTimer (intervalMilliseconds);
}

DialogOwnerWatcher::~DialogOwnerWatcher()
{
    stopTimer();
}

void DialogOwnerWatcher::timerCallback()
{
    ownNewWindows();
}

void DialogOwnerWatcher::ownNewWindows()
{
    // Entries whose peer is gone, or whose peer now has a different native window, are dropped; a
    // reused peer address therefore counts as a new window.
    settled.erase (std::remove_if (settled.begin(), settled.end(),
                                   [] (const auto& entry)
                                   {
                                       return ! juce::ComponentPeer::isValidPeer (entry.first)
                                              || entry.first->getNativeHandle() != entry.second;
                                   }),
                   settled.end());

    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
    {
        auto* peer = juce::ComponentPeer::getPeer (i);
        auto& window = peer->getComponent();
        // A window is identified by its peer together with its native handle.
        const std::pair<const juce::ComponentPeer*, void*> entry { peer, peer->getNativeHandle() };

        // Skipped: the main window, pop-ups, hidden windows, desktop components that are not
        // top-level windows, and windows already settled.
        if (&window == mainWindow.getComponent() || isPopUp (*peer) || ! window.isVisible()
            || dynamic_cast<juce::TopLevelWindow*> (&window) == nullptr
            || std::find (settled.begin(), settled.end(), entry) != settled.end())
            continue;

        // Settled once it has an owner, either one it already had (which is never replaced) or one
        // given now with the main window as fallback; a window that got no owner is tried again on
        // the next tick.
        if (ownerOfDialog (window) != nullptr || keepAboveOwner (window, nullptr, mainWindow.getComponent()))
            settled.push_back (entry);
    }
}
} // namespace talvor
