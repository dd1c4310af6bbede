#include "editor/TalvorEditor.h"

#include "ai/AiPatchWindow.h"
#include "editor/EditorFrame.h"
#include "editor/look/Fonts.h"
#include "editor/look/Theme.h"
#include "editor/ScreenPlacement.h"
#include "editor/widgets/Jack.h"
#include "editor/widgets/RClickSlider.h"
#include "generation/AnimateOptions.h"
#include "generation/Animator.h"
#include "generation/EditorGeneration.h"
#include "generation/GenerationControls.h"
#include "generation/Generator.h"
#include "generation/HeldKnobs.h"
#include "generation/RandomSettings.h"
#include "generation/Reknob.h"
#include "generation/RepatchOptions.h"
#include "library/LibraryFiles.h"
#include "library/LibraryToolbar.h"
#include "engine/StateTreeNames.h"

using namespace talvor;

namespace
{
/** One toolbar button: where it sits in the header (y 8, height 22), its text, its
    component name when that differs from the text, and its tooltip. */
struct ToolbarButtonSpec
{
    juce::TextButton& (*button) (TalvorEditor&);
    const char* text;
    int x;
    int width;
    const char* name;
    const char* tooltip;
};

constexpr int toolbarButtonTop = 8;
constexpr int toolbarButtonHeight = 22;

#define MWD_BUTTON(member) [] (TalvorEditor& e) -> juce::TextButton& { return e.member; }

/** The 21 toolbar buttons in the order they are added to the header. Texts set later
    (patch title, RANDOM / REPATCH, the star) and tooltips set elsewhere (history buttons,
    patch title, RANDOM / REPATCH) are left empty here. */
const std::array<ToolbarButtonSpec, 21>& toolbarButtons()
{
    static const std::array<ToolbarButtonSpec, 21> specs { {
        { MWD_BUTTON (systemButton), "SYSTEM", 360, 70, nullptr, nullptr },
        { MWD_BUTTON (patchNameButton), "", 440, 162, nullptr, nullptr },
        { MWD_BUTTON (previousPatchButton), "<", 638, 24, "Previous library patch",
          "Previous patch in the current library collection (wraps at the start)." },
        { MWD_BUTTON (nextPatchButton), ">", 664, 24, "Next library patch",
          "Next patch in the current library collection (wraps at the end)." },
        { MWD_BUTTON (libraryButton), "LIBRARY", 694, 74, nullptr, nullptr },
        { MWD_BUTTON (quickSaveButton), "QUICK SAVE", 774, 72, "Quick save patch",
          "Generate a new name and save this patch to My Patches." },
        { MWD_BUTTON (favouriteButton), "\xe2\x98\x86", 608, 24, "Favorite current patch",
          "Save this exact patch to Favorites." },
        { MWD_BUTTON (aiButton), "AI BETA", 264, 82, "AI Patch Assistant Beta",
          "Prompt a new patch or an edit with Codex." },
        { MWD_BUTTON (historyBackButton), "\xe2\x86\x90", 1028, 24, "Patch history back", nullptr },
        { MWD_BUTTON (historyForwardButton), "\xe2\x86\x92", 1056, 24, "Patch history forward", nullptr },
        { MWD_BUTTON (flowButton), "FLOW", 852, 50, nullptr,
          "Signal flow: Simple, Detailed or Off. Detailed shows a readout when you select a cable." },
        { MWD_BUTTON (hintsButton), "HINTS", 906, 54, nullptr,
          "Show IN/OUT labels and suggested patch destinations while dragging a cable." },
        { MWD_BUTTON (themeButton), "THEME", 964, 58, nullptr, nullptr },
        { MWD_BUTTON (randomButton), "RANDOM / ", 1086, 176, "RANDOM", nullptr },
        { MWD_BUTTON (repatchButton), "REPATCH", 1266, 72, nullptr, nullptr },
        { MWD_BUTTON (reknobButton), "REKNOB", 1342, 68, nullptr, nullptr },
        { MWD_BUTTON (animateButton), "ANIMATE", 1414, 74, nullptr, nullptr },
        { MWD_BUTTON (zoomOutButton), "-", 1566, 22, nullptr, nullptr },
        { MWD_BUTTON (zoomInButton), "+", 1590, 22, nullptr, nullptr },
        { MWD_BUTTON (fitButton), "FIT", 1614, 34, nullptr, nullptr },
        { MWD_BUTTON (fullButton), "FULL", 1652, 46, nullptr, nullptr },
    } };
    return specs;
}

#undef MWD_BUTTON

using stateTree::openedKey;
using stateTree::themeKey;
using stateTree::cablewayKey;
using stateTree::shelfOpenKey;
using stateTree::sysOpenKey;
using stateTree::patchHintsKey;
using stateTree::animOnKey;
using stateTree::animKnobModeKey;
using stateTree::zoomKey;

/** JUCE resolves every font through the default look-and-feel and has no glyph fallback:
    the program's sans-serif face must carry the arrows, stars and triangles it draws. */
void useDejaVuSansAsDefaultFace()
{
    // Does nothing (and keeps the typeface cache) when the name is already set.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName ("DejaVu Sans");
}

/** A stored finish or cable set index, clamped to its table whatever the file held. */
int readLookIndex (const juce::ValueTree& state, const juce::Identifier& key, int defaultValue, int last)
{
    return readSettingInt (state, key, defaultValue, 0, last);
}

/** The options panel of a dice button in a call-out box pointing at it, inside `parent`
    where it fits there, else on the screen. */
void launchOptionsCallOut (std::unique_ptr<juce::Component> panel, juce::Component& button, juce::Component& parent)
{
    talvor::launchCallOutOnScreen (std::move (panel), parent.getLocalArea (&button, button.getLocalBounds()), parent);
}
} // namespace

