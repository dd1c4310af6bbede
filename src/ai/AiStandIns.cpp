/*
 * Gives the editor an assistant window whose panel only sets its size and whose startGeneration
 * does nothing. Closing the window hides it. The editor's opener creates the window once and then
 * reuses it, bringing it to the front.
 */
#include "ai/AiStandIns.h"

#include "editor/TalvorEditor.h"

namespace talvor
{
AiPatchPanel::AiPatchPanel (TalvorProcessor&, std::function<void()> refresh) : editorRefresh (std::move (refresh))
{
    setSize (620, 728);
}

void AiPatchPanel::startGeneration (bool) {}

AiPatchWindow::AiPatchWindow (TalvorProcessor& processor, std::function<void()> editorRefresh)
    : DocumentWindow ("AI Patch Assistant", juce::Colour (0xff1a1a1f), DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new AiPatchPanel (processor, std::move (editorRefresh)), true);
    setResizable (true, false);
    setResizeLimits (500, 400, 900, 1000);
    // The window's height is the panel's 728 plus 32.
    centreWithSize (640, 32 + 728);
}

AiPatchWindow::~AiPatchWindow() = default;

AiPatchPanel* AiPatchWindow::getPanel() noexcept
{
    return dynamic_cast<AiPatchPanel*> (getContentComponent());
}

void AiPatchWindow::closeButtonPressed()
{
    setVisible (false);
}
} // namespace talvor

void TalvorEditor::openAiPatchWindow()
{
    // Created on the first open only; later opens show and raise the same hidden window.
    if (aiWindow == nullptr)
    {
        // The refresh callback outlives nothing: when the editor is gone, the SafePointer is null
        // and the callback does nothing.
        juce::Component::SafePointer<TalvorEditor> safeEditor (this);
        aiWindow = std::make_unique<talvor::AiPatchWindow> (processor, [safeEditor]
        {
            if (auto* editor = safeEditor.getComponent())
                applySavedLook (*editor);
        });
    }

    aiWindow->setVisible (true);
    aiWindow->toFront (true);
}
