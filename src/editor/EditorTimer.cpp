// The editor's 30 Hz tick, the undo controls and the undo and redo steps.

#include "editor/EditorTimer.h"

#include "editor/repaint/AreasMet.h"
#include "editor/render/PanelImageCache.h"
#include "editor/render/RackCompositor.h"
#include "editor/cables/SignalViews.h"
#include "editor/TalvorEditor.h"
#include "editor/look/Theme.h"
#include "generation/RandomSettings.h"
#include "library/FactoryPreset.h"
#include "library/LibraryToolbar.h"

#include <cstring>

namespace
{
const juce::Identifier patchNameKey { "patchName" };
const juce::Identifier generationNoticeKey { "generationNotice" };
const juce::Identifier patchIdeaKey { "patchIdea" };
const juce::Identifier smartIdeaKey { "smartIdea" };
const juce::Identifier themeKey { "theme" };
const juce::Identifier cablewayKey { "cableway" };
const juce::Identifier zoomKey { "zoom" };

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

/** What the signal views draw, as far as a repaint must reach: the glow's level scale
    (control voltages against 10 V, audio against 5 V) and the level above which the moving
    chevrons show; how far around its curve a cable draws (the widest glow with its
    chevrons and pulses, or the detailed trace 11 px off the curve), around a plug (the
    ring meter, 12.5 px and its stroke) and around a pulse's dash;
    half a dash's length, in curve parameter; the chords a curve is covered with. */
constexpr float controlScale = 10.0f;
constexpr float audioScale = 5.0f;
constexpr float movingChevronLevel = 0.015f;
constexpr float glowMargin = 9.0f;
constexpr float traceMargin = 15.0f;
constexpr float ringMargin = 15.5f;
constexpr float pulseMargin = 6.0f;
constexpr float pulseHalfLength = 0.025f;
constexpr int curveChords = 24;

/** Levels and ring fills are told apart in steps of 1/256; the glow shows a new level
    once it has moved by this much. */
constexpr float levelSteps = 256.0f;
constexpr float glowLevelStep = 1.0f / 32.0f;

/** How far a hint ring reaches around its jack: 15 px and the pulse's 3, its stroke and
    the pixel around it. */
constexpr float hintRingReach = 21.0f;

/** The hint rings are repainted as at most this many areas, joined where that adds at
    most this many pixels. */
constexpr int maxRepaintAreas = 96;
constexpr int64_t repaintSlackPixels = 64 * 64;
/** The parts of the panels that read the Aurora finish's colours are many and small (knob
    caps, jack rings, frame lines): the window copies only them, joined where a join adds
    fewer pixels than a rectangle of its own costs. */
constexpr int maxAnimatedRepaintAreas = 384;
constexpr int64_t animatedRepaintSlackPixels = 64 * 64;
/** The window repaints a tick's few changed boxes (chevrons, rings, a glow or two)
    gathered into whole tiles of this size, and those into at most this many areas, joined
    where that adds at most this many pixels. */
constexpr int signalRepaintTile = 8;
constexpr int maxSignalRepaintAreas = 200;
constexpr int64_t signalRepaintSlackPixels = 32 * 32;
/** Strips along many moving detailed traces or changed glows (more boxes than the overlay
    draws itself) are gathered in tiles of this size, in bands of this many rows of tiles (64 px), joined
    along a band across gaps of at most this many tiles (32 px): each area drawn again
    costs the overlay and the window as much as a few thousand pixels, so a few dozen
    areas that hold some pixels more cost less than hundreds that fit the strips. */
constexpr int stripTile = 4;
constexpr int stripBandTiles = 16;
constexpr int stripGapTiles = 8;
/** The same in the window's pixels, where the overlay lands at whole ones. */
constexpr int windowStripTile = 4;
constexpr int windowStripBandTiles = 8;
constexpr int windowStripGapTiles = 4;
/** While a tick changed at most this many boxes the overlay draws them again as at most
    this many areas, joined where that adds at most this many pixels. */
constexpr size_t maxDrawnBoxes = 384;
constexpr int maxDrawnAreas = 96;
constexpr int64_t drawnSlackPixels = 32 * 32;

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

    const float level = flowLevel (view);

    // The first signal after a rebuild: a level within a step of what the cable's glow
    // showed before it is shown as it was, as any tick would keep it.
    if (view.glowLevel < 0.0f && view.glowBefore >= 0.0f)
        view.glowLevel = view.glowBefore;

    if (view.glowLevel < 0.0f || std::abs (level - view.glowLevel) >= glowLevelStep || level == 0.0f || level == 1.0f)
        view.glowLevel = level;

