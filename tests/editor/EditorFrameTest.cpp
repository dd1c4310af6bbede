/*
 * Tests for the plugin editor's frame: its component tree and stacking order, the chrome's hit
 * bands, row bars and background reuse, first-run and zoom state, hook cleanup, held knobs, and
 * how the cable overlay reaches jacks and knobs. Most tests open an editor through the rig on a
 * shared processor and then check components, state properties and the undo history's counters.
 * Other tests build a Header, Content or Chrome alone and render it, then judge the result by
 * pixel alpha or perceived brightness. Tests that fill the held-knob registry, the jack list or
 * the module entries empty them again before they return.
 */
#include "EditorTestRig.h"

#include "editor/look/Theme.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/RClickSlider.h"
#include "generation/HeldKnobs.h"

using namespace marrowind::test;

namespace
{
// Adds nothing to EditorRig; it only gives these tests their own suite.
class EditorFrame : public EditorRig
{
};

// Perceived brightness of one pixel. The bar tests use it to compare a row just inside a bar with
// a row a few pixels above it.
float brightnessAt (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getPerceivedBrightness();
}

// Counts pixels with any alpha inside the area. The area is first clipped to the image, so a
// rectangle that runs past an edge counts only real pixels, and one wholly outside gives 0.
int opaquePixelsIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int count = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

    return count;
}
} // namespace

TEST_F (EditorFrame, ComponentTreeAndNames)
{
    auto& editor = openEditor();

    // The rack viewport, and the corner resizer of a resizable editor.
    ASSERT_EQ (editor.getNumChildComponents(), 2);
    EXPECT_EQ (editor.getChildComponent (0), &editor.rackViewport);
    EXPECT_NE (dynamic_cast<juce::ResizableCornerComponent*> (editor.getChildComponent (1)), nullptr);
    EXPECT_EQ (editor.rackViewport.getName(), "Rack scroll");
    EXPECT_EQ (editor.rackViewport.getViewedComponent(), &editor.rackContent);
    EXPECT_EQ (editor.content.getParentComponent(), &editor.rackContent);

    EXPECT_EQ (editor.rackChrome.getName(), "Fixed rack controls");
    EXPECT_EQ (editor.toolbarChrome.getName(), "Fixed toolbar and drawer");
    EXPECT_EQ (editor.header.getName(), "Fixed toolbar");
    EXPECT_EQ (editor.header.getParentComponent(), &editor.toolbarChrome);
    EXPECT_EQ (editor.moduleDrawer.getName(), "Module drawer");
    EXPECT_EQ (editor.computerDrawer.getName(), "Computer drawer");
    EXPECT_EQ (editor.computerDrawer.getParentComponent(), &editor.rackChrome);
    EXPECT_EQ (editor.computerDrawer.getViewedComponent(), &editor.computerContent);
    ASSERT_NE (editor.computerPanel, nullptr);
    EXPECT_EQ (editor.computerPanel->getParentComponent(), &editor.computerContent);
    // The computer drawer scrolls a content of fixed 300 x 440 size.
    EXPECT_EQ (editor.computerContent.getWidth(), 300);
    EXPECT_EQ (editor.computerContent.getHeight(), 440);

    // The toolbar chrome holds the header, the drawer and the two drawer buttons.
    ASSERT_EQ (editor.toolbarChrome.getNumChildComponents(), 4);
    EXPECT_EQ (editor.toolbarChrome.getChildComponent (0), &editor.header);
    EXPECT_EQ (editor.toolbarChrome.getChildComponent (1), &editor.moduleDrawer);
    EXPECT_EQ (editor.toolbarChrome.getChildComponent (2), &editor.modulesButton);
    EXPECT_EQ (editor.toolbarChrome.getChildComponent (3), &editor.computerButton);
    EXPECT_EQ (editor.modulesButton.getButtonText(), "MODULES");
    EXPECT_EQ (editor.computerButton.getButtonText(), juce::String::fromUTF8 ("\xe2\x97\x82")) << "drawer closed";

    // 24 blank panels; the cable overlay lies over the rack and under the toolbar.
    ASSERT_EQ (editor.blankPanels.size(), 24u);
    for (auto& blank : editor.blankPanels)
        EXPECT_EQ (blank->getParentComponent(), &editor.content);

    // A child's index is its stacking order: a lower index is painted beneath. So the overlay must
    // sit above the rack chrome and the blanks, and below the toolbar chrome.
    auto& content = editor.content;
    const int overlay = content.getIndexOfChildComponent (&editor.cableOverlay);
    EXPECT_LT (content.getIndexOfChildComponent (&editor.rackChrome), overlay);
    EXPECT_LT (overlay, content.getIndexOfChildComponent (&editor.toolbarChrome));
    EXPECT_LT (content.getIndexOfChildComponent (editor.blankPanels.front().get()), overlay);
    int panels = 0;
    for (auto& entry : editor.moduleEntries)
        panels += entry.panel != nullptr ? 1 : 0;
    // 27 is the 24 blanks plus the rack chrome, the overlay and the toolbar chrome. Only entries
    // that have a panel add to the count.
    EXPECT_EQ (content.getNumChildComponents(), 27 + panels) << "besides the racked modules' panels";

    EXPECT_NE (editor.tooltipWindow, nullptr) << "tooltips need a window that shows them";
    EXPECT_EQ (editor.rackViewport.getScrollBarThickness(), 12);
    EXPECT_EQ (editor.moduleDrawer.getScrollBarThickness(), 9);
}

