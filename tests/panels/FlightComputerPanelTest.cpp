/*
 * Tests the flight computer panel inside an open editor. It checks the placement and bindings of
 * its knobs, order box, RUN button and jacks, and how presses map onto its eight slot cells. It
 * checks that the loaded slot is drawn in the accent colour under two finishes, and how the slot
 * menu is built from a factory catalogue and library folders. It also checks that a menu result
 * becomes the slot's source property in one undo step, and that a menu left open while the editor
 * closes changes nothing. itemsOf and find turn juce menus into plain Item trees so the checks
 * compare values.
 */
#include "editor/EditorTestRig.h"
#include "editor/look/Theme.h"
#include "engine/PatchState.h"
#include "modules/FlightComputer.h"
#include "panels/FlightComputerPanel.h"

#include <gtest/gtest.h>

#include <vector>

using marrowind::test::makeMouseEvent;
using marrowind::test::pumpMessages;
using marrowind::test::renderComponent;
using marrowind::test::saveSnapshot;

namespace
{
/** One item of a pop-up menu: its id, text and, for a sub-menu, its items. */
struct Item
{
    int id = 0;
    juce::String text;
    std::vector<Item> children;
    // Copied from the juce item, so headers and separators can be told apart from choices.
    bool isHeader = false, isSeparator = false;
};

// Copies one menu level in order and recurses through each sub-menu into children, so nested menus
// become a tree.
std::vector<Item> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        Item entry { item.itemID, item.text, {}, item.isSectionHeader, item.isSeparator };
        if (item.subMenu != nullptr)
            entry.children = itemsOf (*item.subMenu);
        items.push_back (std::move (entry));
    }
    return items;
}

// First match at this level only, or null; the pointer stays valid only while the vector lives.
const Item* find (const std::vector<Item>& items, const juce::String& text)
{
    for (const auto& item : items)
        if (item.text == text)
            return &item;
    return nullptr;
}

// Builds a catalogue entry with only its category and name set, which is all the menu builder is
// given here.
FactoryPreset entry (const char* category, const char* name)
{
    FactoryPreset preset;
    preset.category = category;
    preset.name = name;
    return preset;
}

class FlightComputerPanelTest : public marrowind::test::EditorRig
{
protected:
    void SetUp() override
    {
        // The base setup runs before the editor opens. The ASSERT stops the test here if the
        // editor has no computer panel.
        EditorRig::SetUp();
        openEditor();
        ASSERT_NE (editor->computerPanel, nullptr);
    }

    talvor::FlightComputerPanel& panel() { return *editor->computerPanel; }

    // Reads the slot's stored source from the patch state as a string.
    juce::String slotSource (int slot) { return state().getProperty (computerSlotProperty (slot)).toString(); }

    // The undo history's change counter, compared before and after to count undo steps.
    int64_t undoChanges() const { return processor->getUndoHistory().changeCounter; }
};

// Puts finish 4 back on scope exit, even after a failed assertion, so a finish chosen in one test
// does not leak into the next.
struct FinishRestorer
{
    ~FinishRestorer() { talvor::selectPanelFinish (4); }
};
} // namespace

