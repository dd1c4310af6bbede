#pragma once

#include "editor/CableEditing.h"
#include "editor/cables/CableOverlay.h"
#include "editor/EditorKeyFocus.h"
#include "editor/EditorMenus.h"
#include "editor/look/TalvorLookAndFeel.h"
#include "editor/LookMenu.h"
#include "editor/RackSlots.h"
#include "editor/widgets/CableHost.h"
#include "engine/TalvorProcessor.h"
#include "panels/FlightComputerPanel.h"
#include "panels/PanelBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <map>
#include <optional>
#include <memory>
#include <utility>
#include <vector>

namespace talvor
{
class AiPatchWindow;
class Jack;
class ShelfTile;
} // namespace talvor

/** The processor's editor and the whole visible program.

    A zoomable rack of module panels scrolls inside `rackViewport`; over it lie two fixed
    frames ("chromes") that stay over the visible part of the rack: `toolbarChrome` with
    the toolbar strip and the module drawer, `rackChrome` with the computer drawer; the
    transparent cable overlay draws the cables over the panels.

    This file holds the construction, the toolbar and the processor callbacks; the frame
    components are in EditorFrame.cpp, and the rack slots, timer, zoom and layout, menus
    and cable dragging each live in their own files. Members are public: the rack, the
    library, generation and AI code reach the buttons and state they update. */