// The row count follows the case size: 24 spaces give 4 rows and 12 give 2, which is six spaces a
// row in both cases.
TEST_F (EditorFrame, RackFollowsTheCaseAndFillsFreeSlotsWithBlankPanels)
{
    auto& editor = openEditor();
    EXPECT_EQ (editor.content.rackRows, 4) << "a case of 24 spaces";
    EXPECT_EQ (editor.zoom, 1.0);
    EXPECT_EQ (editor.getWidth(), editor.baseWidth);
    EXPECT_EQ (editor.getHeight(), editor.baseHeight);
    EXPECT_EQ (editor.toolbarChrome.getBounds(), editor.getLocalBounds()) << "the chromes cover the visible rack";
    EXPECT_EQ (editor.rackChrome.getBounds(), editor.getLocalBounds());
    // At zoom 1 the header is a 40-pixel band across the full width.
    EXPECT_EQ (editor.header.getBounds().withZeroOrigin(), juce::Rectangle<int> (0, 0, editor.getWidth(), 40));

    // The case size edit reaches the editor through the cabinet notification.
    processor->performEdit ([this] { processor->setCabinetSize (12); });
    EXPECT_EQ (editor.content.rackRows, 2);
}

// Chrome catches clicks only in its top band 40 pixels high, in its side bands and on its visible
// children. With width 1000 and rightWidth 318, the right band starts at 1000 - 318 = 682, so 681
// misses and 682 hits.
TEST_F (EditorFrame, ChromeCatchesOnlyItsBandsAndVisibleChildren)
{
    TalvorEditor::Chrome chrome;
    chrome.setSize (1000, 600);
    juce::Component child;
    child.setBounds (400, 300, 50, 50);
    // addChildComponent leaves the child hidden, which the first checks rely on.
    chrome.addChildComponent (child);

    EXPECT_TRUE (chrome.hitTest (500, 0));
    EXPECT_TRUE (chrome.hitTest (500, 39));
    EXPECT_FALSE (chrome.hitTest (500, 40));
    EXPECT_FALSE (chrome.hitTest (0, 300)) << "widths 0: no side bands";
    EXPECT_FALSE (chrome.hitTest (999, 300));
    EXPECT_FALSE (chrome.hitTest (410, 310)) << "a hidden child does not catch";

    child.setVisible (true);
    EXPECT_TRUE (chrome.hitTest (410, 310));
    // The child covers x 400..449 and y 300..349, so (450, 350) lies just outside it.
    EXPECT_FALSE (chrome.hitTest (450, 350));

    chrome.leftWidth = 186;
    chrome.rightWidth = 318;
    EXPECT_TRUE (chrome.hitTest (185, 300));
    EXPECT_FALSE (chrome.hitTest (186, 300));
    EXPECT_FALSE (chrome.hitTest (681, 300));
    EXPECT_TRUE (chrome.hitTest (682, 300));
}

