// The editor's 30 Hz tick, the undo controls and the undo and redo steps.

#include "editor/EditorTimer.h"

#include "editor/TalvorEditor.h"
#include "editor/Theme.h"
#include "generation/RandomSettings.h"
#include "library/FactoryPreset.h"
#include "library/LibraryToolbar.h"

namespace
{
const juce::Identifier patchNameKey { "patchName" };
const juce::Identifier generationNoticeKey { "generationNotice" };
const juce::Identifier patchIdeaKey { "patchIdea" };
const juce::Identifier smartIdeaKey { "smartIdea" };
const juce::Identifier themeKey { "theme" };
const juce::Identifier cablewayKey { "cableway" };
const juce::Identifier zoomKey { "zoom" };

/** The finish whose colours drift on every tick. */
constexpr int auroraFinish = 5;

/** One tick in seconds, as the overlay's animation counts it. */
constexpr float tickSeconds = 1.0f / 30.0f;
/** Patch hints pulse once in 36 ticks; the flow chevrons cross a cable in 60. */
constexpr float hintPhaseStep = 1.0f / 36.0f;
constexpr float flowPhaseStep = 1.0f / 60.0f;

/** The preset names are compared on every 15th tick. */
constexpr int presetNameTicks = 15;

/** Signal views: peak hold decay per tick, the snapshot span that makes a signal count as
    moving (and the lower span that keeps it moving), gate pulses born per tick and alive
    at once, their step along the cable per tick and where they leave it. */
constexpr float peakHoldDecay = 0.84f;
constexpr float startMovingSpan = 0.35f;
constexpr float keepMovingSpan = 0.15f;
constexpr int maxNewPulses = 4;
constexpr size_t maxPulses = 6;
constexpr float pulseSpacing = 0.02f;
constexpr float pulseStep = 2.0f / 27.0f;
constexpr float pulseEnd = 1.02f;

/** Beyond cableBounds, which already covers both plugs: the ring meters' outer edge and the
    widest glow. */
constexpr int signalViewMargin = 4;

float finiteOrZero (float value) noexcept
{
    return std::isfinite (value) ? value : 0.0f;
}

void copySnapshot (talvor::CableView::Trace& into, const talvor::CableTelemetry::Snapshot& from) noexcept
{
    for (size_t i = 0; i < into.size(); ++i)
        into[i] = finiteOrZero (from[i].load (std::memory_order_relaxed));
}

void pushHistory (talvor::CableView::Trace& history, float value) noexcept
{
    std::move (history.begin() + 1, history.end(), history.begin());
    history.back() = value;
}

float span (const talvor::CableView::Trace& trace) noexcept
{
    const auto [low, high] = std::minmax_element (trace.begin(), trace.end());
    return *high - *low;
}

bool cableListsEqual (const std::vector<talvor::Cable>& a, const std::vector<talvor::Cable>& b)
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const talvor::Cable& x, const talvor::Cable& y)
    {
        return x.sameEnds (y) && x.colourSlot == y.colourSlot;
    });
}
} // namespace

