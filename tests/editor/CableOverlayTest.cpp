#include "editor/cables/CableOverlay.h"
#include "editor/look/Theme.h"
#include "editor/render/ParallelDrawing.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

using juce::ModifierKeys;
using juce::Point;
using talvor::Cable;
using talvor::CableJack;
using talvor::CableOverlay;

namespace
{
/** An overlay on its own with a few jacks and cables, recording what it asks of the editor. */
struct OverlayRig
{
    CableOverlay overlay;
    std::vector<CableJack> jacks;
    std::vector<Cable> cables;

    std::vector<std::pair<Cable, bool>> pickedUp, startedFrom, revealed;
    std::vector<Cable> deleted, selectionChanges;
    int cancels = 0;
    std::vector<Point<int>> moves, ends, drops;

    OverlayRig()
    {
        overlay.setSize (1000, 800);
        // Output jacks of module 1 (audio 0, control 1), inputs of modules 2 and 3.
        jacks = {
            { 1, 0, true, 1, { 100, 100 }, true },
            { 1, 1, true, 0, { 100, 300 }, true },
            { 2, 0, false, 1, { 500, 100 }, true },
            { 2, 1, false, 1, { 600, 100 }, true },
            { 2, 2, false, 1, { 700, 100 }, true },
            { 3, 0, false, 0, { 500, 300 }, true },
        };

        overlay.onPickUpCable = [this] (Cable c, bool end) { pickedUp.push_back ({ c, end }); };
        overlay.onStartDragFromEnd = [this] (Cable c, bool end) { startedFrom.push_back ({ c, end }); };
        overlay.onRevealJack = [this] (Cable c, bool end) { revealed.push_back ({ c, end }); };
        overlay.onDeleteCable = [this] (Cable c) { deleted.push_back (c); };
        overlay.onSelectionChanged = [this] (Cable c) { selectionChanges.push_back (c); };
        overlay.onCancelDrag = [this] { ++cancels; overlay.dragging = false; };
        overlay.onDragMove = [this] (Point<int> p) { moves.push_back (p); };
        overlay.onDragEnd = [this] (Point<int> p) { ends.push_back (p); };
        overlay.onDropAt = [this] (Point<int> p) { drops.push_back (p); };
    }

    void setCables (std::vector<Cable> list)
    {
        cables = std::move (list);
        talvor::CableViewSources sources;
        sources.jackLabel = [] (int i) { return "jack " + juce::String (i); };
        sources.colourOfSlot = [] (int slot) { return talvor::theme().cableColours[(size_t) slot]; };
        overlay.views = talvor::buildCableViews (cables, jacks, sources);
    }

    juce::MouseEvent event (Point<float> at, int buttons, bool dragged = false)
    {
        return marrowind::test::makeMouseEvent (overlay, at.roundToInt(), buttons, dragged);
    }

    void press (Point<float> at, int mods = ModifierKeys::leftButtonModifier) { overlay.mouseDown (event (at, mods)); }
    void drag (Point<float> at) { overlay.mouseDrag (event (at, ModifierKeys::leftButtonModifier, true)); }
    void release (Point<float> at) { overlay.mouseUp (event (at, 0)); }

    void click (Point<float> at, int mods = ModifierKeys::leftButtonModifier)
    {
        press (at, mods);
        release (at);
    }

    juce::Image render() { return marrowind::test::renderComponent (overlay); }
};

const Cable audioA { 1, 0, 2, 0, 0 };  // (100,100) → (500,100)
const Cable audioB { 1, 0, 2, 1, 1 };  // (100, 97) → (600,100)
const Cable audioC { 1, 0, 2, 2, 2 };  // (100, 94) → (700,100)
const Cable control { 1, 1, 3, 0, 3 }; // (100,300) → (500,300)

bool sameEnds (const Cable& a, const Cable& b) { return a.sameEnds (b); }

/** The number of pixels, premultiplied as stored, that differ between two images of a size. */
int pixelsDiffering (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return differing;
}

/** The lowest point of a cable between two points at one height, halfway across. */
Point<float> lowestPoint (const CableOverlay& overlay, Point<float> a, Point<float> b)
{
    return { (a.x + b.x) / 2.0f, a.y + 0.75f * overlay.cableSag (a, b) };
}
} // namespace

