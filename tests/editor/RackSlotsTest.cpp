/*
 * Checks how the editor lays out module panels, blank slots, drawer tiles and menus on a rack of a
 * given size, and how drags, clicks, menu choices, undo and look changes act on that rack. The
 * fixture builds one processor and its editor at zoom 1 in a window at the screen's top-left, so
 * the content coordinates in the expectations are plain pixels. Most tests call setRack first,
 * which stores a case size and layout on the processor and then lays out the editor's slots. Edits
 * are counted through the undo history's change counter. Theme selection is global, so some tests
 * set a finish and then return it to 4.
 */
#include "editor/look/Theme.h"
#include "editor/LookMenu.h"
#include "editor/RackSlots.h"
#include "editor/TalvorEditor.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/RClickSlider.h"
#include "library/FactoryPreset.h"
#include "library/LibraryToolbar.h"
#include "modules/Module.h"
#include "panels/BridgePanel.h"
#include "panels/BulkheadPanel.h"
#include "panels/ContactPlatePanel.h"
#include "panels/NewSoundPanel.h"
#include "panels/PulsarPanel.h"
#include "panels/TranslatorPanel.h"
#include "panels/UncertaintyDrivePanel.h"
#include "panels/WarpCorePanel.h"
#include "panels/WaveformReactorPanel.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace talvor;
using marrowind::test::makeMouseEvent;

namespace
{
/** A processor and its editor on a known rack, in a window on the virtual display, so
    screen positions mean something. */
class RackTest : public ::testing::Test
{
protected:
    // Starts each test from a cleared test home and a state marked as opened, so the editor builds
    // an empty 24-space rack rather than a random patch.
    void SetUp() override
    {
        // Runs before the processor's state is touched, so no stored settings from an earlier test
        // reach this editor.
        marrowind::test::clearTestHome();
        // Not a first run: no random patch at start.
        processor.getParameterState().state.setProperty ("opened", true, nullptr);
        // At zoom 1 the expected rectangles below equal content pixels, for example slot 0 at x
        // 198, y 40.
        processor.getParameterState().state.setProperty ("zoom", 1.0, nullptr);
        // The editor must exist before the window can show it, and before setRack, which lays out
        // its slots.
        editor = std::make_unique<TalvorEditor> (processor);
        // The window only borrows the editor; the second argument sizes the window to the editor's
        // content.
        window.setContentNonOwned (editor.get(), true);
        window.setTopLeftPosition (0, 0);
        window.setVisible (true);
        // Begins every test with an empty 24-space case, which setRack lays out as four rows of
        // six.
        setRack (24, {});
    }

    // Detaches the borrowed editor from the window before destroying it, so the window never holds
    // a dangling content pointer, and tells the processor its editor is going before reset frees
    // it.
    void TearDown() override
    {
        window.clearContentComponent();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Applies size then layout to the processor, then lays out the editor's slots, because the
    // editor does not show the new rack until that layout runs.
    void setRack (int size, const CabinetLayout& layout)
    {
        processor.setCabinetSize (size);
        processor.setCabinetLayout (layout);
        layoutRackSlots (*editor);
    }

    // Looks up a module entry by key; moduleIndexByKey.at throws std::out_of_range for an unknown
    // key, so a wrong key aborts the test instead of reading a wrong entry.
    ModuleEntry& entry (const juce::String& key)
    {
        return editor->moduleEntries[(size_t) editor->moduleIndexByKey.at (key)];
    }

    // Returns the first drawer tile whose drag id matches, or nullptr when the drawer has no such
    // tile; type tiles use ids like "type:osc", unracked modules their own key.
    ShelfTile* tileFor (const juce::String& dragId)
    {
        for (auto& tile : editor->shelfTiles)
            if (tile->dragId == dragId)
                return tile.get();
        return nullptr;
    }

    // Keeps the editor's list order, which the tests rely on being slot order, for example
    // blanks[0] is the first empty slot.
    std::vector<BlankPanel*> visibleBlanks()
    {
        std::vector<BlankPanel*> out;
        for (auto& blank : editor->blankPanels)
            if (blank->isVisible())
                out.push_back (blank.get());
        return out;
    }

    // handleModuleDrag takes screen positions, so points given in content coordinates are turned
    // into screen ones here; the window sits at 0,0, yet the conversion is still made through the
    // component tree.
    juce::Point<int> screenPointOfContent (juce::Point<int> contentPoint)
    {
        return editor->content.localPointToGlobal (contentPoint);
    }

    /** Edits recorded so far (and steps taken). */
    int undoEntries() const { return (int) processor.getUndoHistory().changeCounter; }

    TalvorProcessor processor;
    std::unique_ptr<TalvorEditor> editor;
    juce::DocumentWindow window { "Marrowind", juce::Colours::black, 0 };
};

// One menu item as the tests see it: its text and whether it is enabled and ticked.
struct MenuLine
{
    juce::String text;
    bool enabled;
    bool ticked;
};

// Flattens a menu to its selectable items only: section headers, separators and items that open a
// submenu are dropped, and without the recurse flag the iterator stays at the top level.
std::vector<MenuLine> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuLine> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSectionHeader && ! item.isSeparator && item.subMenu == nullptr)
            lines.push_back ({ item.text, item.isEnabled, item.isTicked });
    }
    return lines;
}

// Runs the action of the first item whose text matches and that has an action; with recurse set,
// submenus are searched too. When nothing matches, the test is marked failed.
void chooseItem (const juce::PopupMenu& menu, const juce::String& text, bool recurse = false)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, recurse); it.next();)
        if (it.getItem().text == text && it.getItem().action)
        {
            it.getItem().action();
            return;
        }
    FAIL() << "no item " << text;
}
} // namespace

