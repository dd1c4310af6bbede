// The editor's 30 Hz tick, the undo controls and the undo and redo steps.

#include "editor/EditorTimer.h"

#include "editor/cables/SignalLooks.h"
#include "editor/cables/SignalViews.h"
#include "editor/look/Theme.h"
#include "editor/render/Render.h"
#include "editor/repaint/AreasMet.h"
#include "editor/repaint/RepaintBudgets.h"
#include "editor/repaint/RepaintCovers.h"
#include "editor/TalvorEditor.h"
#include "generation/RandomSettings.h"
#include "library/FactoryPreset.h"
#include "library/LibraryToolbar.h"
#include "engine/StateTreeNames.h"

#include <cstring>

namespace
{
using stateTree::patchNameKey;
const juce::Identifier generationNoticeKey { "generationNotice" };
const juce::Identifier patchIdeaKey { "patchIdea" };
const juce::Identifier smartIdeaKey { "smartIdea" };
using stateTree::themeKey;
using stateTree::cablewayKey;
using stateTree::zoomKey;

/** How far one of the Aurora finish's drifting colours must move (in a channel, of 255)
    before the rack shows it. */
constexpr int auroraStep = 3;

/** One tick in seconds, as the overlay's animation counts it. */
constexpr float tickSeconds = 1.0f / 30.0f;
/** Patch hints pulse once in 36 ticks; the flow chevrons cross a cable in 60. */
constexpr float hintPhaseStep = 1.0f / 36.0f;
constexpr float flowPhaseStep = 1.0f / 60.0f;

/** The preset names are compared on every 15th tick. */
constexpr int presetNameTicks = 15;

using namespace talvor::repaintBudget;

bool cableListsEqual (const std::vector<talvor::Cable>& a, const std::vector<talvor::Cable>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const talvor::Cable& x, const talvor::Cable& y)
    {
        return x.sameEnds (y) && x.colourSlot == y.colourSlot;
    });
}
} // namespace

//==============================================================================