//==============================================================================
namespace talvor
{
bool takeTelemetry (CableView& view, const CableTelemetry& telemetry)
{
    if (view.cableIndex < 0 || view.cableIndex >= CableTelemetry::maxCables)
        return false;

    const auto i = (size_t) view.cableIndex;
    constexpr auto relaxed = std::memory_order_relaxed;

    view.peakHold = std::max (view.peakHold * peakHoldDecay, finiteOrZero (telemetry.sourcePeak[i].load (relaxed)));
    view.lastSource = finiteOrZero (telemetry.sourceLast[i].load (relaxed));
    view.lastDestination = finiteOrZero (telemetry.destLast[i].load (relaxed));
    view.destinationPeak = finiteOrZero (telemetry.destPeak[i].load (relaxed));

    pushHistory (view.sourceHistory, view.lastSource);
    pushHistory (view.destinationHistory, view.lastDestination);

    copySnapshot (view.destinationSnapshot, telemetry.destSnapshot[i]);
    copySnapshot (view.sourceSnapshot, telemetry.sourceSnapshot[i]);

    // A signal starts counting as moving past the larger span and stops below the smaller.
    const auto moving = [] (const CableView::Trace& snapshot, bool wasMoving)
    {
        return span (snapshot) > (wasMoving ? keepMovingSpan : startMovingSpan);
    };

    view.destinationMoving = ! view.isAudio && moving (view.destinationSnapshot, view.destinationMoving);
    view.sourceMoving = ! view.isAudio && ! view.isGate && moving (view.sourceSnapshot, view.sourceMoving);

    if (view.isAudio)
        view.roughness = finiteOrZero (telemetry.roughness[i].load (relaxed));

    if (view.isGate)
    {
        const int32_t count = telemetry.pulseCount[i].load (relaxed);
        const int64_t fresh = (int64_t) count - (int64_t) view.lastPulseCount;

        // A count that went back (the graph started again) brings no pulses.
        if (fresh >= 0)
            for (int j = 0; j < (int) std::min<int64_t> (fresh, maxNewPulses) && view.pulses.size() < maxPulses; ++j)
                view.pulses.push_back (-pulseSpacing * (float) j);

        view.lastPulseCount = count;

        for (auto& position : view.pulses)
            position += pulseStep;

        view.pulses.erase (std::remove_if (view.pulses.begin(), view.pulses.end(),
                                           [] (float position) { return position > pulseEnd; }),
                           view.pulses.end());
    }

    return true;
}

juce::Rectangle<int> signalViewArea (const CableView& view)
{
    return cableBounds (view.start, view.end).expanded (signalViewMargin);
}
} // namespace talvor

//==============================================================================
void TalvorEditor::timerCallback()
{
    auto& state = stateTree();

    // 1. The cables pushed aside around a pressed knob come back once the mouse is up.
    if (cableOverlay.knobClearingRadius > 0.0f && ! juce::ModifierKeys::getCurrentModifiersRealtime().isAnyMouseButtonDown())
    {
        cableOverlay.knobClearingRadius = 0.0f;
        cableOverlay.repaint();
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

    // 10. The Aurora finish drifts through its colours; the visible rack shows it.
    if (talvor::theme().currentFinish == auroraFinish)
    {
        talvor::stepAuroraAnimation();
        content.repaint();
    }

    // 11.
    cableOverlay.hintsOn = hintsButton.getToggleState();
    cableOverlay.hintPhase = std::fmod (cableOverlay.hintPhase + hintPhaseStep, 1.0f);

    if (cableOverlay.dragging && cableOverlay.hintsOn)
        cableOverlay.repaint();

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
    cableOverlay.flowPhase = std::fmod (cableOverlay.flowPhase + flowPhaseStep, 1.0f);

    const auto& telemetry = processor.getGraph().getTelemetry();
    juce::RectangleList<int> changed;

    for (auto& view : cableOverlay.views)
    {
        talvor::takeTelemetry (view, telemetry);

        // Every view's glow, chevrons and rings move with the phase, fed or not.
        changed.add (talvor::signalViewArea (view));
    }

    // The cable chooser and the detailed readout lie beside the cables and change with them.
    if (! cableOverlay.chooserCables.empty())
        changed.add (cableOverlay.chooserBounds());

    if (cableOverlay.flowMode == talvor::flow::detailed && talvor::isCableSet (cableOverlay.selectedCable))
        changed.add (cableOverlay.readoutBounds());

    // Only what the signal views draw: repainting the whole overlay would repaint every
    // panel under it 30 times a second.
    changed.clipTo (cableOverlay.getLocalBounds());

    for (const auto& area : changed)
        cableOverlay.repaint (area);
}

//==============================================================================
void TalvorEditor::updateUndoTooltips()
{
    const auto& history = processor.getUndoHistory();
    const int position = history.position;
    const int size = (int) history.entries.size();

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
    cableOverlay.stopTimer();
    cableOverlay.holdPending = false;
    cableOverlay.awaitingDestination = false;
    cableOverlay.pressedOnPlug = false;
    cableOverlay.chooseToMove = false;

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

    if (state.hasProperty (themeKey))
    {
        talvor::selectPanelFinish (readSettingInt (state, themeKey, 4, 0, talvor::numPanelFinishes - 1));
        lookAndFeel.applyThemeColours (&content);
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