// 23 catalogue rows, the first with the prefix "midi"; the editor has one entry per instance over
// all rows. Keys count instances from 1 or from A, so "kbd12" is instance 11 and "loopL" is
// instance 11 too, L being the twelfth letter.
TEST_F (RackTest, CatalogueAndEntries)
{
    ASSERT_EQ (moduleCatalogue.size(), 23u);
    EXPECT_STREQ (moduleCatalogue[0].typePrefix, "midi");
    EXPECT_STREQ (moduleCatalogue[22].title, "DAR AVUVIZ");

    int instances = 0;
    for (const auto& row : moduleCatalogue)
        instances += row.instances;
    EXPECT_EQ ((int) editor->moduleEntries.size(), instances);

    struct Case { const char* key; const char* prefix; int instance; int width; };
    for (auto c : { Case { "midi", "midi", 0, 1 }, Case { "kbd", "kbd", 0, 2 }, Case { "kbd12", "kbd", 11, 2 },
                    Case { "osc1", "osc", 0, 1 }, Case { "osc24", "osc", 23, 1 }, Case { "seq2", "seq", 1, 2 },
                    Case { "envA", "env", 0, 1 }, Case { "rotB", "rot", 1, 2 }, Case { "loopL", "loop", 11, 2 },
                    Case { "casX", "cas", 23, 1 }, Case { "out", "out", 0, 1 } })
    {
        auto& e = entry (c.key);
        EXPECT_EQ (e.typePrefix, c.prefix) << c.key;
        EXPECT_EQ (e.instance, c.instance) << c.key;
        EXPECT_EQ (e.width, c.width) << c.key;
        EXPECT_EQ (e.moduleIndex, processor.findModuleIndex (c.key)) << c.key;
    }
    // Entries carry the same graph index the processor keeps per type, here the third oscillator
    // and the second loop; "prgA" has no entry at all.
    EXPECT_EQ (entry ("osc3").moduleIndex, processor.osc.indices[2]);
    EXPECT_EQ (entry ("loopB").moduleIndex, processor.loop.indices[1]);
    EXPECT_EQ (editor->moduleIndexByKey.count ("prgA"), 0u);
}

// Each case sets a different global finish and cable set first, then builds an editor on stored
// values. No stored value gives finish 4 and cable set 5; 40 and 9 give 16 and 6; -3 and -1 give 0
// and 0; 7 and 2 are taken as they are.
TEST (RackLook, EditorSelectsTheStoredLookOrBlueprintAndSignalCore)
{
    struct Case { juce::var theme, cableway; int finish, cableSet; };
    const Case cases[] = { { {}, {}, 4, 5 }, { 40, 9, 16, 6 }, { -3, -1, 0, 0 }, { 7, 2, 7, 2 } };
    for (const auto& c : cases)
    {
        marrowind::test::clearTestHome();
        selectPanelFinish (11);
        selectCableColourSet (3);

        TalvorProcessor processor;
        auto& state = processor.getParameterState().state;
        state.setProperty ("opened", true, nullptr);
        if (! c.theme.isVoid())
            state.setProperty ("theme", c.theme, nullptr);
        if (! c.cableway.isVoid())
            state.setProperty ("cableway", c.cableway, nullptr);

        TalvorEditor editor (processor);
        EXPECT_EQ (theme().currentFinish, c.finish) << c.theme.toString();
        EXPECT_EQ (theme().currentCableSet, c.cableSet) << c.cableway.toString();
        // The editor's look-and-feel takes its popup highlight colour from the theme's accent once
        // the look is chosen.
        EXPECT_EQ (editor.lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId), theme().accent);
    }
}

