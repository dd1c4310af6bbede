#include "editor/CableEditing.h"

#include "editor/cables/CableDrawing.h"
#include "editor/look/Theme.h"
#include "editor/repaint/RepaintBudgets.h"
#include "editor/repaint/RepaintCovers.h"
#include "editor/TalvorEditor.h"
#include "editor/widgets/Jack.h"

#include <unordered_map>

using talvor::Cable;
using talvor::Jack;

namespace
{
// The dragged cable's colour before it is dropped, by the kind of jack it comes from.
const juce::Colour audioDragColour { 0xff9a9aa2 };
const juce::Colour controlDragColour { 0xffcf8a3b };

using namespace talvor::repaintBudget;

constexpr int audioKind = 1;
constexpr int gateKind = 2;

/** A jack's socket centre in the overlay's (the rack content's) coordinates. */
juce::Point<float> jackCentre (const talvor::CableOverlay& overlay, const Jack& jack)
{
    return overlay.getLocalPoint (&jack, jack.socketCentre());
}

/** Whether the jack and every component above it are visible. */
bool shownUpTheChain (const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    return true;
}

bool isOutput (const Jack& jack) { return jack.isOutput != 0; }

/** The instance letter of a module entry, as its panel shows it. */
juce::String instanceLetter (int instance)
{
    return juce::String::charToString ((juce::juce_wchar) ('A' + instance));
}

juce::String labelFor (const talvor::ModuleEntry* entry, const Jack& jack)
{
    if (entry == nullptr)
        return jack.label;

    return entry->title + " " + instanceLetter (entry->instance) + juce::String::fromUTF8 (" \xc2\xb7 ") + jack.label;
}
} // namespace

//==============================================================================
std::vector<juce::Rectangle<int>> dragDrawnAreas (talvor::CableOverlay& overlay)
{
    std::vector<juce::Rectangle<int>> areas;

    if (! overlay.dragging)
        return areas;

    const auto curve = talvor::CablePolyline::fromCurve (overlay.dragStart, overlay.dragEnd, (float) overlay.getHeight());
    for (const auto& piece : curve.piecesAround (dragRepaintReach))
        areas.push_back (piece.getSmallestIntegerContainer());

    // A ring pulses out to 18 px around its jack, and is drawn 3 px wider still.
    for (const auto& target : overlay.hintTargets)
        areas.push_back (juce::Rectangle<float> (48.0f, 48.0f).withCentre (target.centre).getSmallestIntegerContainer());

    if (! overlay.hintNotes.empty())
    {
        areas.push_back (overlay.hintPanelBounds().expanded (2.0f).getSmallestIntegerContainer());

        for (const auto& note : overlay.hintNotes)
            areas.push_back (juce::Rectangle<float> (12.0f, 12.0f).withCentre (note.jackCentre).getSmallestIntegerContainer());
    }

    // The selected cable's readout (a cable picked from the chooser stays selected) hides
    // while a cable is in the hand and shows again once it is let go.
    areas.push_back (overlay.panelBounds()[0]);

    return areas;
}

juce::String jackLabelText (const TalvorEditor& editor, const Jack& jack)
{
    for (const auto& entry : editor.moduleEntries)
        if (entry.moduleIndex == jack.moduleIndex)
            return labelFor (&entry, jack);

    return labelFor (nullptr, jack);
}

void rebuildCables (TalvorEditor& editor)
{
    auto& overlay = editor.cableOverlay;
    const auto cables = editor.processor.getGraph().getCables();

    std::vector<talvor::CableJack> places;
    places.reserve (editor.jacks.size());
    for (const auto* jack : editor.jacks)
    {
        talvor::CableJack place;
        place.moduleIndex = jack->moduleIndex;
        place.portIndex = jack->portIndex;
        place.isOutput = isOutput (*jack);
        place.kind = jack->kind;
        place.centre = jackCentre (overlay, *jack);
        place.shown = shownUpTheChain (*jack);
        places.push_back (place);
    }

    // The module entry of each module index, so that a label does not scan all entries.
    std::unordered_map<int, const talvor::ModuleEntry*> entryOfModule;
    for (const auto& entry : editor.moduleEntries)
        entryOfModule.emplace (entry.moduleIndex, &entry);

    const auto& telemetry = editor.processor.getGraph().getTelemetry();

    talvor::CableViewSources sources;
    sources.jackLabel = [&] (int jackIndex)
    {
        const auto& jack = *editor.jacks[(size_t) jackIndex];
        const auto found = entryOfModule.find (jack.moduleIndex);
        return labelFor (found != entryOfModule.end() ? found->second : nullptr, jack);
    };
    sources.pulseCount = [&telemetry] (int slot) { return telemetry.pulseCount[(size_t) slot].load (std::memory_order_relaxed); };
    sources.colourOfSlot = [] (int slot) { return talvor::theme().cableColours[(size_t) slot]; };

    overlay.replaceViews (talvor::buildCableViews (cables, places, sources));
}

//==============================================================================
void TalvorEditor::startCableDrag (Jack& jack)
{
    setDragCable (&jack, nullptr, Cable { 0, 0, 0, 0, 0 }, false);
}