//==============================================================================
TalvorEditor::TalvorEditor (TalvorProcessor& p)
    : AudioProcessorEditor (p), processor (p)
{
    useDejaVuSansAsDefaultFace();

    // 2. Look-and-feel in the theme's current colours.
    lookAndFeel.applyThemeColours();

    auto& state = stateTree();

    // 4. Settings written by older versions.
    migrateRandomDefaults (state);

    // 5. RANDOM keeps its component name whatever its text says.
    randomButton.setName ("RANDOM");
    randomButton.setButtonText ("RANDOM / " + soundDirectionLabel (state));

    // 6. The patch's look: cable set first, then the finish.
    selectCableColourSet (readLookIndex (state, cablewayKey, 5, numCableColourSets - 1));
    selectPanelFinish (readLookIndex (state, themeKey, 4, numPanelFinishes - 1));
    lookAndFeel.applyThemeColours();
    content.setLookAndFeel (&lookAndFeel);

    // 7-8.
    assembleTree();

    // 9.
    installOverlayCallbacks();

    // 10.
    buildModuleEntries (*this);

    // 11-17.
    buildRackAndDrawers();

    // 18-24. The toolbar.
    buildToolbar();

    // 25.
    refreshToolbar();

    // 26. FULL needs a resizable window around the editor; its label is chosen once.
    fullButton.setButtonText (isFullScreenNow() ? "WINDOW" : "FULL");
    fullButton.setEnabled (dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent()) != nullptr);

    // 27. Select the stored look once more, now that every component exists.
    if (state.hasProperty (themeKey))
    {
        selectPanelFinish (readLookIndex (state, themeKey, 4, numPanelFinishes - 1));
        lookAndFeel.applyThemeColours (&content);
    }

    if (state.hasProperty (cablewayKey))
        selectCableColourSet (readLookIndex (state, cablewayKey, 5, numCableColourSets - 1));

    // 28.
    shelfOpen = readSettingBool (state, shelfOpenKey, true);
    systemDrawerOpen = readSettingBool (state, sysOpenKey, false);

    // 29.
    loadHeldKnobs (state.getProperty (knobHeldKey, juce::String()).toString());

    // 30-31.
    installEditCallbacks();

    // 32. The very first run greets the user with a patch; it is not an undo step.
    if (! state.hasProperty (openedKey))
    {
        state.setProperty (openedKey, true, nullptr);
        juce::String patchName;
        generateRandomPatch (processor, patchName, juce::Random::getSystemRandom().nextInt(), false);
    }

    // 33.
    layoutRackSlots (*this);

    // 34. A first zoom that shows the whole rack, never larger than life.
    if (! state.hasProperty (zoomKey))
        setZoom (juce::jmin (zoomToFit(), 1.0));

    // 35.
    setResizable (true, true);
    setWantsKeyboardFocus (true);
    addMouseListener (this, true);
    tooltipWindow = std::make_unique<juce::TooltipWindow> (nullptr, 700);
    startTimerHz (30);
}

