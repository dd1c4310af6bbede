/*
 * Hosts the assistant's panel in a resizable window through a scrolling viewport that owns it. The
 * viewport fits the panel to its width, giving up the scroll bar's room when the panel is taller
 * than the view. The window fits its own height to the panel, within fixed limits and kept on
 * screen. Closing only hides the window, after saving the prompt history and stopping the preview.
 * The editor creates the window once and afterwards only shows it and brings it to front.
 */
#include "ai/AiPatchWindow.h"

#include "editor/EditorMenus.h"
#include "editor/OwnedDialogs.h"
#include "editor/ScreenPlacement.h"
#include "editor/TalvorEditor.h"

namespace talvor
{
namespace
{
constexpr int minimumPanelWidth = 280;

/** The window's size over its panel's height: room the native title bar may take. */
constexpr int titleAllowance = 32;

constexpr int minimumWidth = 500, minimumHeight = 400, maximumWidth = 900, maximumHeight = 1000;
} // namespace

AiPatchViewport::AiPatchViewport (std::unique_ptr<AiPatchPanel> panel)
{
    setName ("AI Patch Assistant viewport");
    setScrollBarsShown (true, true, false, false);
    // True hands ownership to the viewport, which deletes the panel with itself.
    setViewedComponent (panel.release(), true);
}

AiPatchPanel* AiPatchViewport::getPanel() const noexcept
{
    return dynamic_cast<AiPatchPanel*> (getViewedComponent());
}

void AiPatchViewport::resized()
{
    juce::Viewport::resized();

    auto* panel = getPanel();
    if (panel == nullptr)
        return;

    const int kind = panel->connection.kind;
    int width = getWidth();
    // The height is computed again for the narrowed width, because the panel's height depends on
    // its width.
    if (getHeight() < AiPatchPanel::panelHeightFor (kind, width))
        width -= getScrollBarThickness();

    // The panel never gets narrower than 280 px, even in a thinner view.
    width = juce::jmax (minimumPanelWidth, width);
    panel->setSize (width, AiPatchPanel::panelHeightFor (kind, width));
}

//==============================================================================
AiPatchWindow::AiPatchWindow (TalvorProcessor& p, std::function<void()> editorRefresh)
    : juce::DocumentWindow ("AI Patch Assistant", juce::Colour (0xff1a1a1f), juce::DocumentWindow::closeButton),
      processor (p)
{
    auto panel = makeAiPatchPanel (processor, std::move (editorRefresh));
    panel->onHide = [this] { setVisible (false); };
    // The height is read here, while the panel is still in hand, before it moves into the
    // viewport.
    const int height = panel->panelHeight();

    setUsingNativeTitleBar (true);
    setContentOwned (new AiPatchViewport (std::move (panel)), false);
    setResizable (true, false);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    // An API-kind panel of 930 asks for 962 here; fitToPanel then holds it to 1000 at most and
    // keeps it on screen.
    centreWithSize (640, titleAllowance + height);
    fitToPanel();
}

void AiPatchWindow::fitToPanel()
{
    auto* panel = getPanel();
    // A full-screen or minimised window keeps its size.
    if (panel == nullptr || isFullScreen() || isMinimised())
        return;

    const int wanted = juce::jlimit (minimumHeight, maximumHeight, titleAllowance + panel->panelHeight());
    const auto placed = keptOnScreen (getBounds().withHeight (wanted), windowManagerFrame (*this, assumedWindowFrame));

    if (placed != getBounds())
        setBounds (placed);
}

AiPatchWindow::~AiPatchWindow()
{
    // The panel goes first: it still saves its prompt and stops the preview.
    clearContentComponent();
}

AiPatchViewport* AiPatchWindow::getViewport() const noexcept
{
    return dynamic_cast<AiPatchViewport*> (getContentComponent());
}

AiPatchPanel* AiPatchWindow::getPanel() const noexcept
{
    auto* viewport = getViewport();
    return viewport != nullptr ? viewport->getPanel() : nullptr;
}

void AiPatchWindow::closeButtonPressed()
{
    if (auto* panel = getPanel())
    {
        // The window is hidden, not deleted, so a running request goes on.
        panel->savePromptHistory();
        processor.stopPreview();
        if (panel->onHide)
            panel->onHide();
        return;
    }

    setVisible (false);
}
} // namespace talvor

void TalvorEditor::openAiPatchWindow()
{
    if (aiWindow == nullptr)
    {
        // If the editor is deleted first, the refresh callback does nothing.
        juce::Component::SafePointer<TalvorEditor> safeEditor (this);
        aiWindow = std::make_unique<talvor::AiPatchWindow> (processor, [safeEditor]
        {
            if (auto* editor = safeEditor.getComponent())
                applySavedLook (*editor);
        });

        // The assistant works on this rack: its window stays in front of the rack's.
        talvor::keepAboveOwner (*aiWindow, this);
    }

    aiWindow->setVisible (true);
    aiWindow->toFront (true);
}
