/*
 * Tests the editor's zoom, layout and keys on the EditorRig fixture. Zoom tests set the zoom
 * directly, through the zoom buttons or through the stored "zoom" property, then check the
 * editor's zoom field, the stored value, the content transform and the rack content's size. Layout
 * tests resize the editor or call layoutEditor and compare component bounds with fixed pixel
 * rectangles. Key tests pass KeyPress objects to keyPressed and check the undo position, the cable
 * overlay's flags and the window's full-screen state. Tests that need a window call putInWindow,
 * and TearDown takes the editor out of it before destroying it.
 */
#include "EditorTestRig.h"

using namespace marrowind::test;

namespace
{
class EditorLayout : public EditorRig
{
protected:
    /** The editor in a resizable top-level window, as the stand-alone window holds it. */
    juce::DocumentWindow& putInWindow (TalvorEditor& editor)
    {
        // The fixture owns the window; a second call replaces it and destroys the first.
        window = std::make_unique<juce::DocumentWindow> ("Marrowind", juce::Colours::black,
                                                         juce::DocumentWindow::closeButton);
        // The window does not own the editor, which stays the rig's; passing true sizes the window
        // to the editor.
        window->setContentNonOwned (&editor, true);
        window->setVisible (true);
        // Gives the message loop time to handle the window being shown before the test uses it.
        pumpMessages (50);
        return *window;
    }

    void TearDown() override
    {
        // The editor is detached before the window goes, so the window never deletes or touches
        // it, and the window is gone before the rig's own teardown runs.
        if (window != nullptr)
            window->clearContentComponent();

        window.reset();
        EditorRig::TearDown();
    }

    /** Sizes the editor so that the rack area it shows is `width` content pixels wide. */
    static void showRackWidth (TalvorEditor& editor, int width, int height)
    {
        // Content pixels scaled to view pixels, e.g. 1000 content pixels at zoom 0.5 need a
        // 500-pixel-wide editor.
        const auto viewWidth = juce::roundToInt (width * editor.zoom);
        editor.setSize (viewWidth, height);

        // A vertical scroll bar takes width from the viewport, so the editor is widened by its
        // thickness to keep the visible rack at viewWidth.
        if (editor.rackViewport.isVerticalScrollBarShown())
            editor.setSize (viewWidth + editor.rackViewport.getScrollBarThickness(), height);
    }

    std::unique_ptr<juce::DocumentWindow> window;
};

float headerScale (TalvorEditor& editor)
{
    // The x scale of the header's transform; the toolbar test expects 0.5 when 856 pixels are
    // shown.
    return editor.header.getTransform().mat00;
}

juce::KeyPress ctrl (int key, bool shift = false)
{
    // The text character is 0, so only the key code and modifiers identify the press.
    return juce::KeyPress (key, juce::ModifierKeys::ctrlModifier | (shift ? juce::ModifierKeys::shiftModifier : 0), 0);
}
} // namespace

//==============================================================================
TEST_F (EditorLayout, ZoomStaysWithinItsLimitsAndIsStored)
{
    auto& editor = openEditor();

    // At the limits a click changes nothing: 0.25 stays after zoom out, 3.0 after zoom in.
    editor.setZoom (0.25);
    editor.zoomOutButton.triggerClick();
    pumpMessages (20);
    EXPECT_DOUBLE_EQ (editor.zoom, 0.25);

    editor.setZoom (3.0);
    editor.zoomInButton.triggerClick();
    pumpMessages (20);
    EXPECT_DOUBLE_EQ (editor.zoom, 3.0);
    EXPECT_DOUBLE_EQ ((double) state()["zoom"], 3.0);

    editor.setZoom (1.0);
    // Each zoom-in click multiplies by 1.15: 1.0 gives 1.15, then 1.15 × 1.15 = 1.3225, and the
    // stored value follows each step.
    for (double expected : { 1.15, 1.3225 })
    {
        editor.zoomInButton.triggerClick();
        pumpMessages (20);
        EXPECT_NEAR ((double) state()["zoom"], expected, 1e-9);
        EXPECT_NEAR (editor.zoom, expected, 1e-9);
    }

    // A NaN zoom is ignored, leaving the last value.
    editor.setZoom (std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR (editor.zoom, 1.3225, 1e-9);
}

TEST_F (EditorLayout, AStoredZoomIsClampedWhenApplied)
{
    struct Case
    {
        juce::var stored;
        double shown;
    };

    // Out-of-range values clamp to 0.25 or 3.0, a string that does not read as a number gives 1.0,
    // and 0.5 stays as it is.
    const Case cases[] = { { 5.0, 3.0 }, { 0.1, 0.25 }, { -2.0, 0.25 }, { "nan", 1.0 }, { 0.5, 0.5 } };
    auto& editor = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored.toString());
        state().setProperty ("zoom", c.stored, nullptr);
        editor.applyZoom();
        EXPECT_DOUBLE_EQ (editor.zoom, c.shown);
        EXPECT_FLOAT_EQ (editor.content.getTransform().mat00, (float) c.shown);
        // Rack content is the base size times the zoom, rounded, e.g. half the base width at 0.5.
        EXPECT_EQ (editor.rackContent.getWidth(), juce::roundToInt (editor.baseWidth * c.shown));
        EXPECT_EQ (editor.rackContent.getHeight(), juce::roundToInt (editor.baseHeight * c.shown));
    }
}