void TalvorEditor::setDragCable (Jack* source, Jack* other, const Cable& cable, bool movingExisting)
{
    if (source == nullptr)
        return;

    dragSourceJack = source;
    dragOtherJack = other;
    draggedCable = cable;
    movingExistingCable = movingExisting;

    auto& overlay = cableOverlay;
    overlay.dragging = true;
    overlay.hintPanelCorner = 0;

    // The fixed end stays at its jack; the held end starts where the plug is.
    const Jack& fixed = other != nullptr ? *other : *source;
    overlay.dragStartIsOutput = isOutput (fixed);
    overlay.dragStart = jackCentre (overlay, fixed);
    overlay.dragEnd = jackCentre (overlay, *source);

    if (source->kind == audioKind)
        overlay.dragColour = audioDragColour;
    else if (source->kind == gateKind)
        overlay.dragColour = talvor::theme().gateColour;
    else
        overlay.dragColour = controlDragColour;

    // A cable that is moved keeps its colour.
    if (movingExisting)
        if (const auto* view = overlay.findCableView (cable))
            overlay.dragColour = view->colour;

    buildPatchHints (*this);
    overlay.repaintChangedAreas (dragDrawnAreas (overlay));
}

void TalvorEditor::moveCableDrag (juce::Point<int> screenPosition)
{
    if (dragSourceJack == nullptr)
        return;

    auto& overlay = cableOverlay;
    const float overlayHeight = (float) overlay.getHeight();

    // The cable in the hand, its shadow, plugs and tags, in boxes along its curve: the box
    // around all of a long cable would take much of the rack with it.
    std::vector<juce::Rectangle<int>> areas;
    const auto addCable = [&]
    {
        const auto curve = talvor::CablePolyline::fromCurve (overlay.dragStart, overlay.dragEnd, overlayHeight);
        for (const auto& piece : curve.piecesAround (dragRepaintReach))
            areas.push_back (piece.getSmallestIntegerContainer());
    };

    addCable();
    const auto panelBefore = overlay.hintNotes.empty() ? juce::Rectangle<int>()
                                                       : overlay.hintPanelBounds().expanded (2.0f).getSmallestIntegerContainer();
    overlay.dragEnd = overlay.getLocalPoint (nullptr, screenPosition.toFloat());

    // The cable where it was and where it is, and the hint panel, which may have moved to
    // another corner out of the cable's way.
    addCable();

    if (! overlay.hintNotes.empty())
    {
        areas.push_back (panelBefore);
        areas.push_back (overlay.hintPanelBounds().expanded (2.0f).getSmallestIntegerContainer());
    }

    overlay.repaintAreas (talvor::coalesceRepaintAreas (areas, overlay.getLocalBounds(), dragRepaintTile));
    overlay.announceDrawnState();
}

void TalvorEditor::endCableDrag (juce::Point<int> screenPosition)
{
    if (dragSourceJack != nullptr)
        dropCableOnJack (screenPosition);
}

void TalvorEditor::dropCableOnJack (juce::Point<int> screenPosition)
{
    const auto dragArea = dragDrawnAreas (cableOverlay);
    cableOverlay.dragging = false;

    if (dragSourceJack != nullptr)
    {
        auto& source = *dragSourceJack;

        // A new cable looks for the other direction; a moved plug goes into a jack of its own.
        const bool wantOutput = dragOtherJack == nullptr ? ! isOutput (source) : isOutput (source);

        if (auto* target = findJackAt (*this, screenPosition, wantOutput))
        {
            const Jack& fixed = dragOtherJack != nullptr ? *dragOtherJack : source;

            // Audio only meets audio; control voltages and gates mix freely.
            if ((fixed.kind == audioKind) == (target->kind == audioKind))
            {
                const Jack& out = isOutput (*target) ? *target : fixed;
                const Jack& in = isOutput (*target) ? fixed : *target;
                const Cable made { out.moduleIndex, out.portIndex, in.moduleIndex, in.portIndex, -1 };
                const auto moved = draggedCable;
                const bool moving = movingExistingCable;

                processor.performEdit ([this, moved, made, moving]
                {
                    if (moving)
                        processor.replaceCable (moved, made);
                    else
                        processor.addCableAndNotify (made);
                });
                updateUndoTooltips();
            }
        }
        else if (movingExistingCable && findJackAt (*this, screenPosition, ! wantOutput) == nullptr)
        {
            // A plug dropped away from every jack unplugs its cable.
            const auto removed = draggedCable;
            processor.performEdit ([this, removed] { processor.removeCableAndNotify (removed); });
            updateUndoTooltips();
        }
    }

    dragSourceJack = nullptr;
    dragOtherJack = nullptr;
    movingExistingCable = false;
    cableOverlay.hintTargets.clear();
    cableOverlay.hintNotes.clear();
    cableOverlay.repaintChangedAreas (dragArea);
}

void TalvorEditor::removeJackCable (Jack& jack)
{
    const int moduleIndex = jack.moduleIndex, portIndex = jack.portIndex;
    const bool input = ! isOutput (jack);
    processor.performEdit ([this, moduleIndex, portIndex, input] { processor.unplugJack (moduleIndex, portIndex, input); });
    updateUndoTooltips();
}