//==============================================================================
TEST_F (FlightComputerPanelTest, ControlsJacksAndFaceSitWhereTheyBelong)
{
    auto& p = panel();
    EXPECT_EQ (p.getBounds(), juce::Rectangle<int> (0, 0, 300, 440));
    EXPECT_EQ (p.title, "FLIGHT COMPUTER");
    EXPECT_EQ (p.subtitle, "8-SLOT PRESET COMPUTER");
    EXPECT_EQ (p.instanceLabel, "");
    EXPECT_FALSE (p.showMakerPlate);
    // -1 until the panel shows a slot.
    EXPECT_EQ (p.shownSlot, -1);
    // The panel drives the processor's first flight computer module.
    EXPECT_EQ (p.computer, processor->prg.modules[0]);

    EXPECT_EQ (p.rate->getBounds(), juce::Rectangle<int> (20, 56, 74, 84));
    EXPECT_EQ (p.slots->getBounds(), juce::Rectangle<int> (104, 56, 74, 84));
    EXPECT_EQ (p.morph->getBounds(), juce::Rectangle<int> (188, 56, 74, 84));
    EXPECT_EQ (p.order->getBounds(), juce::Rectangle<int> (20, 158, 152, 22));
    EXPECT_EQ (p.run.getBounds(), juce::Rectangle<int> (188, 158, 74, 22));
    EXPECT_EQ (p.advanceIn->getBounds(), juce::Rectangle<int> (24, 372, 34, 46));
    EXPECT_EQ (p.changeOut->getBounds(), juce::Rectangle<int> (232, 372, 34, 46));

    EXPECT_EQ (p.rate->parameterId, "prgA.rate");
    EXPECT_EQ (p.slots->parameterId, "prgA.slots");
    EXPECT_EQ (p.morph->parameterId, "prgA.morph");
    EXPECT_EQ (p.rate->label.getText(), "RATE");
    EXPECT_EQ (p.morph->label.getText(), "MORPH");
    EXPECT_EQ ((int) p.morph->slider.getProperties()["caprole"], 1);
    EXPECT_EQ ((int) p.rate->slider.getProperties()["caprole"], 0);

    // Three items whose ids are their index plus one: index 2 has id 3.
    ASSERT_EQ (p.order->comboBox.getNumItems(), 3);
    EXPECT_EQ (p.order->comboBox.getItemText (1), "PING-PONG");
    EXPECT_EQ (p.order->comboBox.getItemId (2), 3);

    // ADV is input port 0 of the same module. It shares kind 2 with CHG, which is an output.
    EXPECT_EQ (p.advanceIn->moduleIndex, processor->prg.indices[0]);
    EXPECT_EQ (p.advanceIn->portIndex, 0);
    EXPECT_EQ (p.advanceIn->isOutput, 0);
    EXPECT_EQ (p.advanceIn->kind, 2);
    EXPECT_EQ (p.advanceIn->label, "ADV");
    EXPECT_EQ (p.changeOut->isOutput, 1);
    EXPECT_EQ (p.changeOut->kind, 2);
    EXPECT_EQ (p.changeOut->label, "CHG");

    // The jacks join the editor's list, so cables reach the drawer's computer.
    EXPECT_NE (std::find (editor->jacks.begin(), editor->jacks.end(), p.changeOut.get()), editor->jacks.end());

    // RUN toggles the switch and follows it.
    auto* run = processor->getParameterState().getRawParameterValue ("prgA.run");
    // The click writes the parameter synchronously, so no pump is needed before the next check.
    // The later external write reaches the button only after pumping.
    EXPECT_EQ (run->load(), 0.0f);
    marrowind::test::click (p.run);
    EXPECT_EQ (run->load(), 1.0f);
    EXPECT_TRUE (p.run.getToggleState());
    auto* parameter = processor->getParameterState().getParameter ("prgA.run");
    parameter->setValueNotifyingHost (0.0f);
    pumpMessages (20);
    EXPECT_FALSE (p.run.getToggleState());
}