class TalvorEditor : public juce::AudioProcessorEditor,
                     public talvor::CableHost,
                     public juce::Timer
{
public:
    //==============================================================================
    /** A viewport that reports every change of its visible area. */
    class RackViewport : public juce::Viewport
    {
    public:
        std::function<void (juce::Rectangle<int>)> onVisibleAreaChanged;
        void visibleAreaChanged (const juce::Rectangle<int>& newVisibleArea) override;
    };

    /** The rack surface: case background and the bars between the rack rows. */
    class Content : public juce::Component
    {
    public:
        int rackRows = 4;
        void paint (juce::Graphics& g) override;
        /** The rack surface at a pixel scale, kept while its colour, size and scale stay;
            an invalid image when it is not kept at that scale (not the zoom, too large). */
        juce::Image keptBackground (float scale);
        /** Puts the rack on screen from its kept surface and images (RackCompositor). */
        void keepComposedOnScreen();
    };

    /** The fixed frame: the 40 px toolbar band and the two side bands. Clicks on the rack
        between the bands fall through to the panels and cables underneath. */
    class Chrome : public juce::Component
    {
    public:
        int leftWidth = 0;
        int rightWidth = 0;
        bool hitTest (int x, int y) override;
        void paint (juce::Graphics& g) override;
        /** Where the frame draws: its bands and its visible children. */
        juce::RectangleList<int> paintedArea() const;
        /** Where the frame hides what lies under it: its bands, filled opaquely. */
        juce::RectangleList<int> coveredArea() const;
    };

    /** The toolbar strip: the program's name and, on wide screens, a usage hint. */
    class Header : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
    };

    /** A toolbar button whose right click opens its options instead of pressing it. */
    class DiceButton : public juce::TextButton
    {
    public:
        std::function<void()> onRightClick;
        void mouseDown (const juce::MouseEvent& event) override;
    };

    //==============================================================================
    explicit TalvorEditor (TalvorProcessor& processor);
    ~TalvorEditor() override;

    // Component
    void mouseDown (const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    // Cable host (cable dragging)
    bool patchHintsEnabled() override;
    void startCableDrag (talvor::Jack& jack) override;
    void moveCableDrag (juce::Point<int> screenPosition) override;
    void endCableDrag (juce::Point<int> screenPosition) override;
    void removeJackCable (talvor::Jack& jack) override;

    // 30 Hz status refresh
    void timerCallback() override;

    //==============================================================================
    // Toolbar
    /** Re-reads the AI toolbar choices and relabels RANDOM and REPATCH. */
    void refreshToolbar();
    /** The ("random", "repatch") choices of folder / "Toolbar.xml"; both false when the
        file is missing or does not parse. */
    static std::pair<bool, bool> readToolbarXml (const juce::File& folder);
    /** Documents / "QOVA 310-K" / "Patch Archive" / "AI Prompts". */
    static juce::File aiPromptFolder();

    /** The state tree (the parameter state's tree): patch and UI settings. */
    juce::ValueTree& stateTree() noexcept { return processor.getParameterState().state; }
    /** True when the editor's top-level component is a resizable window in full screen. */
    bool isFullScreenNow() const;

    //==============================================================================
    // Operations of the other editor files (timer, zoom and layout, menus, cables).
    void updateUndoTooltips();
    void stepPatchHistory (int direction);
    void setZoom (double newZoom);
    void applyZoom();
    double zoomToFit();
    void setEditorFullScreen (bool full);
    void layoutEditor();
    /** Sizes the rack surface to at least the visible area, so a window larger than the
        zoomed rack shows rack surface, not an empty window, around it. */
    void fillViewWithRack();
    /** Keeps a panel of the rack as an opaque image with the rack surface under it. */
    void keepPanelOverRack (juce::Component& panel);
    void showSystemMenu();
    void showFlowMenu();
    /** Ends a cable press, hold or drag in the overlay without changing the patch. */
    void cancelCablePress();
    /** The patch title on its toolbar button (timer step 7). */
    void refreshPatchTitle();
    /** The cable views' signal copies and the overlay areas they draw (timer step 14). */
    void refreshSignalViews();
    void setDragCable (talvor::Jack* source, talvor::Jack* other, const talvor::Cable& cable, bool movingExisting);
    void pickUpCable (const talvor::Cable& cable, bool sourceEnd);
    /** Finishes the cable drag in progress at a screen position: a new or moved cable on
        the jack there, or a moved plug dropped away from every jack unplugged. */
    void dropCableOnJack (juce::Point<int> screenPosition);
    /** The jack at one end of a cable among `jacks`: the output jack of the source when
        sourceEnd, else the input jack of the destination; null when it is not shown. */
    talvor::Jack* findCableEndJack (const talvor::Cable& cable, bool sourceEnd) const;
    /** Scrolls the rack so the jack's socket is in the middle of the view (not for jacks
        in the computer drawer). */
    void revealJack (talvor::Jack& jack);

    // Operations of the library, generation and AI code.
    void showPatchLibrary();
    void stepLibraryPatch (int direction);
    void toggleFavoriteCurrentPatch();
    void openAiPatchWindow();
    void markAnimatedKnobs();
    void syncAnimationButton();
    /** Repaints what shows the jack tags after HINTS changed: each jack in its panel's image,
        and the overlay, which lays them over the cables in its own kept image (drawn again
        whole: a tick before the next frame would take the change as already drawn). */
    void repaintJackTags();
    /** Brings every visible panel's preset name (on its preset button) up to date. */
    void refreshPresetNames();

    //==============================================================================
    // Members, in the order they are built.
    std::vector<talvor::ModuleEntry> moduleEntries;
    std::map<juce::String, int> moduleIndexByKey;

    TalvorProcessor& processor;
    talvor::TalvorLookAndFeel lookAndFeel;

    Content content;
    Chrome rackChrome;
    Chrome toolbarChrome;
    Header header;

    std::vector<std::unique_ptr<talvor::BlankPanel>> blankPanels;
    std::vector<std::unique_ptr<talvor::ShelfTile>> shelfTiles;

    juce::Viewport moduleDrawer;
    juce::Component moduleDrawerContent;
    juce::TextButton modulesButton { "MODULES" };
    bool shelfOpen = true;

    juce::Component computerContent;
    RackViewport computerDrawer;
    juce::TextButton computerButton { "COMPUTER" };
    std::unique_ptr<talvor::FlightComputerPanel> computerPanel;
    bool systemDrawerOpen = false;

    talvor::CableOverlay cableOverlay;

    juce::TextButton patchNameButton, systemButton, previousPatchButton, nextPatchButton, libraryButton,
        quickSaveButton, favouriteButton, aiButton;
    std::unique_ptr<talvor::AiPatchWindow> aiWindow;
    bool aiRandom = false;
    bool aiRepatch = false;

    /** What the favourite star was last computed for; position -2 forces a refresh. */
    struct FavouriteCache
    {
        int undoPosition = -2;
        int undoSize = -2;
        int64_t changeCounter = 0;
        juce::String patchKey;
    } favouriteCache;

    juce::TextButton historyBackButton, historyForwardButton;
    double quickSaveRevertTime = 0.0;
    juce::TextButton flowButton, hintsButton, themeButton;
    DiceButton randomButton, repatchButton, reknobButton, animateButton;
    juce::TextButton zoomOutButton, zoomInButton, fitButton, fullButton;
    double zoomBeforeFullScreen = 0.0;

    int timerTicks = 0;
    /** Each of the animated finish's colours as the rack last drew it; none while it is not shown. */
    std::optional<std::array<juce::Colour, 5>> auroraColoursShown;
    /** The last joins of the areas the animated finish's steps repaint. */
    talvor::KeptRectangleJoins auroraRepaintJoins;
    /** The cable list the timer last built views for while it had none; a list none of
        whose cables can be shown is not rebuilt on every tick. */
    std::vector<talvor::Cable> cablesLastTried;
    /** While the rack is laid out the cable views are built once, at the end. */
    bool layingOutRack = false;
    /** What the last rack layout built the cable views from, until the message loop turns:
        the cable notification an edit sends after the rack's finds them built. */
    struct CablesOfLayout
    {
        bool fresh = false;
        std::vector<talvor::Cable> cables;
        std::vector<talvor::Jack*> jacks;
        std::vector<juce::Colour> colours;
    } cablesOfLayout;
    juce::String draggedModuleKey;
    std::vector<talvor::Jack*> jacks;
    talvor::Jack* dragSourceJack = nullptr;
    talvor::Jack* dragOtherJack = nullptr;
    talvor::Cable draggedCable { 0, 0, 0, 0, 0 };
    bool movingExistingCable = false;

    int baseWidth = 1824;
    int baseHeight = 936;
    double zoom = 1.0;

    RackViewport rackViewport;
    juce::Component rackContent;

    /** Shows tooltips; nothing else in the program would create one. */
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;

    /** Keeps the keyboard on the editor while its window has the focus. */
    talvor::EditorKeyFocus keyFocus { *this };

private:
    void assembleTree();
    void buildRackAndDrawers();
    void installEditCallbacks();
    void buildToolbar();
    void installOverlayCallbacks();
    void installDiceActions();
    void installOptionPanels();
    void runEdit (const std::function<void()>& edit);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TalvorEditor)
};
