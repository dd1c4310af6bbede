/*
 * Tests the per-module preset menu: `buildModulePresetMenu` builds it, `rowsOf` flattens it into
 * comparable `Row` values, and `choose` runs an item's action the way picking it would. The
 * `PresetMenu` fixture opens the editor on a fixed rack, resets four modules and empties the
 * clipboard, so every test starts from known values. Results are checked as menu rows, parameter
 * values, preset files on disk, panel preset names and the undo history's change counter, which
 * stands for the number of undo steps taken. Dialog tests find the modal `AlertWindow`, press its
 * buttons by their text and pump messages so the handlers run.
 */
#include "editor/EditorTestRig.h"
#include "editor/RackSlots.h"
#include "panels/ModulePresets.h"
#include "panels/PanelBase.h"
#include "panels/PresetMenu.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using marrowind::test::pumpMessages;

namespace
{
/** One row of a pop-up menu as a user sees it. */
struct Row
{
    juce::String text;
    // These defaults let a bare `{ "text" }` stand for an enabled, unticked item, which is the
    // form the expected lists use.
    bool enabled = true;
    bool ticked = false;

    bool operator== (const Row& other) const
    {
        return text == other.text && enabled == other.enabled && ticked == other.ticked;
    }
};

// Lets gtest print rows readably when vector comparisons fail; a disabled paste item prints as
// "Paste settings" disabled.
std::ostream& operator<< (std::ostream& out, const Row& row)
{
    return out << '"' << row.text << '"' << (row.enabled ? "" : " disabled") << (row.ticked ? " ticked" : "");
}

// Every separator is recorded as this row, so a separator's own flags never take part in a
// comparison.
const Row separator { "---" };

// The "## " prefix keeps a header apart from an item with the same text; for example, header
// ("YOURS") becomes "## YOURS".
Row header (const juce::String& text) { return { "## " + text }; }

std::vector<Row> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<Row> rows;
    // Separators and headers are checked before ordinary items, and their enabled and ticked flags
    // are dropped.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            rows.push_back (separator);
        else if (item.isSectionHeader)
            rows.push_back (header (item.text));
        else
            rows.push_back ({ item.text, item.isEnabled, item.isTicked });
    }
    return rows;
}

/** Runs the action of the first item with that text, as choosing it would. */
void choose (const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Headers are skipped so that a header sharing an item's text is never chosen, and only
        // the first match runs.
        if (item.text == text && ! item.isSectionHeader)
        {
            // An ASSERT inside a void helper returns from `choose` only; the calling test keeps
            // running with the failure recorded.
            ASSERT_TRUE (item.action != nullptr) << text;
            item.action();
            return;
        }
    }
    // Reached only when no item matched, which marks the test as failed.
    FAIL() << "no item " << text;
}

// Builds the expected rows for one type's built-in presets, in their listed order. All of them are
// enabled, and only the one whose name equals `ticked` is ticked.
std::vector<Row> builtInRows (const juce::String& type, const juce::String& ticked)
{
    std::vector<Row> rows;
    for (const auto& preset : builtInModulePresets (type))
        rows.push_back ({ preset.name, true, preset.name == ticked });
    return rows;
}

/** Pairs equal in suffix and order, values equal to the six decimals the text keeps. */
void expectSameValues (const ParameterValueList& actual, const ParameterValueList& expected)
{
    // The sizes must match before the loop indexes both lists.
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_EQ (actual[i].first, expected[i].first);
        // The tolerance scales with the expected value's size: -5 allows 5e-4, while 0.2 allows
        // 1e-4 because the factor never drops below 1.
        EXPECT_NEAR (actual[i].second, expected[i].second, 1.0e-4 * juce::jmax (1.0f, std::abs (expected[i].second)))
            << expected[i].first;
    }
}

/** The editor with a small rack: three oscillators, a filter, a looper and the output. */
class PresetMenu : public marrowind::test::EditorRig
{
protected:
    // Slot 5 is left empty in this layout. Only the four modules that have presets are reset, and
    // the clipboard is emptied so that Paste starts disabled.
    void SetUp() override
    {
        EditorRig::SetUp();
        openEditor();
        processor->setCabinetLayout ({ { "osc1", 0 }, { "osc2", 1 }, { "osc5", 2 }, { "fltA", 3 }, { "loopA", 4 },
                                       { "out", 6 } });
        for (const auto* key : { "osc1", "osc2", "osc5", "fltA" })
            processor->resetModuleParameters (key);
        juce::SystemClipboard::copyTextToClipboard ({});
    }

