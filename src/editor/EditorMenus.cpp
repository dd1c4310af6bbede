/*
 * Builds the editor's popup menus, the system menu with its case-size submenu and the cable flow
 * menu, and applies flow mode and saved look settings to the editor and its state tree. Each menu
 * action holds a SafePointer to the editor and does nothing once the editor is gone. Flow mode is
 * stored as two properties, a mode number and an on/off flag, which readFlowMode turns back into a
 * mode. applySavedLook reads the panel finish and cable colours from the state, reapplies the
 * theme, then rebuilds the cables and tooltips.
 */
#include "editor/EditorMenus.h"

#include "editor/ConnectionControls.h"
#include "editor/look/Theme.h"
#include "editor/TalvorEditor.h"
#include "generation/GenerationControls.h"
#include "generation/RandomSettings.h"
#include "engine/StateTreeNames.h"

namespace
{
const juce::Identifier flowKey { "flow" };
const juce::Identifier flowModeKey { "flowMode" };
const juce::Identifier randomMidiKey { "randomMidi" };
using stateTree::themeKey;
using stateTree::cablewayKey;

/** The case sizes the menu offers: rack spaces in steps of two. */
constexpr int smallestCase = 4;
constexpr int largestCase = 24;
constexpr int caseStep = 2;

juce::PopupMenu buildCaseSizeMenu (TalvorEditor& editor)
{
    const int current = editor.processor.getCabinetSize();
    juce::Component::SafePointer<TalvorEditor> safeEditor (&editor);

    juce::PopupMenu menu;

    // Offers eleven sizes, 4, 6 and so on up to 24, with the processor's current size ticked.
    for (int size = smallestCase; size <= largestCase; size += caseStep)
    {
        menu.addItem (juce::String (size) + " RKV case", true, size == current, [safeEditor, size]
        {
            // The size change goes through performEdit, like the other rack edits in this file.
            if (auto* e = safeEditor.getComponent())
                e->processor.performEdit ([e, size] { e->processor.setCabinetSize (size); });
        });
    }

    return menu;
}
} // namespace

//==============================================================================
juce::PopupMenu buildSystemMenu (TalvorEditor& editor)
{
    // Actions may run after the menu outlived the editor; each checks it is still there.
    juce::Component::SafePointer<TalvorEditor> safeEditor (&editor);
    // Wraps an action so that it runs only while the editor still exists; the menu may be
    // dismissed after the editor closes.
    auto withEditor = [safeEditor] (std::function<void (TalvorEditor&)> action)
    {
        return [safeEditor, action]
        {
            if (auto* e = safeEditor.getComponent())
                action (*e);
        };
    };

    juce::PopupMenu menu;

    menu.addItem ("Open AI Patch Assistant...", withEditor ([] (TalvorEditor& e) { e.openAiPatchWindow(); }));
    menu.addSeparator();

    menu.addItem ("MIDI + OSC connections...", withEditor ([] (TalvorEditor& e)
    {
        // The system button's bounds in content coordinates, so the connection controls open next
        // to it.
        const auto area = e.content.getLocalArea (&e.systemButton, e.systemButton.getLocalBounds());
        talvor::showConnectionControls (e.processor, e.content, area);
    }));

    menu.addItem ("Sound direction / Random settings...", withEditor ([] (TalvorEditor& e) { showRandomOptions (e); }));
    menu.addSubMenu ("Case size", buildCaseSizeMenu (editor));
    menu.addSeparator();

    // The item flips what it showed when the menu opened, whatever happened since.
    const bool randomMidi = readSettingBool (editor.stateTree(), randomMidiKey, true);
    // Defaults to on when the tree holds no value.
    menu.addItem ("Random patches use MIDI input", true, randomMidi, withEditor ([randomMidi] (TalvorEditor& e)
    {
        e.stateTree().setProperty (randomMidiKey, ! randomMidi, nullptr);
    }));

    // Exactly what a click on RANDOM does, the AI routing included.
    menu.addItem ("Randomize system  (rack + patch)", withEditor ([] (TalvorEditor& e)
    {
        // onClick is checked because calling an empty std::function would throw.
        if (e.randomButton.onClick)
            e.randomButton.onClick();
    }));

    menu.addItem ("Clear system  (silence + init)", withEditor ([] (TalvorEditor& e)
    {
        e.processor.performEdit ([&e] { e.processor.clearRack(); });
        // The undo tooltips are updated after the clear, since it adds a step to the history.
        e.updateUndoTooltips();
    }));

    return menu;
}

