// The patch hints on screen: the rings on every jack the dragged plug could go into, and
// the panel of suggestions in a free corner of the rack area.

#include "editor/cables/PatchHints.h"

#include "editor/CableEditing.h"
#include "editor/cables/CableDrawing.h"
#include "editor/look/Fonts.h"
#include "editor/look/Theme.h"
#include "editor/render/Render.h"
#include "editor/TalvorEditor.h"
#include "editor/widgets/Jack.h"

namespace
{
// describeCableHint is asked for at most this many suggestions, so the hint panel lists at most
// three notes.
constexpr int maxSuggestions = 3;

// Rings on jacks the plug cannot go into take this colour; compatible rings take the overlay's
// dragColour.
const juce::Colour refusedColour { 0xffb43a32 };
const juce::Colour hintPanelFill { 0xff15151a };
const juce::Colour hintInk { 0xffeeeef3 };

/** Whether the component and every component above it are visible. */
bool shownUpTheChain (const juce::Component& component)
{
    // Walks from the jack up through each parent, so one hidden ancestor hides the jack. A panel
    // hidden because its module left the rack is one such case.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return true;
}

juce::Point<float> centreOn (const talvor::CableOverlay& overlay, const talvor::Jack& jack)
{
    // The jack's socket centre is mapped from the jack's own coordinates into the overlay's, where
    // the rings and notes are drawn.
    return overlay.getLocalPoint (&jack, jack.socketCentre());
}
} // namespace

//==============================================================================
void buildPatchHints (TalvorEditor& editor)
{
    using namespace talvor;

    // Both lists are emptied before the null check, so with no drag in progress the overlay keeps
    // no rings and no notes.
    auto& overlay = editor.cableOverlay;
    overlay.hintTargets.clear();
    overlay.hintNotes.clear();

    const auto* source = editor.dragSourceJack;

    if (source == nullptr)
        return;

    // When an existing cable is moved, the source is the carried end and dragOtherJack is the end
    // that stays plugged in. The candidates are jacks of the carried end's kind. A fresh drag from
    // an output instead gives wantOutput false, so only inputs get rings. If dragOtherJack is
    // null, the fixed end falls back to the source.
    const bool moving = editor.movingExistingCable;
    const auto& fixed = moving && editor.dragOtherJack != nullptr ? *editor.dragOtherJack : *source;
    const bool wantOutput = moving ? source->isOutput != 0 : source->isOutput == 0;

    const auto& graph = editor.processor.getGraph();
    const auto cables = graph.getCables();
    std::vector<HintCandidate> candidates;

    // Every shown jack of the wanted kind gets a ring, compatible or not; jacks on hidden panels
    // get none.
    for (const auto* q : editor.jacks)
    {
        if ((q->isOutput != 0) != wantOutput || ! shownUpTheChain (*q))
            continue;

        // The cable is always ordered output to input, whichever end the candidate is.
        const auto& output = q->isOutput != 0 ? *q : fixed;
        const auto& input = q->isOutput != 0 ? fixed : *q;
        const Cable cable { output.moduleIndex, output.portIndex, input.moduleIndex, input.portIndex, -1 };

        // The cable in the hand may go back where it was.
        const bool isTheMovedCable = moving && cable.sameEnds (editor.draggedCable);
        const bool exists = std::any_of (cables.begin(), cables.end(), [&cable] (const Cable& c) { return c.sameEnds (cable); });
        // A candidate is compatible when the graph accepts the cable and no cable with the same
        // ends is there. The moved cable's own ends always count as compatible, whether or not the
        // graph still holds that cable.
        const bool compatible = isTheMovedCable || (graph.validateCable (cable) && ! exists);

        // Each ring starts unrecommended; the loop over the suggestions below marks the
        // recommended ones.
        overlay.hintTargets.push_back ({ centreOn (overlay, *q), compatible, false });
        candidates.push_back ({ q->moduleIndex, q->portIndex, q->isOutput == 0 });
    }

    // The rings show during any drag; the suggestion notes, and the pulsing in paintHintTargets,
    // need hints switched on.
    if (! overlay.hintsOn)
        return;

    const auto keyOf = [&editor] (int moduleIndex) { return editor.processor.getModuleKey (moduleIndex); };
    const HintCandidate fixedCandidate { fixed.moduleIndex, fixed.portIndex, fixed.isOutput == 0 };

    // Each suggestion is matched back to a jack of the wanted kind by module and port; a
    // suggestion with no such jack is skipped.
    for (const auto& hint : describeCableHint (graph, keyOf, fixedCandidate, candidates, maxSuggestions))
    {
        const auto jack = std::find_if (editor.jacks.begin(), editor.jacks.end(), [&] (const Jack* j)
        {
            return j->moduleIndex == hint.moduleIndex && j->portIndex == hint.portIndex && (j->isOutput != 0) == wantOutput;
        });

        if (jack == editor.jacks.end())
            continue;

        // The module title comes from a linear search of the entries and stays empty if no entry
        // has that module index.
        juce::String moduleTitle;
        for (const auto& entry : editor.moduleEntries)
            if (entry.moduleIndex == hint.moduleIndex)
            {
                moduleTitle = entry.title;
                break;
            }

        const auto centre = centreOn (overlay, **jack);
        overlay.hintNotes.push_back ({ centre, moduleTitle + " " + (*jack)->label, hint.text });

        // The targets keep only their centre, so a ring is marked by position: any ring within
        // half a pixel of the suggested jack's centre is marked.
        for (auto& target : overlay.hintTargets)
            if (target.centre.getDistanceFrom (centre) <= 0.5f)
                target.recommended = true;
    }
}

