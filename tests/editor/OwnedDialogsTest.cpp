#include "editor/OwnedDialogs.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// Dialogs belong to a window: the window system knows each as a transient window of its
// owner, so the dialog stays above it and is raised with it.

using namespace marrowind::test;
using namespace talvor;

namespace
{
/** A window of the program on the virtual display, with a component inside it. */
struct OwnerWindow
{
    OwnerWindow (const juce::String& title, juce::Rectangle<int> bounds)
        : window (title, juce::Colours::darkgrey, juce::DocumentWindow::closeButton)
    {
        inner.setSize (200, 100);
        window.setContentNonOwned (&inner, false);
        window.setBounds (bounds);
        window.setVisible (true);
    }

    juce::DocumentWindow window;
    juce::Component inner;
};

/** A pop-up on the desktop (as a menu or a call-out box outside its window is). */
struct PopUp : juce::Component
{
    PopUp()
    {
        setBounds (300, 300, 120, 80);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        addAndMakeVisible (inner);
    }

    juce::Component inner;
};

juce::Rectangle<int> workArea()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
}

void press (juce::Component& dialog, const juce::String& buttonText)
{
    for (auto* child : dialog.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == buttonText)
            button->triggerClick();
    pumpMessages (30);
}

std::unique_ptr<juce::AlertWindow> questionWithField()
{
    auto dialog = std::make_unique<juce::AlertWindow> ("Name it", "A name for the thing.", juce::MessageBoxIconType::NoIcon);
    dialog->addTextEditor ("name", "Old", "Name");
    dialog->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    return dialog;
}
} // namespace

TEST (OwnedDialogs, AnAlertBelongsToTheWindowOfItsComponentLiesOnScreenAndAnswersAsTheFrameworksDoes)
{
    OwnerWindow first ("First", { 100, 100, 700, 500 });
    OwnerWindow second ("Second", { 1200, 300, 600, 400 });
    pumpMessages (50);

    struct Case
    {
        int buttons;
        const char* pressed;
        int result;
    };
    for (const auto& c : { Case { 1, "OK", 0 }, Case { 2, "Replace", 1 }, Case { 2, "Cancel", 0 } })
    {
        SCOPED_TRACE (c.pressed);
        auto options = juce::MessageBoxOptions().withTitle ("Replace preset?").withMessage ("It exists already.");
        options = c.buttons == 1 ? options.withButton ("OK") : options.withButton ("Replace").withButton ("Cancel");

        int result = -1;
        auto& alert = showOwnedAlert (options.withAssociatedComponent (&second.inner), [&result] (int r) { result = r; });
        pumpMessages (30);

        EXPECT_EQ (ownerOfDialog (alert), &second.window);
        EXPECT_TRUE (alert.isCurrentlyModal());
        EXPECT_EQ (alert.getNumButtons(), c.buttons);
        EXPECT_TRUE (workArea().contains (alert.getBounds())) << alert.getBounds().toString();
        if (c.buttons == 2)
            saveSnapshot (alert, "owned-alert");

        press (alert, c.pressed);
        EXPECT_EQ (result, c.result);
    }

    // A warning: one "OK", no answer needed.
    auto& warning = showOwnedWarning ("Patch could not be saved", "Your current patch is still open.", &first.inner);
    EXPECT_EQ (ownerOfDialog (warning), &first.window);
    EXPECT_EQ (warning.getNumButtons(), 1);
    press (warning, "OK");
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}