    return true;
}

float glowLevelOf (const CableView& view) noexcept
{
    return view.glowLevel >= 0.0f ? view.glowLevel : flowLevel (view);
}

float flowLevel (const CableView& view) noexcept
{
    const float level = juce::jlimit (0.0f, 1.0f, view.peakHold / (view.isAudio ? audioScale : controlScale));
    return std::round (level * levelSteps) / levelSteps;
}

float ringFill (float value) noexcept
{
    return std::round (juce::jlimit (0.0f, 1.0f, value) * levelSteps) / levelSteps;
}

SignalLook signalLookOf (const CableView& view)
{
    // A ring shows its level over both halves for audio, else the signed value split into
    // its upper (positive) and lower (negative) half.
    const auto ring = [&view] (float level, float value, size_t first, SignalLook& look)
    {
        const float signedFill = juce::jlimit (-1.0f, 1.0f, value / controlScale);
        look.ringFills[first] = view.isAudio ? ringFill (level / audioScale) : 0.0f;
        look.ringFills[first + 1] = view.isAudio ? 0.0f : ringFill (signedFill);
        look.ringFills[first + 2] = view.isAudio ? 0.0f : ringFill (-signedFill);
    };

    SignalLook look;
    look.glowLevel = glowLevelOf (view);
    look.level = flowLevel (view);
    ring (view.peakHold, view.lastSource, 0, look);
    ring (view.destinationPeak, view.lastDestination, 3, look);
    look.numPulses = (int) std::min (view.pulses.size(), look.pulses.size());
    std::copy_n (view.pulses.begin(), look.numPulses, look.pulses.begin());
    look.traceFromSnapshot = view.isAudio || view.sourceMoving;
    look.trace = look.traceFromSnapshot ? view.sourceSnapshot : view.sourceHistory;
    return look;
}

namespace
{
juce::Rectangle<int> boxAround (juce::Point<float> p, float margin)
{
    return juce::Rectangle<float> (p.x - margin, p.y - margin, 2.0f * margin, 2.0f * margin).getSmallestIntegerContainer();
}

void addRings (std::vector<juce::Rectangle<int>>& area, const CableView& view)
{
    area.push_back (ringArea (view.start));
    area.push_back (ringArea (view.end));
}


/** The curve as chords, each box reaching margin beyond it. */
void addCurveArea (std::vector<juce::Rectangle<int>>& area, const CableCurve& curve, float margin)
{
    auto previous = curve.at (0.0f);

    for (int k = 1; k <= curveChords; ++k)
    {
        const auto next = curve.at ((float) k / (float) curveChords);
        area.push_back (juce::Rectangle<float> (previous, next).expanded (margin).getSmallestIntegerContainer());
        previous = next;
    }
}
} // namespace

juce::Rectangle<int> ringArea (juce::Point<float> jack)
{
    return boxAround (jack, ringMargin);
}

std::vector<juce::Rectangle<int>> signalCurveArea (const CableView& view, int flowMode, float overlayHeight)
{
    // Each box reaches as far as anything drawn along the curve.
    std::vector<juce::Rectangle<int>> area;
    area.reserve (curveChords + 2);
    addCurveArea (area, CableCurve (view.start, view.end, overlayHeight), flowMode == 2 ? traceMargin : glowMargin);
    addRings (area, view);
    return area;
}

void addChangedSignalArea (std::vector<juce::Rectangle<int>>& area, const CableView& view, const SignalLook& before,
                           const SignalLook& after, float phaseBefore, float phaseAfter, int flowMode,
                           float overlayHeight)
{
    if (flowMode == 0)
        return;

    const CableCurve curve (view.start, view.end, overlayHeight);

    // The glow runs the whole length of the cable, the chevrons along with it.
    if (before.glowLevel != after.glowLevel)
    {
        addCurveArea (area, curve, glowMargin);
    }
    else if (phaseBefore != phaseAfter || before.level != after.level)
    {
        // The two moving chevrons, where they were and where they are.
        auto addChevrons = [&] (const SignalLook& look, float phase)
        {
            for (int j = 0; ! view.isGate && look.level > movingChevronLevel && j < 2; ++j)
                area.push_back (chevronArea (curve, movingChevronPosition (j, phase)).getSmallestIntegerContainer());
        };

        addChevrons (before, phaseBefore);
        addChevrons (after, phaseAfter);
    }

    // The detailed trace, where it moved, or along the whole curve when most of it did.
    if (flowMode == 2 && ! view.isGate)
        addChangedTraceArea (area, curve, before.trace, after.trace, view.isAudio);

    // Gate pulses, each a short dash along the curve.
    auto addPulses = [&] (const SignalLook& look)
    {
        for (int i = 0; view.isGate && i < look.numPulses; ++i)
        {
            const float r = look.pulses[(size_t) i];
            const auto dash = juce::Rectangle<float> (curve.at (r - pulseHalfLength), curve.at (r + pulseHalfLength))
                                  .getUnion (boxAround (curve.at (r), 0.0f).toFloat());
            area.push_back (dash.expanded (pulseMargin).getSmallestIntegerContainer());
        }
    };

    if (before.numPulses != after.numPulses || before.pulses != after.pulses)
    {
        addPulses (before);
        addPulses (after);
    }

    // Each ring whose fill changed.
    const auto ringChanged = [&] (size_t first)
    {
        return ! std::equal (before.ringFills.begin() + (std::ptrdiff_t) first,
                             before.ringFills.begin() + (std::ptrdiff_t) first + 3,
                             after.ringFills.begin() + (std::ptrdiff_t) first);
    };

    if (ringChanged (0))
        area.push_back (ringArea (view.start));
    if (ringChanged (3))
        area.push_back (ringArea (view.end));
}

