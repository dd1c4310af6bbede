/*
 * Builds a module's preset popup menu and carries out its actions: built-in presets, the user's
 * saved presets, saving and deleting, copying and pasting settings as clipboard text, and a reset.
 * Settings travel as text: a header line of settingsPrefix plus the type prefix, then one
 * "suffix=value" line per parameter. moduleSettingsText writes that text and
 * parseModuleSettingsText reads it back into a ParameterValueList. The menu is shown
 * asynchronously, so every action holds a SafePointer to the editor and checks it when it runs.
 * Saving goes from an AlertWindow to an optional replace question and then to writePresetAndTell.
 */
#include "panels/PresetMenu.h"

#include "editor/OwnedDialogs.h"
#include "editor/TalvorEditor.h"
#include "panels/ModulePresets.h"
#include "panels/PanelBase.h"

#include <cmath>

namespace
{
using SafeEditor = juce::Component::SafePointer<TalvorEditor>;

// Starts every settings text; the paste item is enabled only when the clipboard begins with this,
// the type prefix and a newline.
const char* const settingsPrefix = "qova-module:";

// Settings of the largest module run to a few kilobytes; clipboard text far beyond that
// is not module settings and is never parsed.
constexpr int maxSettingsTextLength = 256 * 1024;

// Shown by writePresetAndTell when writeModulePreset reports failure.
const char* const presetNotSavedTitle = "Preset could not be saved";
const char* const presetNotSavedText = "Marrowind could not write this preset to Module Presets. "
                                       "Your current patch is unchanged.";

/** Runs `edit` as one undoable edit of the patch, then brings the preset names up to date,
    as long as the editor still exists. */
void editThenRefresh (const SafeEditor& safeEditor, const std::function<void (TalvorEditor&)>& edit)
{
    // getComponent gives null once the editor is deleted, and then neither the edit nor the
    // refresh runs.
    auto* editor = safeEditor.getComponent();
    if (editor == nullptr)
        return;

    editor->processor.performEdit ([editor, &edit] { edit (*editor); });
    // Runs after the edit, so the names are worked out from the values the edit left.
    editor->refreshPresetNames();
}

// Packs text, tick and action into one item, because every entry of the menu needs all three.
juce::PopupMenu::Item menuItem (const juce::String& text, bool ticked, std::function<void()> action)
{
    juce::PopupMenu::Item item (text);
    item.isTicked = ticked;
    item.action = std::move (action);
    return item;
}
} // namespace

//==============================================================================
juce::String moduleSettingsHeader (const juce::String& typePrefix)
{
    // For example, a type prefix "vco" gives settingsPrefix followed by "vco" and a newline, the
    // exact start the paste item looks for.
    return settingsPrefix + typePrefix + "\n";
}

juce::String moduleSettingsText (TalvorProcessor& processor, const juce::String& moduleKey,
                                 const juce::String& typePrefix)
{
    // The header goes in without its newline; joinIntoString adds one between lines. With no
    // parameters the text is this line alone, which the paste check does not accept.
    juce::StringArray lines { settingsPrefix + typePrefix };

    for (const auto& [suffix, value] : processor.getModuleParameterValues (moduleKey))
        lines.add (suffix + "=" + juce::String (value == 0.0f ? 0.0 : (double) value, 6));

    return lines.joinIntoString ("\n");
}

ParameterValueList parseModuleSettingsText (const juce::String& text)
{
    ParameterValueList values;

    // Over-long text gives an empty list before anything is split.
    if (text.length() > maxSettingsTextLength)
        return values;

    auto lines = juce::StringArray::fromLines (text);
    // The first line is taken to be the header and is dropped without being checked.
    lines.remove (0);

    for (const auto& rawLine : lines)
    {
        const auto line = rawLine.trim();
        // A line without '=' is skipped. The key is everything before the first '=', e.g.
        // "cutoff=0.250000" gives ("cutoff", 0.25).
        const int equals = line.indexOfChar ('=');

        if (equals < 0)
            continue;

        // getFloatValue reads a leading number and gives 0 for text that is not one; isfinite then
        // drops infinities and NaN.
        const float value = line.substring (equals + 1).getFloatValue();

        if (std::isfinite (value))
            values.emplace_back (line.substring (0, equals), value);
    }

    return values;
}