TEST_F (EditorLayout, TheEditorFitsTheWorkAreaAndCanShrinkFar)
{
    auto& editor = openEditor();
    editor.setZoom (3.0);

    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    // The work area less 30 pixels at the top and 4 on each other side; the editor takes the
    // smaller of that and the rack's zoomed size.
    const auto available = juce::BorderSize<int> (30, 4, 4, 4).subtractedFrom (display->userArea);

    EXPECT_EQ (editor.getWidth(), juce::jmin (editor.rackContent.getWidth(), available.getWidth()));
    EXPECT_EQ (editor.getHeight(), juce::jmin (editor.rackContent.getHeight(), available.getHeight()));

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The minimum may be at most 320 by 200, the maximum is exactly 7680 by 4320, and no aspect
    // ratio is fixed.
    EXPECT_LE (constrainer->getMinimumWidth(), 320);
    EXPECT_LE (constrainer->getMinimumHeight(), 200);
    EXPECT_EQ (constrainer->getMaximumWidth(), 7680);
    EXPECT_EQ (constrainer->getMaximumHeight(), 4320);
    EXPECT_EQ (constrainer->getFixedAspectRatio(), 0.0);

    // zoomToFit is the smaller of the height and width ratios of the available area to the base
    // size, so the whole rack fits in both directions.
    EXPECT_NEAR (editor.zoomToFit(),
                 juce::jmin ((double) available.getHeight() / editor.baseHeight,
                             (double) available.getWidth() / editor.baseWidth),
                 1e-12);
}

TEST_F (EditorLayout, FullScreenAndBackRestoresTheZoom)
{
    auto& editor = openEditor();
    auto& win = putInWindow (editor);
    editor.setZoom (0.6);

    // Leaving a full screen never entered keeps the zoom.
    editor.setEditorFullScreen (false);
    EXPECT_DOUBLE_EQ (editor.zoom, 0.6);

    // Entering full screen records the current zoom, 0.6, for the way back.
    editor.setEditorFullScreen (true);
    EXPECT_TRUE (win.isFullScreen());
    EXPECT_DOUBLE_EQ (editor.zoomBeforeFullScreen, 0.6);

    // The refit comes a moment later, once the window has its full-screen size.
    pumpMessagesUntil ([&] { return editor.zoom != 0.6; }, 1000);
    // The refit zoom is zoomToFit held within 0.25 to 3.0.
    EXPECT_NEAR (editor.zoom, juce::jlimit (0.25, 3.0, editor.zoomToFit()), 1e-9);

    editor.setEditorFullScreen (false);
    EXPECT_FALSE (win.isFullScreen());
    // Leaving restores the recorded 0.6 and clears the record to 0.
    EXPECT_DOUBLE_EQ (editor.zoom, 0.6);
    EXPECT_DOUBLE_EQ (editor.zoomBeforeFullScreen, 0.0);
}

TEST_F (EditorLayout, TheFullScreenRefitDoesNotOutliveTheEditor)
{
    auto& editor = openEditor();
    putInWindow (editor);
    editor.setEditorFullScreen (true);

    // Window and editor are destroyed while the refit may still be pending; pumping afterwards
    // runs whatever is queued, and the test passes if that completes.
    window->clearContentComponent();
    window.reset();
    // Qualified because the local reference named editor hides the rig's member.
    EditorRig::editor.reset();
    pumpMessages (150);
    SUCCEED();
}

TEST_F (EditorLayout, WithoutAResizableWindowFullScreenDoesNothing)
{
    auto& editor = openEditor();
    editor.setZoom (0.7);
    // Without putInWindow there is no window to make full screen, so neither the zoom nor the
    // record changes.
    editor.setEditorFullScreen (true);
    pumpMessages (120);
    EXPECT_DOUBLE_EQ (editor.zoom, 0.7);
    EXPECT_DOUBLE_EQ (editor.zoomBeforeFullScreen, 0.0);
}