//==============================================================================
namespace talvor
{
void CableOverlay::paintHintTargets (juce::Graphics& g)
{
    // The sine maps hintPhase into 0..1, one full cycle per unit of hintPhase. For example,
    // hintPhase 0.25 gives sin(π/2) = 1, so the pulse is 1.
    const float pulse = std::sin (hintPhase * juce::MathConstants<float>::twoPi) * 0.5f + 0.5f;

    for (const auto& target : hintTargets)
    {
        // Only compatible rings pulse, and only with hints on; refused rings stay at l = 0.
        const float l = hintsOn && target.compatible ? pulse : 0.0f;
        // A recommended ring has radius 15 px and grows by up to 3 px with the pulse, so at pulse
        // 1 it is 18 px, a 36 px circle. Other rings go from 11 to 14 px.
        const float radius = (target.recommended ? 15.0f : 11.0f) + 3.0f * l;
        const auto colour = target.compatible ? dragColour : refusedColour;
        const auto circle = juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (target.centre);

        // The area handed to drawInside is the circle grown by 3 px, which covers the outline
        // stroke as well as the fill.
        drawInside (g, circle.expanded (3.0f), [&]
        {
            // As l goes from 0 to 1, fill alpha runs 0.24 to 0.40 for recommended rings and 0.12
            // to 0.28 for others. Outline alpha holds at 0.95 for recommended rings and runs 0.55
            // to 0.90 for others.
            g.setColour (colour.withAlpha (target.recommended ? 0.16f * l + 0.24f : 0.16f * l + 0.12f));
            g.fillEllipse (circle);
            g.setColour (colour.withAlpha (target.recommended ? 0.95f : 0.35f * l + 0.55f));
            g.drawEllipse (circle, target.recommended ? 2.4f : 1.4f);
        });
    }
}

juce::Rectangle<float> CableOverlay::hintPanelBounds()
{
    // c and e are the width and height left inside a 6 px margin on every side. Below 240 × 120
    // the method returns an empty rectangle, which paintHintPanel takes as no panel.
    const auto area = panelArea();
    const int c = std::max (area.getWidth() - 12, 0);
    const int e = std::max (area.getHeight() - 12, 0);

    if (c < 240 || e < 120)
        return {};

    // The panel is at most 520 × 204 and fits one of four corners: bottom-left, bottom-right,
    // top-left, top-right. For an area of 1000 × 600 at the origin: c = 988, e = 588, bottom-left
    // is (6, 390, 520, 204) and top-right is (474, 6, 520, 204).
    const int w = std::min (c, 520);
    const int h = std::min (e, 204);
    const int x0 = area.getX() + 6;
    const int y0 = area.getY() + 6;
    const std::array<juce::Rectangle<int>, 4> corners { juce::Rectangle<int> (x0, y0 + e - h, w, h),
                                                        juce::Rectangle<int> (x0 + c - w, y0 + e - h, w, h),
                                                        juce::Rectangle<int> (x0, y0, w, h),
                                                        juce::Rectangle<int> (x0 + c - w, y0, w, h) };

    // The dragged cable's path is sampled at 97 evenly spaced points, 96 segments, from its start
    // to its end.
    const auto path = cablePath (dragStart, dragEnd);
    const float length = path.getLength();
    std::array<juce::Point<float>, 97> points;

    for (size_t j = 0; j < points.size(); ++j)
        points[j] = path.getPointAlongPath (length * (float) j / 96.0f);

    // The search starts at the last chosen corner, so the panel stays put while it can. A corner
    // is refused when its guard (the corner grown by 24 px) holds the plug end or meets the box,
    // grown by 4 px, around any path segment.
    for (int i = 0; i < 4; ++i)
    {
        const int k = (hintPanelCorner + i) % 4;
        const auto guard = corners[(size_t) k].toFloat().expanded (24.0f);
        bool refused = guard.contains (dragEnd);

        for (size_t j = 1; j < points.size() && ! refused; ++j)
            refused = juce::Rectangle<float> (points[j - 1], points[j]).expanded (4.0f).intersects (guard);

        if (! refused)
        {
            // The chosen corner is remembered, so the next paint tries it first.
            hintPanelCorner = k;
            return corners[(size_t) k].toFloat();
        }
    }

    // With every corner refused, no panel is drawn this time.
    return {};
}

void CableOverlay::paintHintPanel (juce::Graphics& g)
{
    if (hintNotes.empty())
        return;

    // The bounds are worked out again on each paint, so the panel moves away from the cable as it
    // is dragged.
    const auto r = hintPanelBounds();

    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    // The dots at the suggested jacks lie outside the panel.
    for (const auto& note : hintNotes)
        drawInside (g, juce::Rectangle<float> (note.jackCentre.x - 5.0f, note.jackCentre.y - 5.0f, 10.0f, 10.0f), [&]
        {
            g.setColour (dragColour);
            g.fillEllipse (note.jackCentre.x - 4.0f, note.jackCentre.y - 4.0f, 8.0f, 8.0f);
        });

    // The body is drawn through drawAlong over the rectangle grown by 2 px, so the rounded outline
    // is covered too.
    drawAlong (g, r.expanded (2.0f), [&] (juce::Graphics& context) { paintHintPanelText (context, r); });
}

void CableOverlay::paintHintPanelText (juce::Graphics& g, juce::Rectangle<float> r)
{
    g.setColour (hintPanelFill.withAlpha (0.92f));
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (theme().accent.withAlpha (0.8f));
    g.drawRoundedRectangle (r, 6.0f, 1.4f);

    // The text sits inside a 12 px inset on every side; the header line is at most 18 px high.
    const float textWidth = std::max (r.getWidth() - 24.0f, 0.0f);
    g.setColour (hintInk);
    g.setFont (makeFont (12.0f, juce::Font::bold));
    g.drawText ("Connect OUT (sends) to IN (receives)",
                juce::Rectangle<float> (r.getX() + 12.0f, r.getY() + 12.0f, textWidth,
                                        std::min (std::max (r.getHeight() - 24.0f, 0.0f), 18.0f)),
                juce::Justification::centredLeft, true);

    // left is the vertical budget: the height less 24 px of padding. The header takes up to 26 px
    // and each note up to 50 px. For a height of 204: left is 180, then 154 after the header, then
    // 104, 54 and 4 after three notes.
    float left = std::max (r.getHeight() - 24.0f, 0.0f);
    float y = r.getY() + 12.0f + std::min (left, 26.0f);
    left -= std::min (left, 26.0f);

    for (const auto& note : hintNotes)
    {
        // Once the budget is used up, later notes get a = 0 and are drawn into zero-height areas.
        const float a = std::min (left, 50.0f);
        left -= a;

        const float titleHeight = std::min (a, 15.0f);
        g.setColour (hintInk);
        g.setFont (makeFont (11.0f, juce::Font::bold));
        g.drawText (note.title, juce::Rectangle<float> (r.getX() + 12.0f, y, textWidth, titleHeight),
                    juce::Justification::centredLeft, true);

        g.setFont (makeFont (10.5f));
        // The body gets what is left of the note's 50 px after the title, up to two lines. Its
        // rectangle is rounded to whole pixels for drawFittedText.
        g.drawFittedText (note.text,
                          juce::Rectangle<float> (r.getX() + 12.0f, y + titleHeight + 2.0f, textWidth,
                                                  std::max (a - titleHeight - 4.0f, 0.0f)).toNearestInt(),
                          juce::Justification::topLeft, 2);
        y += a;
    }
}
} // namespace talvor