std::vector<juce::Rectangle<int>> coalesceRepaintAreas (const std::vector<juce::Rectangle<int>>& areas,
                                                        juce::Rectangle<int> bounds, int tile)
{
    std::vector<juce::Rectangle<int>> result;

    if (bounds.isEmpty() || tile <= 0)
        return result;

    const int columns = (bounds.getWidth() + tile - 1) / tile;
    const int rows = (bounds.getHeight() + tile - 1) / tile;
    std::vector<uint8_t> marked ((size_t) columns * (size_t) rows, 0);

    for (const auto& area : areas)
    {
        const auto r = area.getIntersection (bounds) - bounds.getPosition();

        if (r.isEmpty())
            continue;

        for (int y = r.getY() / tile; y <= (r.getBottom() - 1) / tile; ++y)
            for (int x = r.getX() / tile; x <= (r.getRight() - 1) / tile; ++x)
                marked[(size_t) (y * columns + x)] = 1;
    }

    // Runs of marked tiles along each row; a run directly under an open run of the same
    // columns extends it downwards.
    // Most tiles are not marked: each row is searched for its next marked tile and the
    // next unmarked one after it (the marks are 0 and 1), not looked at tile by tile.
    std::vector<juce::Rectangle<int>> open, stillOpen;

    for (int y = 0; y < rows; ++y)
    {
        stillOpen.clear();
        const auto* row = marked.data() + (size_t) y * (size_t) columns;

        for (int x = 0; x < columns;)
        {
            const auto* first = static_cast<const uint8_t*> (std::memchr (row + x, 1, (size_t) (columns - x)));

            if (first == nullptr)
                break;

            x = (int) (first - row);
            const auto* after = static_cast<const uint8_t*> (std::memchr (first, 0, (size_t) (columns - x)));
            const int end = after != nullptr ? (int) (after - row) : columns;

            const juce::Rectangle<int> run (x * tile, y * tile, (end - x) * tile, tile);
            auto above = std::find_if (open.begin(), open.end(), [&run] (const juce::Rectangle<int>& r)
            {
                return r.getX() == run.getX() && r.getWidth() == run.getWidth() && r.getBottom() == run.getY();
            });

            if (above != open.end())
            {
                stillOpen.push_back (above->withHeight (above->getHeight() + tile));
                open.erase (above);
            }
            else
            {
                stillOpen.push_back (run);
            }

            x = end;
        }

        result.insert (result.end(), open.begin(), open.end());
        std::swap (open, stillOpen);
    }

    result.insert (result.end(), open.begin(), open.end());

    for (auto& r : result)
        r = (r + bounds.getPosition()).getIntersection (bounds);

    return result;
}