/** The component tree: the rack scrolls, the chromes stay over it; scrolling moves the frame
    and the cables. */
void TalvorEditor::assembleTree()
{
    addAndMakeVisible (rackViewport);
    rackViewport.setViewedComponent (&rackContent, false);
    rackViewport.setScrollBarThickness (12);
    rackContent.addAndMakeVisible (content);
    // The zoomed rack surface covers all of its holder (it is sized to reach past it and
    // paints every pixel), so the window need not fill its background under the rack.
    rackContent.setOpaque (true);
    rackViewport.setName ("Rack scroll");
    rackChrome.setName ("Fixed rack controls");
    header.setName ("Fixed toolbar");
    content.addAndMakeVisible (rackChrome);
    content.addAndMakeVisible (toolbarChrome);
    toolbarChrome.setName ("Fixed toolbar and drawer");
    toolbarChrome.addAndMakeVisible (header);

    // Scrolling moves the frame and the cables.
    rackViewport.onVisibleAreaChanged = [this] (juce::Rectangle<int>)
    {
        layoutEditor();

        // A rack layout builds the cables itself once everything has its place.
        if (! layingOutRack)
            rebuildCables (*this);
    };
}

/** The rack's placeholders, the module and computer drawers with their buttons, the preset
    computer's panel and the cable overlay. */
void TalvorEditor::buildRackAndDrawers()
{
    // 11. One placeholder per possible rack slot.
    for (int slot = 0; slot < 24; ++slot)
    {
        blankPanels.push_back (std::make_unique<BlankPanel>());
        content.addChildComponent (*blankPanels.back());
    }

    // 12. The module drawer scrolls vertically only.
    moduleDrawer.setName ("Module drawer");
    moduleDrawer.setViewedComponent (&moduleDrawerContent, false);
    moduleDrawer.setScrollBarsShown (true, false, true, false);
    moduleDrawer.setScrollBarThickness (9);
    toolbarChrome.addAndMakeVisible (moduleDrawer);
    moduleDrawer.toFront (false);

    // 13.
    modulesButton.onClick = [this]
    {
        shelfOpen = ! shelfOpen;
        stateTree().setProperty (shelfOpenKey, shelfOpen, nullptr);
        layoutRackSlots (*this);
    };
    toolbarChrome.addAndMakeVisible (modulesButton);

    // 14.
    computerButton.onClick = [this]
    {
        systemDrawerOpen = ! systemDrawerOpen;
        stateTree().setProperty (sysOpenKey, systemDrawerOpen, nullptr);
        layoutRackSlots (*this);
    };
    toolbarChrome.addAndMakeVisible (computerButton);

    // 15. The computer drawer.
    rackChrome.addAndMakeVisible (computerDrawer);
    computerDrawer.setName ("Computer drawer");
    computerDrawer.setViewedComponent (&computerContent, false);
    computerDrawer.setScrollBarsShown (true, false, true, false);
    computerDrawer.setScrollBarThickness (9);
    computerDrawer.onVisibleAreaChanged = [this] (juce::Rectangle<int>) { rebuildCables (*this); };

    // 16. The preset computer's panel lives in the computer drawer.
    computerContent.setSize (300, 440);
    computerPanel = std::make_unique<FlightComputerPanel> (processor.getParameterState(), *this, processor.prg.indices[0],
                                                           "prg" + juce::String ("A"), processor.prg.modules[0],
                                                           juce::String());
    computerPanel->onSlotClicked = [this] (int slot) { showComputerSlotMenu (*this, slot); };
    computerContent.addAndMakeVisible (*computerPanel);

    // 17. The overlay keeps what it draws as an image: the rack under it repaints often
    //     (lights, knobs), and so do the few cables whose signal views move.
    content.addAndMakeVisible (cableOverlay);
    cableOverlay.keepAsImage();
    content.keepComposedOnScreen();
}