//==============================================================================
TEST (CableOverlay, StartsWithItsConstructionValues)
{
    CableOverlay overlay;
    EXPECT_TRUE (overlay.views.empty());
    EXPECT_FALSE (overlay.dragging);
    EXPECT_TRUE (overlay.dragStartIsOutput);
    EXPECT_EQ (overlay.dragColour, juce::Colour (0xffcc8833));
    EXPECT_FALSE (talvor::isCableSet (overlay.selectedCable));
    EXPECT_EQ (overlay.selectedCable.colourSlot, -1);
    EXPECT_TRUE (overlay.hintsOn);
    EXPECT_EQ (overlay.flowMode, 1);
    EXPECT_EQ (overlay.knobClearingRadius, 0.0f);
    EXPECT_TRUE (overlay.chooserCables.empty());
    EXPECT_EQ (overlay.hintPanelCorner, 0);
    EXPECT_EQ (overlay.pressedCable.colourSlot, -1);
    EXPECT_EQ (overlay.pressedCable.sourceModule, 0);
    EXPECT_FALSE (overlay.holdPending || overlay.awaitingDestination || overlay.pressedOnPlug);
    EXPECT_TRUE (overlay.getWantsKeyboardFocus());

    bool clicks = false, childClicks = true;
    overlay.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_TRUE (clicks);
    EXPECT_FALSE (childClicks);
}

TEST (CableOverlay, PlugsBeatCurvesAndTheNearerCurveWins)
{
    OverlayRig rig;
    rig.setCables ({ audioA, control });
    auto& o = rig.overlay;

    // Within 12 px of a plug: the plug, with its end.
    auto plug = o.hitTestCablePlugs ({ 110, 104 });
    ASSERT_TRUE (plug);
    EXPECT_TRUE (sameEnds (plug->cable, audioA));
    EXPECT_TRUE (plug->sourceEnd);
    plug = o.hitTestCablePlugs ({ 500, 112 });
    ASSERT_TRUE (plug);
    EXPECT_FALSE (plug->sourceEnd);
    EXPECT_FALSE (o.hitTestCablePlugs ({ 500, 113 }));

    // A curve within 8 px; past that nothing.
    const auto low = lowestPoint (o, { 100, 100 }, { 500, 100 });
    EXPECT_TRUE (o.hitTestCableCurve (low.translated (0, 7.9f)));
    EXPECT_FALSE (o.hitTestCableCurve (low.translated (0, 8.2f)));

    // The overlay takes the press on both, and passes everything else through.
    EXPECT_TRUE (o.hitTest (110, 104));
    EXPECT_TRUE (o.hitTest ((int) low.x, (int) low.y + 3));
    EXPECT_FALSE (o.hitTest (900, 700));

    // A knob under the curve keeps the press; a plug over a knob does not.
    o.isKnobAt = [] (Point<int>) { return true; };
    EXPECT_FALSE (o.hitTest ((int) low.x, (int) low.y + 3));
    EXPECT_TRUE (o.hitTest (110, 104));

    // While a chosen cable waits for its destination the overlay takes every press.
    o.awaitingDestination = true;
    EXPECT_TRUE (o.hitTest (900, 700));
}

TEST (CableOverlay, OfTwoCurvesTheNearerWinsAndATieGoesToTheLater)
{
    OverlayRig rig;
    // Two cables with the same curve from different jacks: an exact tie.
    rig.jacks.push_back ({ 4, 0, true, 1, { 100, 500 }, true });
    rig.jacks.push_back ({ 5, 0, true, 1, { 100, 500 }, true });
    rig.jacks.push_back ({ 6, 0, false, 1, { 500, 500 }, true });
    rig.jacks.push_back ({ 7, 0, false, 1, { 500, 500 }, true });
    const Cable first { 4, 0, 6, 0, 0 }, second { 5, 0, 7, 0, 1 };
    rig.setCables ({ first, second });
    auto& o = rig.overlay;

    const auto low = lowestPoint (o, { 100, 500 }, { 500, 500 });
    auto hit = o.hitTestCableCurve (low.translated (0, 4));
    ASSERT_TRUE (hit);
    EXPECT_TRUE (sameEnds (*hit, second));

    // Move the second cable's input away: now the first is nearer.
    rig.jacks[9].centre = { 500, 520 };
    rig.setCables ({ first, second });
    hit = o.hitTestCableCurve (low.translated (0, 2));
    ASSERT_TRUE (hit);
    EXPECT_TRUE (sameEnds (*hit, first));
}