void TalvorEditor::showSystemMenu()
{
    buildSystemMenu (*this).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&systemButton));
}

//==============================================================================
juce::PopupMenu buildFlowMenu (TalvorEditor& editor)
{
    const int mode = editor.cableOverlay.flowMode;

    juce::PopupMenu menu;
    menu.addItem (talvor::flowMenu::simple, "Simple - direction and strength", true, mode == talvor::flow::simple);
    menu.addItem (talvor::flowMenu::detailed, "Detailed - traces and selected cable readout", true, mode == talvor::flow::detailed);
    menu.addItem (talvor::flowMenu::off, "Off", true, mode == talvor::flow::off);
    return menu;
}

void TalvorEditor::showFlowMenu()
{
    juce::Component::SafePointer<TalvorEditor> safeEditor (this);
    buildFlowMenu (*this).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&flowButton),
                                         [safeEditor] (int result) { setFlowMode (safeEditor.getComponent(), result); });
}

void setFlowMode (TalvorEditor* editor, int result)
{
    // Dismissing the menu gives result 0, and that, any id outside the three, or a vanished editor
    // leaves everything as it was.
    if (editor == nullptr || result < talvor::flowMenu::simple || result > talvor::flowMenu::off)
        return;

    // The simple and detailed menu ids are used as the mode value itself; only the off id is
    // translated to flow::off.
    const int mode = result == talvor::flowMenu::off ? talvor::flow::off : result;

    editor->cableOverlay.flowMode = mode;
    editor->stateTree().setProperty (flowModeKey, mode, nullptr);
    // The on/off flag is kept in step with the mode, so readFlowMode reads back the same mode.
    editor->stateTree().setProperty (flowKey, mode != talvor::flow::off, nullptr);
    // The button's state is set without notification, so its click handler does not fire.
    editor->flowButton.setToggleState (mode != talvor::flow::off, juce::dontSendNotification);
    editor->cableOverlay.repaint();
}

void setFlowMode (TalvorEditor& editor, int result)
{
    setFlowMode (&editor, result);
}

int readFlowMode (const juce::ValueTree& state)
{
    // With neither property stored, the flag defaults to true and the mode to simple. A stored
    // false flag with no mode gives off, and the mode is limited to the range off to detailed.
    const bool flow = readSettingBool (state, flowKey, true);
    return readSettingInt (state, flowModeKey, flow ? talvor::flow::simple : talvor::flow::off, talvor::flow::off,
                           talvor::flow::detailed);
}

//==============================================================================
void applySavedLook (TalvorEditor& editor)
{
    editor.refreshToolbar();

    // The patch's look; without a stored one the current look stays.
    auto& state = editor.stateTree();
    auto& look = talvor::theme();
    // Each stored index is limited to the valid range, and a missing one keeps the current finish
    // or cable set.
    talvor::selectPanelFinish (readSettingInt (state, themeKey, look.currentFinish, 0, talvor::numPanelFinishes - 1));
    talvor::selectCableColourSet (readSettingInt (state, cablewayKey, look.currentCableSet, 0,
                                                  talvor::numCableColourSets - 1));
    // The theme colours are pushed into the content's components after both selections, so panels
    // and cables draw with the new look.
    editor.lookAndFeel.applyThemeColours (&editor.content);

    editor.syncAnimationButton();
    rebuildCables (editor);
    editor.updateUndoTooltips();
    editor.content.repaint();

    // The next tick looks at the favourite star again.
    editor.favouriteCache.undoPosition = -2;
}