/** Holding a knob, and the processor's change notifications. */
void TalvorEditor::installEditCallbacks()
{
    // 30. Holding or releasing a knob is an undoable edit of the patch.
    heldKnobsChangedHook = [this]
    {
        processor.performEdit ([this]
        {
            stateTree().setProperty (knobHeldKey, heldKnobsToString(), nullptr);
            stateTree().setProperty (animKnobModeKey, "custom", nullptr);
        });
        refreshAnimation (processor);
        markAnimatedKnobs();
    };
    syncAnimationButton();

    // 31. The processor's change notifications.
    processor.onCablesChanged = [this]
    {
        // An edit that changed the rack and the cables tells of the rack first: the
        // layout has built the cable views already. Told of the rack next, the layout
        // will build them.
        if (! processor.cabinetChangeFollows() && ! cableViewsFollowLayout (*this))
            rebuildCables (*this);
        cablesOfLayout.fresh = false;
        syncAnimationButton();
    };
    processor.onCabinetChanged = [this]
    {
        layoutRackSlots (*this);
        refreshAnimation (processor);
        markAnimatedKnobs();
    };
}

TalvorEditor::~TalvorEditor()
{
    stopTimer();
    tooltipWindow.reset();

    // The AI window ends a running request when it goes.
    aiWindow.reset();
    processor.stopPreview();

    rackViewport.onVisibleAreaChanged = nullptr;
    computerDrawer.onVisibleAreaChanged = nullptr;
    removeMouseListener (this);

    // Nothing may call into a dead editor.
    heldKnobsChangedHook = nullptr;
    processor.onCablesChanged = nullptr;
    processor.onCabinetChanged = nullptr;

    content.setLookAndFeel (nullptr);
}

//==============================================================================
void TalvorEditor::buildToolbar()
{
    auto& state = stateTree();

    // 18. FLOW shows whether the flow display is on, but its click opens a menu.
    cableOverlay.flowMode = readFlowMode (state);
    flowButton.setClickingTogglesState (false);
    flowButton.setToggleState (cableOverlay.flowMode != 0, juce::dontSendNotification);
    flowButton.onClick = [this] { showFlowMenu(); };

    // 19. HINTS toggles itself.
    hintsButton.setClickingTogglesState (true);
    hintsButton.setToggleState (readSettingBool (state, patchHintsKey, true), juce::dontSendNotification);
    hintsButton.onClick = [this]
    {
        const bool on = hintsButton.getToggleState();
        stateTree().setProperty (patchHintsKey, on, nullptr);
        cableOverlay.hintsOn = on;
        buildPatchHints (*this);

        repaintJackTags();
        content.repaint();
    };

    // 20.
    themeButton.onClick = [this] { showLookMenu (*this); };

    // 21.
    installOptionPanels();

    // 22. ANIMATE toggles itself.
    animateButton.setClickingTogglesState (true);
    const bool animating = readSettingBool (state, animOnKey, false);
    animateButton.setToggleState (animating, juce::dontSendNotification);

    // 23.
    installDiceActions();
    historyBackButton.onClick = [this] { stepPatchHistory (-1); };
    historyForwardButton.onClick = [this] { stepPatchHistory (+1); };
    libraryButton.onClick = [this] { showPatchLibrary(); };
    patchNameButton.onClick = [this] { showPatchLibrary(); };
    // The title reads at a glance on one line; the tooltip carries the whole of it.
    patchNameButton.getProperties().set (talvor::TalvorLookAndFeel::singleLineTextProperty, true);
    previousPatchButton.onClick = [this] { stepLibraryPatch (-1); };
    nextPatchButton.onClick = [this] { stepLibraryPatch (+1); };
    favouriteButton.onClick = [this] { toggleFavoriteCurrentPatch(); };
    aiButton.onClick = [this] { openAiPatchWindow(); };
    quickSaveButton.onClick = [this] { quickSavePatch (*this); };
    systemButton.onClick = [this] { showSystemMenu(); };
    zoomOutButton.onClick = [this] { setZoom (zoom / 1.15); };
    zoomInButton.onClick = [this] { setZoom (zoom * 1.15); };
    fitButton.onClick = [this] { setZoom (zoomToFit()); };
    fullButton.onClick = [this] { setEditorFullScreen (! isFullScreenNow()); };

    // 24. Texts, names and tooltips from the table, in the order they are added.
    for (const auto& spec : toolbarButtons())
    {
        auto& button = spec.button (*this);

        const auto text = juce::String::fromUTF8 (spec.text);

        if (&button != &randomButton)
            button.setButtonText (text);

        button.setName (spec.name != nullptr ? juce::String (spec.name) : text);

        if (spec.tooltip != nullptr)
            button.setTooltip (spec.tooltip);

        header.addAndMakeVisible (button);
    }

    animateButton.setButtonText (animating ? "ANIM ON" : "ANIMATE");
    updateUndoTooltips();

    for (const auto& spec : toolbarButtons())
        spec.button (*this).setBounds (spec.x, toolbarButtonTop, spec.width, toolbarButtonHeight);
}