TEST_F (EditorLayout, AnUndoAcrossAZoomChangeShowsTheRestoredZoom)
{
    auto& editor = openEditor();
    // One edit before the zoom change, so stepping back one step lands on the state from before
    // the zoom was set.
    processor->performEdit ([this] { state().setProperty ("patchName", "Zoomed", nullptr); });

    editor.setZoom (0.5);
    EXPECT_DOUBLE_EQ (editor.zoom, 0.5);

    editor.stepPatchHistory (-1);
    // The undo brings back zoom 1.0 and the transform and rack width follow it, not just the
    // stored value.
    EXPECT_DOUBLE_EQ (editor.zoom, 1.0);
    EXPECT_FLOAT_EQ (editor.content.getTransform().mat00, 1.0f);
    EXPECT_EQ (editor.rackContent.getWidth(), editor.baseWidth);
}

//==============================================================================
TEST_F (EditorLayout, TheToolbarShrinksBelowItsReferenceWidth)
{
    struct Case
    {
        int visibleWidth;
        float scale;
        int headerWidth;
    };

    // Below the 1712-pixel reference the header keeps that width and is scaled down (856 gives
    // 0.5); above it the header widens unscaled to 1900.
    const Case cases[] = { { 856, 0.5f, 1712 }, { 1712, 1.0f, 1712 }, { 1900, 1.0f, 1900 } };
    auto& editor = openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.visibleWidth);
        showRackWidth (editor, c.visibleWidth, 700);
        EXPECT_EQ (editor.rackChrome.getWidth(), c.visibleWidth);
        EXPECT_FLOAT_EQ (headerScale (editor), c.scale);
        EXPECT_EQ (editor.header.getBounds(), juce::Rectangle<int> (0, 0, c.headerWidth, 40));
    }
}

TEST_F (EditorLayout, TheFrameFollowsTheScrolledRack)
{
    auto& editor = openEditor();
    showRackWidth (editor, 1000, 600);
    editor.rackViewport.setViewPosition (300, 200);

    const auto view = editor.rackViewport.getViewArea();
    // Once scrolled, both chrome frames sit exactly over the viewport's visible area.
    EXPECT_EQ (editor.toolbarChrome.getBounds(), view);
    EXPECT_EQ (editor.rackChrome.getBounds(), view);

    // At half size the frame covers twice as much of the (unzoomed) rack.
    editor.setZoom (0.5);
    showRackWidth (editor, 1000, 300);
    EXPECT_EQ (editor.rackChrome.getWidth(), 1000);
    // At zoom 0.5 the 300-pixel view height covers 600 rack pixels, as the 500-pixel view width
    // covers 1000.
    EXPECT_EQ (editor.rackChrome.getHeight(), juce::roundToInt (editor.rackViewport.getViewHeight() / 0.5));
}

TEST_F (EditorLayout, DrawersOpenAndClosed)
{
    auto& editor = openEditor();
    showRackWidth (editor, 1600, 800);
    const int width = editor.rackChrome.getWidth();
    const int height = editor.rackChrome.getHeight();

    editor.shelfOpen = true;
    editor.systemDrawerOpen = true;
    editor.layoutEditor();
    // Open drawers: the left edge is 4 + 178 + 4 = 186 pixels and the right 4 + 310 + 4 = 318;
    // buttons sit at y 42 and drawers at y 66, 74 pixels shorter than the rack.
    EXPECT_EQ (editor.modulesButton.getBounds(), juce::Rectangle<int> (4, 42, 178, 20));
    EXPECT_EQ (editor.moduleDrawer.getBounds(), juce::Rectangle<int> (4, 66, 178, height - 74));
    EXPECT_EQ (editor.computerButton.getBounds(), juce::Rectangle<int> (width - 318 + 4, 42, 310, 20));
    EXPECT_EQ (editor.computerDrawer.getBounds(), juce::Rectangle<int> (width - 318 + 4, 66, 310, height - 74));
    EXPECT_EQ (editor.rackChrome.leftWidth, 186);
    EXPECT_EQ (editor.rackChrome.rightWidth, 318);
    EXPECT_EQ (editor.toolbarChrome.rightWidth, 0);
    EXPECT_EQ (editor.computerPanel->getBounds(), juce::Rectangle<int> (0, 0, 300, 440));

    editor.shelfOpen = false;
    editor.systemDrawerOpen = false;
    editor.layoutEditor();
    // Closed drawers shrink to 18 pixels, so each edge is 4 + 18 + 4 = 26.
    EXPECT_EQ (editor.modulesButton.getBounds(), juce::Rectangle<int> (4, 42, 18, 20));
    EXPECT_EQ (editor.moduleDrawer.getBounds(), juce::Rectangle<int> (4, 66, 18, height - 74));
    EXPECT_EQ (editor.computerButton.getBounds(), juce::Rectangle<int> (width - 26 + 4, 42, 18, 20));
    EXPECT_EQ (editor.rackChrome.leftWidth, 26);
    EXPECT_EQ (editor.toolbarChrome.leftWidth, 26);
    EXPECT_EQ (editor.rackChrome.rightWidth, 26);
}

