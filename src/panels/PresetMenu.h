#pragma once

#include "engine/TalvorProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class TalvorEditor;

namespace talvor
{
class PanelBase;
}

/*  The module preset menu of a panel's preset button, and the module settings clipboard.

    Clipboard text of one module's settings: the line "qova-module:" + type prefix, then one
    line per parameter of the module in layout order, suffix "=" value with six decimals,
    lines joined by LF, no LF after the last. The header names the type, so settings copied
    from one module paste into any module of that type.

    Applying a preset, pasting and resetting are one undoable edit each; saving, deleting
    and copying touch no patch state. Every action holds a safe pointer to the editor and
    does nothing once the editor is gone (a menu can outlive it).
*/

/** The text that starts module settings of a type on the clipboard: "qova-module:" +
    type + LF. */
juce::String moduleSettingsHeader (const juce::String& typePrefix);

/** The module's current settings as clipboard text. */
juce::String moduleSettingsText (TalvorProcessor& processor, const juce::String& moduleKey,
                                 const juce::String& typePrefix);

/** The pairs of clipboard text: the first line is dropped whatever it holds; each other
    line is trimmed and, when it holds "=", gives (the text before the first "=", the
    number at the start of the rest, 0 when none). Blanks around "=" stay in the suffix,
    so such a pair names no parameter. */
ParameterValueList parseModuleSettingsText (const juce::String& text);

/** The menu for one module: its built-in presets, "YOURS", saving, deleting the current
    user preset, copy, paste (enabled when the clipboard, read now, holds settings of this
    type) and reset. Every item carries its own action; tests walk the items and run them. */
juce::PopupMenu buildModulePresetMenu (TalvorEditor& editor, const juce::String& moduleKey,
                                       const juce::String& typePrefix);

/** Builds the menu and shows it asynchronously at the panel's preset button (the top 30 px
    of the panel when it has none). */
void showModulePresetMenu (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& typePrefix,
                           talvor::PanelBase& panel);

/** The same for the panel pointer a panel's onPresetMenu hands over; nothing for null. */
void showModulePresetMenu (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& typePrefix,
                           talvor::PanelBase* panel);

/** Puts the module's settings on the system clipboard. */
void copyModuleSettings (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& typePrefix);

/** Applies the settings lines of the text to the module in one undoable edit (pairs that
    name no parameter of the module are skipped), then refreshes the preset names. The
    header is not checked here: the menu only offers pasting for a matching one. */
void pasteModuleSettings (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& text);

/** Asks for a name in a modal, asynchronous alert window (text field "name", buttons
    "Save" and "Cancel") and saves the module's current settings as a user preset under it;
    a cancel or a blank name saves nothing. A preset of the same name is replaced; when
    another preset has the file this name makes ("Lead Soft" for "Lead: Soft"), it asks
    first (askToReplacePreset). A write that fails is said in a warning message box ("Preset
    could not be saved"). Returns at once. */
void saveModulePresetDialog (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& typePrefix);

/** The question before a preset is replaced: "Replace preset?", naming the preset that is
    there, with the buttons "Replace" (runs replace) and "Cancel". Asynchronous. */
void askToReplacePreset (TalvorEditor& editor, const juce::String& typePrefix, const juce::String& existingName,
                         std::function<void()> replace);