void TalvorEditor::installOptionPanels()
{
    randomButton.onRightClick = [this] { showRandomOptions (*this); };

    repatchButton.onRightClick = [this]
    {
        launchOptionsCallOut (std::make_unique<RepatchOptions> (processor.getParameterState()), repatchButton, *this);
    };

    reknobButton.onRightClick = [this]
    {
        launchOptionsCallOut (std::make_unique<ReknobOptions> (processor.getParameterState()), reknobButton, *this);
    };

    animateButton.onRightClick = [this]
    {
        // The call-out box belongs to the modal manager and may outlive this editor.
        juce::Component::SafePointer<TalvorEditor> safe (this);
        auto reseed = [safe]
        {
            if (safe == nullptr)
                return;
            reseedAnimation (safe->processor);
            safe->markAnimatedKnobs();
            safe->content.repaint();
        };
        auto speed = [safe]
        {
            if (safe != nullptr)
                applyAnimationSpeed (safe->processor);
        };
        auto refresh = [safe]
        {
            if (safe == nullptr)
                return;
            refreshAnimation (safe->processor);
            safe->markAnimatedKnobs();
            safe->content.repaint();
        };
        launchOptionsCallOut (std::make_unique<AnimateOptions> (processor.getParameterState(), reseed, speed, refresh),
                              animateButton, content);
    };
}

void TalvorEditor::runEdit (const std::function<void()>& edit)
{
    processor.performEdit (edit);
    updateUndoTooltips();
    content.repaint();
}

void TalvorEditor::installDiceActions()
{
    randomButton.onClick = [this]
    {
        if (aiRandom)
        {
            openAiPatchWindow();

            if (aiWindow != nullptr)
                if (auto* panel = aiWindow->getPanel())
                    panel->startGeneration (false);

            return;
        }

        runEdit ([this] { rollRandomPatch (*this); });
    };

    repatchButton.onClick = [this]
    {
        if (aiRepatch)
        {
            openAiPatchWindow();

            if (aiWindow != nullptr)
                if (auto* panel = aiWindow->getPanel())
                    panel->startGeneration (true);

            return;
        }

        runEdit ([this]
        {
            juce::String patchName;
            generateRandomPatch (processor, patchName, juce::Random::getSystemRandom().nextInt(), true);
        });
    };

    reknobButton.onClick = [this]
    {
        runEdit ([this]
        {
            juce::String patchName;
            reknobPatch (processor, patchName, juce::Random::getSystemRandom().nextInt());
        });
    };

    animateButton.onClick = [this]
    {
        const bool on = animateButton.getToggleState();
        processor.performEdit ([this, on] { setAnimationOn (processor, on); });
        animateButton.setButtonText (on ? "ANIM ON" : "ANIMATE");
        markAnimatedKnobs();
        repaintHeldMarks (*this, heldKnobRegistry(), ! on);
        content.repaint();
    };
}