TEST_F (FlightComputerPanelTest, APressOnASlotAsksForItsMenuWithAnyButton)
{
    auto& p = panel();
    std::vector<int> asked;
    // Replaces the editor's handler with a recorder, so no menu opens.
    p.onSlotClicked = [&] (int slot) { asked.push_back (slot); };

    // The same point gives slot 2 for left, right and middle presses.
    for (const auto buttons : { juce::ModifierKeys::leftButtonModifier, juce::ModifierKeys::rightButtonModifier,
                                juce::ModifierKeys::middleButtonModifier })
        p.mouseDown (makeMouseEvent (p, { 155, 231 }, buttons));
    EXPECT_EQ (asked, (std::vector<int> { 2, 2, 2 }));

    asked.clear();
    // The cells sit on a 62-pixel pitch in 4 columns and 2 rows. (26, 226) lands at the edge of
    // column 0, row 0, and (237, 313) inside column 3, row 1, which is slot 7.
    p.mouseDown (makeMouseEvent (p, { 26, 226 }, juce::ModifierKeys::leftButtonModifier));  // slot 1's corner
    p.mouseDown (makeMouseEvent (p, { 237, 313 }, juce::ModifierKeys::leftButtonModifier)); // slot 8
    EXPECT_EQ (asked, (std::vector<int> { 0, 7 }));

    // Between the cells, on the header or elsewhere on the face: nothing.
    asked.clear();
    // These points fall in the gap between cells, on the header, and below the grid.
    for (const auto point : { juce::Point<int> (60, 240), juce::Point<int> (150, 20), juce::Point<int> (52, 239),
                              juce::Point<int> (150, 330) })
        p.mouseDown (makeMouseEvent (p, point, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (asked.empty());
}

TEST_F (FlightComputerPanelTest, TheLoadedSlotLightsInTheAccentColour)
{
    FinishRestorer restorer;
    auto& p = panel();

    // Before any change the module's slot 0 is lit.
    auto image = renderComponent (p);
    // loadedSlot starts at 0, so the first cell's pixel (31, 239) is lit.
    EXPECT_EQ (image.getPixelAt (31, 239), talvor::PanelBase::accentColour());

    for (const int finish : { 4, 11 })
    {
        talvor::selectPanelFinish (finish);
        // The slot is written to the module's atomic and the editor's timer pulls it into the
        // panel. Slot 2 is column 2, so its pixel is (31 + 62 * 2, 239) = (155, 239).
        processor->prg.modules[0]->loadedSlot.store (2);
        editor->timerCallback();

        image = renderComponent (p);
        EXPECT_EQ (image.getPixelAt (155, 239), talvor::PanelBase::accentColour()) << finish;
        EXPECT_NE (image.getPixelAt (31, 239), talvor::PanelBase::accentColour()) << finish;
        saveSnapshot (p, "flight-computer-finish" + juce::String (finish));
    }

    // A slot beyond the eight lights the last.
    processor->prg.modules[0]->loadedSlot.store (12);
    image = renderComponent (p);
    EXPECT_EQ (image.getPixelAt (31 + 62 * 3, 239 + 62), talvor::PanelBase::accentColour());
}

//==============================================================================
TEST_F (FlightComputerPanelTest, TheSlotMenuListsFactoryRunsAndTheLibraryByFolder)
{
    // Bass appears twice with Pad between. The menu groups consecutive runs, giving Bass, Pad,
    // Bass, Lead, and gives each item id 100 plus its catalogue index.
    const std::vector<FactoryPreset> catalogue { entry ("Bass", "Deep"), entry ("Bass", "Round"), entry ("Pad", "Wide"),
                                                 entry ("Bass", "Late"), entry ("Lead", "Sharp") };

    // Real files are written under the default library root. The .txt file must not be listed, and
    // the empty folder still appears with no items.
    const auto root = defaultPatchLibraryRoot();
    for (const auto* path : { "zeta/b.k310k", "zeta/a.k310k", "Alpha/one.k310k", "My Patches/x.k310k",
                              "Alpha/notes.txt" })
    {
        ASSERT_TRUE (root.getChildFile (path).getParentDirectory().createDirectory());
        ASSERT_TRUE (root.getChildFile (path).replaceWithText ("<PARAMS/>"));
    }
    root.getChildFile ("Empty").createDirectory();

    // Slot index 2 is shown one-based as SLOT 3.
    const auto slotMenu = buildComputerSlotMenu (2, catalogue, root);
    const auto items = itemsOf (slotMenu.menu);

    ASSERT_GE (items.size(), 5u);
    EXPECT_TRUE (items[0].isHeader);
    EXPECT_EQ (items[0].text, "SLOT 3");
    EXPECT_EQ (items[1].id, 1);
    EXPECT_EQ (items[1].text, "Roll fresh on next visit");
    EXPECT_TRUE (items[2].isSeparator);

    const auto* factory = find (items, "Factory preset");
    ASSERT_NE (factory, nullptr);
    const std::vector<std::pair<juce::String, std::vector<int>>> groups {
        { "Bass", { 100, 101 } }, { "Pad", { 102 } }, { "Bass", { 103 } }, { "Lead", { 104 } }
    };
    ASSERT_EQ (factory->children.size(), groups.size());
    for (size_t g = 0; g < groups.size(); ++g)
    {
        EXPECT_EQ (factory->children[g].text, groups[g].first);
        std::vector<int> ids;
        for (const auto& item : factory->children[g].children)
            ids.push_back (item.id);
        EXPECT_EQ (ids, groups[g].second) << g;
    }
    EXPECT_EQ (factory->children[2].children[0].text, "Late");

    const auto* library = find (items, "Library patch");
    ASSERT_NE (library, nullptr);
    // Folders and the files within each are listed alphabetically; zeta lists a before b although
    // b was written first.
    const std::vector<std::pair<juce::String, std::vector<juce::String>>> folders {
        { "Alpha", { "one" } }, { "Empty", {} }, { "My Patches", { "x" } }, { "zeta", { "a", "b" } }
    };
    ASSERT_EQ (library->children.size(), folders.size());
    // k counts across all folders, so each library item's id is 10000 plus its index in
    // slotMenu.files. For example, id 10003 is files[3], zeta/b.
    int k = 0;
    for (size_t f = 0; f < folders.size(); ++f)
    {
        EXPECT_EQ (library->children[f].text, folders[f].first);
        ASSERT_EQ (library->children[f].children.size(), folders[f].second.size());
        for (size_t i = 0; i < folders[f].second.size(); ++i, ++k)
        {
            const auto& item = library->children[f].children[i];
            EXPECT_EQ (item.text, folders[f].second[i]);
            EXPECT_EQ (item.id, 10000 + k);
            EXPECT_EQ (slotMenu.files[k].getFileNameWithoutExtension(), item.text);
        }
    }
    EXPECT_EQ (slotMenu.files.size(), 4);
    EXPECT_EQ (slotMenu.files[3], root.getChildFile ("zeta/b.k310k"));
}

TEST_F (FlightComputerPanelTest, AChoiceStoresTheSlotSourceInOneUndoStep)
{
    const juce::Array<juce::File> files { juce::File ("/library/a.k310k"), juce::File ("/library/b.k310k"),
                                          juce::File ("/library/c.k310k") };

    // Cases run in order on the same slot, so each starts from the previous one's result. 243
    // stores f:143, 10002 stores the third file, and 1 clears the slot. 10003 is past the three
    // files, and 0, 2 and 99 are no known choice, so those leave it unchanged.
    const struct
    {
        int result;
        const char* stored; // null: unchanged
    } cases[] = {
        { 100, "f:0" },   { 243, "f:143" },  { 10000, "l:/library/a.k310k" }, { 10002, "l:/library/c.k310k" },
        { 1, "" },        { 10003, nullptr }, { 0, nullptr },                  { 2, nullptr },
        { 99, nullptr },  { 1, nullptr },     // empty already: no change, no step
    };

    for (const auto& c : cases)
    {
        const auto before = slotSource (2);
        const auto changes = undoChanges();

        applyComputerSlotChoice (c.result, *editor, 2, files);

        const auto expected = c.stored != nullptr ? juce::String (c.stored) : before;
        EXPECT_EQ (slotSource (2), expected) << c.result;
        // An undo step is counted only when the stored value actually changed.
        EXPECT_EQ (undoChanges(), changes + (expected != before ? 1 : 0)) << c.result;
        // Only slot 2 is written; its neighbour never gains a property.
        EXPECT_FALSE (state().hasProperty (computerSlotProperty (1))) << c.result;
    }
}

// onSlotClicked opens a real menu whose result arrives later. Dismissing gives no choice, and
// closing the editor first must not let the late result write anything.
TEST_F (FlightComputerPanelTest, TheSlotMenuDoesNothingOnceTheEditorIsGone)
{
    ASSERT_TRUE (panel().onSlotClicked != nullptr);
    // Sets a known source before counting changes, so any write would be visible.
    setComputerSlotSource (*processor, 5, "f:3");
    const auto changes = undoChanges();

    // Dismissed: nothing changes.
    panel().onSlotClicked (5);
    pumpMessages (30);
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (30);
    EXPECT_EQ (slotSource (5), "f:3");
    EXPECT_EQ (undoChanges(), changes);

    // The editor closes while the menu is open.
    panel().onSlotClicked (5);
    pumpMessages (30);
    // The editor is destroyed while its menu is still open, before the menu is dismissed.
    editor.reset();
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (30);
    EXPECT_EQ (slotSource (5), "f:3");
    EXPECT_EQ (undoChanges(), changes);
}
