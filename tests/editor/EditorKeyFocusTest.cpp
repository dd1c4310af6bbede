#include "EditorTestRig.h"

// The editor's keys (F11, undo, Escape) work as soon as its window has the system's focus,
// with no click into the window first.

using namespace marrowind::test;

namespace
{
class EditorKeyFocusTest : public EditorRig
{
protected:
    void SetUp() override
    {
        EditorRig::SetUp();
        window = std::make_unique<juce::DocumentWindow> ("Marrowind", juce::Colours::black, juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar (true);
        window->setResizable (true, false);
        window->setContentNonOwned (&openEditor(), true);
        window->setTopLeftPosition (60, 60);
    }

    void TearDown() override
    {
        window.reset();
        EditorRig::TearDown();
    }

    /** The window system gives the window the focus, as a window manager does when it
        opens or is clicked. */
    bool focusWindow (juce::Component& w)
    {
        w.getPeer()->grabFocus();
        const auto focused = pumpMessagesUntil ([&]
                                                {
                                                    auto* f = juce::Component::getCurrentlyFocusedComponent();
                                                    return f != nullptr && (f == &w || w.isParentOf (f));
                                                },
                                                settle);
        // The framework can count the window as focused before the server's word of it
        // arrives; that word, handled late, would hand the keys back to where the window
        // last had them, away from whatever the test gives them to next.
        syncWithWindowSystem();
        return focused;
    }

    // The X server hands focus over in its own time; on a loaded machine that can take
    // seconds. Every wait ends as soon as its condition holds.
    static constexpr int settle = 15000;

    bool editorHasTheKeys() { return editor->hasKeyboardFocus (true); }

    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

TEST_F (EditorKeyFocusTest, TheEditorHasTheKeysWhenItsWindowOpensAndWhenItIsActivatedAgain)
{
    window->setVisible (true);
    EXPECT_TRUE (focusWindow (*window));
    EXPECT_TRUE (pumpMessagesUntil ([this] { return editorHasTheKeys(); }, settle));

    // The keys rest on the window itself (a focused component went away): back to the editor.
    window->grabKeyboardFocus();
    EXPECT_TRUE (pumpMessagesUntil ([this] { return editorHasTheKeys(); }, settle));

    // Another window of the program takes the focus and keeps it.
    juce::DocumentWindow other ("AI Patch Assistant", juce::Colours::grey, juce::DocumentWindow::closeButton);
    juce::TextEditor prompt;
    prompt.setSize (300, 40);
    other.setContentNonOwned (&prompt, true);
    other.setTopLeftPosition (900, 200);
    other.setVisible (true);
    EXPECT_TRUE (focusWindow (other));
    prompt.grabKeyboardFocus();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return prompt.hasKeyboardFocus (false); }, settle));
    // The framework may still hand the focus to the window itself when the window system's
    // word that it is active arrives late; what counts is that it stays in that window.
    pumpMessages (100);
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    EXPECT_TRUE (focused == &other || other.isParentOf (focused));
    EXPECT_FALSE (editorHasTheKeys());

    // Activated again: the editor.
    EXPECT_TRUE (focusWindow (*window));
    EXPECT_TRUE (pumpMessagesUntil ([this] { return editorHasTheKeys(); }, settle));
    other.setVisible (false);
}

TEST_F (EditorKeyFocusTest, AFieldInTheEditorOrAModalCallOutKeepsTheKeys)
{
    window->setVisible (true);
    EXPECT_TRUE (focusWindow (*window));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return editorHasTheKeys(); }, settle));

    // A text field inside the editor being typed in keeps them.
    juce::TextEditor field;
    field.setBounds (400, 200, 200, 30);
    editor->addAndMakeVisible (field);
    // The framework takes a grab only while it counts the window as focused, and the
    // window system's word of that can come late: the field asks until it has the keys,
    // then must keep them.
    EXPECT_TRUE (pumpMessagesUntil ([&field]
                                    {
                                        field.grabKeyboardFocus();
                                        return field.hasKeyboardFocus (false);
                                    },
                                    settle));
    pumpMessages (100);
    EXPECT_TRUE (field.hasKeyboardFocus (false));
    editor->removeChildComponent (&field);
    EXPECT_TRUE (pumpMessagesUntil ([this] { return editorHasTheKeys(); }, settle));

    // A call-out box over the editor (the patch library) has them while it is open.
    auto search = std::make_unique<juce::TextEditor>();
    search->setSize (300, 40);
    auto* searchField = search.get();
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (search), editor->libraryButton.getBounds(), editor.get());
    juce::Component::SafePointer<juce::CallOutBox> safeBox (&box);
    EXPECT_TRUE (pumpMessagesUntil ([searchField]
                                    {
                                        searchField->grabKeyboardFocus();
                                        return searchField->hasKeyboardFocus (false);
                                    },
                                    settle));
    pumpMessages (100);
    EXPECT_TRUE (searchField->hasKeyboardFocus (false));
    if (safeBox != nullptr)
        safeBox->dismiss();
    EXPECT_TRUE (pumpMessagesUntil ([this] { return editorHasTheKeys(); }, settle));
}

TEST_F (EditorKeyFocusTest, F11RightAfterTheWindowOpensFillsTheScreen)
{
    window->setVisible (true);
    EXPECT_TRUE (focusWindow (*window));
    pumpMessagesUntil ([this] { return editorHasTheKeys(); }, settle);

    // The key as the window system delivers it: to the component with the focus.
    EXPECT_TRUE (window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::F11Key)));
    EXPECT_TRUE (pumpMessagesUntil ([this] { return window->isFullScreen(); }, settle));

    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::F11Key));
    EXPECT_TRUE (pumpMessagesUntil ([this] { return ! window->isFullScreen(); }, settle));
}