//==============================================================================
void TalvorEditor::installOverlayCallbacks()
{
    cableOverlay.getRackArea = [this]
    {
        auto area = cableOverlay.getLocalArea (&content, rackChrome.getBounds());
        area.removeFromTop (juce::jmin (area.getHeight(), frame::headerHeight));
        area.removeFromLeft (juce::jmin (area.getWidth(), shelfOpen ? 186 : 26));
        area.setWidth (area.getWidth() - juce::jmin (area.getWidth(), systemDrawerOpen ? 318 : 26));
        return area;
    };

    // The overlay lies over the rack's frame and under the toolbar's (the header and the
    // module drawer's band).
    cableOverlay.getShownArea = [this]
    {
        auto area = cableOverlay.getLocalArea (&content, toolbarChrome.getBounds());
        area.removeFromTop (juce::jmin (area.getHeight(), frame::headerHeight));
        area.removeFromLeft (juce::jmin (area.getWidth(), toolbarChrome.leftWidth));
        return area;
    };

    cableOverlay.isKnobAt = [this] (juce::Point<int> point)
    {
        for (auto& entry : moduleEntries)
        {
            auto* panel = entry.panel.get();

            if (panel == nullptr || ! panel->isVisible())
                continue;

            auto* hit = panel->getComponentAt (panel->getLocalPoint (&cableOverlay, point));

            for (auto* c = hit; c != nullptr && c != panel; c = c->getParentComponent())
                if (dynamic_cast<const RClickSlider*> (c) != nullptr)
                    return true;
        }

        return false;
    };

    cableOverlay.onRevealJack = [this] (Cable cable, bool sourceEnd)
    {
        if (auto* jack = findCableEndJack (cable, sourceEnd))
            revealJack (*jack);
    };

    cableOverlay.onStartDragFromEnd = [this] (Cable cable, bool sourceEnd)
    {
        if (auto* jack = findCableEndJack (cable, sourceEnd))
            startCableDrag (*jack);
    };

    cableOverlay.onPickUpCable = [this] (Cable cable, bool sourceEnd) { pickUpCable (cable, sourceEnd); };
    cableOverlay.onDragMove = [this] (juce::Point<int> screenPosition) { moveCableDrag (screenPosition); };
    cableOverlay.onDragEnd = [this] (juce::Point<int> screenPosition) { endCableDrag (screenPosition); };

    cableOverlay.onDropAt = [this] (juce::Point<int> screenPosition)
    {
        if (dragSourceJack != nullptr && findJackAt (*this, screenPosition, dragSourceJack->isOutput != 0) != nullptr)
            endCableDrag (screenPosition);
        else if (cableOverlay.onCancelDrag)
            cableOverlay.onCancelDrag();
    };

    cableOverlay.onCancelDrag = [this]
    {
        const auto dragArea = dragDrawnAreas (cableOverlay);
        cableOverlay.dragging = false;
        dragSourceJack = nullptr;
        dragOtherJack = nullptr;
        movingExistingCable = false;
        cableOverlay.hintTargets.clear();
        cableOverlay.hintNotes.clear();
        cableOverlay.repaintChangedAreas (dragArea);
    };

    cableOverlay.onDeleteCable = [this] (Cable cable)
    {
        processor.performEdit ([this, cable] { processor.removeCableAndNotify (cable); });
        cableOverlay.endSelection (false);
        updateUndoTooltips();
    };

    cableOverlay.onRecolourCable = [this] (Cable cable, int slot)
    {
        processor.performEdit ([this, cable, slot] { processor.setCableColour (cable, slot); });
        updateUndoTooltips();
    };

    cableOverlay.onSelectionChanged = [this] (Cable) { cableOverlay.repaintEveryCable(); };
}