//==============================================================================
juce::PopupMenu buildModulePresetMenu (TalvorEditor& editor, const juce::String& moduleKey,
                                       const juce::String& typePrefix)
{
    // The current match and the user list are read once, so ticks and the Delete item show the
    // state at the moment the menu was built.
    const auto& presets = builtInModulePresets (typePrefix);
    const auto current = matchingPresetName (editor, moduleKey, typePrefix);
    const auto yours = listUserModulePresets (typePrefix);
    const SafeEditor safeEditor (&editor);

    juce::PopupMenu menu;
    menu.addSectionHeader (moduleKey.toUpperCase() + "  PRESETS");

    for (const auto& preset : presets)
    {
        // The preset's values are copied into the action, so choosing it does not depend on the
        // preset list after the menu was built.
        menu.addItem (menuItem (preset.name, preset.name == current, [safeEditor, moduleKey, values = preset.values]
        {
            editThenRefresh (safeEditor, [&] (TalvorEditor& e) { e.processor.applyParameterValues (moduleKey, values); });
        }));
    }

    if (! yours.isEmpty())
    {
        menu.addSeparator();
        menu.addSectionHeader ("YOURS");

        for (const auto& name : yours)
        {
            // Only the name is captured; the values come from the file when the item is chosen.
            menu.addItem (menuItem (name, name == current, [safeEditor, moduleKey, typePrefix, name]
            {
                // The file is read when the item is chosen, not when the menu opened.
                const auto values = readUserModulePreset (typePrefix, name);
                editThenRefresh (safeEditor, [&] (TalvorEditor& e) { e.processor.applyParameterValues (moduleKey, values); });
            }));
        }
    }

    menu.addSeparator();
    menu.addItem (menuItem ("Save these settings...", false, [safeEditor, moduleKey, typePrefix]
    {
        if (auto* e = safeEditor.getComponent())
            saveModulePresetDialog (*e, moduleKey, typePrefix);
    }));

    // Delete is offered only when the current settings match one of the user's presets by its
    // exact name, case included.
    if (yours.contains (current, false))
    {
        menu.addItem (menuItem ("Delete \"" + current + "\"", false, [safeEditor, typePrefix, current]
        {
            // For good: not to the trash, no confirmation, not undoable.
            const auto file = userModulePresetFile (typePrefix, current);
            // A default File means no file could be made for the name; then nothing is deleted,
            // but the names still refresh.
            if (file != juce::File() && file.existsAsFile())
                file.deleteFile();

            if (auto* e = safeEditor.getComponent())
                e->refreshPresetNames();
        }));
    }

    menu.addSeparator();
    menu.addItem (menuItem ("Copy settings", false, [safeEditor, moduleKey, typePrefix]
    {
        if (auto* e = safeEditor.getComponent())
            copyModuleSettings (*e, moduleKey, typePrefix);
    }));

    // Read now: what this menu pastes does not change while it is open.
    const auto clipboard = juce::SystemClipboard::getTextFromClipboard();
    auto paste = menuItem ("Paste settings", false, [safeEditor, moduleKey, clipboard]
    {
        if (auto* e = safeEditor.getComponent())
            pasteModuleSettings (*e, moduleKey, clipboard);
    });
    // Disabled for text of another module type or longer than parseModuleSettingsText accepts.
    paste.isEnabled = clipboard.startsWith (moduleSettingsHeader (typePrefix)) && clipboard.length() <= maxSettingsTextLength;
    menu.addItem (std::move (paste));

    menu.addSeparator();
    menu.addItem (menuItem ("Reset this module", false, [safeEditor, moduleKey]
    {
        editThenRefresh (safeEditor, [&] (TalvorEditor& e) { e.processor.resetModuleParameters (moduleKey); });
    }));

    return menu;
}

void showModulePresetMenu (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& typePrefix,
                           talvor::PanelBase& panel)
{
    // Without a preset button the menu is anchored to the top 30 px of the panel.
    auto area = panel.presetBoxBounds();
    if (area.isEmpty())
        area = panel.getLocalBounds().withHeight (30);

    // showMenuAsync returns at once and actions run later, which is why each one checks the
    // SafePointer.
    buildModulePresetMenu (editor, moduleKey, typePrefix)
        .showMenuAsync (juce::PopupMenu::Options()
                            .withTargetScreenArea (panel.localAreaToGlobal (area))
                            .withParentComponent (&editor));
}

void showModulePresetMenu (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& typePrefix,
                           talvor::PanelBase* panel)
{
    // A null panel shows nothing.
    if (panel != nullptr)
        showModulePresetMenu (editor, moduleKey, typePrefix, *panel);
}