TEST (OwnedDialogs, TheOwnerIsTheWindowTheDialogWasOpenedFromOrOver)
{
    OwnerWindow first ("First", { 100, 100, 700, 500 });
    OwnerWindow second ("Second", { 1200, 300, 600, 400 });
    PopUp popUp;
    pumpMessages (50);

    juce::AlertWindow dialog ("Dialog", {}, juce::MessageBoxIconType::NoIcon);
    juce::TextButton insideTheDialog;
    dialog.addAndMakeVisible (insideTheDialog);

    // Opened from a component: that component's window.
    EXPECT_EQ (findDialogOwner (dialog, &second.inner), &second.window);
    EXPECT_EQ (findDialogOwner (dialog, &first.window), &first.window);

    // A pop-up owns nothing, and a dialog never owns itself: the window given as a last
    // resort, unless the program has an active window.
    for (const auto* near : { static_cast<const juce::Component*> (&popUp.inner), static_cast<const juce::Component*> (&insideTheDialog) })
    {
        auto* owner = findDialogOwner (dialog, near, &second.window);
        EXPECT_TRUE (owner == &second.window || owner == juce::TopLevelWindow::getActiveTopLevelWindow());
        EXPECT_NE (owner, &dialog);
        EXPECT_NE (owner, &popUp);
    }

    // Over a modal window: that window, also when the dialog is modal itself.
    first.window.enterModalState (false);
    EXPECT_EQ (findDialogOwner (dialog, &popUp.inner, &second.window), &first.window);
    EXPECT_EQ (findDialogOwner (dialog, nullptr, &second.window), &first.window);
    dialog.setVisible (true);
    dialog.enterModalState (false);
    EXPECT_EQ (findDialogOwner (dialog, nullptr, &second.window), &first.window);
    dialog.exitModalState (0);
    first.window.exitModalState (0);
    pumpMessages (30);

    // No window on screen: nobody.
    first.window.setVisible (false);
    second.window.setVisible (false);
    popUp.setVisible (false);
    EXPECT_EQ (findDialogOwner (dialog, &first.inner, &second.window), nullptr);
    EXPECT_FALSE (keepAboveOwner (dialog, &first.inner));
}

TEST (OwnedDialogs, ADialogWithAFieldHasTheKeysInItsFirstField)
{
    OwnerWindow owner ("Owner", { 100, 100, 700, 500 });
    pumpMessages (50);

    int result = -1;
    juce::String typed;
    juce::Component::SafePointer<juce::AlertWindow> safeDialog;
    auto& dialog = showOwnedDialog (questionWithField(), &owner.inner, [&] (int r)
    {
        result = r;
        typed = safeDialog->getTextEditorContents ("name");
    });
    safeDialog = &dialog;
    auto* field = dialog.getTextEditor ("name");
    EXPECT_EQ (ownerOfDialog (dialog), &owner.window);

    // The window manager hands the new window the system's focus: the field has the keys.
    dialog.getPeer()->grabFocus();
    EXPECT_TRUE (pumpMessagesUntil ([field] { return field->hasKeyboardFocus (false); }, 2000));
    pumpMessages (50); // the dialog shows before a hand can type
    saveSnapshot (dialog, "owned-dialog-field-focused");

    // What is typed lands in the field; Return answers with the first button.
    auto* peer = dialog.getPeer();
    for (const auto character : juce::String ("Warm"))
        peer->handleKeyPress (juce::KeyPress ((int) character, {}, character));
    EXPECT_EQ (field->getText(), "Warm");
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (30);
    EXPECT_EQ (result, 1);
    EXPECT_EQ (typed, "Warm");
}

TEST (OwnedDialogs, TheWatcherGivesTheFrameworksOwnWindowsAnOwnerAndLeavesOwnedOnesAlone)
{
    OwnerWindow main ("Main", { 100, 100, 900, 700 });
    OwnerWindow other ("Other", { 1200, 300, 600, 400 });
    PopUp popUp;
    pumpMessages (50);
    DialogOwnerWatcher watcher (main.window);

    // A dialog as the wrapper opens its audio settings.
    juce::DialogWindow::LaunchOptions options;
    auto content = std::make_unique<juce::Component>();
    content->setSize (400, 300);
    options.content.setOwned (content.release());
    options.dialogTitle = "Audio/MIDI Settings";
    options.useNativeTitleBar = true;
    juce::Component::SafePointer<juce::DialogWindow> settings (options.launchAsync());
    ASSERT_NE (settings, nullptr);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ownerOfDialog (*settings) == &main.window; }, 2000));

    // A question the settings dialog asks belongs to the settings dialog.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error when trying to open audio device!",
                                            "The device is gone.");
    auto* question = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (question, settings.getComponent());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ownerOfDialog (*question) == settings.getComponent(); }, 2000));
    question->exitModalState (0);
    pumpMessages (30);

    // A window with an owner of its own keeps it; the main window and pop-ups have none.
    auto& alert = showOwnedWarning ("Owned", "By the other window.", &other.inner);
    watcher.ownNewWindows();
    pumpMessages (150);
    EXPECT_EQ (ownerOfDialog (alert), &other.window);
    EXPECT_EQ (ownerOfDialog (main.window), nullptr);
    EXPECT_EQ (ownerOfDialog (popUp), nullptr);
    alert.exitModalState (0);
    settings->exitModalState (0);
    pumpMessages (30);
}