TEST (CableOverlay, CurvePickingMatchesMeasuringEveryCurve)
{
    // Many crossing cables; the picked cable must be the nearest within 8 px, the later
    // one on a tie, exactly as if every curve were measured.
    OverlayRig rig;
    juce::Random random (7);
    std::vector<Cable> list;
    rig.jacks.clear();
    for (int i = 0; i < 60; ++i)
    {
        const Point<float> a ((float) random.nextInt (1000), (float) random.nextInt (780));
        const Point<float> b ((float) random.nextInt (1000), (float) random.nextInt (780));
        rig.jacks.push_back ({ 10 + i, 0, true, 0, a, true });
        rig.jacks.push_back ({ 100 + i, 0, false, 0, b, true });
        list.push_back ({ 10 + i, 0, 100 + i, 0, i % 6 });
    }
    rig.setCables (list);
    auto& o = rig.overlay;

    int hits = 0;
    for (int n = 0; n < 3000; ++n)
    {
        const Point<float> p ((float) random.nextInt (1000), (float) random.nextInt (800));
        float best = 9999.0f;
        const talvor::CableView* bestView = nullptr;
        for (const auto& view : o.views)
        {
            const float d = talvor::CablePolyline::fromCurve (view.start, view.end, 800.0f).distanceTo (p);
            if (d <= best)
            {
                best = d;
                bestView = &view;
            }
        }

        const auto picked = o.hitTestCableCurve (p);
        if (best <= 8.0f)
        {
            ++hits;
            ASSERT_TRUE (picked) << p.toString();
            EXPECT_TRUE (picked->sameEnds (bestView->cable())) << p.toString();
        }
        else
        {
            EXPECT_FALSE (picked) << p.toString();
        }
    }
    EXPECT_GT (hits, 100);
}

//==============================================================================
TEST (CableOverlay, ClickSelectsAndAClickOnAnotherOnlyDeselects)
{
    OverlayRig rig;
    rig.setCables ({ audioA, control });
    auto& o = rig.overlay;

    rig.click ({ 500, 100 }); // the input plug of A
    EXPECT_TRUE (sameEnds (o.selectedCable, audioA));
    ASSERT_EQ (rig.selectionChanges.size(), 1u);
    EXPECT_FALSE (o.pressedOnPlug);

    rig.click (lowestPoint (o, { 100, 300 }, { 500, 300 }));
    EXPECT_FALSE (talvor::isCableSet (o.selectedCable));
    EXPECT_EQ (rig.selectionChanges.size(), 1u);

    rig.click (lowestPoint (o, { 100, 300 }, { 500, 300 }));
    EXPECT_TRUE (sameEnds (o.selectedCable, control));

    // A click on empty overlay space clears it.
    rig.click ({ 900, 700 });
    EXPECT_FALSE (talvor::isCableSet (o.selectedCable));
}

TEST (CableOverlay, FivepixelsIsAClickSixPicksThePlugUp)
{
    OverlayRig rig;
    rig.setCables ({ audioA });
    auto& o = rig.overlay;

    rig.press ({ 500, 100 });
    EXPECT_TRUE (o.pressedOnPlug);
    rig.drag ({ 505, 100 });
    EXPECT_TRUE (rig.pickedUp.empty());
    rig.release ({ 505, 100 });
    EXPECT_TRUE (sameEnds (o.selectedCable, audioA));

    rig.click ({ 900, 700 }); // deselect
    rig.press ({ 500, 100 });
    rig.drag ({ 506, 100 });
    ASSERT_EQ (rig.pickedUp.size(), 1u);
    EXPECT_TRUE (sameEnds (rig.pickedUp[0].first, audioA));
    EXPECT_EQ (rig.pickedUp[0].first.colourSlot, 0);
    EXPECT_FALSE (rig.pickedUp[0].second); // the destination end
    EXPECT_FALSE (o.pressedOnPlug);

    // Once the editor has started the drag, further moves and the release go to it.
    o.dragging = true;
    rig.drag ({ 560, 140 });
    rig.release ({ 560, 140 });
    EXPECT_FALSE (rig.moves.empty());
    EXPECT_EQ (rig.ends.size(), 1u);
}

