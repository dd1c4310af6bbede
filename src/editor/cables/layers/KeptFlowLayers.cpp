// Which kept flow layer a paint brings up to date, and where two lists of fixed parts differ.

#include "editor/cables/CableOverlay.h"
#include "editor/repaint/RectangleJoins.h"

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>

namespace talvor
{
namespace
{
/** Cables drawn in one list and not in the other, counting those that stay at both ends of
    the lists: an edit adds, removes or redraws a few cables somewhere in the middle. */
size_t cablesNotShared (const std::vector<CableOverlay::LayeredCable>& a, const std::vector<CableOverlay::LayeredCable>& b)
{
    const size_t shorter = std::min (a.size(), b.size());
    size_t front = 0, back = 0;

    while (front < shorter && a[front] == b[front])
        ++front;
    while (back < shorter - front && a[a.size() - 1 - back] == b[b.size() - 1 - back])
        ++back;

    return a.size() + b.size() - 2 * (front + back);
}
} // namespace

void CableOverlay::changedFixedParts (const FixedParts& before, const FixedParts& now,
                                      std::vector<juce::Rectangle<int>>& changed)
{
    // The parts that stay are matched in order; a part is drawn over the ones before it, so
    // a pixel that only such parts cover shows the same parts in the same order as before.
    // How many parts of each key the old list still holds, sorted by key (kept on this
    // thread: a paint compares the lists on every tick).
    thread_local std::vector<std::pair<uint64_t, int>> stillToCome;
    stillToCome.clear();
    for (const auto& part : before)
        stillToCome.emplace_back (part.first, 1);

    std::sort (stillToCome.begin(), stillToCome.end());
    size_t kinds = 0;
    for (size_t k = 0; k < stillToCome.size(); ++k)
    {
        if (kinds > 0 && stillToCome[kinds - 1].first == stillToCome[k].first)
            ++stillToCome[kinds - 1].second;
        else
            stillToCome[kinds++] = stillToCome[k];
    }
    stillToCome.resize (kinds);

    const auto countOf = [] (uint64_t key) -> int*
    {
        const auto found = std::lower_bound (stillToCome.begin(), stillToCome.end(), std::make_pair (key, 0));
        return found != stillToCome.end() && found->first == key ? &found->second : nullptr;
    };
    const auto passed = [&countOf] (uint64_t key) { --*countOf (key); };
    const auto comesLater = [&countOf] (uint64_t key)
    {
        const auto* count = countOf (key);
        return count != nullptr && *count > 0;
    };

    changed.clear();
    const auto add = [&changed] (const auto& part) { changed.insert (changed.end(), part.second.begin(), part.second.end()); };
    size_t i = 0, j = 0;

    while (i < before.size() || j < now.size())
    {
        if (i < before.size() && j < now.size() && before[i].first == now[j].first)
        {
            passed (before[i].first);
            ++i;
            ++j;
        }
        else if (i < before.size() && (j == now.size() || comesLater (now[j].first)))
        {
            // The part shown now comes later in the old list: this one is gone.
            add (before[i]);
            passed (before[i].first);
            ++i;
        }
        else
        {
            add (now[j]);
            ++j;
        }
    }
}

bool CableOverlay::flowLayerUsable (const FlowLayer& layer, const juce::Image& image, float scale) const
{
    return layer.image.isValid() && layer.scale == scale && layer.image.getBounds() == image.getBounds()
           && layer.image.getFormat() == image.getFormat() && layer.cablePixels == plainLayer.image.getPixelData();
}

CableOverlay::FlowLayer& CableOverlay::flowLayerFor (const FixedParts& parts, const juce::Image& image, float scale)
{
    const int64_t whole = (int64_t) image.getWidth() * image.getHeight();
    const bool aside = std::exchange (keepFlowLayerAside, false);

    // The average part's pixels, the price of a cable drawn differently in the layer under.
    int64_t partPixels = 0;
    for (const auto& part : parts)
        partPixels += pixelsIn (part.second);
    partPixels /= std::max ((int64_t) parts.size(), (int64_t) 1);

    thread_local std::vector<juce::Rectangle<int>> changedParts;
    const auto changed = [&parts] (const FixedParts& before) -> const std::vector<juce::Rectangle<int>>&
    {
        changedFixedParts (before, parts, changedParts);
        return changedParts;
    };

    std::array<int64_t, std::tuple_size_v<decltype (flowLayers)>> costs {};
    std::array<bool, std::tuple_size_v<decltype (flowLayers)>> usable {};

    for (size_t k = 0; k < flowLayers.size(); ++k)
    {
        const auto& layer = flowLayers[k];
        usable[k] = flowLayerUsable (layer, image, scale);
        // Boxes overlap and parts cover parts: no layer costs more than drawing it whole.
        costs[k] = ! usable[k] ? whole
                               : std::min (whole, pixelsIn (changed (layer.fixedParts))
                                                      + (int64_t) cablesNotShared (layer.cables, plainLayer.drawn) * partPixels);
    }

    size_t best = lastFlowLayer;
    int64_t bestCost = std::numeric_limits<int64_t>::max();

    for (size_t k = 0; k < flowLayers.size(); ++k)
        if (k != lastFlowLayer && costs[k] < bestCost)
        {
            best = k;
            bestCost = costs[k];
        }

    // The layer shown last, unless bringing another up to date costs less. After a rebuild
    // that silenced glows, it keeps the glows as the next tick will most likely show them
    // again: when the other layer is still to be made, or when bringing the last one to
    // silence would draw over at least half as much as bringing the other up to date. When
    // it needs little (an edit before any tick brought the signals back), it already shows
    // the silence.
    const int64_t lastCost = costs[lastFlowLayer];
    const bool keepAside = aside && lastCost > 0 && (! usable[best] || 2 * lastCost >= bestCost);

    if (! keepAside && lastCost <= bestCost)
        best = lastFlowLayer;

    lastFlowLayer = best;
    return flowLayers[best];
}
} // namespace talvor
