#pragma once

#include "editor/CableViews.h"
#include "engine/PatchGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace talvor
{
/** A jack a dragged cable could go to. */
struct HintTarget
{
    juce::Point<float> centre;
    bool compatible = false;
    bool recommended = false;
};

/** A suggested destination with its explanation. */
struct HintNote
{
    juce::Point<float> jackCentre;
    juce::String title;
    juce::String text;
};

/** The transparent layer over the rack that draws the patch cables and takes the mouse
    where a cable lies. Its coordinates are the rack content's (unzoomed) coordinates.

    For now it holds the state and the callbacks the editor installs; drawing, picking,
    dragging, signal views, the chooser and the hints fill it in, and until then it lets
    every click through. */
class CableOverlay : public juce::Component,
                     public juce::Timer
{
public:
    CableOverlay();
    ~CableOverlay() override;

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    std::function<bool (juce::Point<int>)> isKnobAt;
    std::vector<CableView> views;
    bool dragging = false;
    juce::Point<float> dragStart, dragEnd;
    bool dragStartIsOutput = true;
    juce::Colour dragColour { 0xffcc8833 };
    std::vector<HintTarget> hintTargets;
    std::vector<HintNote> hintNotes;
    Cable selectedCable { -1, -1, -1, -1, -1 };

    std::function<void (Cable, bool)> onPickUpCable;
    std::function<void (Cable, bool)> onStartDragFromEnd;
    std::function<void (juce::Point<int>)> onDragMove;
    std::function<void (juce::Point<int>)> onDragEnd;
    std::function<void()> onCancelDrag;
    std::function<void (juce::Point<int>)> onDropAt;
    std::function<void (Cable)> onDeleteCable;
    std::function<void (Cable, int)> onRecolourCable;
    std::function<void (Cable)> onSelectionChanged;
    std::function<void (Cable, bool)> onRevealJack;
    std::function<juce::Rectangle<int>()> getRackArea;

    bool hintsOn = true;
    float hintPhase = 0.0f;

    bool moduleDragActive = false;
    bool moduleDragRemoving = false;
    juce::Rectangle<float> moduleGhost;
    juce::Rectangle<float> moduleTarget;
    juce::String moduleDragTitle;

    int flowMode = 1;
    float flowPhase = 0.0f;

    juce::Point<float> knobClearingCentre;
    float knobClearingRadius = 0.0f;

    std::vector<Cable> chooserCables;
    juce::Point<float> chooserAnchor;
    bool cycling = false;
    bool chooseToMove = false;
    bool chooserAtSource = false;
    bool readoutAtDestination = false;
    float cycleClock = 0.0f;
    int chooserPage = 0;

    int hintPanelCorner = 0;

    bool holdPending = false;
    bool awaitingDestination = false;
    bool pressedOnPlug = false;
    bool pressedSourceEnd = false;
    Cable pressedCable { 0, 0, 0, 0, -1 };
    juce::Point<float> pressPosition;
    std::vector<CableView> pressedViews;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableOverlay)
};
} // namespace talvor
