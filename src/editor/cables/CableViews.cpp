/*
 * Turns the processor's cable list and the jacks on screen into drawing records, in list order. A
 * cable gets a record only when both its jacks are found and shown. buildCableViews indexes the
 * jacks once by a packed key. Each cable's plugs go at its jack centres, with later cables stacked
 * upwards, and the caller's sources supply its kind, colour, label and gate pulse count.
 * findCableView finds a record again by a cable's four ends.
 */
#include "editor/cables/CableViews.h"

#include <unordered_map>

namespace talvor
{
const CablePolyline& CableView::curve (float overlayHeight) const
{
    if (curveHeight != overlayHeight || curveStart != start || curveEnd != end)
    {
        curveCache = CablePolyline::fromCurve (start, end, overlayHeight);
        curveStart = start;
        curveEnd = end;
        curveHeight = overlayHeight;
    }
    return curveCache;
}

namespace
{
// Plugs at one jack stack upwards by this much per earlier cable.
constexpr float stackStep = 3.0f;

uint64_t jackKey (int moduleIndex, int portIndex, bool isOutput) noexcept
{
    // The module goes from bit 33, the port into bits 1 to 32 and the direction into bit 0, so no
    // two ends share a key. A negative index counts as its unsigned 32-bit value. Module 2, port
    // 5, output gives (2 << 33) | (5 << 1) | 1.
    return ((uint64_t) (uint32_t) moduleIndex << 33) | ((uint64_t) (uint32_t) portIndex << 1) | (isOutput ? 1u : 0u);
}
} // namespace

std::vector<CableView> buildCableViews (const std::vector<Cable>& cables,
                                        const std::vector<CableJack>& jacks,
                                        const CableViewSources& sources)
{
    // The first jack of the list for each end, found once instead of by a scan per cable.
    std::unordered_map<uint64_t, int> firstJack;
    firstJack.reserve (jacks.size());
    for (int i = 0; i < (int) jacks.size(); ++i)
    {
        const auto& jack = jacks[(size_t) i];
        // emplace leaves an existing key alone, so when two jacks share an end the earlier one in
        // the list wins.
        firstJack.emplace (jackKey (jack.moduleIndex, jack.portIndex, jack.isOutput), i);
    }

    auto find = [&firstJack] (int moduleIndex, int portIndex, bool isOutput)
    {
        const auto it = firstJack.find (jackKey (moduleIndex, portIndex, isOutput));
        return it != firstJack.end() ? it->second : -1;
    };

    std::vector<int> stacked (jacks.size(), 0);
    std::vector<CableView> views;
    views.reserve (cables.size());

    for (size_t i = 0; i < cables.size(); ++i)
    {
        const auto& cable = cables[i];
        const int out = find (cable.sourceModule, cable.sourcePort, true);
        const int in = find (cable.destModule, cable.destPort, false);
        // A skipped cable leaves a gap, so views do not line up with cables by position;
        // cableIndex keeps the link.
        if (out < 0 || in < 0 || ! jacks[(size_t) out].shown || ! jacks[(size_t) in].shown)
            continue;

        const auto& outJack = jacks[(size_t) out];
        const auto& inJack = jacks[(size_t) in];

        CableView view;
        view.cableIndex = (int32_t) i;
        view.isAudio = outJack.kind == 1;
        view.isGate = outJack.kind == 2;
        // Pulses counted before the view existed are not shown.
        if (view.isGate && i < (size_t) CableTelemetry::maxCables && sources.pulseCount)
            view.lastPulseCount = sources.pulseCount ((int) i);

        // The count is read and then raised. The first cable at a jack sits on its centre and the
        // third 6 px above it; skipped cables never add to the count.
        view.start = outJack.centre.translated (0.0f, -stackStep * (float) stacked[(size_t) out]++);
        view.end = inJack.centre.translated (0.0f, -stackStep * (float) stacked[(size_t) in]++);

        view.sourceModule = cable.sourceModule;
        view.sourcePort = cable.sourcePort;
        view.destModule = cable.destModule;
        view.destPort = cable.destPort;
        view.colourSlot = cable.colourSlot;

        const auto outText = sources.jackLabel ? sources.jackLabel (out) : juce::String();
        const auto inText = sources.jackLabel ? sources.jackLabel (in) : juce::String();
        view.label = "OUT " + outText + juce::String::fromUTF8 (" \xe2\x86\x92 IN ") + inText;

        // A stored slot outside the colour table never indexes it.
        const int slot = cable.colourSlot >= 0 && cable.colourSlot <= 5 ? cable.colourSlot : effectiveColourSlot (cable);
        view.colour = sources.colourOfSlot ? sources.colourOfSlot (slot) : juce::Colours::grey;

        views.push_back (std::move (view));
    }

    return views;
}

// A linear scan on the four ends only, so the colour slot plays no part.
const CableView* findCableView (const std::vector<CableView>& views, const Cable& cable) noexcept
{
    for (const auto& view : views)
        if (view.hasEnds (cable))
            return &view;

    return nullptr;
}

} // namespace talvor
