#pragma once

#include "editor/CableViews.h"
#include "engine/PatchGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

namespace talvor
{
struct CableCurve;

/** A jack that would take the cable being dragged (patch hints). */
struct HintTarget
{
    juce::Point<float> centre;
    bool compatible = false;
    bool recommended = false;
};

/** A suggested destination for the cable being dragged (patch hints). */
struct HintNote
{
    juce::Point<float> jackCentre;
    juce::String title;
    juce::String text;
};

//==============================================================================
/** The transparent layer over the whole rack surface that draws every patch cable, the
    cable being dragged and the module-drag ghost, and takes the mouse where a cable lies:
    a press on a plug picks its cable up or selects it, a press on a curve selects it, the
    right button deletes, Delete removes the selection. It lies in the editor's content and
    shares its coordinates; it asks the editor for every change through its callbacks.

    Members are public: the editor, its tick and the signal views read and write them. */
class CableOverlay : public juce::Component,
                     public juce::Timer
{
public:
    CableOverlay();
    ~CableOverlay() override;

    static constexpr int holdMilliseconds = 450;
    static constexpr float plugGrabRadius = 12.0f;
    static constexpr float curveGrabDistance = 8.0f;
    static constexpr float dragThreshold = 5.0f;

    //==============================================================================
    std::function<bool (juce::Point<int>)> isKnobAt;

    std::vector<CableView> views;

    bool dragging = false;
    juce::Point<float> dragStart, dragEnd;
    bool dragStartIsOutput = true;
    juce::Colour dragColour { 0xffcc8833 };

    std::vector<HintTarget> hintTargets;
    std::vector<HintNote> hintNotes;

    Cable selectedCable = noCable();

    std::function<void (Cable, bool sourceEnd)> onPickUpCable;
    std::function<void (Cable, bool sourceEnd)> onStartDragFromEnd;
    std::function<void (juce::Point<int> screenPosition)> onDragMove;
    std::function<void (juce::Point<int> screenPosition)> onDragEnd;
    std::function<void()> onCancelDrag;
    std::function<void (juce::Point<int> screenPosition)> onDropAt;
    std::function<void (Cable)> onDeleteCable;
    std::function<void (Cable, int colourSlot)> onRecolourCable;
    std::function<void (Cable)> onSelectionChanged;
    std::function<void (Cable, bool sourceEnd)> onRevealJack;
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

    //==============================================================================
    // Geometry for this overlay (its height limits the sag).
    float cableSag (juce::Point<float> a, juce::Point<float> b) const noexcept;
    juce::Path cablePath (juce::Point<float> a, juce::Point<float> b) const;
    static juce::Rectangle<int> cableBounds (juce::Point<float> a, juce::Point<float> b) noexcept;

    // Drawing helpers.
    void drawCable (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour colour, float alpha) const;
    static void drawPlug (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, float alpha);
    void drawCableShadow (juce::Graphics& g, juce::Point<float> a, juce::Point<float> b, juce::Colour colour,
                          float width, float yOffset) const;
    static void drawJackTag (juce::Graphics& g, juce::Point<float> centre, bool isOutput, float alpha);

    /** The first view with the cable's four ends, or null. */
    const CableView* findCableView (const Cable& cable) const noexcept;

    //==============================================================================
    // Picking.
    struct PlugHit
    {
        Cable cable;
        bool sourceEnd = true;
    };

    /** The topmost plug within 12 px of point, and whether it is the source end. */
    std::optional<PlugHit> hitTestCablePlugs (juce::Point<float> point) const;

    /** The cable whose curve passes nearest to point, within 8 px; a tie goes to the later. */
    std::optional<Cable> hitTestCableCurve (juce::Point<float> point) const;

    void selectCable (const Cable& cable);
    void clearSelection();
    /** Clears the selection and closes the chooser, leaving nothing armed. */
    void clearSelectionAndChooser();
    void showCableEnd (bool sourceEnd);
    std::vector<CableView> viewsAtJackEnd (const Cable& cable, bool sourceEnd) const;

    //==============================================================================
    // The signal views, the chooser and the patch hints draw and lay out here
    // (SignalViews.cpp, CableChooser.cpp, PatchHintPanel.cpp).
    void openCableChooser (const std::vector<CableView>& chooserViews, juce::Point<float> anchor, bool moveMode);
    juce::Rectangle<int> chooserBounds() const;
    juce::Rectangle<int> readoutBounds() const;
    juce::Rectangle<int> swatchBounds (int index) const;
    juce::Rectangle<int> panelArea() const;
    /** A w x h panel 16 px right of and below p, or left of it when the rack area has no
        room on the right; kept inside the rack area. */
    juce::Rectangle<int> placePanelNear (juce::Point<float> p, int width, int height) const;

    /** Chooser rows: 1 to 6 a page, and those shown on the current page. */
    int chooserRowsPerPage() const;
    int chooserRowsShown() const;
    /** Acts on the chooser's row of that index into chooserCables. */
    void chooseRow (int index);

    /** Where the hint panel goes: the first free corner from hintPanelCorner on, which it
        then keeps; empty when no corner is free or the rack area is too small. */
    juce::Rectangle<float> hintPanelBounds();

    /** One chevron on a cable curve at t, pointing towards the input. */
    void drawFlowArrow (juce::Graphics& g, const CableCurve& curve, float t, juce::Colour colour,
                        float alpha) const;
    void drawReadoutHeader (juce::Graphics& g, juce::Rectangle<int> panel) const;
    void drawColourSwatches (juce::Graphics& g) const;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    /** Everything the overlay draws, back to front. */
    void paintLayers (juce::Graphics& g);

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void timerCallback() override;

private:
    bool isDimmed (const CableView& view) const noexcept;
    void paintCableLayers (juce::Graphics& g);
    uint64_t cableLayerSignature (float scale) const noexcept;
    void paintModuleGhost (juce::Graphics& g);

    // The signal views, the chooser and the patch hints.
    void paintFlowDisplay (juce::Graphics& g);
    void drawJackMeters (juce::Graphics& g);
    void paintReadout (juce::Graphics& g);
    void paintHintTargets (juce::Graphics& g);
    void paintHintPanel (juce::Graphics& g);
    void paintCableChooser (juce::Graphics& g);
    void handleChooserClick (juce::Point<float> p);
    bool chooserIsDetailed() const noexcept;
    bool chooserIsCombined() const noexcept;
    int chooserDetailHeight() const;

    // The cables, their shadows and the selection, rasterised at the painting scale and
    // kept until one of them changes: the editor repaints the overlay 30 times a second
    // while the signal display runs, and stroking every cable each time would not fit.
    juce::Image cableLayer;
    uint64_t cableLayerKey = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableOverlay)
};

} // namespace talvor