//==============================================================================
void copyModuleSettings (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& typePrefix)
{
    juce::SystemClipboard::copyTextToClipboard (moduleSettingsText (editor.processor, moduleKey, typePrefix));
}

void pasteModuleSettings (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& text)
{
    // Parsed before the edit; the header line is not checked here, only dropped.
    const auto values = parseModuleSettingsText (text);
    editThenRefresh (SafeEditor (&editor),
                     [&] (TalvorEditor& e) { e.processor.applyParameterValues (moduleKey, values); });
}

namespace
{
/** Writes the preset and brings the preset names up to date; a failed write is said in
    a message box, since the dialog that asked is gone. */
void writePresetAndTell (TalvorEditor& editor, const juce::String& typePrefix, const juce::String& name,
                         const ParameterValueList& values)
{
    // The names are refreshed after a failed write as well.
    if (! writeModulePreset (typePrefix, name, values))
        talvor::showOwnedWarning (presetNotSavedTitle, presetNotSavedText, &editor);
    editor.refreshPresetNames();
}
} // namespace

void saveModulePresetDialog (TalvorEditor& editor, const juce::String& moduleKey, const juce::String& typePrefix)
{
    auto window = std::make_unique<juce::AlertWindow> ("Save " + moduleKey.toUpperCase() + " settings",
                                                       "Name this preset. It will be offered on every "
                                                           + typePrefix.toUpperCase() + " you rack.",
                                                       juce::MessageBoxIconType::NoIcon);
    // Read back under the key "name" in the callback below.
    window->addTextEditor ("name", {}, "Name", false);
    // Save returns 1 and Cancel 0; Return and Escape press them.
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    const SafeEditor safeEditor (&editor);
    const juce::Component::SafePointer<juce::AlertWindow> safeWindow (window.get());

    // The window deletes itself once dismissed, after this callback has run.
    talvor::showOwnedDialog (std::move (window), &editor, [safeEditor, safeWindow, moduleKey, typePrefix] (int result)
                             {
                                 auto* e = safeEditor.getComponent();
                                 // Anything but Save, a deleted editor or a window already gone
                                 // ends here without saving.
                                 if (result != 1 || e == nullptr || safeWindow == nullptr)
                                     return;

                                 const auto name = safeWindow->getTextEditorContents ("name").trim();
                                 // A name of only blanks trims to empty and saves nothing.
                                 if (name.isEmpty())
                                     return;

                                 // The settings are read when Save is pressed; if a replace
                                 // question follows, these same values are written.
                                 const auto values = e->processor.getModuleParameterValues (moduleKey);
                                 // May be a default File when no file name can be made; that case
                                 // is written straight away below.
                                 const auto file = modulePresetFileForSaving (typePrefix, name);

                                 // Saving under a preset's own name updates it. Different
                                 // names can make one file name ("Lead: Soft" and "Lead
                                 // Soft?"): another preset there is replaced only when the
                                 // user says so.
                                 if (file == juce::File() || ! file.exists() || file.getFileNameWithoutExtension() == name)
                                 {
                                     // Reached when there is no file for the name, nothing there
                                     // yet, or the file already bears exactly this name.
                                     writePresetAndTell (*e, typePrefix, name, values);
                                     return;
                                 }

                                 // Asks using the name the existing file carries, not the typed
                                 // one; the editor is checked again when the answer comes.
                                 askToReplacePreset (*e, typePrefix, file.getFileNameWithoutExtension(),
                                                     [safeEditor, typePrefix, name, values]
                                                     {
                                                         if (auto* still = safeEditor.getComponent())
                                                             writePresetAndTell (*still, typePrefix, name, values);
                                                     });
                             });
}

void askToReplacePreset (TalvorEditor& editor, const juce::String& typePrefix, const juce::String& existingName,
                         std::function<void()> replace)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType (juce::MessageBoxIconType::QuestionIcon)
                             .withTitle ("Replace preset?")
                             .withMessage ("The " + typePrefix.toUpperCase() + " preset \"" + existingName
                                           + "\" already exists. Replace it with these settings?")
                             .withButton ("Replace")
                             .withButton ("Cancel")
                             .withAssociatedComponent (&editor);

    // Result 1 is taken as Replace; any other result, or an empty replace function, does nothing.
    talvor::showOwnedAlert (options, [replace = std::move (replace)] (int button)
    {
        if (button == 1 && replace)
            replace();
    });
}
