/*
 * Checks the system menu and the cable-flow menu that the editor builds. Each built
 * juce::PopupMenu is read back into plain MenuItemView records, and the stored item actions are
 * run directly instead of clicked. Each fixture test opens a fresh editor on the rig's processor.
 * The undo tests count history entries before and after one action, then step back through the
 * editor to see the earlier state return. The flow tests cover setFlowMode, readFlowMode and the
 * mode the editor starts in, and the last test covers applySavedLook.
 */
#include "EditorTestRig.h"

#include "editor/EditorMenus.h"
#include "editor/look/Theme.h"

using namespace marrowind::test;

namespace
{
// Adds no members: every test gets its processor, state() and openEditor() from EditorRig.
class EditorMenus : public EditorRig
{
};

// Holds the fields of one menu item that these tests compare. subMenu is a raw pointer into the
// menu it was read from, so that menu must stay alive while the view is used.
struct MenuItemView
{
    juce::String text;
    bool separator = false;
    bool ticked = false;
    bool enabled = true;
    int id = 0;
    const juce::PopupMenu* subMenu = nullptr;
    std::function<void()> action;
};

// Walks only the top level, because MenuItemIterator searches recursively only when asked. A
// submenu therefore appears as one entry with subMenu set, and its items need a second itemsOf
// call.
std::vector<MenuItemView> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItemView> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // The braced values must follow MenuItemView's field order: text, separator, ticked,
        // enabled, id, subMenu, action.
        items.push_back ({ item.text, item.isSeparator, item.isTicked, item.isEnabled, item.itemID,
                           item.subMenu.get(), item.action });
    }

    return items;
}

// Returns the first item whose text matches exactly. When none matches, it records a non-fatal
// failure and returns an empty item whose action is null, so a later run() fails its assertion
// instead of calling nothing.
const MenuItemView& itemNamed (const std::vector<MenuItemView>& items, const juce::String& text)
{
    for (const auto& item : items)
        if (item.text == text)
            return item;

    // Static, so the returned reference stays valid after this function returns.
    static const MenuItemView none;
    ADD_FAILURE() << "no item " << text;
    return none;
}

void run (const MenuItemView& item)
{
    // ASSERT in a void helper returns only from the helper: a missing action is reported and not
    // called, and the test goes on.
    ASSERT_TRUE (item.action != nullptr) << item.text;
    item.action();
}

int undoEntries (TalvorProcessor& processor)
{
    return (int) processor.getUndoHistory().entries.size();
}
} // namespace

//==============================================================================
TEST_F (EditorMenus, SystemMenuItemsInOrder)
{
    auto& editor = openEditor();
    const auto items = itemsOf (buildSystemMenu (editor));

    // An empty string marks a separator: the loop expects a separator exactly where the text is
    // empty. It also expects a submenu only at index 4, "Case size".
    const char* expected[] = { "Open AI Patch Assistant...",
                               "",
                               "MIDI + OSC connections...",
                               "Sound direction / Random settings...",
                               "Case size",
                               "",
                               "Random patches use MIDI input",
                               "Randomize system  (rack + patch)",
                               "Clear system  (silence + init)" };

    // Fatal, so that the index loop below never reads past either array.
    ASSERT_EQ (items.size(), std::size (expected));

    for (size_t i = 0; i < items.size(); ++i)
    {
        SCOPED_TRACE (expected[i]);
        EXPECT_EQ (items[i].text, expected[i]);
        EXPECT_EQ (items[i].separator, juce::String (expected[i]).isEmpty());
        EXPECT_TRUE (items[i].enabled);
        EXPECT_EQ (items[i].subMenu != nullptr, i == 4);
    }
}

TEST_F (EditorMenus, CaseSizeListsEveryEvenSizeAndTicksOnlyTheCurrent)
{
    auto& editor = openEditor();

    // The values 4 and 24 are the two ends of the list. No item's size equals 13, so for 13 the
    // test expects nothing ticked.
    for (int current : { 24, 12, 4, 13 })
    {
        SCOPED_TRACE (current);
        processor->setCabinetSize (current);
        const auto menu = buildSystemMenu (editor);
        // The menu is kept in a named variable because the submenu pointer read from it is only
        // valid while the menu lives.
        const auto caseSizes = itemsOf (*itemNamed (itemsOf (menu), "Case size").subMenu);
        ASSERT_EQ (caseSizes.size(), 11u);

        for (size_t i = 0; i < caseSizes.size(); ++i)
        {
            // Item i stands for 4 + 2i: i = 0 gives 4 and i = 10 gives 24, which makes eleven
            // items.
            const int size = 4 + 2 * (int) i;
            EXPECT_EQ (caseSizes[i].text, juce::String (size) + " RKV case");
            EXPECT_EQ (caseSizes[i].ticked, size == current) << size;
            EXPECT_TRUE (caseSizes[i].enabled);
        }
    }
}