// On 24 spaces a row holds six slots of 300 px, rows start 444 px apart, and panels are 432 px
// tall. Slot 7 is row 1, column 1, so x is 198 + 300 and y is 40 + 444; slot 23 is row 3, column
// 5.
TEST_F (RackTest, PanelsSitAtTheirSlotsAndBlankSlotsFillTheRest)
{
    setRack (24, { { "osc1", 0 }, { "seq", 4 }, { "envA", 7 }, { "out", 23 } });

    EXPECT_EQ (entry ("osc1").panel->getBounds(), juce::Rectangle<int> (198, 40, 300, 432));
    EXPECT_EQ (entry ("seq").panel->getBounds(), juce::Rectangle<int> (198 + 4 * 300, 40, 600, 432));
    EXPECT_EQ (entry ("envA").panel->getBounds(), juce::Rectangle<int> (198 + 300, 40 + 444, 300, 432));
    EXPECT_EQ (entry ("out").panel->getBounds(), juce::Rectangle<int> (198 + 5 * 300, 40 + 3 * 444, 300, 432));
    EXPECT_EQ (entry ("seq").panel->rackSlot, 4);
    // A module absent from the layout has no panel, so its entry's panel pointer stays null.
    EXPECT_EQ (entry ("osc24").panel, nullptr) << "never racked, never built";

    // 24 spaces less five taken (osc1, two for seq, envA, out) leaves 19 blanks. Blank names count
    // from 1: the first free slot, index 1, is "slot 2"; the fourth, index 6, is "slot 7"; the
    // last, index 22, is "slot 23".
    const auto blanks = visibleBlanks();
    ASSERT_EQ (blanks.size(), 24u - 5u);
    EXPECT_EQ (blanks[0]->getName(), "Empty rack slot 2");
    EXPECT_EQ (blanks[0]->getBounds(), juce::Rectangle<int> (498, 40, 300, 432));
    EXPECT_EQ (blanks[3]->getName(), "Empty rack slot 7");
    EXPECT_EQ (blanks.back()->getName(), "Empty rack slot 23");
    EXPECT_EQ (blanks[0]->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_TRUE (blanks[0]->onClick != nullptr);

    // 24 spaces: four rows.
    EXPECT_EQ (editor->baseWidth, 2328 - 330 + 38) << "computer drawer closed by default";
    // The editor's base height is 1816 while the content is 1830 tall; both are checked as they
    // stand.
    EXPECT_EQ (editor->baseHeight, 1816);
    EXPECT_EQ (editor->content.rackRows, 4);
    EXPECT_EQ (editor->content.getBounds(), juce::Rectangle<int> (0, 0, 2036, 1830));
    EXPECT_EQ (editor->cableOverlay.getBounds(), editor->content.getBounds());

    // Opening the computer drawer adds 330 - 38 px, bringing the base width from 2036 to 2328;
    // messages are pumped so the change takes effect before the check.
    editor->computerButton.triggerClick();
    marrowind::test::pumpMessages (30);
    EXPECT_EQ (editor->baseWidth, 2328);

    // Module drawer closed: the margin shrinks to 38.
    editor->modulesButton.triggerClick();
    marrowind::test::pumpMessages (30);
    EXPECT_FALSE (editor->shelfOpen);
    // With the module drawer closed, slot 0 starts at x 38 instead of 198, and every panel moves
    // left by 160.
    EXPECT_EQ (entry ("envA").panel->getBounds(), juce::Rectangle<int> (38 + 300, 40 + 444, 300, 432));
    EXPECT_EQ (editor->modulesButton.getButtonText(), juce::String::charToString (0x25B8));
    // The drawer content shrinks to 10 px wide and the drawer is hidden.
    EXPECT_EQ (editor->moduleDrawerContent.getWidth(), 10);
    EXPECT_FALSE (editor->moduleDrawer.isVisible());

    // The overlay lies above the panels and the rack chrome, below the toolbar chrome.
    auto& kids = editor->content.getChildren();
    // A child's index in the content's list is its stacking order, higher meaning drawn later and
    // so on top.
    const auto order = [&kids] (const juce::Component* c) { return kids.indexOf (const_cast<juce::Component*> (c)); };
    EXPECT_LT (order (entry ("osc1").panel.get()), order (&editor->cableOverlay));
    EXPECT_LT (order (&editor->rackChrome), order (&editor->cableOverlay));
    EXPECT_LT (order (&editor->cableOverlay), order (&editor->toolbarChrome));
}

// Four slots in one row need only 1200 px of rack, so the width is the 1712 floor, and one row
// makes the height 444 + 40.
TEST_F (RackTest, SmallCaseIsOneNarrowRow)
{
    setRack (4, { { "osc1", 1 } });
    EXPECT_EQ (editor->baseWidth, 1712) << "never below the toolbar's width";
    EXPECT_EQ (editor->baseHeight, 444 + 40);
    EXPECT_EQ (editor->content.rackRows, 1);
    EXPECT_EQ (visibleBlanks().size(), 3u);
}

// Sets a theme through performEdit so there is an undo step to go back over; the drawer clicks
// after it add none of their own.
TEST_F (RackTest, DrawerFlagsFollowTheStateAfterUndo)
{
    setRack (12, { { "osc1", 0 } });
    processor.performEdit ([this] { processor.getParameterState().state.setProperty ("theme", 3, nullptr); });

    // Closing the drawers is stored in the state without an undo step of its own...
    editor->modulesButton.triggerClick();
    editor->computerButton.triggerClick();
    marrowind::test::pumpMessages (30);
    ASSERT_FALSE (editor->shelfOpen);
    ASSERT_TRUE (editor->systemDrawerOpen);

    // ...so stepping back restores the snapshot with the drawers as they were.
    ASSERT_TRUE (processor.undoRedo (-1));
    layoutRackSlots (*editor);
    EXPECT_TRUE (editor->shelfOpen);
    EXPECT_FALSE (editor->systemDrawerOpen);
    EXPECT_EQ (entry ("osc1").panel->getX(), 198);
    EXPECT_TRUE (editor->moduleDrawer.isVisible());
}

// On 8 spaces the seq at space 10 stays in the layout but cannot be shown, so it gets a tile of
// its own marked "(unracked)" next to the type tile for the remaining sequencers.
TEST_F (RackTest, DrawerTilesPerTypeAndForModulesThatDoNotFit)
{
    // Both Translator and Output racked: single-instance types get no tile. seq sits at
    // space 10 of an 8-space case: listed, but out of the case.
    setRack (8, { { "midi", 0 }, { "out", 1 }, { "seq", 10 } });

    EXPECT_EQ (tileFor ("type:midi"), nullptr);
    EXPECT_EQ (tileFor ("type:out"), nullptr);
    auto* unracked = tileFor ("seq");
    ASSERT_NE (unracked, nullptr);
    EXPECT_EQ (unracked->subtitleLine, "16-STAGE SEQUENCER  (unracked)");
    EXPECT_NE (tileFor ("type:seq"), nullptr) << "other sequencers are still free";

    // Type tiles are 150 by 104 and show a dragging cursor; the title and subtitle come from the
    // oscillator's catalogue row.
    auto* osc = tileFor ("type:osc");
    ASSERT_NE (osc, nullptr);
    EXPECT_EQ (osc->title, "DUVIVUZU DEDOVUZ");
    EXPECT_EQ (osc->subtitleLine, "DUAL FOLDING OSCILLATOR");
    EXPECT_EQ (osc->getBounds().getWidth(), 150);
    EXPECT_EQ (osc->getBounds().getHeight(), 104);
    EXPECT_EQ (osc->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));

    // Tiles in entry order, 98 px apart.
    for (size_t i = 0; i < editor->shelfTiles.size(); ++i)
        EXPECT_EQ (editor->shelfTiles[i]->getPosition(), juce::Point<int> (6, 98 * (int) i));
    EXPECT_EQ (editor->shelfTiles[0]->dragId, "type:kbd");
    EXPECT_EQ (editor->moduleDrawerContent.getHeight(), 98 * (int) editor->shelfTiles.size());
    EXPECT_EQ (editor->moduleDrawerContent.getWidth(), 170);

    // The add menu offers no Translator either.
    for (const auto& line : itemsOf (buildAddModuleMenu (*editor, 3)))
        EXPECT_FALSE (line.text.startsWith ("TRANSLATOR")) << line.text;
}