TEST (CableOverlay, StackedPlugsAskForTheChooser)
{
    OverlayRig rig;
    rig.setCables ({ audioA, audioB, audioC });
    auto& o = rig.overlay;
    const Point<float> stack (100, 97);

    // An early release: the chooser for inspection, nothing selected.
    rig.press (stack);
    EXPECT_TRUE (o.holdPending);
    EXPECT_TRUE (o.isTimerRunning());
    rig.release (stack);
    EXPECT_FALSE (o.isTimerRunning());
    EXPECT_FALSE (talvor::isCableSet (o.selectedCable));
    ASSERT_EQ (o.chooserCables.size(), 3u);
    EXPECT_FALSE (o.chooseToMove);
    EXPECT_TRUE (o.chooserAtSource);
    EXPECT_TRUE (sameEnds (o.chooserCables[2], audioC));

    // Any press outside the chooser's panel closes it.
    rig.click ({ 900, 700 });
    EXPECT_TRUE (o.chooserCables.empty());

    // Held still for 450 ms: the chooser in move mode.
    rig.press (stack);
    marrowind::test::pumpMessagesUntil ([&] { return ! o.chooserCables.empty(); }, 3000);
    EXPECT_EQ (o.chooserCables.size(), 3u);
    EXPECT_TRUE (o.chooseToMove);
    EXPECT_FALSE (o.holdPending);
    EXPECT_FALSE (o.pressedOnPlug);
    rig.release (stack);
    EXPECT_EQ (o.chooserCables.size(), 3u);
    EXPECT_TRUE (rig.pickedUp.empty());

    // Dragged from the stack: the chooser in move mode too, nothing picked up.
    o.chooserCables.clear();
    rig.press (stack);
    rig.drag (stack.translated (0, 10));
    EXPECT_TRUE (o.chooseToMove);
    EXPECT_EQ (o.chooserCables.size(), 3u);
    EXPECT_TRUE (rig.pickedUp.empty());
}

TEST (CableOverlay, AShiftPressOnAPlugStartsASecondCable)
{
    OverlayRig rig;
    rig.setCables ({ audioA, control });
    auto& o = rig.overlay;
    rig.click (lowestPoint (o, { 100, 300 }, { 500, 300 }));
    ASSERT_TRUE (talvor::isCableSet (o.selectedCable));

    rig.press ({ 100, 100 }, ModifierKeys::leftButtonModifier | ModifierKeys::shiftModifier);
    EXPECT_FALSE (talvor::isCableSet (o.selectedCable));
    ASSERT_EQ (rig.startedFrom.size(), 1u);
    EXPECT_TRUE (sameEnds (rig.startedFrom[0].first, audioA));
    EXPECT_TRUE (rig.startedFrom[0].second);
    EXPECT_FALSE (o.pressedOnPlug);
}

