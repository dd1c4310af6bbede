// Stand-in for zoom, layout and keys: the stored zoom scales the rack, the frame follows
// the visible part of the rack, no keys are handled and full screen has no refit.
// Replaced when zoom, layout and keys land.

#include "editor/TalvorEditor.h"

#include "editor/EditorFrame.h"
#include "generation/RandomSettings.h"

namespace
{
// Bounds of the zoom: setZoom clamps a request to them before storing it, and applyZoom passes
// them again when it reads the stored value back.
constexpr double minZoom = 0.25;
constexpr double maxZoom = 3.0;

/** The primary display's work area less the window frame; empty without a display. */
juce::Rectangle<int> availableArea (const TalvorEditor& editor)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (display == nullptr)
        return {};

    // Allowance of 30 pixels at the top and 4 on each other side (BorderSize order: top, left,
    // bottom, right), used unless the peer reports its own frame.
    juce::BorderSize<int> frameSize { 30, 4, 4, 4 };

    if (auto* peer = editor.getPeer())
        if (const auto native = peer->getFrameSizeIfPresent())
            frameSize = *native;

    // For example, a 1920x1040 work area less the default allowance leaves 1912x1006 for the
    // editor.
    return frameSize.subtractedFrom (display->userArea);
}
} // namespace

void TalvorEditor::setZoom (double newZoom)
{
    // A non-finite request becomes 1.0 before the clamp. The value is stored without an undo
    // manager, and applyZoom takes it from the tree.
    stateTree().setProperty ("zoom", juce::jlimit (minZoom, maxZoom, std::isfinite (newZoom) ? newZoom : 1.0), nullptr);
    applyZoom();
}

void TalvorEditor::applyZoom()
{
    // The zoom is read back from the state tree, so applyZoom on its own, for instance after a
    // state change, shows whatever zoom was stored.
    zoom = readSettingNumber (stateTree(), "zoom", 1.0, minZoom, maxZoom);
    content.setTransform (juce::AffineTransform::scale ((float) zoom));
    content.setTopLeftPosition (0, 0);
    // For example, a 1200x700 base rack at zoom 1.5 gives rackContent 1800x1050.
    rackContent.setSize (juce::roundToInt (baseWidth * zoom), juce::roundToInt (baseHeight * zoom));

    int width = rackContent.getWidth();
    int height = rackContent.getHeight();

    // An empty area means no display, and the editor then asks for the full zoomed rack size.
    if (const auto area = availableArea (*this); ! area.isEmpty())
    {
        width = juce::jmin (width, area.getWidth());
        height = juce::jmin (height, area.getHeight());
    }

    // The minimums never exceed the wanted size, so a rack smaller than 320x200 can still be shown
    // at its own size.
    setResizeLimits (juce::jmin (width, 320), juce::jmin (height, 200), 7680, 4320);

    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio (0.0);

    // setSize with an unchanged size would not lead to resized, so the layout and cables are
    // rebuilt here directly.
    if (getWidth() == width && getHeight() == height)
        resized();
    else
        setSize (width, height);
}

double TalvorEditor::zoomToFit()
{
    const auto area = availableArea (*this);

    if (area.isEmpty())
        return 1.0;

    // The smaller of the two ratios fits both ways. For example, 1912x1006 over a 1200x700 rack
    // gives min(1.437, 1.593), about 1.437.
    return juce::jmin ((double) area.getHeight() / baseHeight, (double) area.getWidth() / baseWidth);
}

void TalvorEditor::setEditorFullScreen (bool full)
{
    auto* window = dynamic_cast<juce::ResizableWindow*> (getTopLevelComponent());

    if (window == nullptr)
        return;

    window->setFullScreen (full);
    // The zoom is left as it was; the layout is redone at whatever size the editor has at this
    // moment.
    resized();
}

void TalvorEditor::layoutEditor()
{
    if (content.getWidth() <= 0 || rackViewport.getViewArea().getWidth() <= 0)
        return;

    // The viewport's visible area, taken from rackContent's zoomed pixels into content's unzoomed
    // coordinates.
    const auto area = content.getLocalArea (&rackContent, rackViewport.getViewArea());
    rackChrome.setBounds (area);
    toolbarChrome.setBounds (area);

    // Open drawers take strips of 186 and 318 pixels, and closed ones take a 26-pixel strip. The
    // toolbar frame keeps no right strip.
    const int left = shelfOpen ? 186 : 26;
    const int right = systemDrawerOpen ? 318 : 26;
    rackChrome.leftWidth = left;
    toolbarChrome.leftWidth = left;
    rackChrome.rightWidth = right;
    toolbarChrome.rightWidth = 0;

    // The header is only ever shrunk. For example, a view half the reference width gives scale
    // 0.5, and its bounds stay at least the reference width, so the scaled header spans the view.
    const float headerScale = juce::jmin ((float) area.getWidth() / (float) talvor::frame::headerReferenceWidth, 1.0f);
    header.setTransform (juce::AffineTransform::scale (headerScale));
    header.setBounds (0, 0, juce::jmax (area.getWidth(), talvor::frame::headerReferenceWidth), talvor::frame::headerHeight);

    // The drawers start at y 66 and leave 8 pixels below, which is where the 74 comes from; a very
    // short view gives height 0, not a negative one.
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
    // This must follow the viewport's new bounds, because layoutEditor reads the viewport's view
    // area.
    layoutEditor();
    rebuildCables (*this);
}

bool TalvorEditor::keyPressed (const juce::KeyPress&)
{
    // Every key passes on unhandled.
    return false;
}