// The case of 4 is empty and the menu is built for slot 3, the last one, so only one slot is free
// there and every two-wide row is greyed out with a suffix, while one-wide rows stay enabled with
// their plain text.
TEST_F (RackTest, AddMenuGreysOutModulesThatDoNotFit)
{
    setRack (4, {});
    const auto lines = itemsOf (buildAddModuleMenu (*editor, 3));
    ASSERT_EQ (lines.size(), 23u);

    for (const auto& row : moduleCatalogue)
    {
        const auto start = juce::String (row.title) + " - " + row.subtitle;
        auto line = std::find_if (lines.begin(), lines.end(), [&] (const MenuLine& l) { return l.text.startsWith (start); });
        ASSERT_NE (line, lines.end()) << start;
        if (row.width == 2)
        {
            EXPECT_EQ (line->text, start + " (needs two empty slots)");
            EXPECT_FALSE (line->enabled);
        }
        else
        {
            EXPECT_EQ (line->text, start);
            EXPECT_TRUE (line->enabled);
        }
    }

    // The header names the slot; an item places its module as one undo step.
    const auto menu = buildAddModuleMenu (*editor, 3);
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "ADD MODULE TO SLOT 4");

    const int before = undoEntries();
    // Picking the filter places its first free instance, fltA, at slot 3 as a single undo step,
    // and its panel shows at once.
    chooseItem (buildAddModuleMenu (*editor, 3), "PRISM - TRIPLE MORPHING FILTER");
    EXPECT_EQ (undoEntries(), before + 1);
    EXPECT_EQ (processor.getCabinetLayout(), (CabinetLayout { { "fltA", 3 } }));
    EXPECT_TRUE (entry ("fltA").panel->isVisible());
}

// Twelve rtr instances at every even slot fill all 24 spaces because each is two wide, so no tile
// of any kind mentions rtr.
TEST_F (RackTest, FullyRackedTypeHasNoTileAndNoMenuItem)
{
    CabinetLayout layout;
    for (int i = 0; i < 12; ++i)
        layout.push_back ({ moduleKeyFor ("rtr", i), i * 2 });
    setRack (24, layout);

    EXPECT_EQ (tileFor ("type:rtr"), nullptr);
    for (const auto& tile : editor->shelfTiles)
        EXPECT_FALSE (tile->dragId.contains ("rtr")) << tile->dragId;

    // With only midi racked, the single Translator is taken, so neither the slot-5 menu nor the
    // drawer offers it.
    setRack (24, { { "midi", 0 } });
    for (const auto& line : itemsOf (buildAddModuleMenu (*editor, 5)))
        EXPECT_FALSE (line.text.startsWith ("TRANSLATOR")) << line.text;
    EXPECT_EQ (tileFor ("type:midi"), nullptr);
}

// Each case racks one module at slot 6 of a 24-space case and checks the panel class built for its
// type, its instance letter (empty for single-instance types), its bounds from rack::slotBounds
// with the drawer open, and that its drag and body-menu callbacks are set.
TEST_F (RackTest, FactoryBuildsEachTypesOwnPanelAndWiresIt)
{
    struct Case
    {
        const char* key;
        std::function<bool (PanelBase*)> isItsClass;
        juce::String instanceLabel;
    };
    const Case cases[] {
        { "atlB", [] (PanelBase* p) { return dynamic_cast<NewSoundPanel*> (p) != nullptr; }, "B" },
        { "pdxA", [] (PanelBase* p) { return dynamic_cast<NewSoundPanel*> (p) != nullptr; }, "A" },
        { "casC", [] (PanelBase* p) { return dynamic_cast<NewSoundPanel*> (p) != nullptr; }, "C" },
        { "osc2", [] (PanelBase* p) { return dynamic_cast<WaveformReactorPanel*> (p) != nullptr; }, "B" },
        { "twsA", [] (PanelBase* p) { return dynamic_cast<WarpCorePanel*> (p) != nullptr; }, "A" },
        { "midi", [] (PanelBase* p) { return dynamic_cast<TranslatorPanel*> (p) != nullptr; }, "" },
        { "out", [] (PanelBase* p) { return dynamic_cast<BridgePanel*> (p) != nullptr; }, "" },
        { "kbd2", [] (PanelBase* p) { return dynamic_cast<ContactPlatePanel*> (p) != nullptr; }, "B" },
        { "penD", [] (PanelBase* p) { return dynamic_cast<PulsarPanel*> (p) != nullptr; }, "D" },
        { "mmA", [] (PanelBase* p) { return dynamic_cast<BulkheadPanel*> (p) != nullptr; }, "A" },
        { "souB", [] (PanelBase* p) { return dynamic_cast<UncertaintyDrivePanel*> (p) != nullptr; }, "B" },
    };

    for (const auto& c : cases)
    {
        setRack (24, { { c.key, 6 } });
        auto* panel = entry (c.key).panel.get();
        ASSERT_NE (panel, nullptr) << c.key;
        EXPECT_TRUE (c.isItsClass (panel)) << c.key;
        EXPECT_EQ (panel->instanceLabel, c.instanceLabel) << c.key;
        EXPECT_EQ (panel->getBounds(), rack::slotBounds (6, entry (c.key).width, true)) << c.key;
        EXPECT_TRUE (panel->onModuleDrag != nullptr);
        EXPECT_TRUE (panel->onBodyMenu != nullptr);

        // Its jacks are in the editor's list, with the module's index.
        std::vector<Jack*> jacks;
        collectJacks (*panel, jacks);
        ASSERT_FALSE (jacks.empty());
        for (auto* jack : jacks)
        {
            EXPECT_NE (std::find (editor->jacks.begin(), editor->jacks.end(), jack), editor->jacks.end());
            EXPECT_EQ (jack->moduleIndex, entry (c.key).moduleIndex);
        }
    }
    // pdxA is two slots wide, so its panel is 600 px.
    EXPECT_EQ (entry ("pdxA").panel->getWidth(), 600);
}

