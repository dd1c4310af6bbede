#pragma once

#include "editor/cables/CableViews.h"
#include "editor/widgets/JackTags.h"
#include "engine/PatchGraph.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace talvor
{
class PanelImageCache;
struct CableCurve;
struct Coverage;
struct TraceFrame;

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
    /** Where the overlay shows: the rack area with the band of the computer drawer, which
        the overlay draws over (its jacks take cables); nothing of it shows under the
        toolbar and the module drawer. The rack area when not set. */
    std::function<juce::Rectangle<int>()> getShownArea;
    /** Where the overlay shows, within its bounds (see getShownArea). */
    juce::Rectangle<int> visibleArea() const
    {
        return (getShownArea ? getShownArea() : getRackArea ? getRackArea() : getLocalBounds())
            .getIntersection (getLocalBounds());
    }

    bool hintsOn = true;
    float hintPhase = 0.0f;

    bool moduleDragActive = false;
    bool moduleDragRemoving = false;
    juce::Rectangle<float> moduleGhost;
    juce::Rectangle<float> moduleTarget;
    juce::String moduleDragTitle;

    int flowMode = 1;
    float flowPhase = 0.0f;
    /** Draws every cell of the flow display in full order from the plain cable layer
        instead of from the flow layer where nothing moving lies under a later cable's
        fixed part, and what moves from its outline rather than from coverage made ahead of
        the paint: the same pixels, at far more work (for checks). */
    bool drawFlowAllInOrder = false;

    juce::Point<float> knobClearingCentre;
    float knobClearingRadius = 0.0f;
    /** What a held knob's clearing changes: the circle's bounds, or nothing while no knob
        is held. Holding a knob and letting it go repaint this alone. */
    juce::Rectangle<int> knobClearingArea() const;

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
    /** Ends the selection and, with closeChooser, closes the chooser as above; repaints
        what that changes: every cable, which the selection dimmed, and the readout and the
        chooser where they were. Nothing when nothing of it showed. */
    void endSelection (bool closeChooser);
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
    /** Keeps what the overlay draws as an image at the scale it is shown at (a
        PanelImageCache): the rack under the overlay repaints often, and a repaint of the
        overlay then draws only what asked to be drawn again. State written without a
        repaint (by code that does not know of the image) is caught before each paint:
        when what the overlay draws differs from what was last announced, the whole image
        is drawn again. */
    void keepAsImage();

    /** Says that the repaints asked for so far cover every change of what the overlay
        draws; the code that repaints parts of the overlay (the tick, a drag) calls it. */
    void announceDrawnState();

    /** At the end of a tick: draws the flow display into the kept image's stale areas for
        the next paint on a helper thread, bringing the flow layer up to date first, while
        the message thread goes on. The paint (its kept image's beforeDrawing) waits for it,
        if need be, and draws only what it left: the areas repainted since, or all of them
        when what the flow shows changed in between. Nothing happens on a machine without
        helpers, or when the next paint will not draw the flow from the layer as it stands.
        Until it is finished, the task reads the overlay's cable layer and writes the flow
        layer, the kept outlines and the kept image's stale areas: whatever changes those or
        the views finishes it first (a paint, a tick, a rebuild). */
    void drawFlowLayerAhead();

    /** Waits until the flow drawn ahead is done; at once when none is being drawn. */
    void finishFlowLayerAhead();

    /** The same when what the helper draws into the kept image's areas is of no more use (the
        views are rebuilt): it stops drawing them, and the next paint draws them itself. */
    void abandonFlowDrawnAhead();

    /** At the end of a paint: the areas the flow was drawn into ahead of it are drawn. */
    void forgetFlowDrawnAhead() noexcept;

    /** Whether a flow layer drawn ahead is still to be finished. */
    bool flowLayerBeingDrawnAhead() const noexcept;

    /** How many paints have found the flow drawn ahead of them in their areas. */
    size_t paintsOfFlowDrawnAhead() const noexcept { return flowDrawnAheadUsed; }

    /** How many cable outlines the helpers have been given to make ahead of a paint, for a
        new rack's cables, and the paint has taken. */
    size_t cableOutlinesStrokedAhead() const noexcept;

    /** How many paints after a rebuild drew the flow all in order and left the flow layers
        as they stood. */
    size_t paintsLeavingFlowLayers() const noexcept { return flowLayersLeft; }

    /** Whether ticks draw the flow layer ahead: set on machines with helper threads. Set on
        another, the layer is drawn on the message thread when it is finished. */
    bool drawsFlowLayerAhead = false;

    /** The pixels of the flow layer a tick makes stale from which the flow it draws ahead is
        shared out over the helpers (the glows coming back after an edit, on a large
        screen). Checks set it lower, to draw a small window so. */
    int64_t flowAheadSharedPixels = 1 << 20;

    /** The tick took the signals in after a rebuild: the glows the rebuild silenced show
        again, and no flow layer is kept aside to show them when they come back. */
    void signalsTakenAfterRebuild() noexcept { keepFlowLayerAside = false; }

    /** Repaints the overlay in these areas: what it keeps is drawn again in each of them,
        and the window paints a few rectangles around them all (every rectangle the window
        paints costs each component under it a pass of its own). */
    void repaintAreas (const std::vector<juce::Rectangle<int>>& areas);

    /** The same, with the window painting the given cover of the areas (fewer, larger
        rectangles, each of which costs the rack under it a pass) while the overlay draws
        again only the areas themselves. */
    void repaintAreas (const std::vector<juce::Rectangle<int>>& areas,
                       const std::vector<juce::Rectangle<int>>& windowCover);

    /** Where the overlay draws in the accent, which drifts with the animated finish: the
        selected cable's halo, the module drop target and the hint panel. */
    std::vector<juce::Rectangle<int>> accentAreas();

    /** A digest of everything the overlay draws from. */
    uint64_t drawnStateDigest() const;

    //==============================================================================
    /** How one cable lies in the cable layer (shadows, cables and the selected cable). */
    struct LayeredCable
    {
        Cable ends;
        juce::Point<float> start, end;
        juce::Colour colour;
        bool dimmed = false;
        bool selected = false;
        juce::Colour halo;

        bool operator== (const LayeredCable& other) const noexcept
        {
            return ends.sameEnds (other.ends) && start == other.start && end == other.end && colour == other.colour
                && dimmed == other.dimmed && selected == other.selected && halo == other.halo;
        }
        bool operator!= (const LayeredCable& other) const noexcept { return ! operator== (other); }
    };

    /** Puts new views in place of the old (a rebuild) and repaints what that changes: the
        cables added, removed or moved, the signal views that look different (a rebuild
        starts every view's signal afresh), and the readout and chooser; everything when
        that is most of the overlay. */
    void replaceViews (std::vector<CableView> newViews);

    /** Repaints what a change of the selection changes: every cable with its jacks and
        signal views, and the readout and the chooser where they were (panelsBefore) and
        where they are now. */
    void repaintEveryCable (std::array<juce::Rectangle<int>, 2> panelsBefore = {});

    /** True when these disjoint tiles cover more than this share of the overlay. */
    bool coversShare (const std::vector<juce::Rectangle<int>>& tiles, double share) const;

    /** What the readout and the chooser cover: their bounds with the outlines stroked on
        their edges (nothing for a panel not shown). What a repaint of either must reach. */
    std::array<juce::Rectangle<int>, 2> panelBounds() const;

    /** Repaints these changed areas of the overlay, in tiles, or all that the rack shows
        of it when that is most of the overlay (its paint then shared with a few threads);
        what the overlay draws is then announced. Returns true when it repaints the whole
        overlay. */
    bool repaintChangedAreas (const std::vector<juce::Rectangle<int>>& areas);

    /** True from a change that repainted the whole overlay until its paint has run. */
    bool wholeOverlayRepaintPending() const noexcept { return wholeRepaintPending; }

    /** The cables as the cable layer draws them now, in drawing order. */
    std::vector<LayeredCable> layeredCables() const;

    /** The cables of two cable layers that are added, removed or drawn differently (as
        they are drawn in either); nothing when the cables that stay change their order or
        too many changed for drawing them apart to pay (the whole layer changes). */
    static std::optional<std::vector<LayeredCable>> changedCables (const std::vector<LayeredCable>& before,
                                                                   const std::vector<LayeredCable>& after);

    /** Where two cable layers differ: the bounds, before and after, of every cable added,
        removed or drawn differently; the whole overlay when cables that stay change their
        order. Overlay coordinates. */
    std::vector<juce::Rectangle<int>> changedCableAreas (const std::vector<LayeredCable>& before,
                                                         const std::vector<LayeredCable>& after) const;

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

    /** Ring and tag looks for each thread that shares out the making of many at once
        (tests set it past any count to make them all on this thread). */
    size_t ringLooksPerHelper = 8;

private:
    bool isDimmed (const CableView& view) const noexcept;
    void paintCableLayers (juce::Graphics& g);
    /** A raster of the cable layer and the cables it shows. */
    struct KeptLayer
    {
        juce::Image image;
        std::vector<LayeredCable> drawn;
    };

    void rasteriseCableLayer (KeptLayer& layer, const std::vector<juce::Rectangle<int>>& pixels, float scale);
    /** Brings the layer to show these cables: whole when it is new, else only where they
        differ from what it shows. */
    void updateCableLayer (KeptLayer& layer, std::vector<LayeredCable> cables, float scale, int width, int height);
    /** The raster that shows the cables as they are now drawn. */
    const juce::Image& currentCableLayer (float scale, int width, int height);
    void paintModuleGhost (juce::Graphics& g);

    // The signal views, the chooser and the patch hints.
    void paintFlowDisplay (juce::Graphics& g);
    void drawJackMeters (juce::Graphics& g);
    /** With looksToMake, gathers the making of each ring and tag look not kept that the
        areas being drawn reach, and draws nothing; else lays and draws every meter and tag. */
    void drawJackMeters (juce::Graphics& g, std::vector<std::function<void()>>* looksToMake);
    void paintReadout (juce::Graphics& g);
    void paintReadoutPanel (juce::Graphics& g, const CableView& view, juce::Rectangle<int> r);
    void paintHintTargets (juce::Graphics& g);
    void paintHintPanel (juce::Graphics& g);
    void paintHintPanelText (juce::Graphics& g, juce::Rectangle<float> r);
    void paintCableChooser (juce::Graphics& g);
    void paintCableChooserPanel (juce::Graphics& g, juce::Rectangle<int> panel);
    void handleChooserClick (juce::Point<float> p);
    bool chooserIsDetailed() const noexcept;
    bool chooserIsCombined() const noexcept;
    int chooserDetailHeight() const;

    // The cables, their shadows and the selection, rasterised at the painting scale and
    // kept until one of them changes: the editor repaints the overlay 30 times a second
    // while the signal display runs, and stroking every cable each time would not fit.
public:
    struct CableStrokes;

private:
    // The layer without a selection, the layer with every cable dimmed, and the layer of
    // the current selection: a selection dims every cable but one, and is made from the
    // dimmed layer by drawing that one cable's surroundings again.
    KeptLayer plainLayer, dimmedLayer, selectionLayer;
    std::unique_ptr<CableStrokes> strokes;
    float layerScale = 0.0f;

    uint64_t announcedDigest = 0;

    // Stroked outlines kept while their shape stays: the kept image is drawn again area by
    // area, and stroking a path costs far more than filling its outline into a small clip.
    struct KeptOutline
    {
        uint64_t key = 0;
        juce::Path outline;
    };

    /** A jack's ring meter drawn on its own, in the kept image's pixels around the jack: a
        few looks, each kept under a key of all that it is drawn from, so that a ring going
        back to a look it showed lately (dimmed and not, a signal started afresh) is laid
        rather than drawn again. */
    struct KeptRingLooks
    {
        struct Look
        {
            uint64_t key = 0;
            juce::Image image;
            juce::Point<int> origin;
            uint64_t lastUse = 0;
        };

        std::array<Look, 4> looks;
        uint64_t uses = 0;

        /** The faint ring alone, which every look of the jack starts from: the last two,
            as a selection dims the ring and its removal brings it back. */
        std::array<Look, 2> faint;

        /** The look kept under the key, or the one to draw it into (the least lately used),
            its key already set and its image empty. */
        Look& lookFor (uint64_t key) noexcept;
    };

    /** The steps of a jack's tag, each drawn alone onto clear pixels (see jackTagSteps),
        kept under a key of where and how the tag is drawn: the last two looks, as a
        selection dims a tag and its removal brings it back. */
    struct KeptTagSteps
    {
        struct Look
        {
            uint64_t key = 0;
            juce::Point<int> origin;
            std::vector<juce::Image> steps;
        };

        std::array<Look, 2> looks;
        size_t lastUsed = 0;
    };

    /** The glow, the trace and the ring arcs at both ends (four each) of a view, and its
        ring meters at both ends. */
    /** A shape's table of pixel coverage, kept under a key of the shape and the scale. */
    struct KeptCoverage
    {
        uint64_t key = 0;
        std::shared_ptr<const Coverage> table;
        // The cells of the flow layer's grid that the coverage reaches, found for a grid of
        // these columns and rows and the table of this key.
        std::vector<uint32_t> cells;
        int cellColumns = 0, cellRows = 0;
        uint64_t cellsKey = 0;
    };

    /** Where a view's detailed trace lies on its curve, kept while the curve stays. */
    struct KeptTraceFrame
    {
        uint64_t key = 0;
        std::shared_ptr<const TraceFrame> frame;
    };

    struct KeptViewOutlines
    {
        KeptTraceFrame traceFrame;
        KeptOutline glow, trace;
        // The glow's last few coverages, the latest first: a glow steps through the same
        // levels each time its gate or envelope fires and decays (full level and silence
        // most often), and a rebuild silences a glow that the next tick brings back.
        std::array<KeptCoverage, 6> glowCoverage;
        KeptCoverage traceCoverage;
        std::array<KeptCoverage, 2> fixedChevronCoverage;
        std::array<KeptOutline, 8> rings;
        std::array<KeptRingLooks, 2> ringMeters;
        std::array<KeptTagSteps, 2> tags;
    };

    std::vector<KeptViewOutlines> keptOutlines;

    /** The plain cable layer with the fixed part of the flow display (each cable's glow and
        its two fixed chevrons, in order) drawn over it, in the kept image's pixels. A tick
        moves only traces, moving chevrons and dashes; an area drawn again starts from this
        layer wherever nothing that moves lies under something fixed of a later cable. */
    struct FlowLayer
    {
        juce::Image image;
        float scale = 0.0f;
        const void* cablePixels = nullptr;
        std::vector<LayeredCable> cables;
        // Each shown cable's fixed part: a key of all it is drawn from, and boxes (pixels)
        // around its pieces.
        std::vector<std::pair<uint64_t, std::vector<juce::Rectangle<int>>>> fixedParts;
        // For each cell of the layer's grid, the last cable whose fixed part reaches it (-1
        // for none), kept under a key of every fixed part and the grid.
        std::vector<int> lastFixed;
        uint64_t lastFixedKey = 0;
    };

    /** Two flow layers. A rebuild starts every signal view afresh, so every glow shows
        silent until the next tick brings the signals back: the layer of the glows as they
        were is then kept aside while the other is brought to silence, and the tick after it
        finds the earlier one again. A rebuild that repaints the whole overlay touches
        neither: its paint draws the flow in full order over the plain cable layer. Each
        paint brings up to date the layer that differs least from what it shows
        (KeptFlowLayers.cpp). */
    std::array<FlowLayer, 2> flowLayers;
    size_t lastFlowLayer = 0;
    bool keepFlowLayerAside = false;

    using FixedParts = std::vector<std::pair<uint64_t, std::vector<juce::Rectangle<int>>>>;

    /** The flow layer to bring up to date so that it shows these fixed parts over the plain
        cable layer at this scale, in an image like this one: the one that differs least. */
    FlowLayer& flowLayerFor (const FixedParts& parts, const juce::Image& image, float scale);

    /** Whether a flow layer can be brought up to date for an image like this one at this
        scale, over the plain cable layer as it stands, rather than made afresh. */
    bool flowLayerUsable (const FlowLayer& layer, const juce::Image& image, float scale) const;

    /** Where the fixed parts shown differ, in pixels, into changed (emptied first): the
        parts drawn before and not now, and those drawn now and not before, the rest kept
        in the same order. */
    static void changedFixedParts (const FixedParts& before, const FixedParts& now,
                                   std::vector<juce::Rectangle<int>>& changed);

    /** Draws the flow display into the kept image's stale areas from the flow layer, and
        returns true; false, drawing nothing, when the layer does not apply (a selection,
        drawing through layers, no kept plain cable layer at the image's scale). */
    bool paintFlowFromLayer();

    /** One paint of the flow display from the flow layer, stage by stage. */
    struct FlowPaint;

    /** True when paintFlowFromLayer will draw: the flow layer, or in cells drawn in full
        order the plain cable layer, then replaces every pixel of the areas being drawn. */
    bool flowDrawsFromLayer();

    /** Set when the plain cable layer was left for paintFlowFromLayer to lay. */
    bool plainLayerLeftToFlow = false;

    /** Fills the outline of the path that makePath builds, stroked with the stroke type;
        the outline is kept under the key (the values the path is made from) and the
        pixel scale, and made again only when they change. */
    template <typename MakePath>
    void fillStroke (juce::Graphics& g, juce::Colour colour, KeptOutline& kept, uint64_t key, MakePath&& makePath,
                     const juce::PathStrokeType& stroke, const std::vector<juce::Rectangle<float>>* pieces = nullptr);

    /** Draws something that covers area: when the kept image is being drawn, once into
        each of its stale areas that area meets, each clip exactly that one; else into g
        with the clip cut down to area. For long shapes and whole panels, which a clip of
        many small areas would cut many times over. */
    void drawAlong (juce::Graphics& g, juce::Rectangle<float> area, const std::function<void (juce::Graphics&)>& draw);

    /** The same for a shape that lies within the given pieces (boxes along a curve). */
    void drawAlong (juce::Graphics& g, const std::vector<juce::Rectangle<float>>& pieces,
                    const std::function<void (juce::Graphics&)>& draw);

    /** While the kept image is being drawn: lays the ring meter at centre over the stale
        areas it meets, as drawing it there would, first drawing it into a kept look when
        none is kept under the key, and returns true. Returns false, laying nothing, at
        any other time. A look is drawFaint's faint ring (kept under faintKey) with
        drawMeter's arcs drawn over it. With looksToMake, a look not kept is only set up:
        drawing its image is added there, to be run (while drawing goes through layers)
        before the next call, and nothing is laid. Defined beside drawJackMeters, which
        hands it its drawing without wrapping it in a function object on every paint. */
    template <typename DrawFaint, typename DrawMeter>
    bool layRingIntoStaleAreas (KeptRingLooks& jack, uint64_t key, uint64_t faintKey, juce::Point<float> centre,
                                const DrawFaint& drawFaint, const DrawMeter& drawMeter,
                                std::vector<std::function<void()>>* looksToMake = nullptr);

    /** A kept look laid over the kept image's stale areas: a ring, or one step of a tag. */
    struct LookLaid
    {
        const uint8_t* pixels = nullptr; // the look's top left pixel
        int lineStride = 0;
        juce::Rectangle<int> box; // where it lies in the kept image
    };

    /** Set while a paint of most of the overlay lays the jacks' looks: they are gathered
        here in their order, to be laid in bands of rows on a few threads (each look stays
        kept while the paint lasts: a jack is laid once in it). Null at other times, when
        each look is laid as it is met. */
    std::vector<LookLaid>* looksToLay = nullptr;

    /** Lays the looks gathered so far over the stale areas in their order, on this thread or
        in bands of rows on a few, and forgets them. */
    void layGatheredLooks (bool onThreads);

    /** Blends the part of a look that lies in part (within its box) over those pixels. */
    static void layLookWithin (const juce::Image::BitmapData& to, const LookLaid& look, juce::Rectangle<int> part);

    /** Lays a look where the areas at these indices meet it, or gathers it when looksToLay is set. */
    void layLook (const LookLaid& look, const std::vector<uint32_t>& areasMet);

    /** The kept image the overlay draws into: the one the window keeps (keepAsImage), or
        while paint draws through it, the overlay's own (paintThroughOwnImage); else null. */
    PanelImageCache* keptImage();

    /** Painted without a kept image into a software image at a plain scale: the overlay
        draws the pixels being painted into an image of its own, as into the image the
        window keeps (the cable and flow layers laid rather than every shape drawn again),
        and lays that at whole pixels, as the window lays its kept image: the pixels the
        window shows. Returns false, painting nothing, for any other context. */
    bool paintThroughOwnImage (juce::Graphics& g);

    std::unique_ptr<PanelImageCache> ownImage;
    bool paintingOwnImage = false;

    /** While the kept image is being drawn: lays the tag at centre over the stale areas
        it meets, step by step from its kept steps, as drawJackTag draws it there, and returns
        true. Returns false, laying nothing, at any other time. With looksToMake, steps not
        kept are only set up, as layRingIntoStaleAreas sets up a ring look. */
    bool layTagIntoStaleAreas (KeptTagSteps& kept, juce::Point<float> centre, bool isOutput, float alpha,
                               std::vector<std::function<void()>>* looksToMake = nullptr);

    /** The kept image while its stale areas are drawn at once and may be drawn into
        straight (premultiplied ARGB, not through a layer); else nullptr. */
    PanelImageCache* keptImageBeingDrawn();

    /** Fills a shape that lies within the given pieces with a colour straight into the
        kept image's stale areas while it is being drawn, the shape made into one table of
        pixel coverage for them all, each area filled with its own cut of that table: what
        filling it in each area apart gives, without flattening and tabling it once per
        area. Returns false, filling nothing, when the image is not being drawn. */
    bool fillIntoStaleAreas (const std::vector<juce::Rectangle<float>>& pieces, const juce::Path& shape,
                             juce::Colour colour);

    /** Set by repaintChangedAreas for the next paint when it repaints the whole overlay, and
        true while that paint runs. */
    bool wholeRepaintPending = false;

    /** Set by repaintChangedAreas for the next paint when it repaints the whole overlay or
        a large part of it, and true while that paint runs: the flow layer is then brought
        up to date and copied, and the flow drawn over it, on a few threads. */
    bool paintOnThreads = false;

    /** Set with wholeRepaintPending by a rebuild that started afresh the signal views of
        cables that mostly stay where they were: their glows come back over the next few
        ticks, so that paint leaves the flow layers as they stand and draws the flow in full
        order over the plain cable layer. */
    bool flowRestartedWhole = false;

    /** True while paint draws through transparency layers (the cables around a held
        knob): everything must then go through the graphics it was given. */
    bool drawingThroughLayers = false;

    /** The key of the cables' places (with the overlay's size and flow mode) for which
        their areas alone already make repaintEveryCable repaint the whole overlay. */
    uint64_t everyCableRepaintsWhole = 0;

    /** True while selectCable tells of the new selection: the repaint its listener asks
        for is the one selectCable makes itself once the listener returns. */
    bool selectionRepaintHeld = false;

    /** While the kept image is being drawn (not through layers): lays the cable layer into
        the areas being drawn, replacing what they held, and returns true; or, when there is
        no layer or it cannot be laid so, clears them and returns false. The kept image
        leaves them to the overlay, which calls this before it draws anything there. */
    bool layOrClearStaleAreas (const juce::Image* layer = nullptr);

    KeptViewOutlines& outlinesOf (const CableView& view);
    const TraceFrame& traceFrameOf (const CableView& view, const CableCurve& curve);

    /** After a rebuild: the kept outlines of each view that stays move with it. Returns the
        old ones, those that moved left empty. */
    std::vector<KeptViewOutlines> keepOutlinesOfSameCables (const std::vector<CableView>& oldViews);

    /** After a rebuild that brings many new cables (a new rack): the helpers stroke them, and
        let go of what the old views kept, while the message thread goes on. */
    void strokeCablesAhead();
    void letGoOfOutlines (std::vector<KeptViewOutlines> old);
    struct LetGo;
    std::unique_ptr<LetGo> outlinesLetGo;

    /** The flow drawn on a helper thread between a tick and the next paint (FlowLayer.cpp).
        Last of the members: it is finished before any other goes. */
    struct FlowAhead;
    struct FlowAheadDeleter
    {
        void operator() (FlowAhead*) const noexcept;
    };
    std::unique_ptr<FlowAhead, FlowAheadDeleter> flowAhead;
    size_t flowDrawnAheadUsed = 0;
    size_t flowLayersLeft = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CableOverlay)
};

} // namespace talvor
