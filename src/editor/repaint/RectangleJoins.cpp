#include "editor/repaint/RectangleJoins.h"

#include <algorithm>
#include <utility>

namespace talvor
{
namespace
{
int64_t pixelsIn (const juce::Rectangle<int>& r) noexcept
{
    return (int64_t) r.getWidth() * (int64_t) r.getHeight();
}

/** The pixels a join of a and b covers that neither covers alone. */
int64_t joinCost (const juce::Rectangle<int>& a, const juce::Rectangle<int>& b) noexcept
{
    return pixelsIn (a.getUnion (b)) - pixelsIn (a) - pixelsIn (b) + pixelsIn (a.getIntersection (b));
}

/** Whether a join of a and b surely covers more than `slack` pixels that neither covers
    alone, found from their gap alone: rows between them cost at least the wider one's
    width each, and columns between them the taller one's height. */
bool joinCostsMoreThan (const juce::Rectangle<int>& a, const juce::Rectangle<int>& b, int64_t slack) noexcept
{
    const int rowsBetween = std::max (a.getY(), b.getY()) - std::min (a.getBottom(), b.getBottom());
    if (rowsBetween > 0 && (int64_t) rowsBetween * std::max (a.getWidth(), b.getWidth()) > slack)
        return true;

    const int columnsBetween = std::max (a.getX(), b.getX()) - std::min (a.getRight(), b.getRight());
    return columnsBetween > 0 && (int64_t) columnsBetween * std::max (a.getHeight(), b.getHeight()) > slack;
}
} // namespace

std::vector<juce::Rectangle<int>> fewRectanglesCovering (std::vector<juce::Rectangle<int>> areas, int maxCount,
                                                         int64_t slackPixels)
{
    maxCount = std::max (1, maxCount);
    areas.erase (std::remove_if (areas.begin(), areas.end(), [] (const auto& r) { return r.isEmpty(); }), areas.end());
    std::sort (areas.begin(), areas.end(), [] (const auto& a, const auto& b)
               { return a.getY() != b.getY() ? a.getY() < b.getY() : a.getX() < b.getX(); });

    std::vector<juce::Rectangle<int>> result;
    // While below the count: the rectangles an area may still join. One that ends far
    // enough above an area to cost more than the slack costs more for every area after it
    // (they come from top to bottom, and it does not grow while it is passed over).
    std::vector<size_t> near;

    for (const auto& area : areas)
    {
        int64_t bestCost = std::numeric_limits<int64_t>::max();
        size_t best = result.size();
        // Below the count, only a join within the slack counts: those far apart need no cost.
        const bool roomLeft = (int) result.size() < maxCount;

        const auto consider = [&] (size_t i)
        {
            if (const auto cost = joinCost (result[i], area); cost < bestCost)
            {
                bestCost = cost;
                best = i;
            }
        };

        if (roomLeft)
        {
            near.erase (std::remove_if (near.begin(), near.end(), [&] (size_t i)
                                        {
                                            const auto rowsAbove = (int64_t) area.getY() - result[i].getBottom();
                                            return rowsAbove > 0 && rowsAbove * result[i].getWidth() > slackPixels;
                                        }),
                        near.end());

            for (const auto i : near)
                if (! joinCostsMoreThan (result[i], area, slackPixels))
                    consider (i);
        }
        else
        {
            for (size_t i = 0; i < result.size(); ++i)
                consider (i);
        }

        if (best < result.size() && (bestCost <= slackPixels || ! roomLeft))
            result[best] = result[best].getUnion (area);
        else
        {
            near.push_back (result.size());
            result.push_back (area);
        }
    }

    // Joins grow rectangles into their neighbours: join what now overlaps or lies close.
    // A pair found apart stays apart while neither grows, so after the first pass only
    // pairs with one that grew in this pass or the one before are looked at again.
    std::vector<int> grewInPass (result.size(), 0);

    for (int pass = 1, joined = 1; joined != 0; ++pass)
    {
        joined = 0;

        for (size_t i = 0; i < result.size(); ++i)
            for (size_t j = i + 1; j < result.size(); ++j)
                if ((grewInPass[i] >= pass - 1 || grewInPass[j] >= pass - 1)
                    && ! joinCostsMoreThan (result[i], result[j], slackPixels) && joinCost (result[i], result[j]) <= slackPixels)
                {
                    result[i] = result[i].getUnion (result[j]);
                    grewInPass[i] = pass;
                    result.erase (result.begin() + (std::ptrdiff_t) j);
                    grewInPass.erase (grewInPass.begin() + (std::ptrdiff_t) j);
                    joined = 1;
                    --j;
                }
    }

    return result;
}

std::vector<juce::Rectangle<int>> unionOfAreas (std::vector<juce::Rectangle<int>> areas)
{
    areas.erase (std::remove_if (areas.begin(), areas.end(), [] (const auto& r) { return r.isEmpty(); }), areas.end());
    std::sort (areas.begin(), areas.end(), [] (const auto& a, const auto& b) { return a.getY() < b.getY(); });

    std::vector<int> edges;
    edges.reserve (areas.size() * 2);
    for (const auto& r : areas)
    {
        edges.push_back (r.getY());
        edges.push_back (r.getBottom());
    }
    std::sort (edges.begin(), edges.end());
    edges.erase (std::unique (edges.begin(), edges.end()), edges.end());

    std::vector<juce::Rectangle<int>> result;
    std::vector<size_t> active, open, stillOpen; // open: results reaching the band's top, left to right
    std::vector<juce::Range<int>> runs;
    size_t next = 0;

    for (size_t e = 0; e + 1 < edges.size(); ++e)
    {
        const int top = edges[e], bottom = edges[e + 1];

        active.erase (std::remove_if (active.begin(), active.end(), [&] (size_t i) { return areas[i].getBottom() <= top; }),
                      active.end());
        for (; next < areas.size() && areas[next].getY() == top; ++next)
            active.push_back (next);

        // The band's columns, joined where they overlap or touch.
        runs.clear();
        for (const auto i : active)
            runs.push_back ({ areas[i].getX(), areas[i].getRight() });
        std::sort (runs.begin(), runs.end(), [] (auto a, auto b) { return a.getStart() < b.getStart(); });

        size_t joined = 0;
        for (size_t k = 1; k < runs.size(); ++k)
        {
            if (runs[k].getStart() <= runs[joined].getEnd())
                runs[joined] = runs[joined].withEnd (std::max (runs[joined].getEnd(), runs[k].getEnd()));
            else
                runs[++joined] = runs[k];
        }
        runs.resize (runs.empty() ? 0 : joined + 1);

        // Both lists run left to right: a run lengthens the open rectangle of its columns.
        stillOpen.clear();
        size_t above = 0;

        for (const auto run : runs)
        {
            while (above < open.size() && result[open[above]].getX() < run.getStart())
                ++above;

            if (above < open.size() && result[open[above]].getX() == run.getStart()
                && result[open[above]].getRight() == run.getEnd())
            {
                result[open[above]].setBottom (bottom);
                stillOpen.push_back (open[above]);
            }
            else
            {
                stillOpen.push_back (result.size());
                result.push_back ({ run.getStart(), top, run.getLength(), bottom - top });
            }
        }

        std::swap (open, stillOpen);
    }

    return result;
}

const std::vector<juce::Rectangle<int>>& KeptRectangleJoins::join (std::vector<juce::Rectangle<int>> areas, int maxCount,
                                                                   int64_t slackPixels)
{
    auto found = std::find_if (joins.begin(), joins.end(), [&] (const Join& j)
                               { return j.maxCount == maxCount && j.slackPixels == slackPixels && j.areas == areas; });

    if (found == joins.end())
    {
        if (joins.size() >= keptJoins)
            joins.pop_back();

        auto joined = fewRectanglesCovering (areas, maxCount, slackPixels);
        joins.insert (joins.begin(), { std::move (areas), std::move (joined), maxCount, slackPixels });
        return joins.front().joined;
    }

    std::rotate (joins.begin(), found, found + 1);
    return joins.front().joined;
}
} // namespace talvor