// Racks the first instance of each catalogue type alone at slot 0 of a 4-space case and checks the
// panel width is 300 per slot of the type's width.
TEST_F (RackTest, EveryModuleTypeCanBeRackedWithItsJacksOnThePanel)
{
    for (const auto& row : moduleCatalogue)
    {
        const auto key = moduleKeyFor (row.typePrefix, 0);
        setRack (4, { { key, 0 } });
        auto* panel = entry (key).panel.get();
        ASSERT_NE (panel, nullptr) << key;
        EXPECT_EQ (panel->getWidth(), row.width * 300);

        std::vector<Jack*> jacks;
        collectJacks (*panel, jacks);
        // The graph module's port lists are the reference: there must be exactly as many jacks as
        // inputs plus outputs.
        const auto* module = processor.getGraph().getModule (entry (key).moduleIndex);
        EXPECT_EQ (jacks.size(), module->inputs.size() + module->outputs.size()) << key;

        // Every port of the module has exactly one jack, of the port's kind.
        std::map<std::pair<int, int>, int> jacksPerPort;
        for (auto* jack : jacks)
        {
            // Each jack lies fully inside its panel, points at a real port of the right direction,
            // and has that port's kind.
            EXPECT_TRUE (panel->getLocalBounds().contains (jack->getBounds())) << key << " " << jack->label;
            EXPECT_EQ (jack->moduleIndex, entry (key).moduleIndex) << key << " " << jack->label;
            const auto& ports = jack->isOutput != 0 ? module->outputs : module->inputs;
            ASSERT_LT (jack->portIndex, (int) ports.size()) << key << " " << jack->label;
            EXPECT_EQ (jack->kind, ports[(size_t) jack->portIndex].kind) << key << " " << jack->label;
            ++jacksPerPort[{ jack->isOutput, jack->portIndex }];
        }
        // Counting jacks per direction and port index catches both a port with no jack and a port
        // with two, which the size check alone would miss.
        for (int output = 0; output <= 1; ++output)
            for (int port = 0; port < (int) (output != 0 ? module->outputs : module->inputs).size(); ++port)
                EXPECT_EQ ((jacksPerPort[{ output, port }]), 1) << key << (output != 0 ? " output " : " input ") << port;
    }
}

// Finds the step-5 play switch and the gate slider by their component names anywhere under the
// panel, keeping the first match of each.
TEST_F (RackTest, SequencerStepSwitchIsOneUndoStepPerClickAndGateTextParses)
{
    setRack (24, { { "seq", 0 } });
    auto* panel = entry ("seq").panel.get();
    ASSERT_NE (panel, nullptr);

    juce::Button* step5 = nullptr;
    juce::Slider* gate = nullptr;
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (child->getName() == "Step 5 play" && step5 == nullptr)
                step5 = dynamic_cast<juce::Button*> (child);
            if (child->getName() == "Gate length" && gate == nullptr)
                gate = dynamic_cast<juce::Slider*> (child);
            find (*child);
        }
    };
    find (*panel);
    ASSERT_NE (step5, nullptr);
    ASSERT_NE (gate, nullptr);

    // The first sequencer's parameters live under the "seqA" prefix; step 5 starts on.
    auto* play5 = processor.getParameterState().getRawParameterValue ("seqA.play5");
    ASSERT_NE (play5, nullptr);
    EXPECT_EQ (play5->load(), 1.0f);

    // Two clicks turn the step off then on again, each adding exactly one undo entry.
    for (float expected : { 0.0f, 1.0f })
    {
        const int before = undoEntries();
        step5->triggerClick();
        marrowind::test::pumpMessages (30);
        EXPECT_EQ (play5->load(), expected);
        EXPECT_EQ (undoEntries(), before + 1);
    }

    // Gate values show as whole percents with no decimals, so 2.5 reads "2%", and the percent sign
    // is accepted when parsing text back.
    EXPECT_EQ (gate->getTextFromValue (50.0), "50%");
    EXPECT_EQ (gate->getTextFromValue (2.5), "2%");
    EXPECT_DOUBLE_EQ (gate->getValueFromText ("50%"), 50.0);
}

// The editor's jack list matches a depth-first walk of the content, so its order follows the
// component tree.
TEST_F (RackTest, JackListIsDepthFirstAndFindJackAtUsesScreenBounds)
{
    setRack (24, { { "osc1", 0 }, { "envA", 1 } });

    std::vector<Jack*> expected;
    collectJacks (editor->content, expected);
    EXPECT_EQ (editor->jacks, expected);
    ASSERT_FALSE (editor->jacks.empty());

    auto* oscPanel = dynamic_cast<WaveformReactorPanel*> (entry ("osc1").panel.get());
    ASSERT_NE (oscPanel, nullptr);
    // Index 0 of the oscillator panel's jacks is an input and index 4 an output, as the inline
    // notes name them.
    auto* input = oscPanel->jacks[0].get();  // PITCH
    auto* output = oscPanel->jacks[4].get(); // OUT
    ASSERT_EQ (output->isOutput, 1);

    // findJackAt takes a screen point and a direction flag and follows juce::Rectangle
    // containment: the top-left corner is inside, while a point on the right edge at x = right is
    // outside.
    const auto bounds = output->getScreenBounds();
    EXPECT_EQ (findJackAt (*editor, bounds.getCentre(), true), output);
    EXPECT_EQ (findJackAt (*editor, bounds.getCentre(), false), nullptr) << "wrong direction";
    EXPECT_EQ (findJackAt (*editor, bounds.getTopLeft(), true), output) << "top-left edge included";
    EXPECT_NE (findJackAt (*editor, bounds.getBottomRight() - juce::Point<int> (0, 1), true), output)
        << "right edge excluded";
    EXPECT_EQ (findJackAt (*editor, input->getScreenBounds().getCentre(), false), input);

    // Hidden panels' jacks are never found.
    oscPanel->setVisible (false);
    EXPECT_EQ (findJackAt (*editor, bounds.getCentre(), true), nullptr);
    oscPanel->setVisible (true);
}

// Drop point is column 2 of row 1 on a 12-space case, slot 8, so the target is x 198 + 600 = 798,
// y 40 + 444 = 484, one slot wide.
TEST_F (RackTest, TypeTileDroppedOnASlotPlacesTheFirstFreeInstance)
{
    setRack (12, { { "osc1", 0 } });
    const int before = undoEntries();

    const auto target = screenPointOfContent ({ 198 + 2 * 300 + 150, 40 + 444 + 200 }); // slot 8
    // Phase 0 starts the drag: the overlay shows the title and target, and a type tile never marks
    // the drag as a removal.
    handleModuleDrag (*editor, "type:osc", "DUVIVUZU DEDOVUZ", 0, target);
    EXPECT_TRUE (editor->cableOverlay.moduleDragActive);
    EXPECT_EQ (editor->cableOverlay.moduleDragTitle, "DUVIVUZU DEDOVUZ");
    EXPECT_EQ (editor->cableOverlay.moduleTarget, juce::Rectangle<float> (798.0f, 484.0f, 300.0f, 432.0f));
    EXPECT_FALSE (editor->cableOverlay.moduleDragRemoving) << "a type tile never removes";

    // Phase 2 drops: the overlay clears and osc2, the first free oscillator since osc1 is taken,
    // is placed at slot 8 in one undo step.
    handleModuleDrag (*editor, "type:osc", "DUVIVUZU DEDOVUZ", 2, target);
    EXPECT_FALSE (editor->cableOverlay.moduleDragActive);
    EXPECT_TRUE (editor->cableOverlay.moduleTarget.isEmpty());
    EXPECT_EQ (undoEntries(), before + 1);
    EXPECT_EQ (processor.getCabinetLayout(), (CabinetLayout { { "osc1", 0 }, { "osc2", 8 } }));

    // A type tile dropped back on the drawer does nothing.
    const auto drawer = screenPointOfContent ({ 80, 300 });
    handleModuleDrag (*editor, "type:env", "THRUSTER ARRAY", 0, drawer);
    handleModuleDrag (*editor, "type:env", "THRUSTER ARRAY", 2, drawer);
    EXPECT_EQ (undoEntries(), before + 1);
}