TEST_F (EditorLayout, SnapshotsAtHalfAndFullSizeWithClosedDrawers)
{
    // Drawers are closed through the stored state before the editor opens, so it starts with them
    // closed.
    state().setProperty ("shelfOpen", false, nullptr);
    state().setProperty ("sysOpen", false, nullptr);
    auto& editor = openEditor();
    editor.layoutEditor();
    EXPECT_EQ (editor.modulesButton.getWidth(), 18);

    for (double zoom : { 0.5, 1.0 })
    {
        editor.setZoom (zoom);
        // The editor is sized to the whole zoomed rack so nothing scrolls, and one tick is run by
        // hand before the picture is taken.
        editor.setSize (editor.rackContent.getWidth(), editor.rackContent.getHeight());
        editor.timerCallback();

        const auto image = renderComponent (editor);
        saveSnapshot (image, zoom < 1.0 ? "editor-zoom-0.5-closed-drawers" : "editor-zoom-1.0-closed-drawers");

        // The whole rack is drawn: nothing is left transparent.
        EXPECT_EQ (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getAlpha(), 255);
        // A centre pixel and one near the bottom-right corner must both be fully opaque.
        EXPECT_EQ (image.getPixelAt (image.getWidth() - 2, image.getHeight() - 2).getAlpha(), 255);
    }
}

//==============================================================================
TEST_F (EditorLayout, UndoAndRedoKeys)
{
    auto& editor = openEditor();
    processor->performEdit ([this] { state().setProperty ("patchName", "One", nullptr); });
    const auto& history = processor->getUndoHistory();
    // Position counts the edits done; one edit leaves it at 1.
    ASSERT_EQ (history.position, 1);

    // Without Ctrl, z is not taken and the history is untouched.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('z', 0, 'z')));
    EXPECT_EQ (history.position, 1);

    // Ctrl+Z undoes whatever the letter's case; Ctrl+Shift+Z and Ctrl+Y redo.
    EXPECT_TRUE (editor.keyPressed (ctrl ('Z')));
    EXPECT_EQ (history.position, 0);
    EXPECT_TRUE (editor.keyPressed (ctrl ('Z', true)));
    EXPECT_EQ (history.position, 1);
    EXPECT_TRUE (editor.keyPressed (ctrl ('z')));
    EXPECT_EQ (history.position, 0);
    EXPECT_TRUE (editor.keyPressed (ctrl ('Y')));
    EXPECT_EQ (history.position, 1);

    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('y', 0, 'y')));
    // Keys the editor does not use return false so they can go on to other handlers.
    EXPECT_FALSE (editor.keyPressed (ctrl ('Q')));
}

TEST_F (EditorLayout, EscapeDropsOnlyACableInTheHand)
{
    auto& editor = openEditor();
    auto& overlay = editor.cableOverlay;
    const juce::KeyPress escape (juce::KeyPress::escapeKey);

    // With no cable in the hand Escape is not taken.
    EXPECT_FALSE (editor.keyPressed (escape));

    overlay.dragging = true;
    overlay.holdPending = true;
    overlay.awaitingDestination = true;
    // Shift+Escape is not taken and leaves the drag as it is.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (overlay.dragging);

    // Plain Escape clears all three of the overlay's drag flags.
    EXPECT_TRUE (editor.keyPressed (escape));
    EXPECT_FALSE (overlay.dragging);
    EXPECT_FALSE (overlay.holdPending);
    EXPECT_FALSE (overlay.awaitingDestination);
}

TEST_F (EditorLayout, F11AndCtrlFToggleFullScreen)
{
    auto& editor = openEditor();

    // Handled even where there is no window to make full screen.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::F11Key)));

    auto& win = putInWindow (editor);
    // F11 and Ctrl+F both toggle, so the second press leaves full screen.
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::F11Key)));
    EXPECT_TRUE (win.isFullScreen());
    EXPECT_TRUE (editor.keyPressed (ctrl ('F')));
    EXPECT_FALSE (win.isFullScreen());

    // Alt+F11 and a plain f are not taken and change nothing.
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::F11Key, juce::ModifierKeys::altModifier, 0)));
    EXPECT_FALSE (win.isFullScreen());
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress ('f', 0, 'f')));
}