std::vector<juce::Rectangle<int>> bandedRepaintAreas (const std::vector<juce::Rectangle<int>>& areas,
                                                      juce::Rectangle<int> bounds, int tile, int bandTiles, int gapTiles)
{
    std::vector<juce::Rectangle<int>> result;

    if (bounds.isEmpty() || tile <= 0)
        return result;

    bandTiles = juce::jlimit (1, 32, bandTiles);
    gapTiles = std::max (0, gapTiles);
    const int columns = (bounds.getWidth() + tile - 1) / tile;
    const int rows = (bounds.getHeight() + tile - 1) / tile;
    const int bands = (rows + bandTiles - 1) / bandTiles;

    // Each tile holds the rows of its band it is marked in, a bit per row; a band's column
    // is marked where any of its rows is. Each band also keeps the first and last column
    // marked in it, so that only those are looked at (and cleared again for the next call).
    thread_local std::vector<uint32_t> marked;
    thread_local std::vector<std::pair<int, int>> markedColumns;
    marked.resize (std::max (marked.size(), (size_t) columns * (size_t) bands), 0);
    markedColumns.assign ((size_t) bands, { columns, -1 });

    for (const auto& area : areas)
    {
        const auto r = area.getIntersection (bounds) - bounds.getPosition();

        if (r.isEmpty())
            continue;

        // The rows an area covers in each band it meets, marked in its columns at once.
        const int top = r.getY() / tile, bottom = (r.getBottom() - 1) / tile;
        const int left = r.getX() / tile, right = (r.getRight() - 1) / tile;

        for (int b = top / bandTiles; b <= bottom / bandTiles; ++b)
        {
            const int from = std::max (top, b * bandTiles) - b * bandTiles;
            const int to = std::min (bottom, b * bandTiles + bandTiles - 1) - b * bandTiles;
            const uint32_t rowBits = (uint32_t) ((((uint64_t) 1 << (to + 1)) - 1) & ~(((uint64_t) 1 << from) - 1));
            auto* band = marked.data() + (size_t) b * (size_t) columns;
            auto& reached = markedColumns[(size_t) b];
            reached = { std::min (reached.first, left), std::max (reached.second, right) };

            for (int x = left; x <= right; ++x)
                band[x] |= rowBits;
        }
    }

    // Rectangles reaching the bottom of the band above, by index, left to right (the runs of
    // a band never share a column), so a run finds the one it may lengthen by walking along.
    thread_local std::vector<size_t> open, stillOpen;
    open.clear();

    for (int b = 0; b < bands; ++b)
    {
        auto* band = marked.data() + (size_t) b * (size_t) columns;
        const auto [firstMarked, lastMarked] = markedColumns[(size_t) b];
        stillOpen.clear();
        size_t nextOpen = 0;

        for (int x = firstMarked; x <= lastMarked;)
        {
            if (band[x] == 0)
            {
                ++x;
                continue;
            }

            // The run goes on over gaps of at most gapTiles unmarked columns, and ends on
            // its last marked one.
            uint32_t rowsMarked = 0;
            int end = x, gap = 0;

            for (; end < columns && gap <= gapTiles; ++end)
            {
                rowsMarked |= band[end];
                gap = band[end] != 0 ? 0 : gap + 1;
            }

            end -= gap;

            const int first = __builtin_ctz (rowsMarked), last = 31 - __builtin_clz (rowsMarked);
            const juce::Rectangle<int> run (x * tile, (b * bandTiles + first) * tile, (end - x) * tile,
                                            (last - first + 1) * tile);

            while (nextOpen < open.size() && result[open[nextOpen]].getX() < run.getX())
                ++nextOpen;

            size_t index = result.size();

            if (nextOpen < open.size() && result[open[nextOpen]].getX() == run.getX()
                && result[open[nextOpen]].getWidth() == run.getWidth() && result[open[nextOpen]].getBottom() == run.getY())
            {
                index = open[nextOpen++];
                result[index].setBottom (run.getBottom());
            }
            else
            {
                result.push_back (run);
            }

            if (last == bandTiles - 1)
                stillOpen.push_back (index);

            x = end;
        }

        if (firstMarked <= lastMarked)
            std::fill (band + firstMarked, band + lastMarked + 1, 0u);

        std::swap (open, stillOpen);
    }

    for (auto& r : result)
        r = (r + bounds.getPosition()).getIntersection (bounds);

    return result;
}
} // namespace talvor

//==============================================================================
void TalvorEditor::timerCallback()
{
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
            for (const size_t cap : { (size_t) 0, (size_t) 4 }) // knobCap, gateColour
                moved[cap] = moved[cap] || talvor::TalvorLookAndFeel::darkPointerOn ((*auroraColoursShown)[cap])
                                               != talvor::TalvorLookAndFeel::darkPointerOn (colours[cap]);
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
            constexpr size_t accent = 1; // in the order of auroraColours
            if (moved[accent])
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
        talvor::addChangedSignalArea (changed, view, before, after, phaseBefore, cableOverlay.flowPhase,
                                      cableOverlay.flowMode, overlayHeight);

        if (selectedView == nullptr && talvor::isCableSet (selected) && view.hasEnds (selected))
        {
            selectedView = &view;
            selectedValueChanged = ! std::equal (before.ringFills.begin(), before.ringFills.begin() + 3,
                                                 after.ringFills.begin());
        }
    }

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
