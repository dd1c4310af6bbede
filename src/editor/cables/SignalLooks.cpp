// What a tick copies of the graph's telemetry into the signal views, how each view looks as
// far as a tick can change it, and where a change of its look must be repainted.

#include "editor/cables/SignalLooks.h"

#include "editor/cables/SignalViews.h"
#include "editor/repaint/RepaintBudgets.h"

#include <algorithm>

namespace
{
using namespace talvor::repaintBudget;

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

/** What the signal views draw: the glow's level scale (control voltages against 10 V,
    audio against 5 V) and the level above which the moving chevrons show; half a dash's
    length, in curve parameter; the chords a curve is covered with. */
constexpr float controlScale = 10.0f;
constexpr float audioScale = 5.0f;
constexpr float movingChevronLevel = 0.015f;
constexpr float pulseHalfLength = 0.025f;
constexpr int curveChords = 24;

/** Levels and ring fills are told apart in steps of 1/256. A glow shows a new level once
    it has moved by a step of 1/32: each new level is the glow re-shaped and filled again
    along the whole cable, through every glow it crosses, and on a rack of envelopes and
    clocks most levels move on every tick by less than that. A step moves the glow's edges
    by 1/16 px and its alpha by 3 of 255, below what the eye tells apart on a moving glow;
    a signal that holds still shows its exact level. */
constexpr float levelSteps = 256.0f;
constexpr float glowLevelStep = 1.0f / 32.0f;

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

/** What a display shows of a value it follows: the value itself when asked for it exactly,
    at silence and full scale, or when nothing was shown yet (-1); otherwise a new value
    only once it has moved a step from the one shown. */
float followInSteps (float shown, float value, float step, bool exact) noexcept
{
    const bool take = exact || shown < 0.0f || value == 0.0f || value == 1.0f || std::abs (value - shown) >= step;
    return take ? value : shown;
}

float span (const talvor::CableView::Trace& trace) noexcept
{
    const auto [low, high] = std::minmax_element (trace.begin(), trace.end());
    return *high - *low;
}

} // namespace

namespace talvor
{
bool takeTelemetry (CableView& view, const CableTelemetry& telemetry)
{
    if (view.cableIndex < 0 || view.cableIndex >= CableTelemetry::maxCables)
        return false;

    const auto i = (size_t) view.cableIndex;
    constexpr auto relaxed = std::memory_order_relaxed;

    const float peakHoldBefore = view.peakHold;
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

    // A steady signal (the same peak as the tick before) shows its exact level; only a
    // level on the move is shown in steps.
    const bool steady = view.peakHold == peakHoldBefore;
    view.glowLevel = followInSteps (view.glowLevel, level, glowLevelStep, steady);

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

std::array<float, 6> ringFillsOf (const CableView& view) noexcept
{
    // A ring shows its level over both halves for audio, else the signed value split into
    // its upper (positive) and lower (negative) half.
    std::array<float, 6> fills {};
    const auto ring = [&view, &fills] (float level, float value, size_t first)
    {
        const float signedFill = juce::jlimit (-1.0f, 1.0f, value / controlScale);
        fills[first] = view.isAudio ? ringFill (level / audioScale) : 0.0f;
        fills[first + 1] = view.isAudio ? 0.0f : ringFill (signedFill);
        fills[first + 2] = view.isAudio ? 0.0f : ringFill (-signedFill);
    };

    ring (view.peakHold, view.lastSource, 0);
    ring (view.destinationPeak, view.lastDestination, 3);
    return fills;
}

SignalLook signalLookOf (const CableView& view)
{
    SignalLook look;
    look.glowLevel = glowLevelOf (view);
    look.level = flowLevel (view);
    look.ringFills = ringFillsOf (view);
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

} // namespace talvor