TEST_F (EditorMenus, ChoosingACaseSizeIsOneUndoStep)
{
    auto& editor = openEditor();
    processor->setCabinetSize (24);
    const int before = undoEntries (*processor);
    const auto menu = buildSystemMenu (editor);

    run (itemNamed (itemsOf (*itemNamed (itemsOf (menu), "Case size").subMenu), "12 RKV case"));
    EXPECT_EQ (processor->getCabinetSize(), 12);
    // With no entries yet the action is expected to leave two, otherwise exactly one more, so the
    // whole resize is a single undo step.
    EXPECT_EQ (undoEntries (*processor), before == 0 ? 2 : before + 1);

    // One step back must give 24 again, the size set before the menu was built.
    editor.stepPatchHistory (-1);
    EXPECT_EQ (processor->getCabinetSize(), 24);
}

TEST_F (EditorMenus, ClearSystemIsOneUndoStep)
{
    auto& editor = openEditor();
    const auto modulesBefore = processor->getCabinetModuleKeys();
    // The rack must start with modules, or getting them back after the undo would prove nothing.
    ASSERT_FALSE (modulesBefore.isEmpty());
    const int before = undoEntries (*processor);

    run (itemNamed (itemsOf (buildSystemMenu (editor)), "Clear system  (silence + init)"));
    EXPECT_EQ (undoEntries (*processor), before == 0 ? 2 : before + 1);
    EXPECT_TRUE (editor.historyBackButton.isEnabled());

    editor.stepPatchHistory (-1);
    EXPECT_EQ (processor->getCabinetModuleKeys(), modulesBefore);
}

TEST_F (EditorMenus, RandomizeSystemActsAsARandomClick)
{
    auto& editor = openEditor();
    const int before = undoEntries (*processor);

    // No toolbar file is written here, so aiRandom keeps its default. The item then records one
    // undo step and opens no AI window.
    run (itemNamed (itemsOf (buildSystemMenu (editor)), "Randomize system  (rack + patch)"));
    EXPECT_EQ (undoEntries (*processor), before == 0 ? 2 : before + 1);
    EXPECT_EQ (editor.aiWindow, nullptr);
}

TEST_F (EditorMenus, RandomizeSystemFollowsTheAiChoice)
{
    // Written before the editor opens so that the editor reads it at construction and aiRandom
    // starts on.
    writeToolbarFile ("<AIToolbar random=\"1\" repatch=\"0\"/>");
    auto& editor = openEditor();
    ASSERT_TRUE (editor.aiRandom);
    const int before = undoEntries (*processor);

    run (itemNamed (itemsOf (buildSystemMenu (editor)), "Randomize system  (rack + patch)"));
    EXPECT_NE (editor.aiWindow, nullptr);
    // Under the AI choice the item only opens the window, so no history entry is added yet.
    EXPECT_EQ (undoEntries (*processor), before);
}

TEST_F (EditorMenus, RandomPatchesUseMidiInputFlipsWhatItShowed)
{
    auto& editor = openEditor();
    // With the property removed the item shows ticked, so an absent randomMidi counts as on.
    state().removeProperty ("randomMidi", nullptr);

    const auto firstMenu = buildSystemMenu (editor);
    // A copy, so its action keeps the ticked state it was built with, and running it again repeats
    // the same write.
    const auto first = itemNamed (itemsOf (firstMenu), "Random patches use MIDI input");
    EXPECT_TRUE (first.ticked);

    run (first);
    EXPECT_FALSE ((bool) state()["randomMidi"]);

    // The item stores the opposite of what its menu showed, even when chosen twice.
    run (first);
    EXPECT_FALSE ((bool) state()["randomMidi"]);

    // A rebuilt menu reads the stored false, so its item stores true.
    const auto secondMenu = buildSystemMenu (editor);
    const auto second = itemNamed (itemsOf (secondMenu), "Random patches use MIDI input");
    EXPECT_FALSE (second.ticked);
    run (second);
    EXPECT_TRUE ((bool) state()["randomMidi"]);
}

TEST_F (EditorMenus, AssistantAndConnectionsOpen)
{
    auto& editor = openEditor();
    const auto items = itemsOf (buildSystemMenu (editor));

    run (itemNamed (items, "Open AI Patch Assistant..."));
    EXPECT_NE (editor.aiWindow, nullptr);

    run (itemNamed (items, "MIDI + OSC connections..."));
    // The connections box may appear only after messages are delivered, so this pumps them, up to
    // the given limit of 1000, until a CallOutBox is a child of the editor's content.
    const bool opened = pumpMessagesUntil ([&]
    {
        for (auto* child : editor.content.getChildren())
            if (dynamic_cast<juce::CallOutBox*> (child) != nullptr)
                return true;
        return false;
    }, 1000);
    EXPECT_TRUE (opened);
}

TEST_F (EditorMenus, SystemMenuActionsOutlivingTheEditorDoNothing)
{
    auto& editor = openEditor();
    // The copied actions are run after the editor is destroyed. The expected count of zero shows
    // that none of them recorded an edit.
    const auto items = itemsOf (buildSystemMenu (editor));
    // Qualified, because the local reference named editor hides the fixture's member.
    EditorRig::editor.reset();

    for (const auto& item : items)
        if (item.action != nullptr)
            item.action();

    EXPECT_EQ (undoEntries (*processor), 0);
}