// The hint area is 650 x 16 at y 12, starting 664 pixels from the right edge. At width 2379 it
// starts at 1715 and must stay empty; one pixel wider, it must hold over 100 drawn pixels.
TEST_F (EditorFrame, HeaderShowsItsUsageHintFrom2380PixelsOn)
{
    // Finish 4 is selected first, so the render does not hang on the finish an earlier test left.
    talvor::selectPanelFinish (4);
    TalvorEditor::Header header;

    header.setSize (2379, 40);
    const auto narrow = renderComponent (header);
    header.setSize (2380, 40);
    const auto wide = renderComponent (header);
    saveSnapshot (wide, "editor-header-2380");

    EXPECT_EQ (opaquePixelsIn (narrow, { 2379 - 664, 12, 650, 16 }), 0);
    EXPECT_GT (opaquePixelsIn (wide, { 2380 - 664, 12, 650, 16 }), 100);

    // The title is drawn in both.
    EXPECT_GT (opaquePixelsIn (narrow, { 14, 8, 120, 22 }), 50);
}

// Bars start at 478, 922 and 1366, 444 pixels apart. The row just inside each bar must be darker
// than a row 3 pixels above it with four rows, and the same brightness with one row. Four rows
// make three bars, so there is none near 1810.
TEST_F (EditorFrame, ContentDrawsOneBarBetweenEachPairOfRows)
{
    talvor::selectPanelFinish (4);
    TalvorEditor::Content content;
    content.setSize (600, 1816);

    content.rackRows = 1;
    const auto oneRow = renderComponent (content);
    content.rackRows = 4;
    const auto fourRows = renderComponent (content);

    for (const int barTop : { 478, 922, 1366 })
    {
        EXPECT_LT (brightnessAt (fourRows, 300, barTop + 1), brightnessAt (fourRows, 300, barTop - 3)) << barTop;
        EXPECT_NEAR (brightnessAt (oneRow, 300, barTop + 1), brightnessAt (oneRow, 300, barTop - 3), 0.01f)
            << "one row, no bar at " << barTop;
    }

    EXPECT_NEAR (brightnessAt (fourRows, 300, 1810), brightnessAt (fourRows, 300, 1807), 0.01f) << "no fourth bar";
}