    // Does a linear search of the editor's module entries and returns null when no entry has the
    // key; callers assert against that.
    talvor::PanelBase* panelOf (const juce::String& key)
    {
        for (auto& entry : editor->moduleEntries)
            if (entry.key == key)
                return entry.panel.get();
        return nullptr;
    }

    juce::PopupMenu menuOf (const juce::String& key, const juce::String& type)
    {
        return buildModulePresetMenu (*editor, key, type);
    }

    // Reads the parameter in real units. `set` below works the other way and converts to the
    // normalised range first.
    float value (const juce::String& id) { return processor->getParameterState().getRawParameterValue (id)->load(); }

    void set (const juce::String& id, float realValue)
    {
        auto* parameter = processor->getParameterState().getParameter (id);
        // `setValueNotifyingHost` takes a normalised value, so for example -5 for `osc2.transpose`
        // is mapped through `convertTo0to1` first.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    }

    /** Undo steps recorded so far. */
    int64_t undoSteps() const { return processor->getUndoHistory().changeCounter; }

    /** The save dialog on screen, or null. */
    static juce::AlertWindow* saveDialog()
    {
        // The `dynamic_cast` yields null both when nothing is modal and when the modal component
        // is not an alert window.
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    static void pressDialogButton (juce::AlertWindow& window, const juce::String& text)
    {
        // Clicks every text button with matching text, then pumps messages so the click handler
        // and the dialog's closing have run before the caller checks.
        for (auto* child : window.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
                button->triggerClick();
        pumpMessages (50);
    }
};
} // namespace

//==============================================================================
TEST_F (PresetMenu, ListsTheBuiltInPresetsAndTheActions)
{
    // Choosing "Soft Fold" first makes it the ticked row in the menu built afterwards.
    choose (menuOf ("osc1", "osc"), "Soft Fold");

    std::vector<Row> expected { header ("OSC1  PRESETS") };
    for (const auto& row : builtInRows ("osc", "Soft Fold"))
        expected.push_back (row);
    // Paste shows disabled because SetUp emptied the clipboard.
    expected.insert (expected.end(), { separator, { "Save these settings..." }, separator, { "Copy settings" },
                                       { "Paste settings", false }, separator, { "Reset this module" } });

    EXPECT_EQ (rowsOf (menuOf ("osc1", "osc")), expected) << "no YOURS section and no delete item";
}

TEST_F (PresetMenu, AUserPresetNamedLikeABuiltInOneIsTickedAndDeletable)
{
    choose (menuOf ("osc1", "osc"), "Soft Fold");
    // The user preset holds the module's current values, which are those of the built-in "Soft
    // Fold", so it is the one ticked under YOURS.
    ASSERT_TRUE (writeModulePreset ("osc", "Soft Fold", processor->getModuleParameterValues ("osc1")));
    ASSERT_TRUE (writeModulePreset ("osc", "Other", { { ".timbre", 9.0f } }));

    std::vector<Row> expected { header ("OSC1  PRESETS") };
    for (const auto& row : builtInRows ("osc", "Soft Fold"))
        expected.push_back (row);
    // "Other" is listed before "Soft Fold", and only a ticked user preset brings a Delete item
    // that names it.
    expected.insert (expected.end(), { separator, header ("YOURS"), { "Other" }, { "Soft Fold", true, true }, separator,
                                       { "Save these settings..." }, { "Delete \"Soft Fold\"" }, separator,
                                       { "Copy settings" }, { "Paste settings", false }, separator,
                                       { "Reset this module" } });
    const auto menu = menuOf ("osc1", "osc");
    EXPECT_EQ (rowsOf (menu), expected);

    // The counter is sampled before deleting so the test can confirm that the deletion recorded no
    // step.
    const auto steps = undoSteps();
    choose (menu, "Delete \"Soft Fold\"");
    EXPECT_FALSE (modulePresetFolder ("osc").getChildFile ("Soft Fold.txt").exists());
    EXPECT_EQ (listUserModulePresets ("osc"), juce::StringArray ("Other"));
    EXPECT_EQ (undoSteps(), steps) << "deleting is no edit of the patch";
}

TEST_F (PresetMenu, CopiedSettingsPasteIntoModulesOfTheSameTypeOnly)
{
    set ("osc2.timbre", 7.25f);
    set ("osc2.transpose", -5.0f);
    const auto steps = undoSteps();
    // Copies osc2's settings to the clipboard; the undo counter shows that copying changes
    // nothing.
    copyModuleSettings (*editor, "osc2", "osc");
    EXPECT_EQ (undoSteps(), steps) << "copying is no edit";

    const auto text = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE (text.startsWith ("qova-module:osc\n"));
    EXPECT_FALSE (text.containsChar ('\r'));
    EXPECT_FALSE (text.endsWithChar ('\n'));
    // Splitting on "\n" gives 11 lines: the header line plus ten parameter lines, each value
    // written with six decimals.
    const auto lines = juce::StringArray::fromTokens (text, "\n", "");
    ASSERT_EQ (lines.size(), 11);
    EXPECT_TRUE (lines.contains (".timbre=7.250000"));
    EXPECT_TRUE (lines.contains (".transpose=-5.000000"));

    auto rowFor = [] (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (const auto& row : rowsOf (menu))
            if (row.text == text)
                return row;
        return Row {};
    };

    // This menu is built while the clipboard holds osc2's settings.
    const auto oscMenu = menuOf ("osc5", "osc");
    EXPECT_TRUE (rowFor (oscMenu, "Paste settings").enabled);
    EXPECT_FALSE (rowFor (menuOf ("fltA", "flt"), "Paste settings").enabled) << "settings of another type";

    // What the menu pastes was read when it opened.
    copyModuleSettings (*editor, "osc1", "osc");
    choose (oscMenu, "Paste settings");
    EXPECT_NEAR (value ("osc5.timbre"), 7.25f, 1.0e-4f);
    EXPECT_NEAR (value ("osc5.transpose"), -5.0f, 1.0e-4f);
    // The whole paste, however many values it sets, is one step.
    EXPECT_EQ (undoSteps(), steps + 1) << "one undo step";
    // Every value of osc5 now matches osc2, not just the two that were set by hand.
    expectSameValues (processor->getModuleParameterValues ("osc5"), processor->getModuleParameterValues ("osc2"));
}

TEST_F (PresetMenu, PastingChangesOnlyWhatNamesTheModulesParameters)
{
    const auto before = processor->getModuleParameterValues ("osc1");
    const float symBefore = value ("osc1.sym");
    const auto steps = undoSteps();

    // Blanks around "=" stay in the suffix: no parameter has such a name.
    pasteModuleSettings (*editor, "osc1", "qova-module:osc\n.timbre = 9.000000\n.sym =1\n. order=1");
    // Exact equality holds: no value moved even slightly.
    EXPECT_EQ (processor->getModuleParameterValues ("osc1"), before);
    EXPECT_EQ (undoSteps(), steps) << "nothing changed, so no undo step";

    // Another module's parameter, lines without "=", non-numbers and non-finite values.
    set ("osc12.timbre", 1.0f);
    // The first line is not a valid header yet the paste goes ahead. CRLF endings are accepted,
    // the padded ".timbre" line is trimmed and read as 6.5 despite the trailing letters, and "nan"
    // is rejected.
    pasteModuleSettings (*editor, "osc1",
                         "anything\r\n2.timbre=8\r\njunk\r\n.sym=nan\r\n  .timbre=6.5xyz  \r\n.order=");
    // "2.timbre" joined to "osc1" would spell "osc12.timbre", so this checks that the suffix
    // cannot reach osc12.
    EXPECT_EQ (value ("osc12.timbre"), 1.0f) << "the suffix may not reach osc12";
    EXPECT_NEAR (value ("osc1.timbre"), 6.5f, 1.0e-4f);
    EXPECT_EQ (value ("osc1.sym"), symBefore);
    EXPECT_EQ (undoSteps(), steps + 1);

    // Duplicate suffixes are both kept, in text order, and are not merged.
    EXPECT_EQ (parseModuleSettingsText ("qova-module:osc\n.timbre=2\n.timbre=3"),
               (ParameterValueList { { ".timbre", 2.0f }, { ".timbre", 3.0f } }));
    EXPECT_TRUE (parseModuleSettingsText (".timbre=2").empty()) << "the first line is always the header";
}

TEST_F (PresetMenu, ApplyingAndResettingAreOneUndoStepEach)
{
    auto steps = undoSteps();
    // A built-in preset is applied as exactly one undo step.
    choose (menuOf ("osc1", "osc"), "Deep Fold");
    EXPECT_EQ (undoSteps(), ++steps);
    EXPECT_EQ (value ("osc1.timbre"), 7.5f);
    EXPECT_EQ (panelOf ("osc1")->presetName, "Deep Fold") << "the button follows at once";

    // A user preset is read when it is chosen, not when the menu opened.
    ASSERT_TRUE (writeModulePreset ("osc", "Mine", { { ".timbre", 1.0f } }));
    const auto menu = menuOf ("osc1", "osc");
    // The same file is overwritten after the menu was built, now with a second value.
    ASSERT_TRUE (writeModulePreset ("osc", "Mine", { { ".timbre", 2.0f }, { ".sym", 3.0f } }));
    choose (menu, "Mine");
    EXPECT_EQ (undoSteps(), ++steps);
    EXPECT_EQ (value ("osc1.timbre"), 2.0f);
    EXPECT_EQ (value ("osc1.sym"), 3.0f);
    // The reset value of `order` is still there.
    EXPECT_EQ (value ("osc1.order"), 1.0f) << "parameters the preset does not list keep their values";
    EXPECT_EQ (panelOf ("osc1")->presetName, "Mine");

    choose (menu, "Mine"); // the same values again: no change, no step
    EXPECT_EQ (undoSteps(), steps);

    choose (menuOf ("osc1", "osc"), "Reset this module");
    EXPECT_EQ (undoSteps(), ++steps);
    // The expected values come from a new processor that resets the same module, so Reset must
    // equal a fresh reset.
    EXPECT_EQ (processor->getModuleParameterValues ("osc1"), (
                   []
                   {
                       TalvorProcessor fresh;
                       fresh.resetModuleParameters ("osc1");
                       return fresh.getModuleParameterValues ("osc1");
                   }()));
    // After a reset the panel shows "Custom" rather than any preset name.
    EXPECT_EQ (panelOf ("osc1")->presetName, "Custom");

    // Undoing one step takes back the reset, which brings back the "Mine" values.
    processor->undoRedo (-1);
    EXPECT_EQ (value ("osc1.timbre"), 2.0f) << "undo brings the preset back";
}

TEST_F (PresetMenu, SaveDialogSavesUnderTheTrimmedNameAndOnlyThen)
{
    // A value is set by hand so the saved preset differs from the reset state.
    set ("osc1.timbre", 4.4f);
    const auto steps = undoSteps();
    choose (menuOf ("osc1", "osc"), "Save these settings...");

    auto* dialog = saveDialog();
    ASSERT_NE (dialog, nullptr);
    // The dialog title uses the module key in capitals.
    EXPECT_EQ (dialog->getName(), "Save OSC1 settings");
    EXPECT_EQ (dialog->getNumButtons(), 2);
    ASSERT_NE (dialog->getTextEditor ("name"), nullptr);
    EXPECT_TRUE (dialog->getTextEditorContents ("name").isEmpty());
    // The name field must show plain text, with no password character.
    EXPECT_FALSE (dialog->getTextEditor ("name")->getPasswordCharacter() != 0);

    // The padded name is stored trimmed, as "Warm One".
    dialog->getTextEditor ("name")->setText ("  Warm One  ");
    pressDialogButton (*dialog, "Save");
    EXPECT_EQ (saveDialog(), nullptr) << "the dialog is gone";
    EXPECT_EQ (listUserModulePresets ("osc"), juce::StringArray ("Warm One"));
    // The saved file matches the module to the six decimals the text keeps.
    expectSameValues (readUserModulePreset ("osc", "Warm One"), processor->getModuleParameterValues ("osc1"));
    EXPECT_EQ (panelOf ("osc1")->presetName, "Warm One");
    EXPECT_EQ (undoSteps(), steps) << "saving is no edit of the patch";

    // Cancel with a valid name and Save with a blank name both close the dialog without adding a
    // preset.
    for (const auto& [name, button] : { std::pair<const char*, const char*> { "Other", "Cancel" },
                                        std::pair<const char*, const char*> { "   ", "Save" } })
    {
        saveModulePresetDialog (*editor, "osc1", "osc");
        ASSERT_NE (saveDialog(), nullptr);
        saveDialog()->getTextEditor ("name")->setText (name);
        pressDialogButton (*saveDialog(), button);
        EXPECT_EQ (saveDialog(), nullptr);
        EXPECT_EQ (listUserModulePresets ("osc"), juce::StringArray ("Warm One")) << button;
    }
}

TEST_F (PresetMenu, ActionsDoNothingOnceTheEditorIsGone)
{
    // A valid osc header is placed on the clipboard, so running Paste would change osc1 if the
    // action were still live.
    juce::SystemClipboard::copyTextToClipboard ("qova-module:osc\n.timbre=9");
    const auto menu = menuOf ("osc1", "osc");
    saveModulePresetDialog (*editor, "osc1", "osc");
    auto* dialog = saveDialog();
    ASSERT_NE (dialog, nullptr);
    dialog->getTextEditor ("name")->setText ("Late");

    // The editor is destroyed while both the menu and the save dialog are still around.
    editor.reset();
    const auto before = processor->getModuleParameterValues ("osc1");
    const auto steps = undoSteps();

    // Runs every action the stale menu holds, including Paste, Reset and the built-in presets.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().action != nullptr)
            it.getItem().action();

    pressDialogButton (*dialog, "Save");
    EXPECT_EQ (processor->getModuleParameterValues ("osc1"), before);
    EXPECT_EQ (undoSteps(), steps);
    EXPECT_TRUE (listUserModulePresets ("osc").isEmpty());
    // The dialog still closes even though it saved nothing.
    EXPECT_EQ (saveDialog(), nullptr);
}

TEST_F (PresetMenu, OnlyTypesWithBuiltInPresetsGetAPresetButton)
{
    // The osc and flt panels get the callback; the looper and the output get none.
    for (const auto* key : { "osc1", "fltA" })
    {
        ASSERT_NE (panelOf (key), nullptr) << key;
        EXPECT_TRUE (panelOf (key)->onPresetMenu != nullptr) << key;
    }

    for (const auto* key : { "loopA", "out" })
    {
        ASSERT_NE (panelOf (key), nullptr) << key;
        EXPECT_FALSE (panelOf (key)->onPresetMenu != nullptr) << key;
    }

    // The button opens the menu next to itself.
    auto& panel = *panelOf ("osc1");
    // The panel is passed as the place the menu opens from; the modal count afterwards shows that
    // the menu is up.
    panel.onPresetMenu (&panel);
    pumpMessages (50);
    EXPECT_GT (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // Dismisses the menu so it does not outlive this test.
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (50);
}

TEST_F (PresetMenu, TheTimerBringsKnobMovesToTheButtons)
{
    auto& shown = *panelOf ("osc2");
    auto& hidden = *panelOf ("fltA");
    // Hiding fltA lets the test show that the timer skips hidden panels.
    hidden.setVisible (false);

    // Applying the values directly bypasses the menu, so neither panel's name changes until the
    // timer catches up.
    processor->applyParameterValues ("osc2", builtInModulePresets ("osc")[4].values); // Bell, set by hand
    processor->applyParameterValues ("fltA", builtInModulePresets ("flt")[0].values);
    EXPECT_EQ (shown.presetName, "Custom");

    EXPECT_TRUE (marrowind::test::pumpMessagesUntil ([&] { return shown.presetName == "Bell"; }, 2000))
        << "within half a second of editor ticks";
    EXPECT_EQ (hidden.presetName, "Custom") << "hidden panels are left alone";

    // An explicit refresh leaves osc1, which holds its SetUp reset values, showing "Custom".
    editor->refreshPresetNames();
    EXPECT_EQ (panelOf ("osc1")->presetName, "Custom");
}

//==============================================================================
// Saving under a name that is taken, and saving that fails.

namespace
{
/** The alert window on screen titled `title`, once the message loop has shown it. */
juce::AlertWindow* alertTitled (const juce::String& title)
{
    // Scans the desktop's top-level components on each round for a showing alert with this title.
    // If several match, the last one is kept, and the function returns null when the wait times
    // out.
    juce::AlertWindow* found = nullptr;
    marrowind::test::pumpMessagesUntil (
        [&] {
            auto& desktop = juce::Desktop::getInstance();
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
                    if (alert->getName() == title && alert->isShowing())
                        found = alert;
            return found != nullptr;
        },
        2000);
    return found;
}

/** The value of one suffix in a preset, or NaN. */
float valueIn (const ParameterValueList& values, const juce::String& suffix)
{
    // The first match wins. NaN on a miss makes `EXPECT_NEAR` fail instead of accepting a default
    // of zero.
    for (const auto& [s, v] : values)
        if (s == suffix)
            return v;
    return std::nanf ("");
}

/** Presses the button and waits until the alert has gone. */
void answer (juce::AlertWindow* alert, const juce::String& button)
{
    ASSERT_NE (alert, nullptr);
    // The `SafePointer` turns null if the alert is deleted, so the wait below never touches a
    // freed window.
    juce::Component::SafePointer<juce::AlertWindow> safe (alert);
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == button)
            b->triggerClick();
    EXPECT_TRUE (marrowind::test::pumpMessagesUntil ([&] { return safe == nullptr || ! safe->isShowing(); }, 2000));
    // The extra pumping lets handlers that run after the alert closes finish.
    marrowind::test::pumpMessages (30);
}
} // namespace

TEST_F (PresetMenu, ANameThatMakesAnotherPresetsFileNameAsksBeforeReplacingIt)
{
    set ("osc1.timbre", 2.0f);
    // The colon is dropped when the file is named, so the preset is listed as "Lead Soft".
    ASSERT_TRUE (writeModulePreset ("osc", "Lead: Soft", processor->getModuleParameterValues ("osc1")));
    ASSERT_EQ (listUserModulePresets ("osc"), juce::StringArray ("Lead Soft"));
    const auto file = modulePresetFolder ("osc").getChildFile ("Lead Soft.txt");
    // The first contents are kept so the test can confirm that Cancel left the file byte for byte.
    const auto first = file.loadFileAsString();
    set ("osc1.timbre", 7.0f);

    const auto saveAs = [this] (const juce::String& name) {
        saveModulePresetDialog (*editor, "osc1", "osc");
        ASSERT_NE (saveDialog(), nullptr);
        saveDialog()->getTextEditor ("name")->setText (name);
        pressDialogButton (*saveDialog(), "Save");
    };

    // "Lead Soft?" makes the same file name: the question comes first, and Cancel keeps it.
    saveAs ("Lead Soft?");
    auto* question = alertTitled ("Replace preset?");
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getDescription(),
               "Replace preset?. The OSC preset \"Lead Soft\" already exists. Replace it with these settings?");
    // Stores an image of the question for visual checks.
    marrowind::test::saveSnapshot (*question, "preset-replace-question");
    answer (question, "Cancel");
    EXPECT_EQ (file.loadFileAsString(), first);

    // Replace writes the new settings.
    saveAs ("Lead Soft?");
    answer (alertTitled ("Replace preset?"), "Replace");
    EXPECT_NEAR (valueIn (readUserModulePreset ("osc", "Lead Soft"), ".timbre"), 7.0f, 1.0e-4f);
    EXPECT_EQ (panelOf ("osc1")->presetName, "Lead Soft");

    // The preset's own name updates it without a question.
    set ("osc1.timbre", 3.0f);
    // Saving under the existing name itself overwrites the file with no modal question, and there
    // is still only one preset.
    saveAs ("Lead Soft");
    marrowind::test::pumpMessages (50);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << "no question";
    EXPECT_NEAR (valueIn (readUserModulePreset ("osc", "Lead Soft"), ".timbre"), 3.0f, 1.0e-4f);
    EXPECT_EQ (listUserModulePresets ("osc"), juce::StringArray ("Lead Soft"));
}

TEST_F (PresetMenu, ASaveThatCannotBeWrittenIsSaid)
{
    saveModulePresetDialog (*editor, "osc1", "osc");
    ASSERT_NE (saveDialog(), nullptr);
    saveDialog()->getTextEditor ("name")->setText ("No Room");
    {
        // The limit holds only while Save is pressed. The alert is looked for after the scope
        // ends.
        const marrowind::test::FileSizeLimit fullDisk (40); // far less than the module's lines
        pressDialogButton (*saveDialog(), "Save");
    }

    auto* alert = alertTitled ("Preset could not be saved");
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getDescription(), "Preset could not be saved. Marrowind could not write this preset to Module Presets. "
                                        "Your current patch is unchanged.");
    marrowind::test::saveSnapshot (*alert, "preset-save-failed");
    // The failed write leaves no preset listed, and the panel name stays "Custom".
    EXPECT_TRUE (listUserModulePresets ("osc").isEmpty());
    EXPECT_EQ (panelOf ("osc1")->presetName, "Custom");
    answer (alert, "OK");
}