TEST (CableOverlay, RightButtonAndDeleteRemoveCables)
{
    OverlayRig rig;
    rig.setCables ({ audioA, control });
    auto& o = rig.overlay;

    rig.click ({ 500, 300 }, ModifierKeys::rightButtonModifier);
    ASSERT_EQ (rig.deleted.size(), 1u);
    EXPECT_TRUE (sameEnds (rig.deleted[0], control));
    rig.click (lowestPoint (o, { 100, 100 }, { 500, 100 }), ModifierKeys::rightButtonModifier);
    ASSERT_EQ (rig.deleted.size(), 2u);
    EXPECT_TRUE (sameEnds (rig.deleted[1], audioA));
    rig.click ({ 900, 700 }, ModifierKeys::rightButtonModifier);
    EXPECT_EQ (rig.deleted.size(), 2u);

    // Delete with nothing selected is not the overlay's.
    EXPECT_FALSE (o.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    rig.click ({ 500, 100 });
    EXPECT_TRUE (o.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    ASSERT_EQ (rig.deleted.size(), 3u);
    EXPECT_TRUE (sameEnds (rig.deleted[2], audioA));
    EXPECT_TRUE (o.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_EQ (rig.deleted.size(), 4u);
}

TEST (CableOverlay, EscapeCancelsADragThenClearsTheSelection)
{
    OverlayRig rig;
    rig.setCables ({ audioA });
    auto& o = rig.overlay;

    o.dragging = true;
    EXPECT_TRUE (o.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (rig.cancels, 1);

    rig.click ({ 500, 100 });
    ASSERT_TRUE (talvor::isCableSet (o.selectedCable));
    EXPECT_TRUE (o.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (talvor::isCableSet (o.selectedCable));
    EXPECT_FALSE (o.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (o.keyPressed (juce::KeyPress ('a')));
}

TEST (CableOverlay, AChosenCableFollowsThePointerUntilTheNextPress)
{
    OverlayRig rig;
    rig.setCables ({ audioA });
    auto& o = rig.overlay;
    o.awaitingDestination = true;
    o.dragging = true;

    o.mouseMove (rig.event ({ 300, 400 }, 0));
    EXPECT_EQ (rig.moves.size(), 1u);
    rig.press ({ 320, 420 });
    EXPECT_FALSE (o.awaitingDestination);
    EXPECT_EQ (rig.drops.size(), 1u);

    // The right button cancels instead.
    o.awaitingDestination = true;
    rig.press ({ 320, 420 }, ModifierKeys::rightButtonModifier);
    EXPECT_EQ (rig.cancels, 1);
    EXPECT_EQ (rig.drops.size(), 1u);
}

TEST (CableOverlay, ClickOnAPlugOfTheSelectedCableShowsThatEnd)
{
    OverlayRig rig;
    rig.setCables ({ audioA });
    auto& o = rig.overlay;
    rig.click (lowestPoint (o, { 100, 100 }, { 500, 100 }));
    ASSERT_TRUE (talvor::isCableSet (o.selectedCable));
    rig.revealed.clear();

    rig.click ({ 500, 100 });
    EXPECT_TRUE (talvor::isCableSet (o.selectedCable));
    EXPECT_TRUE (o.readoutAtDestination);
    EXPECT_EQ (o.chooserAnchor, Point<float> (500, 100));
    ASSERT_EQ (rig.revealed.size(), 1u);
    EXPECT_FALSE (rig.revealed[0].second);

    // Dragging a plug of the selected cable picks it up, even from a stack.
    rig.press ({ 100, 100 });
    rig.drag ({ 130, 130 });
    ASSERT_EQ (rig.pickedUp.size(), 1u);
    EXPECT_TRUE (rig.pickedUp[0].second);
    EXPECT_FALSE (talvor::isCableSet (o.selectedCable));
}

TEST (CableOverlay, SelectingACableOutsideThePanelAreaRevealsItsSource)
{
    OverlayRig rig;
    rig.setCables ({ audioA, control });
    auto& o = rig.overlay;

    // The rack shows only the right half: A's source lies outside.
    o.getRackArea = [] { return juce::Rectangle<int> (400, 0, 600, 800); };
    EXPECT_EQ (o.panelArea(), juce::Rectangle<int> (408, 8, 584, 784));
    o.selectCable (audioA);
    ASSERT_EQ (rig.revealed.size(), 1u);
    EXPECT_TRUE (rig.revealed[0].second);
    EXPECT_EQ (o.chooserAnchor, Point<float> (100, 100));

    // Inside it: no scrolling.
    o.clearSelection();
    o.getRackArea = nullptr;
    o.selectCable (control);
    EXPECT_EQ (rig.revealed.size(), 1u);
}

//==============================================================================
TEST (CableOverlay, PlugCentresAndCableColourInPixels)
{
    OverlayRig rig;
    rig.setCables ({ audioA, control });
    auto& o = rig.overlay;
    o.flowMode = 0; // the cables alone, without the signal views and tags over them
    o.hintsOn = false;

    auto image = rig.render();
    EXPECT_EQ (image.getPixelAt (100, 100).getARGB(), 0xff141416u);
    EXPECT_EQ (image.getPixelAt (500, 300).getARGB(), 0xff141416u);

    const auto low = lowestPoint (o, { 100, 300 }, { 500, 300 });
    const int x = (int) low.x, y = (int) std::floor (low.y + 1.0f);
    const auto colour = o.views[1].colour;
    EXPECT_EQ (image.getPixelAt (x, y).getARGB(), colour.getARGB());

    // Another cable selected: cable 0.22 over a rim of 0.22 and a shadow of 0.05.
    o.selectCable (audioA);
    image = rig.render();
    const auto dimmed = image.getPixelAt (x, y);
    const float expected = 1.0f - (1.0f - 0.05f) * (1.0f - 0.22f) * (1.0f - 0.22f);
    EXPECT_NEAR (dimmed.getFloatAlpha(), expected, 0.02f);
    marrowind::test::saveSnapshot (image, "cable-overlay-selected");

    o.clearSelection();
    EXPECT_EQ (rig.render().getPixelAt (x, y).getARGB(), colour.getARGB());
}

TEST (CableOverlay, HeldKnobClearsTheCablesInsideItsCircle)
{
    OverlayRig rig;
    rig.setCables ({ control });
    auto& o = rig.overlay;
    o.flowMode = 0; // the cables alone, without the signal views and tags over them
    o.hintsOn = false;
    const auto low = lowestPoint (o, { 100, 300 }, { 500, 300 });
    const int x = (int) low.x, y = (int) std::floor (low.y + 1.0f);

    o.knobClearingCentre = low;
    o.knobClearingRadius = 30.0f;
    const auto image = rig.render();
    EXPECT_NEAR (image.getPixelAt (x, y).getFloatAlpha(), 0.12f, 0.02f);
    // Outside the circle the cable is untouched.
    EXPECT_EQ (image.getPixelAt (500, 300).getARGB(), 0xff141416u);
}

TEST (CableOverlay, DraggedCableAndModuleGhost)
{
    OverlayRig rig;
    rig.setCables ({ audioA, audioB, audioC, control });
    auto& o = rig.overlay;

    o.dragging = true;
    o.dragStart = { 100, 300 };
    o.dragEnd = { 800, 500 };
    o.dragColour = juce::Colour (0xff9a9aa2);
    o.moduleDragActive = true;
    o.moduleGhost = { 720, 600, 120, 90 };
    o.moduleTarget = { 700, 580, 160, 130 };
    o.moduleDragTitle = "VOID CHAMBER";

    const auto image = rig.render();
    marrowind::test::saveSnapshot (image, "cable-overlay-drag");

    // The dragged cable at 0.8 over its shadow at 0.18; with hints on, an IN tag at the held end.
    const auto low = o.cablePath (o.dragStart, o.dragEnd).getPointAlongPath (
        o.cablePath (o.dragStart, o.dragEnd).getLength() * 0.5f);
    EXPECT_NEAR (image.getPixelAt ((int) low.x, (int) low.y).getFloatAlpha(), 1.0f - 0.82f * 0.2f * 0.2f, 0.03f);
    EXPECT_EQ (image.getPixelAt (793, 500).getARGB(), 0xff11151cu);
    // The ghost: panelMid at 0.85 over the target's accent fill.
    const auto ghost = image.getPixelAt (735, 610);
    EXPECT_GT (ghost.getFloatAlpha(), 0.85f);
    const auto target = image.getPixelAt (705, 700);
    EXPECT_NEAR (target.getFloatAlpha(), 0.15f, 0.02f);

    o.moduleDragRemoving = true;
    const auto removing = rig.render().getPixelAt (735, 610);
    EXPECT_GT (removing.getRed(), removing.getBlue());
}

TEST (CableOverlay, PaintedAgainAfterAChangeItShowsWhatANewOverlayShows)
{
    // Painted into an image with no kept image of its own, the overlay draws into one it
    // keeps itself and lays that: what changed since its last paint must not show stale.
    struct Case
    {
        const char* name;
        std::function<void (CableOverlay&)> change;
    };

    const std::vector<Case> cases {
        { "a cable moved", [] (CableOverlay& o) { o.views[1].start.x += 7.5f; } },
        { "a cable removed", [] (CableOverlay& o) { o.views.erase (o.views.begin() + 2); } },
        { "a cable recoloured", [] (CableOverlay& o) { o.views[0].colour = juce::Colour (0xffd04a6a); } },
        { "a twin of a cable put before it", [] (CableOverlay& o)
          {
              auto twin = o.views[2];
              twin.colour = juce::Colour (0xff40c0a0);
              o.views.insert (o.views.begin() + 1, twin);
          } },
        { "a new rack", [] (CableOverlay& o)
          {
              // Every cable new, more than change apart: a painted overlay has their outlines
              // made on the helpers while the rebuild goes on.
              std::vector<talvor::CableView> rack;
              for (int i = 0; i < 30; ++i)
              {
                  auto view = o.views[(size_t) i % o.views.size()];
                  view.sourceModule = 10 + i;
                  view.start = { 60.0f + 29.0f * (float) i, 120.0f + 37.0f * (float) (i % 5) };
                  view.end = { 940.0f - 27.0f * (float) i, 420.0f + 29.0f * (float) (i % 7) };
                  rack.push_back (view);
              }
              o.replaceViews (std::move (rack));
          } },
        { "a cable selected", [] (CableOverlay& o) { o.selectCable (audioB); } },
        { "the flow moved on", [] (CableOverlay& o) { o.flowPhase = 0.55f; o.views[3].peakHold = 4.0f; } },
        { "flow Detailed", [] (CableOverlay& o) { o.flowMode = 2; } },
        { "a cable in the hand", [] (CableOverlay& o) { o.dragging = true; o.dragStart = { 100, 300 }; o.dragEnd = { 800, 500 }; } },
        { "a knob held", [] (CableOverlay& o) { o.knobClearingCentre = { 300, 190 }; o.knobClearingRadius = 30.0f; } },
    };

    const auto paint = [] (CableOverlay& o, juce::Image& image, float scale, juce::Rectangle<int> clip)
    {
        juce::Graphics g (image);
        if (! clip.isEmpty())
            g.reduceClipRegion (clip);
        g.addTransform (juce::AffineTransform::scale (scale));
        o.paintEntireComponent (g, true);
    };

    for (const float scale : { 1.0f, 0.576f })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (scale));
            OverlayRig painted, fresh;
            const auto size = (juce::Rectangle<float> (1000.0f, 800.0f) * scale).getSmallestIntegerContainer();
            juce::Image shown (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
            juce::Image expected (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);

            for (auto* rig : { &painted, &fresh })
            {
                rig->setCables ({ audioA, audioB, audioC, control });
                rig->overlay.flowPhase = 0.2f;
                for (auto& view : rig->overlay.views)
                    view.peakHold = 2.0f;
            }

            // One painted before the change, the other only after it; then an area that cuts
            // through cables painted again in both (a shape filled in an area that cuts it
            // differs at the area's right edge from one filled whole, by a 256th or two).
            paint (painted.overlay, shown, scale, {});
            c.change (painted.overlay);
            c.change (fresh.overlay);
            paint (fresh.overlay, expected, scale, {});

            const auto area = (juce::Rectangle<float> (250.0f, 60.0f, 300.0f, 200.0f) * scale).getSmallestIntegerContainer();
            shown.clear (shown.getBounds());
            expected.clear (expected.getBounds());
            paint (painted.overlay, shown, scale, area);
            paint (fresh.overlay, expected, scale, area);
            EXPECT_EQ (pixelsDiffering (shown, expected), 0);

            paint (painted.overlay, shown, scale, {});
            paint (fresh.overlay, expected, scale, {});
            EXPECT_EQ (pixelsDiffering (shown, expected), 0);

            if (juce::String (c.name) == "a new rack" && talvor::drawing_helpers::helperCount() > 0)
                EXPECT_GT (painted.overlay.cableOutlinesStrokedAhead(), 0u);
        }
    }
}
