// Zoom, the editor's size, the fixed frame over the visible rack, and the keys.

#include "editor/TalvorEditor.h"

#include "editor/EditorFrame.h"
#include "editor/look/Theme.h"
#include "editor/render/Render.h"
#include "editor/ScreenPlacement.h"
#include "generation/RandomSettings.h"
#include "engine/StateTreeNames.h"

#include <cmath>

namespace
{
using stateTree::zoomKey;

constexpr double minZoom = 0.25;
constexpr double maxZoom = 3.0;

/** What the editor may grow to when the fixed frame shrinks to fit. */
constexpr int maxEditorWidth = 7680;
constexpr int maxEditorHeight = 4320;
constexpr int minEditorWidth = 320;
constexpr int minEditorHeight = 200;

/** How long the window gets to settle into full screen before the rack is fitted to it. */
constexpr int fullScreenRefitMilliseconds = 60;

/** Everything the window around the editor adds to the editor's size on screen: the
    window manager's frame, and a window's own title bar and border. A window that draws
    its own title bar tells the window manager nothing about it, so that part is measured
    here rather than taken from the frame the window manager reports. */
juce::BorderSize<int> windowFrame (const TalvorEditor& editor)
{
    juce::BorderSize<int> nativeFrame;
    bool nativeKnown = false;

    if (auto* peer = editor.getPeer())
        if (const auto reported = peer->getFrameSizeIfPresent())
        {
            nativeFrame = *reported;
            nativeKnown = true;
        }

    auto* window = editor.getTopLevelComponent();

    if (window == &editor)
        return nativeKnown ? nativeFrame : talvor::assumedWindowFrame;

    // The editor's place inside its window; a window not laid out around it yet (the
    // editor is built before its window has a size) gets the usual allowance.
    const auto inside = window->getLocalArea (&editor, editor.getLocalBounds());
    const auto outside = window->getLocalBounds();

    if (editor.getWidth() <= 0 || ! outside.contains (inside))
        return talvor::assumedWindowFrame.addedTo (nativeFrame);

    const juce::BorderSize<int> ownFrame (inside.getY(), inside.getX(), outside.getBottom() - inside.getBottom(),
                                          outside.getRight() - inside.getRight());
    return ownFrame.addedTo (nativeFrame);
}

/** The primary display's work area less the window frame; nothing without a display. */
std::optional<juce::Rectangle<int>> availableArea (const TalvorEditor& editor)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (display == nullptr)
        return std::nullopt;

    return windowFrame (editor).subtractedFrom (display->userArea);
}

bool noShiftCtrlOrAlt (const juce::ModifierKeys& modifiers)
{
    return ! (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown());
}

/** The key's letter in capitals, whatever case and modifiers it arrived with. */
juce::juce_wchar keyLetter (const juce::KeyPress& key)
{
    return juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode());
}
} // namespace

//==============================================================================
void TalvorEditor::keepPanelOverRack (juce::Component& panel)
{
    talvor::cachePanelImage (panel);

    // With the rack surface under it in its image, a panel is one opaque copy: the window
    // neither fills the surface nor blends the panel over it.
    if (auto* cache = dynamic_cast<talvor::PanelImageCache*> (panel.getCachedComponentImage()))
        if (! cache->keepsParentBackground())
            cache->keepParentBackground ([this]
            {
                talvor::Digest d;
                d.add (talvor::theme().rackBackground);
                d.add (content.getWidth());
                d.add (content.getHeight());
                d.add (content.rackRows);
                return d.value;
            },
            [this] (float scale) { return content.keptBackground (scale); });
}

void TalvorEditor::setZoom (double newZoom)
{
    // A NaN would pass the clamp untouched; it means nothing, so the zoom stays.
    if (! std::isfinite (newZoom))
        newZoom = zoom;

    stateTree().setProperty (zoomKey, juce::jlimit (minZoom, maxZoom, newZoom), nullptr);
    applyZoom();
}

void TalvorEditor::applyZoom()
{
    zoom = readSettingNumber (stateTree(), zoomKey, 1.0, minZoom, maxZoom);

    content.setTransform (juce::AffineTransform::scale ((float) zoom));
    content.setTopLeftPosition (0, 0);

    // The panels under the cable overlay are kept as images at the zoom they are shown at:
    // the signal views repaint parts of the overlay 30 times a second.
    for (auto& entry : moduleEntries)
        if (entry.panel != nullptr)
            keepPanelOverRack (*entry.panel);

    for (auto& blank : blankPanels)
        keepPanelOverRack (*blank);
    rackContent.setSize (juce::roundToInt (baseWidth * zoom), juce::roundToInt (baseHeight * zoom));

    int width = rackContent.getWidth();
    int height = rackContent.getHeight();

    if (const auto area = availableArea (*this))
    {
        width = juce::jmin (width, area->getWidth());
        height = juce::jmin (height, area->getHeight());
    }

    // The same limits again would only make the resize corner anew, asking the window
    // system twice whether the window is minimised (a roll lays the rack out each time).
    const int minimumWidth = juce::jmin (width, minEditorWidth), minimumHeight = juce::jmin (height, minEditorHeight);
    const auto* limits = getConstrainer();
    const bool sameLimits = limits != nullptr && limits->getMinimumWidth() == minimumWidth
                         && limits->getMinimumHeight() == minimumHeight && limits->getMaximumWidth() == maxEditorWidth
                         && limits->getMaximumHeight() == maxEditorHeight && limits->getFixedAspectRatio() == 0.0
                         && getWidth() >= minimumWidth && getHeight() >= minimumHeight && getWidth() <= maxEditorWidth
                         && getHeight() <= maxEditorHeight;
    if (! sameLimits)
        setResizeLimits (minimumWidth, minimumHeight, maxEditorWidth, maxEditorHeight);

    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (0.0);

    // A full-screen window keeps the whole screen: the rack is laid out inside it.
    if ((getWidth() == width && getHeight() == height) || isFullScreenNow())
        resized();
    else
        setSize (width, height);
}

