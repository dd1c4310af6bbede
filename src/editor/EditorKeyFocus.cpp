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
    {
        lastInside = focused;
        return;
    }

    // Another window of the program has it (the assistant's window, a dialog).
    if (focused != nullptr && focused->getPeer() != peer)
        return;

    // The window system can hand the window its focus again while a field inside the
    // editor is being typed in, and the framework then gives it to the window itself:
    // the field has it back.
    auto* inside = lastInside.getComponent();

    if (editor.isParentOf (inside) && inside->isShowing() && inside->getWantsKeyboardFocus())
        inside->grabKeyboardFocus();
    else
        editor.grabKeyboardFocus();
}
} // namespace talvor