//==============================================================================
talvor::Jack* TalvorEditor::findCableEndJack (const Cable& cable, bool sourceEnd) const
{
    const int module = sourceEnd ? cable.sourceModule : cable.destModule;
    const int port = sourceEnd ? cable.sourcePort : cable.destPort;

    for (auto* jack : jacks)
        if (jack != nullptr && (jack->isOutput != 0) == sourceEnd && jack->moduleIndex == module && jack->portIndex == port)
            return jack;

    return nullptr;
}

void TalvorEditor::revealJack (talvor::Jack& jack)
{
    // Jacks in the computer drawer are always on screen.
    if (rackChrome.isParentOf (&jack))
        return;

    const auto socket = rackContent.getLocalPoint (&jack, juce::Point<float> ((float) jack.getWidth() * 0.5f, 13.0f))
                            .roundToInt();
    const auto view = rackViewport.getViewArea();
    rackViewport.setViewPosition (socket.x - view.getWidth() / 2, socket.y - view.getHeight() / 2);
}

void TalvorEditor::pickUpCable (const Cable& cable, bool sourceEnd)
{
    auto* output = findCableEndJack (cable, true);
    auto* input = findCableEndJack (cable, false);

    if (output == nullptr || input == nullptr)
        return;

    setDragCable (sourceEnd ? output : input, sourceEnd ? input : output, cable, true);
}

//==============================================================================
void TalvorEditor::refreshToolbar()
{
    const auto [random, repatch] = readToolbarXml (aiPromptFolder());
    aiRandom = random;
    aiRepatch = repatch;

    randomButton.setButtonText ((aiRandom ? "AI RANDOM / " : "RANDOM / ") + soundDirectionLabel (stateTree()));
    repatchButton.setButtonText (aiRepatch ? "AI REPATCH" : "REPATCH");
    randomButton.setTooltip (aiRandom ? "Create a new patch with your selected AI model. Opens AI Beta with progress."
                                      : "Create a patch instantly with the offline generator.");
    repatchButton.setTooltip (aiRepatch ? "Use your selected AI model to rewire this rack. Opens AI Beta with progress."
                                        : "Rewire this rack instantly with the offline generator.");
}

std::pair<bool, bool> TalvorEditor::readToolbarXml (const juce::File& folder)
{
    // Read like every document from outside: size cap, no DOCTYPE or entities, bounded depth.
    const auto xml = readXmlFile (folder.getChildFile ("Toolbar.xml"));
    if (xml == nullptr)
        return { false, false };

    return { xml->getBoolAttribute ("random", false), xml->getBoolAttribute ("repatch", false) };
}

juce::File TalvorEditor::aiPromptFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("QOVA 310-K")
        .getChildFile ("Patches")
        .getSiblingFile ("Patch Archive")
        .getChildFile ("AI Prompts");
}

bool TalvorEditor::isFullScreenNow() const
{
    if (auto* window = dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent()))
        return window->isFullScreen();

    return false;
}

//==============================================================================
void TalvorEditor::mouseDown (const juce::MouseEvent& event)
{
    if (event.eventComponent == &cableOverlay)
        return;

    // A click anywhere else drops the cable selection and closes the chooser.
    cableOverlay.endSelection (true);
}

void TalvorEditor::parentHierarchyChanged()
{
    rebuildCables (*this);
    fullButton.setEnabled (dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent()) != nullptr);
    keyFocus.claim();
}

void TalvorEditor::visibilityChanged()
{
    rebuildCables (*this);
    keyFocus.claim();
}

bool TalvorEditor::patchHintsEnabled()
{
    return readSettingBool (stateTree(), patchHintsKey, true);
}

juce::AudioProcessorEditor* TalvorProcessor::createEditor()
{
    return new TalvorEditor (*this);
}