// A racked panel dragged over the drawer is marked as a removal once a move (phase 1) reaches the
// drawer.
TEST_F (RackTest, RackedPanelDroppedOnTheDrawerIsRemovedInOneUndoStep)
{
    setRack (12, { { "osc1", 0 }, { "seq", 2 } });
    const int before = undoEntries();

    const auto start = screenPointOfContent ({ 198 + 150, 60 });
    const auto drawer = screenPointOfContent ({ 80, 300 });
    handleModuleDrag (*editor, "osc1", "DUVIVUZU DEDOVUZ", 0, start);
    EXPECT_FALSE (editor->cableOverlay.moduleDragRemoving);
    handleModuleDrag (*editor, "osc1", "DUVIVUZU DEDOVUZ", 1, drawer);
    EXPECT_TRUE (editor->cableOverlay.moduleDragRemoving);
    // The ghost is 150 by 80, centred on the pointer: 80 - 75 = 5 and 300 - 40 = 260.
    EXPECT_EQ (editor->cableOverlay.moduleGhost, juce::Rectangle<float> (5.0f, 260.0f, 150.0f, 80.0f));

    // A phase of another drag is ignored.
    handleModuleDrag (*editor, "seq", "FLIGHT PATH", 2, drawer);
    EXPECT_EQ (undoEntries(), before);

    // Dropping osc1 on the drawer removes it in one undo step, hides its panel and brings back the
    // oscillator type tile; undo restores it ahead of seq.
    handleModuleDrag (*editor, "osc1", "DUVIVUZU DEDOVUZ", 2, drawer);
    EXPECT_EQ (undoEntries(), before + 1);
    EXPECT_EQ (processor.getCabinetModuleKeys(), juce::StringArray { "seq" });
    EXPECT_FALSE (entry ("osc1").panel->isVisible());
    EXPECT_NE (tileFor ("type:osc"), nullptr);

    ASSERT_TRUE (processor.undoRedo (-1));
    EXPECT_EQ (processor.getCabinetModuleKeys(), (juce::StringArray { "osc1", "seq" }));
}

// Slot 11 is the last column of row 1 on 12 spaces; a two-wide module cannot start there, so the
// target moves to slot 10 (x 198 + 1200, 600 wide) while the ghost stays 300 wide.
TEST_F (RackTest, TwoSlotModuleOnTheLastColumnTargetsOneColumnLeft)
{
    setRack (12, { { "seq", 0 } });
    const auto lastColumn = screenPointOfContent ({ 198 + 5 * 300 + 100, 40 + 444 + 100 }); // slot 11
    handleModuleDrag (*editor, "seq", "FLIGHT PATH", 0, lastColumn);
    EXPECT_EQ (editor->cableOverlay.moduleTarget, juce::Rectangle<float> (198.0f + 4 * 300, 484.0f, 600.0f, 432.0f));
    EXPECT_EQ (editor->cableOverlay.moduleGhost.getWidth(), 300.0f);
    handleModuleDrag (*editor, "seq", "FLIGHT PATH", 2, lastColumn);
    EXPECT_EQ (processor.getCabinetLayout(), (CabinetLayout { { "seq", 10 } }));
}

// The remove menu starts with a section header holding the given title, then one item with id 1;
// running it empties the case as a single undo step.
TEST_F (RackTest, RemoveMenuTakesTheModuleOutOfTheCase)
{
    setRack (12, { { "dlyA", 5 } });
    const auto menu = buildRemoveModuleMenu (*editor, "dlyA", "TIME RIFT");
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_TRUE (it.getItem().isSectionHeader);
    EXPECT_EQ (it.getItem().text, "TIME RIFT");
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Remove from case");
    EXPECT_EQ (it.getItem().itemID, 1);

    const int before = undoEntries();
    chooseItem (menu, "Remove from case");
    EXPECT_EQ (undoEntries(), before + 1);
    EXPECT_TRUE (processor.getCabinetModuleKeys().isEmpty());
}

// Adds a temporary knob to the panel and registers it with the overlay so that holding it opens a
// clear circle among the cables.
TEST_F (RackTest, HeldKnobClearsTheCablesAroundIt)
{
    setRack (12, { { "osc1", 0 } });
    auto* panel = entry ("osc1").panel.get();
    LabeledKnob knob (processor.getParameterState(), "osc1.coarse", "COARSE", 0);
    knob.setBounds (100, 100, 68, 80);
    panel->addAndMakeVisible (knob);
    markKnobOnOverlay (*editor, *panel);

    auto& overlay = editor->cableOverlay;
    // A left press at 20,20 centres the circle on the slider's area in overlay coordinates, with
    // radius half of 49 plus 14, that is 38.5; releasing sets it back to 0.
    const auto press = makeMouseEvent (knob.slider, { 20, 20 }, juce::ModifierKeys::leftButtonModifier);
    knob.slider.mouseDown (press);
    const auto area = overlay.getLocalArea (&knob.slider, knob.slider.getLocalBounds()).toFloat();
    EXPECT_EQ (overlay.knobClearingCentre, area.getCentre());
    EXPECT_FLOAT_EQ (overlay.knobClearingRadius, 49.0f * 0.5f + 14.0f);
    knob.slider.mouseUp (press);
    EXPECT_FLOAT_EQ (overlay.knobClearingRadius, 0.0f);
    // The knob is a local object, so it is taken off the panel before it is destroyed.
    panel->removeChildComponent (&knob);
}