double TalvorEditor::zoomToFit()
{
    const auto area = availableArea (*this);

    if (! area.has_value() || baseWidth <= 0 || baseHeight <= 0)
        return 1.0;

    return juce::jmin ((double) area->getHeight() / baseHeight, (double) area->getWidth() / baseWidth);
}

void TalvorEditor::setEditorFullScreen (bool full)
{
    auto* window = dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent());

    if (window == nullptr)
        return;

    window->setFullScreen (full);

    if (full)
    {
        zoomBeforeFullScreen = zoom;

        // The window takes its full-screen size a moment later; fit the rack to it then,
        // unless the editor has gone or the window left full screen meanwhile.
        juce::Component::SafePointer<TalvorEditor> safeEditor (this);
        juce::Timer::callAfterDelay (fullScreenRefitMilliseconds, [safeEditor]
        {
            if (auto* editor = safeEditor.getComponent())
                if (editor->isFullScreenNow())
                    editor->setZoom (editor->zoomToFit());
        });
    }
    else if (zoomBeforeFullScreen > 0.0)
    {
        setZoom (zoomBeforeFullScreen);
        zoomBeforeFullScreen = 0.0;
    }

    resized();
}

//==============================================================================
void TalvorEditor::layoutEditor()
{
    if (content.getWidth() <= 0 || rackViewport.getViewArea().getWidth() <= 0)
        return;

    // The frame covers the visible part of the rack, in unzoomed content pixels.
    const auto area = content.getLocalArea (&rackContent, rackViewport.getViewArea());
    rackChrome.setBounds (area);
    toolbarChrome.setBounds (area);

    const int left = shelfOpen ? 186 : 26;
    const int right = systemDrawerOpen ? 318 : 26;
    rackChrome.leftWidth = left;
    toolbarChrome.leftWidth = left;
    rackChrome.rightWidth = right;
    toolbarChrome.rightWidth = 0;

    // The toolbar keeps its layout and shrinks as a whole on narrow views.
    const int referenceWidth = talvor::frame::headerReferenceWidth;
    const float headerScale = juce::jmin ((float) area.getWidth() / (float) referenceWidth, 1.0f);
    header.setTransform (juce::AffineTransform::scale (headerScale));
    header.setBounds (0, 0, juce::jmax (area.getWidth(), referenceWidth), talvor::frame::headerHeight);

    const int drawerHeight = juce::jmax (area.getHeight() - 74, 0);
    modulesButton.setBounds (4, 42, shelfOpen ? 178 : 18, 20);
    moduleDrawer.setBounds (4, 66, shelfOpen ? 178 : 18, drawerHeight);
    computerButton.setBounds (area.getWidth() - right + 4, 42, right - 8, 20);
    computerDrawer.setBounds (area.getWidth() - right + 4, 66, right - 8, drawerHeight);

    computerContent.setSize (300, 440);

    if (computerPanel != nullptr)
        computerPanel->setBounds (0, 0, 300, 440);

    rackChrome.repaint();
    toolbarChrome.repaint();
}

void TalvorEditor::resized()
{
    rackViewport.setBounds (getLocalBounds());
    fillViewWithRack();
    layoutEditor();

    // A rack layout builds the cables itself once everything has its place.
    if (! layingOutRack)
        rebuildCables (*this);
}

void TalvorEditor::fillViewWithRack()
{
    // The zoomed rack, and the view less the scroll bars that the rack needs.
    const int rackWidth = juce::roundToInt (baseWidth * zoom);
    const int rackHeight = juce::roundToInt (baseHeight * zoom);
    const int bar = rackViewport.getScrollBarThickness();
    int viewWidth = rackViewport.getWidth();
    int viewHeight = rackViewport.getHeight();

    const bool scrollsDown = rackHeight > viewHeight || (rackWidth > viewWidth && rackHeight > viewHeight - bar);
    if (scrollsDown)
        viewWidth -= bar;
    if (rackWidth > viewWidth)
        viewHeight -= bar;

    // A window larger than the rack shows more rack surface, so that the toolbar and the
    // drawers, which lie over the whole visible surface, reach the window's edges.
    rackContent.setSize (juce::jmax (rackWidth, viewWidth), juce::jmax (rackHeight, viewHeight));

    // The overlay keeps the rack's own size; the surface under it grows with the view,
    // rounded up so no sliver of the window stays bare.
    const auto unzoomed = [this] (int pixels) { return (int) std::ceil (pixels / zoom); };
    content.setSize (juce::jmax (cableOverlay.getWidth(), unzoomed (rackContent.getWidth())),
                     juce::jmax (cableOverlay.getHeight(), unzoomed (rackContent.getHeight())));
}

//==============================================================================
bool TalvorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();

    // Escape drops a cable being dragged, as if it were let go over nothing.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && noShiftCtrlOrAlt (modifiers) && cableOverlay.dragging)
    {
        cancelCablePress();
        return true;
    }

    if (modifiers.isCtrlDown())
    {
        const auto letter = keyLetter (key);

        if (letter == 'Z')
        {
            stepPatchHistory (modifiers.isShiftDown() ? +1 : -1);
            return true;
        }

        if (letter == 'Y')
        {
            stepPatchHistory (+1);
            return true;
        }
    }

    if ((key.getKeyCode() == juce::KeyPress::F11Key && noShiftCtrlOrAlt (modifiers))
        || (modifiers.isCtrlDown() && keyLetter (key) == 'F'))
    {
        setEditorFullScreen (! isFullScreenNow());
        return true;
    }

    return false;
}