//==============================================================================
TEST_F (EditorMenus, FlowMenuTicksTheCurrentMode)
{
    auto& editor = openEditor();

    for (int mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        // Ids and modes line up for 1 and 2. Mode 0, off, ticks the third item, whose id is 3.
        editor.cableOverlay.flowMode = mode;
        const auto items = itemsOf (buildFlowMenu (editor));
        ASSERT_EQ (items.size(), 3u);

        EXPECT_EQ (items[0].text, "Simple - direction and strength");
        EXPECT_EQ (items[1].text, "Detailed - traces and selected cable readout");
        EXPECT_EQ (items[2].text, "Off");
        EXPECT_EQ (items[0].id, 1);
        EXPECT_EQ (items[1].id, 2);
        EXPECT_EQ (items[2].id, 3);
        EXPECT_EQ (items[0].ticked, mode == 1);
        EXPECT_EQ (items[1].ticked, mode == 2);
        EXPECT_EQ (items[2].ticked, mode == 0);
    }
}

TEST_F (EditorMenus, FlowChoicesAreStoredAndShown)
{
    auto& editor = openEditor();

    // Result 3, "Off", stores mode 0 and also clears the flow flag and the toggle. Results 1 and 2
    // store that mode with flow on.
    setFlowMode (editor, 3);
    EXPECT_EQ (editor.cableOverlay.flowMode, 0);
    EXPECT_EQ ((int) state()["flowMode"], 0);
    EXPECT_FALSE ((bool) state()["flow"]);
    EXPECT_FALSE (editor.flowButton.getToggleState());

    setFlowMode (editor, 2);
    EXPECT_EQ (editor.cableOverlay.flowMode, 2);
    EXPECT_EQ ((int) state()["flowMode"], 2);
    EXPECT_TRUE ((bool) state()["flow"]);
    EXPECT_TRUE (editor.flowButton.getToggleState());

    setFlowMode (editor, 1);
    EXPECT_EQ ((int) state()["flowMode"], 1);

    // Dismissed, unknown, or no editor any more: nothing changes.
    for (int result : { 0, 4, -1 })
        setFlowMode (editor, result);
    // A null editor must be ignored, which the unchanged mode 1 below shows.
    setFlowMode (nullptr, 3);
    EXPECT_EQ (editor.cableOverlay.flowMode, 1);
    EXPECT_EQ ((int) state()["flowMode"], 1);
}

TEST (FlowMode, ReadFromTheState)
{
    struct Case
    {
        juce::var flow;
        juce::var mode;
        int expected;
    };

    // Without a mode, flow false gives 0 and anything else gives 1. A numeric mode is held to 0..2
    // (9 gives 2, -4 gives 0) and wins over flow false. The strings "nan" and "inf" give what an
    // absent mode would.
    const Case cases[] = {
        { {}, {}, 1 },     { false, {}, 0 },   { true, {}, 1 },   { {}, 9, 2 },
        { {}, -4, 0 },     { false, 2, 2 },    { {}, "nan", 1 },  { false, "inf", 0 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree state ("PARAMS");
        // A void var in a case means the property is left unset rather than written empty.
        if (! c.flow.isVoid())
            state.setProperty ("flow", c.flow, nullptr);
        if (! c.mode.isVoid())
            state.setProperty ("flowMode", c.mode, nullptr);

        EXPECT_EQ (readFlowMode (state), c.expected) << c.flow.toString() << " / " << c.mode.toString();
    }
}

TEST_F (EditorMenus, TheEditorStartsInTheStoredFlowMode)
{
    // Set before the editor opens: flow false with no flowMode reads as mode 0, so the editor
    // starts with flow off.
    state().setProperty ("flow", false, nullptr);
    auto& editor = openEditor();
    EXPECT_EQ (editor.cableOverlay.flowMode, 0);
    EXPECT_FALSE (editor.flowButton.getToggleState());
}

//==============================================================================
TEST_F (EditorMenus, SavedLookIsAppliedAfterAnAiEdit)
{
    auto& editor = openEditor();
    talvor::selectPanelFinish (2);
    talvor::selectCableColourSet (1);

    state().setProperty ("theme", 11, nullptr);
    state().setProperty ("cableway", 4, nullptr);
    // Set away from -2 so that the check after the call shows applySavedLook wrote it.
    editor.favouriteCache.undoPosition = 3;

    applySavedLook (editor);
    EXPECT_EQ (talvor::theme().currentFinish, 11);
    EXPECT_EQ (talvor::theme().currentCableSet, 4);
    EXPECT_EQ (editor.favouriteCache.undoPosition, -2);

    // Without a stored look, the current one stays.
    state().removeProperty ("theme", nullptr);
    state().removeProperty ("cableway", nullptr);
    applySavedLook (editor);
    EXPECT_EQ (talvor::theme().currentFinish, 11);
    EXPECT_EQ (talvor::theme().currentCableSet, 4);
}