TEST_F (RackTest, AClickOnAPanelLeavesItUnderTheCablesAndTheFrame)
{
    setRack (12, { { "osc1", 0 } });
    auto& content = editor->content;

    // Checked for a module panel and for the first blank panel.
    for (auto* panel : { static_cast<juce::Component*> (entry ("osc1").panel.get()),
                         static_cast<juce::Component*> (editor->blankPanels.front().get()) })
    {
        // What the framework does with a click on a control of the panel: each component
        // from the one hit up that asks for it comes to the front of its siblings.
        juce::Component* hit = panel;
        // Follows first children down to a leaf as the component hit, then walks back up, bringing
        // to front each component that asks for it.
        while (hit->getNumChildComponents() > 0)
            hit = hit->getChildComponent (0);
        for (auto* c = hit; c != nullptr; c = c->getParentComponent())
            if (c->isBroughtToFrontOnMouseClick())
                c->toFront (false);

        // Even after that, the panel must stay below the cable overlay, the rack chrome and the
        // toolbar chrome in the content's child order.
        for (auto* above : { static_cast<juce::Component*> (&editor->cableOverlay), static_cast<juce::Component*> (&editor->rackChrome),
                             static_cast<juce::Component*> (&editor->toolbarChrome) })
            EXPECT_LT (content.getIndexOfChildComponent (panel), content.getIndexOfChildComponent (above));
    }
}

// The look menu has 17 selectable top-level items; item 4 is "Blueprint" and is ticked for the
// default finish.
TEST_F (RackTest, LookMenuChoicesAreOneUndoableEditEach)
{
    const auto lines = itemsOf (buildLookMenu (*editor));
    ASSERT_EQ (lines.size(), 17u);
    EXPECT_EQ (lines[4].text, "Blueprint");
    EXPECT_TRUE (lines[4].ticked);

    const int before = undoEntries();
    // Choosing "Carbon" sets finish 9 in both the theme and the stored state, updates the popup
    // highlight colour, and adds one undo entry.
    chooseItem (buildLookMenu (*editor), "Carbon");
    EXPECT_EQ (theme().currentFinish, 9);
    EXPECT_EQ ((int) processor.getParameterState().state["theme"], 9);
    EXPECT_EQ (editor->lookAndFeel.findColour (juce::PopupMenu::highlightedBackgroundColourId), theme().accent);
    EXPECT_EQ (undoEntries(), before + 1);

    // "Pastel" sits in a submenu, so the search recurses; it sets cable set 4 and adds a second
    // undo entry.
    chooseItem (buildLookMenu (*editor), "Pastel", true);
    EXPECT_EQ (theme().currentCableSet, 4);
    EXPECT_EQ ((int) processor.getParameterState().state["cableway"], 4);
    EXPECT_EQ (undoEntries(), before + 2);

    // Counts ticks through submenus too: exactly one finish and one cable set are ticked.
    const auto menu = buildLookMenu (*editor);
    juce::PopupMenu::MenuItemIterator sub (menu, true);
    int ticked = 0;
    while (sub.next())
        if (sub.getItem().isTicked)
            ++ticked;
    EXPECT_EQ (ticked, 2) << "one finish and one cable set";
}

// Run for finishes 4 and 1, so the pixel at 3,50 must follow the theme's rack background
// brightened by 0.18 and not a fixed colour.
TEST_F (RackTest, ShelfTileBodyIsTheRackBrightened)
{
    for (int finish : { 4, 1 })
    {
        selectPanelFinish (finish);
        ShelfTile tile ("type:osc", "DUVIVUZU DEDOVUZ", "DUAL FOLDING OSCILLATOR");
        const auto image = marrowind::test::renderComponent (tile);
        EXPECT_EQ (image.getPixelAt (3, 50), theme().rackBackground.brighter (0.18f));
    }
}

namespace
{
// Collects every RClickSlider under parent, depth first and at any depth.
void collectSliders (juce::Component& parent, std::vector<RClickSlider*>& sliders)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* slider = dynamic_cast<RClickSlider*> (child))
            sliders.push_back (slider);
        collectSliders (*child, sliders);
    }
}
} // namespace