//==============================================================================
void TalvorEditor::timerCallback()
{
    // The views change below: the flow drawn ahead since the last tick is done first.
    cableOverlay.finishFlowLayerAhead();
    auto& state = stateTree();

    // 1. The cables pushed aside around a pressed knob come back once the mouse is up.
    if (cableOverlay.knobClearingRadius > 0.0f && ! juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
    {
        const auto cleared = cableOverlay.knobClearingArea();
        cableOverlay.knobClearingRadius = 0.0f;
        cableOverlay.repaint (cleared);
    }

    // 2.
    updateUndoTooltips();

    // 3. QUICK SAVE reads "SAVED" until its time is up.
    if (quickSaveRevertTime > 0.0 && juce::Time::getMillisecondCounterHiRes() >= quickSaveRevertTime)
    {
        quickSaveButton.setButtonText ("QUICK SAVE");
        quickSaveRevertTime = 0.0;
    }

    // 4. The star, looked up again only when the undo state or the patch changed.
    refreshFavoriteStar (*this);

    // 5.
    talvor::refreshPanelLights (*this);

    // 6.
    randomButton.setButtonText ((aiRandom ? "AI RANDOM / " : "RANDOM / ") + soundDirectionLabel (state));

    // 7.
    refreshPatchTitle();

    // 8. Views missing while the graph has cables: build them, but not again and again
    //    for a list none of whose cables can be shown.
    if (cableOverlay.views.empty())
    {
        auto cables = processor.getGraph().getCables();

        if (cables.empty())
            cablesLastTried.clear();
        else if (isShowing() && ! cableListsEqual (cables, cablesLastTried))
        {
            cablesLastTried = std::move (cables);
            rebuildCables (*this);
        }
    }

    // 9.
    if (++timerTicks >= presetNameTicks)
    {
        timerTicks = 0;
        refreshPresetNames();
    }

    // 10. The Aurora finish drifts through its colours; the visible rack shows each once it
    //     has moved by a step of 3 in 255 from what it shows (a step of 1 or 2 cannot be
    //     seen, and drawing the whole rack again 30 times a second would cost a core). Only
    //     the parts of the panels that read a colour that moved are drawn again.
    if (talvor::finishColoursAnimate())
    {
        talvor::stepAuroraAnimation();
        const auto colours = talvor::auroraColours();
        std::array<bool, 5> moved;
        moved.fill (true);

        if (auroraColoursShown)
        {
            moved = talvor::eachColourMovedBy (*auroraColoursShown, colours, auroraStep);

            // A knob's pointer turns dark or white as its cap's brightness crosses a line:
            // that shows at once, however little the colour moved.
            for (const auto cap : talvor::auroraColour::knobCaps)
                moved[cap] = moved[cap] || talvor::darkPointerOn ((*auroraColoursShown)[cap])
                                               != talvor::darkPointerOn (colours[cap]);
        }
        else
            auroraColoursShown = colours;

        if (std::find (moved.begin(), moved.end(), true) != moved.end())
        {
            for (size_t i = 0; i < moved.size(); ++i)
                if (moved[i])
                    (*auroraColoursShown)[i] = colours[i];

            for (const auto& area : auroraRepaintJoins.join (talvor::invalidateAnimatedColours (content, moved, &cableOverlay),
                                                             maxAnimatedRepaintAreas, animatedRepaintSlackPixels))
                content.repaint (area);

            // The overlay draws in the current colours wherever it draws: what it shows in
            // the accent follows at the same steps as the panels.
            if (moved[talvor::auroraColour::accent])
                cableOverlay.repaintChangedAreas (cableOverlay.accentAreas());
        }
    }
    else
    {
        auroraColoursShown.reset();
    }

    // 11.
    cableOverlay.hintsOn = hintsButton.getToggleState();
    cableOverlay.hintPhase = std::fmod (cableOverlay.hintPhase + hintPhaseStep, 1.0f);

    // The rings of the jacks that would take the cable pulse with the phase.
    if (cableOverlay.dragging && cableOverlay.hintsOn)
    {
        std::vector<juce::Rectangle<int>> rings;
        for (const auto& target : cableOverlay.hintTargets)
            rings.push_back (juce::Rectangle<float> (2.0f * hintRingReach, 2.0f * hintRingReach)
                                 .withCentre (target.centre).getSmallestIntegerContainer());

        cableOverlay.repaintAreas (talvor::fewRectanglesCovering (rings, maxRepaintAreas, repaintSlackPixels));
    }

    // 12.
    overlayTick (cableOverlay, tickSeconds);

    // 13. A mode restored by undo or a load shows within one tick.
    if (const int mode = readFlowMode (state); mode != cableOverlay.flowMode)
    {
        cableOverlay.flowMode = mode;
        flowButton.setToggleState (mode != talvor::flow::off, juce::dontSendNotification);
        cableOverlay.repaint();
    }

    // 14.
    if (cableOverlay.flowMode != talvor::flow::off)
        refreshSignalViews();

    // Every step above repainted what it changed of the overlay.
    cableOverlay.announceDrawnState();

    // The flow the next paint shows, drawn (with the layer it is drawn from) while the
    // message thread waits for that paint.
    cableOverlay.drawFlowLayerAhead();

    // After a load from outside the first edit would write the whole state before it
    // changes anything; written now, while the user does nothing, it waits for that edit.
    processor.writeStateForNextEdit();
}

void TalvorEditor::refreshPatchTitle()
{
    const auto& state = stateTree();
    const auto name = state.getProperty (patchNameKey).toString();
    juce::String title;

    if (name.isNotEmpty())
    {
        auto idea = state.getProperty (generationNoticeKey).toString();

        if (idea.isEmpty())
            idea = state.getProperty (patchIdeaKey).toString();

        title = idea.isNotEmpty() ? name + "   -   " + idea : name;
    }
    else
    {
        const int program = processor.getCurrentProgram();
        const auto& presets = factoryPresets();

        if (program >= 0 && program < (int) presets.size())
            title = presets[(size_t) program].name + "   -   " + presets[(size_t) program].category;
    }

    if (title.isNotEmpty() && title != patchNameButton.getButtonText())
    {
        patchNameButton.setButtonText (title);
        patchNameButton.setTooltip (title + "\n" + state.getProperty (smartIdeaKey).toString()
                                    + "\nClick to browse factory and saved patches.");
    }
}

void TalvorEditor::refreshSignalViews()
{
    const float phaseBefore = cableOverlay.flowPhase;
    cableOverlay.flowPhase = std::fmod (phaseBefore + flowPhaseStep, 1.0f);

    const auto& telemetry = processor.getGraph().getTelemetry();
    const auto overlayHeight = (float) cableOverlay.getHeight();
    std::vector<juce::Rectangle<int>> changed;

    const auto& selected = cableOverlay.selectedCable;
    const talvor::CableView* selectedView = nullptr;
    bool selectedValueChanged = false;

    // A change that repainted the whole overlay (an edit's rebuild) whose paint has not run
    // yet: that paint shows the signals taken now, and no area needs asking for.
    const bool wholeRepaintPending = cableOverlay.wholeOverlayRepaintPending();

    for (auto& view : cableOverlay.views)
    {
        const auto before = talvor::signalLookOf (view);
        const float glowShown = view.glowLevel;
        talvor::takeTelemetry (view, telemetry);

        // Behind a selection no other cable's glow shows: each keeps the level it showed,
        // and the first tick after the selection ends brings it up to date.
        if (talvor::isCableSet (selected) && ! view.hasEnds (selected) && glowShown >= 0.0f)
            view.glowLevel = glowShown;

        const auto after = talvor::signalLookOf (view);
        if (! wholeRepaintPending)
            talvor::addChangedSignalArea (changed, view, before, after, phaseBefore, cableOverlay.flowPhase,
                                          cableOverlay.flowMode, overlayHeight);

        if (selectedView == nullptr && talvor::isCableSet (selected) && view.hasEnds (selected))
        {
            selectedView = &view;
            selectedValueChanged = ! std::equal (before.ringFills.begin(), before.ringFills.begin() + 3,
                                                 after.ringFills.begin());
        }
    }

    // The glows are back at the levels they showed before a rebuild, or a step from them:
    // the next paint brings the layer it showed last up to date, not one kept aside.
    cableOverlay.signalsTakenAfterRebuild();

    if (wholeRepaintPending)
        return;

    // The rings at both jacks of the selected cable show its source's values.
    if (selectedValueChanged)
        for (const auto& view : cableOverlay.views)
            for (const bool sourceEnd : { true, false })
                if (sourceEnd ? view.sourceModule == selected.sourceModule && view.sourcePort == selected.sourcePort
                              : view.destModule == selected.destModule && view.destPort == selected.destPort)
                    changed.push_back (talvor::ringArea (sourceEnd ? view.start : view.end));

    // The cable chooser and the detailed readout lie beside the cables and change with them.
    if (! cableOverlay.chooserCables.empty())
        changed.push_back (cableOverlay.chooserBounds());

    if (cableOverlay.flowMode == talvor::flow::detailed && talvor::isCableSet (cableOverlay.selectedCable))
        changed.push_back (cableOverlay.readoutBounds());

    // Only what changed of what the signal views draw: repainting the whole overlay would
    // repaint every panel under it 30 times a second.
    // The overlay draws again only the changed boxes themselves while they are few (moving
    // chevrons, rings); many (traces along most cables, glows along many) would be joined
    // into rectangles that overlap and split into far more areas, so it then draws the
    // window's areas.
    if (changed.size() > maxDrawnBoxes)
    {
        // Where the overlay's image lands at a whole pixel of the window's, the cover is
        // made in the window's pixels: the overlay draws and the window shows the same
        // disjoint rectangles, with no rounding that makes neighbours overlap.
        if (const auto placed = talvor::keptImageInWindow (cableOverlay))
        {
            const auto shownPixels = (talvor::scaledPixels (cableOverlay.visibleArea().toFloat(), placed->scale) + placed->origin)
                                         .getIntersection (placed->window);

            std::vector<juce::Rectangle<int>> boxes;
            boxes.reserve (changed.size());

            for (const auto& box : changed)
                boxes.push_back (talvor::scaledPixels (box.toFloat(), placed->scale) + placed->origin);

            talvor::repaintWindowPixels (cableOverlay, *placed,
                                         talvor::bandedRepaintAreas (boxes, shownPixels, windowStripTile,
                                                                     windowStripBandTiles, windowStripGapTiles));
            return;
        }

        const auto strips = talvor::bandedRepaintAreas (changed, cableOverlay.getLocalBounds(), stripTile,
                                                        stripBandTiles, stripGapTiles);
        cableOverlay.repaintAreas (strips, strips);
        return;
    }

    const auto tiles = talvor::coalesceRepaintAreas (changed, cableOverlay.getLocalBounds(), signalRepaintTile);
    cableOverlay.repaintAreas (talvor::fewRectanglesCovering (changed, maxDrawnAreas, drawnSlackPixels),
                               talvor::fewRectanglesCovering (tiles, maxSignalRepaintAreas, signalRepaintSlackPixels));
}

//==============================================================================
void TalvorEditor::updateUndoTooltips()
{
    const auto history = processor.getUndoSteps();
    const int position = history.position;
    const int size = history.size;

    historyBackButton.setEnabled (0 <= position - 1 && position - 1 < size);
    historyForwardButton.setEnabled (0 <= position + 1 && position + 1 < size);

    const auto count = size != 0 ? juce::String (position + 1) + " / " + juce::String (size) : juce::String ("No edits yet");
    const auto dash = juce::String::fromUTF8 ("\xe2\x80\x94");

    historyBackButton.setTooltip ("Undo edit " + dash + " Cmd/Ctrl+Z (" + count + "). Keeps up to 100 patches this session.");
    historyForwardButton.setTooltip ("Redo edit " + dash + " Cmd/Ctrl+Shift+Z (" + count
                                     + "). A new edit replaces the redo history.");
}

void TalvorEditor::cancelCablePress()
{
    const auto chooserBefore = cableOverlay.panelBounds()[1];
    const bool chooserWasMoving = cableOverlay.chooseToMove && ! chooserBefore.isEmpty();

    cableOverlay.stopTimer();
    cableOverlay.holdPending = false;
    cableOverlay.awaitingDestination = false;
    cableOverlay.pressedOnPlug = false;
    cableOverlay.chooseToMove = false;

    // A chooser opened to move a cable stays open to list its cables: a header and a
    // footer of their own.
    if (chooserWasMoving)
        cableOverlay.repaintChangedAreas ({ chooserBefore, cableOverlay.panelBounds()[1] });

    if (cableOverlay.onCancelDrag)
        cableOverlay.onCancelDrag();
}

void TalvorEditor::stepPatchHistory (int direction)
{
    // A cable in the hand belongs to the patch being left.
    cancelCablePress();

    if (! processor.undoRedo (direction))
        return;

    const auto& state = stateTree();

    // Most steps restore the finish on show: its colours are those applied already, and
    // telling every panel of a change would only draw each again as it is (and set
    // Aurora's drifting colours back for a frame).
    if (state.hasProperty (themeKey))
    {
        const int finish = readSettingInt (state, themeKey, 4, 0, talvor::numPanelFinishes - 1);

        if (finish != talvor::theme().currentFinish)
        {
            talvor::selectPanelFinish (finish);
            lookAndFeel.applyThemeColours (&content);
        }
    }

    if (state.hasProperty (cablewayKey))
        talvor::selectCableColourSet (readSettingInt (state, cablewayKey, 5, 0, talvor::numCableColourSets - 1));

    // The zoom travels with the restored state without an undo step of its own.
    if (readSettingNumber (state, zoomKey, 1.0, 0.25, 3.0) != zoom)
        applyZoom();

    syncAnimationButton();
    rebuildCables (*this);
    updateUndoTooltips();
    content.repaint();
}
