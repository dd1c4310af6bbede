#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace talvor
{
/** Keeps the keyboard on the editor while its window has the system's focus, so the
    editor's keys (F11, undo, Escape) work without a click first: when the window opens,
    whenever it is activated, and whenever the focus would otherwise rest on the window
    itself or on nothing. A component inside the editor keeps the focus it has (a text
    field being typed in), and so does a modal dialog, menu or call-out box; when the focus
    comes back to the window, it goes back to the component inside the editor that had it
    last, while that is still shown. */
class EditorKeyFocus : private juce::FocusChangeListener
{
public:
    explicit EditorKeyFocus (juce::Component& editor);
    ~EditorKeyFocus() override;

    /** Gives the editor the keyboard focus when it should have it. */
    void claim();

private:
    void globalFocusChanged (juce::Component*) override;

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> lastInside;
};
} // namespace talvor