TEST_F (EditorFrame, ASmallerRackBackgroundIsDrawnIntoTheLargerOnesMemory)
{
    // A window made smaller (or a roll in a window larger than the rack) draws the rack
    // background into the memory of the larger one it had. Byte for byte it must be the
    // background drawn in new memory, whichever finish it had before.
    const float scale = 0.776f;
    TalvorEditor::Content content;
    content.setTransform (juce::AffineTransform::scale (scale));

    struct Resize
    {
        juce::Rectangle<int> larger, smaller;
        int finishBefore;
    };

    // The cases are: shrinking in both directions; shrinking by one pixel of width only; and
    // shrinking both ways starting from finish 7.
    for (const auto& [larger, smaller, finishBefore] : { Resize { { 3304, 1858 }, { 2036, 1830 }, 0 },
                                                         Resize { { 2036, 1830 }, { 2035, 1830 }, 4 },
                                                         Resize { { 1999, 1500 }, { 1001, 999 }, 7 } })
    {
        SCOPED_TRACE (larger.toString() + " to " + smaller.toString());
        talvor::selectPanelFinish (finishBefore);
        content.setSize (larger.getWidth(), larger.getHeight());
        // The image is dropped when the lambda returns. The pointer is only compared as an address
        // later and never read.
        const auto* largerPixels = [&]
        {
            const auto image = content.keptBackground (scale);
            return juce::Image::BitmapData (image, juce::Image::BitmapData::readOnly).data;
        }();
        ASSERT_NE (largerPixels, nullptr);

        talvor::selectPanelFinish (4);
        content.setSize (smaller.getWidth(), smaller.getHeight());
        const auto kept = content.keptBackground (scale);
        ASSERT_TRUE (kept.isValid());
        EXPECT_EQ (juce::Image::BitmapData (kept, juce::Image::BitmapData::readOnly).data, largerPixels)
            << "drawn into the larger background's memory";
        // A copy in its own memory, so the redraws below cannot change the pixels it is checked
        // against.
        const auto reused = kept.createCopy();

        // Another finish's colour, then this one's again, while the image is held: drawn
        // anew in new memory.
        talvor::selectPanelFinish (0);
        content.keptBackground (scale);
        talvor::selectPanelFinish (4);
        const auto drawnAnew = content.keptBackground (scale);
        EXPECT_NE (juce::Image::BitmapData (drawnAnew, juce::Image::BitmapData::readOnly).data, largerPixels);

        ASSERT_EQ (reused.getBounds(), drawnAnew.getBounds());
        int differing = 0;
        // Counts every pixel that differs between the reused drawing and the fresh one;
        // byte-for-byte equality means 0.
        for (int y = 0; y < reused.getHeight(); ++y)
            for (int x = 0; x < reused.getWidth(); ++x)
                differing += reused.getPixelAt (x, y) != drawnAnew.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}

TEST_F (EditorFrame, SnapshotShowsTheThemeBackgroundAndTheRowBars)
{
    auto& editor = openEditor();
    const auto image = renderComponent (editor);
    saveSnapshot (image, "editor");
    saveSnapshot (editor.header, "editor-header");

    // Between "AI BETA" (ends at 346) and "SYSTEM" (starts at 360) the chrome's band shows.
    EXPECT_EQ (image.getPixelAt (353, 20).withAlpha (1.0f), talvor::theme().rackBackground);

    // The same three bar rows appear in the full editor, sampled at x 1000.
    for (const int barTop : { 478, 922, 1366 })
        EXPECT_LT (brightnessAt (image, 1000, barTop + 1), brightnessAt (image, 1000, barTop - 3)) << barTop;
}

TEST_F (EditorFrame, FirstRunRollsOnePatchWithoutAnUndoStep)
{
    state().removeProperty ("opened", nullptr); // a state no editor has opened yet
    ASSERT_FALSE (state().hasProperty ("opened"));
    const auto& history = processor->getUndoHistory();
    // Both counters are noted so the test can show that the first-run roll adds no undo entry and
    // no change.
    const auto entries = history.entries.size();
    const auto counter = history.changeCounter;

    openEditor();
    EXPECT_TRUE ((bool) state()["opened"]);
    const auto firstName = state()["patchName"].toString();
    EXPECT_TRUE (firstName.isNotEmpty()) << "a patch was rolled";
    EXPECT_EQ (history.entries.size(), entries);
    EXPECT_EQ (history.changeCounter, counter);

    // A second editor on the same state does not roll again.
    editor.reset();
    openEditor();
    EXPECT_EQ (state()["patchName"].toString(), firstName);
}

// A stored zoom of 0.5 is used as it stands. With none stored, the editor works out a zoom in (0,
// 1], stores it and uses it.
TEST_F (EditorFrame, ZoomIsStoredOnlyWhenNoneWas)
{
    state().setProperty ("zoom", 0.5, nullptr);
    EXPECT_DOUBLE_EQ (openEditor().zoom, 0.5);
    editor.reset();

    state().removeProperty ("zoom", nullptr);
    auto& fitted = openEditor();
    ASSERT_TRUE (state().hasProperty ("zoom"));
    EXPECT_LE ((double) state()["zoom"], 1.0);
    EXPECT_GT ((double) state()["zoom"], 0.0);
    EXPECT_DOUBLE_EQ (fitted.zoom, (double) state()["zoom"]);
}

TEST_F (EditorFrame, DeletingTheEditorUnhooksEveryCallback)
{
    openEditor();
    EXPECT_TRUE (processor->onCablesChanged != nullptr);
    EXPECT_TRUE (processor->onCabinetChanged != nullptr);
    EXPECT_TRUE (heldKnobsChangedHook != nullptr);
    EXPECT_TRUE (editor->rackViewport.onVisibleAreaChanged != nullptr);

    // Destroying the editor must empty every hook it set, leaving the processor and the held-knob
    // code with no callable pointing at it.
    editor.reset();
    EXPECT_FALSE (processor->onCablesChanged);
    EXPECT_FALSE (processor->onCabinetChanged);
    EXPECT_FALSE (heldKnobsChangedHook);

    // Notifications after the editor is gone reach nothing.
    processor->notifyCablesChanged();
    processor->notifyCabinetChanged();
}

TEST_F (EditorFrame, HoldingAKnobIsOneUndoableEdit)
{
    openEditor();
    const auto edits = processor->getUndoHistory().changeCounter;

    // The knob is added to the registry and the hook is fired by hand, as a knob-hold notification
    // would. The editor then writes the held list and "custom" mode as one undo step.
    heldKnobRegistry().insert ("osc1.coarse");
    heldKnobsChangedHook();

    EXPECT_EQ (state()["knobHeld"].toString(), "osc1.coarse");
    EXPECT_EQ (state()["animKnobMode"].toString(), "custom");
    EXPECT_EQ (processor->getUndoHistory().changeCounter, edits + 1);

    // Emptied so later tests do not start with osc1.coarse held.
    heldKnobRegistry().clear();
}

TEST_F (EditorFrame, HeldKnobsAreLoadedFromTheState)
{
    heldKnobRegistry().clear();
    // A comma-separated list in the state is loaded into the registry when the editor opens.
    state().setProperty ("knobHeld", "envA1.attack,osc2.timbre", nullptr);
    openEditor();
    EXPECT_FALSE (isKnobFree ("envA1.attack"));
    EXPECT_FALSE (isKnobFree ("osc2.timbre"));
    heldKnobRegistry().clear();
}

TEST_F (EditorFrame, AClickOutsideTheOverlayClearsTheCableSelection)
{
    auto& editor = openEditor();
    auto& overlay = editor.cableOverlay;
    const talvor::Cable cable { 1, 0, 385, 0, 2 };

    overlay.selectedCable = cable;
    overlay.chooserCables = { cable };
    // A press whose event comes from the overlay is ignored by the editor. Only presses elsewhere,
    // like the blank panel below, clear the selection.
    editor.mouseDown (makeMouseEvent (overlay, { 500, 500 }, juce::ModifierKeys::leftButtonModifier));
    EXPECT_TRUE (overlay.selectedCable.sameEnds (cable)) << "the overlay's own presses are its business";

    auto& blank = *editor.blankPanels.front();
    editor.mouseDown (makeMouseEvent (blank, { 100, 100 }, juce::ModifierKeys::leftButtonModifier));
    // A source module of -1 marks no selected cable. The chooser list and cycling are cleared as
    // well.
    EXPECT_EQ (overlay.selectedCable.sourceModule, -1);
    EXPECT_TRUE (overlay.chooserCables.empty());
    EXPECT_FALSE (overlay.cycling);
}

TEST_F (EditorFrame, OverlayCallbacksAreInstalled)
{
    auto& editor = openEditor();
    auto& overlay = editor.cableOverlay;

    for (bool installed : { (bool) overlay.getRackArea, (bool) overlay.isKnobAt, (bool) overlay.onRevealJack,
                            (bool) overlay.onStartDragFromEnd, (bool) overlay.onPickUpCable, (bool) overlay.onDragMove,
                            (bool) overlay.onDragEnd, (bool) overlay.onDropAt, (bool) overlay.onCancelDrag,
                            (bool) overlay.onDeleteCable, (bool) overlay.onRecolourCable,
                            (bool) overlay.onSelectionChanged })
        EXPECT_TRUE (installed);

    // The rack area leaves out the toolbar band and both drawers.
    const auto chrome = editor.rackChrome.getBounds();
    // The rack area is the chrome's bounds less 186 pixels on the left, the 40-pixel toolbar band
    // on top and 26 on the right.
    EXPECT_EQ (overlay.getRackArea(), juce::Rectangle<int> (chrome.getX() + 186, chrome.getY() + 40,
                                                           chrome.getWidth() - 186 - 26, chrome.getHeight() - 40));

    // Deleting a cable is one undoable edit that also drops the selection.
    const auto cables = processor->getGraph().getCables();
    // Relies on the patch opened by the rig having at least one cable.
    ASSERT_FALSE (cables.empty());
    overlay.selectedCable = cables.front();
    const auto edits = processor->getUndoHistory().changeCounter;
    overlay.onDeleteCable (cables.front());
    EXPECT_EQ (processor->getGraph().getCables().size(), cables.size() - 1);
    EXPECT_EQ (overlay.selectedCable.sourceModule, -1);
    EXPECT_EQ (processor->getUndoHistory().changeCounter, edits + 1);

    // Cancelling a drag must end it and drop any hint notes it left.
    overlay.dragging = true;
    overlay.hintNotes.push_back ({});
    overlay.onCancelDrag();
    EXPECT_FALSE (overlay.dragging);
    EXPECT_TRUE (overlay.hintNotes.empty());
}

TEST_F (EditorFrame, CableEndsFindTheirJacksAndRevealScrollsTheRack)
{
    auto& editor = openEditor();
    editor.setSize (800, 600);

    // A panel far into the rack with an output jack of module 1 port 0 and an input jack of
    // the output module (385) port 1; and a jack in the computer drawer.
    talvor::PanelBase panel ("TEST", "", "");
    // The panel sits four 300-pixel columns and two 444-pixel rows into the rack, outside the 800
    // x 600 window, so revealing its jack has to scroll.
    panel.setBounds (198 + 4 * 300, 40 + 2 * 444, 300, 432);
    editor.content.addAndMakeVisible (panel);
    talvor::Jack output (&editor, 1, 0, 1, 1, "OUT");
    talvor::Jack input (&editor, 385, 1, 0, 1, "IN");
    output.setBounds (40, 300, 34, 40);
    input.setBounds (200, 300, 34, 40);
    panel.addAndMakeVisible (output);
    panel.addAndMakeVisible (input);
    talvor::Jack drawerJack (&editor, 337, 0, 0, 2, "ADV");
    drawerJack.setBounds (24, 372, 34, 40);
    editor.computerPanel->addAndMakeVisible (drawerJack);
    // Set by hand because these jacks are not made by the editor; the lookups below search only
    // this list.
    editor.jacks = { &drawerJack, &input, &output };

    const talvor::Cable cable { 1, 0, 385, 1, 0 };
    EXPECT_EQ (editor.findCableEndJack (cable, true), &output);
    EXPECT_EQ (editor.findCableEndJack (cable, false), &input);
    EXPECT_EQ (editor.findCableEndJack ({ 1, 1, 385, 1, 0 }, true), nullptr) << "another port";
    // A cable whose source is module 385 port 1 finds no source end, because that port's jack here
    // is an input.
    EXPECT_EQ (editor.findCableEndJack ({ 385, 1, 1, 0, 0 }, true), nullptr) << "an input is no source end";

    editor.cableOverlay.onRevealJack (cable, true);
    // Revealing the output jack centres the view on this point inside it, within one pixel on each
    // axis.
    const auto socket = editor.rackContent.getLocalPoint (&output, juce::Point<int> (17, 13));
    const auto view = editor.rackViewport.getViewArea();
    EXPECT_LE (std::abs (view.getCentreX() - socket.x), 1);
    EXPECT_LE (std::abs (view.getCentreY() - socket.y), 1);

    // The computer drawer's jacks never scroll the rack.
    editor.rackViewport.setViewPosition (0, 0);
    // A jack in the computer drawer is not inside the rack content, so revealing it leaves the
    // scroll position at the origin.
    editor.revealJack (drawerJack);
    EXPECT_EQ (editor.rackViewport.getViewPosition(), juce::Point<int> (0, 0));

    // The list and the panel are cleared while these stack objects still live, so the editor keeps
    // no pointers to them once they go.
    editor.jacks.clear();
    editor.content.removeChildComponent (&panel);
}

TEST_F (EditorFrame, KnobsUnderTheOverlayAreFoundThroughTheModuleEntries)
{
    auto& editor = openEditor();
    // An entry added by hand under key osc1. isKnobAt looks for knobs only through the panels of
    // these entries.
    auto& entry = editor.moduleEntries.emplace_back();
    entry.key = "osc1";
    entry.panel = std::make_unique<talvor::PanelBase> ("TEST", "", "");
    entry.panel->setBounds (198, 40, 300, 432);
    editor.content.addAndMakeVisible (*entry.panel);
    talvor::RClickSlider knob;
    knob.setBounds (100, 100, 60, 60);
    entry.panel->addAndMakeVisible (knob);

    // The knob spans rack x 298..357 and y 140..199, so (328, 170) hits it and (228, 340) falls
    // elsewhere on the panel.
    EXPECT_TRUE (editor.cableOverlay.isKnobAt ({ 198 + 130, 40 + 130 }));
    EXPECT_FALSE (editor.cableOverlay.isKnobAt ({ 198 + 30, 40 + 300 }));

    entry.panel->setVisible (false);
    EXPECT_FALSE (editor.cableOverlay.isKnobAt ({ 198 + 130, 40 + 130 })) << "hidden panels do not count";

    // The knob is taken out before it is destroyed, since the entry's panel, owned by the editor,
    // outlives it. The entries are then cleared.
    entry.panel->removeChildComponent (&knob);
    editor.moduleEntries.clear();
}