// Fixes both the smallest and largest random case size at 24, so every roll builds a 24-space
// case.
TEST_F (RackTest, RollsLoadsAndUndoShowTheirOwnRackKnobsAndCables)
{
    // The editor follows a roll or a load once, at its end: the panels it then shows
    // (built for this rack or kept from an earlier one) sit at their slots and read the
    // new values, and the cable views are those of the new rack.
    processor.getParameterState().state.setProperty ("randSizeMin", 24, nullptr);
    processor.getParameterState().state.setProperty ("randSizeMax", 24, nullptr);

    // Layout entries with no editor entry, a negative slot, or a module running past the case size
    // are skipped, for example a two-wide module at slot 23 of 24.
    auto check = [this] (const char* what)
    {
        const int size = processor.getCabinetSize();
        std::set<juce::String> shown;
        for (const auto& [key, first] : processor.getCabinetLayout())
        {
            const auto found = editor->moduleIndexByKey.find (key);
            if (found == editor->moduleIndexByKey.end() || first < 0 || first + entry (key).width > size)
                continue;
            auto* panel = entry (key).panel.get();
            ASSERT_NE (panel, nullptr) << what << ": " << key;
            EXPECT_TRUE (panel->isVisible()) << what << ": " << key;
            EXPECT_EQ (panel->getBounds(), rack::slotBounds (first, entry (key).width, editor->shelfOpen)) << what << ": " << key;
            shown.insert (key);

            std::vector<RClickSlider*> sliders;
            collectSliders (*panel, sliders);
            // Slider values must match their parameters to within 1e-4 times one plus the slider's
            // range, so a 0 to 100 slider allows about 0.0101.
            for (auto* slider : sliders)
                if (slider->parameter != nullptr)
                    EXPECT_NEAR (slider->getValue(), slider->parameter->convertFrom0to1 (slider->parameter->getValue()),
                                 1.0e-4 * (1.0 + std::abs (slider->getMaximum() - slider->getMinimum())))
                        << what << ": " << slider->parameter->getParameterID();
        }

        // Panels kept from earlier racks but not in this one must be hidden.
        for (auto& e : editor->moduleEntries)
            if (e.panel != nullptr && shown.count (e.key) == 0)
                EXPECT_FALSE (e.panel->isVisible()) << what << ": " << e.key;

        // A view for every cable between two shown panels, in the list's order.
        std::vector<Cable> expected;
        for (const auto& cable : processor.getGraph().getCables())
        {
            const auto from = processor.getModuleKey (cable.sourceModule), to = processor.getModuleKey (cable.destModule);
            if (shown.count (from) != 0 && shown.count (to) != 0)
                expected.push_back (cable);
        }
        ASSERT_EQ (editor->cableOverlay.views.size(), expected.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_TRUE (editor->cableOverlay.views[i].hasEnds (expected[i])) << what << ": view " << i;
    };

    // A fixed seed makes the three rolls repeat from run to run; each roll reseeds the system
    // random generator before pressing the random button.
    juce::Random seeds (4242);
    for (int roll = 0; roll < 3; ++roll)
    {
        juce::Random::getSystemRandom().setSeed (seeds.nextInt64());
        editor->randomButton.onClick();
        check ("roll");
    }

    // Builds a library entry for factory preset 7 from its name and category and opens it through
    // the editor.
    qova::PatchEntry preset;
    preset.factoryIndex = 7;
    preset.name = factoryPresets()[7].name;
    preset.collection = "Factory / " + factoryPresets()[7].category;
    ASSERT_TRUE (openLibraryEntry (*editor, preset));
    check ("factory load");

    // Stepping patch history back then forward must again show the rack of each step.
    editor->stepPatchHistory (-1);
    check ("undo of the load");
    editor->stepPatchHistory (+1);
    check ("redo of the load");

    // A cable taken out just after a layout, before the message loop turns, is not shown
    // by the views the layout built.
    layoutRackSlots (*editor);
    ASSERT_FALSE (processor.getGraph().getCables().empty());
    ASSERT_TRUE (processor.removeCableAndNotify (processor.getGraph().getCables().front()));
    check ("a cable removed just after a layout");
}

TEST_F (RackTest, PanelsShowALookChangeAsIfToldByTheFramework)
{
    // The rack keeps the panels of the modules it no longer holds and tells them of a look
    // change only when they show again; combo boxes take new colours without new labels.
    // Either way a panel looks as if the framework had told it of the change at once.
    const CabinetLayout kept { { "pdxA", 6 }, { "out", 11 } };
    const CabinetLayout racked { { "atlA", 0 }, { "seq", 2 }, { "mmA", 4 }, { "pdxA", 6 }, { "out", 11 } };
    setRack (24, racked);
    selectPanelFinish (4);
    editor->lookAndFeel.applyThemeColours (editor.get());

    setRack (24, kept);
    selectPanelFinish (9);
    editor->lookAndFeel.applyThemeColours (editor.get());
    setRack (24, racked);

    for (const auto& [key, slot] : racked)
    {
        auto& panel = *entry (key).panel;
        ASSERT_TRUE (panel.isVisible()) << key;
        // Renders each panel as shown, then again after an explicit look-and-feel change; any
        // differing pixel means the panel missed the change.
        const auto shown = marrowind::test::renderComponent (panel);
        panel.sendLookAndFeelChange();
        const auto told = marrowind::test::renderComponent (panel);

        ASSERT_EQ (shown.getBounds(), told.getBounds()) << key;
        int differing = 0;
        for (int y = 0; y < told.getHeight(); ++y)
            for (int x = 0; x < told.getWidth(); ++x)
                differing += shown.getPixelAt (x, y) != told.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0) << key;
    }

    // The text of every combo box of the rack in the new colours.
    std::function<void (juce::Component&)> checkBoxes = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* box = dynamic_cast<juce::ComboBox*> (child); box != nullptr && box->isShowing())
                for (auto* label : box->getChildren())
                    if (auto* text = dynamic_cast<juce::Label*> (label))
                        EXPECT_EQ (text->findColour (juce::Label::textColourId), editor->lookAndFeel.findColour (juce::ComboBox::textColourId));
            checkBoxes (*child);
        }
    };
    selectPanelFinish (2);
    editor->lookAndFeel.applyThemeColours (editor.get());
    checkBoxes (editor->content);
    // Returns the shared finish to 4, the one the other tests start from.
    selectPanelFinish (4);
}

TEST_F (RackTest, SnapshotsOfTheRackPerFinishAndTheDrawer)
{
    // One module of several kinds, two of them two wide, so the snapshots cover mixed panels on a
    // 12-space case.
    setRack (12, { { "midi", 0 }, { "osc1", 1 }, { "envA", 2 }, { "seq", 3 }, { "mixA", 6 }, { "rtrA", 7 },
                   { "dlyA", 9 }, { "out", 11 } });
    for (int finish = 0; finish < numPanelFinishes; ++finish)
    {
        // Saves the content at half scale once per finish, named with a two-digit finish number
        // and the finish name, for example "rack-03-" followed by that name.
        selectPanelFinish (finish);
        editor->lookAndFeel.applyThemeColours (&editor->content);
        const auto image = editor->content.createComponentSnapshot (editor->content.getLocalBounds(), true, 0.5f);
        marrowind::test::saveSnapshot (image, "rack-" + juce::String (finish).paddedLeft ('0', 2) + "-"
                                                  + panelFinishes[(size_t) finish].name);
    }
    // Back on finish 4, saves the module drawer and two single panels.
    selectPanelFinish (4);
    editor->lookAndFeel.applyThemeColours (&editor->content);
    marrowind::test::saveSnapshot (editor->moduleDrawerContent, "module-drawer");
    marrowind::test::saveSnapshot (*entry ("midi").panel, "stand-in-panel-translator");
    marrowind::test::saveSnapshot (*entry ("rtrA").panel, "stand-in-panel-vector-field");
}
