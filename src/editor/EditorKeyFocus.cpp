#include "editor/EditorKeyFocus.h"

namespace talvor
{
EditorKeyFocus::EditorKeyFocus (juce::Component& e) : editor (e)
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

EditorKeyFocus::~EditorKeyFocus()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

void EditorKeyFocus::globalFocusChanged (juce::Component*)
{
    claim();
}

void EditorKeyFocus::claim()
{
    // Only while the window has the system's focus: asking for it otherwise would take it
    // from whatever program the user turned to.
    auto* peer = editor.getPeer();
    if (peer == nullptr || ! editor.isShowing() || editor.isCurrentlyBlockedByAnotherModalComponent() || ! peer->isFocused())
        return;

    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (focused == &editor || editor.isParentOf (focused))
        return;

    // Another window of the program has it (the assistant's window, a dialog).
    if (focused != nullptr && focused->getPeer() != peer)
        return;

    editor.grabKeyboardFocus();
}
} // namespace talvor
