#pragma once

#include "ai/AiPatchPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace talvor
{
/** Scrolls the assistant's panel: the panel takes the viewport's width (less the scroll
    bar when it is needed, never below 280) and the height of its connection kind. */
class AiPatchViewport : public juce::Viewport
{
public:
    explicit AiPatchViewport (std::unique_ptr<AiPatchPanel> panel);

    void resized() override;

    AiPatchPanel* getPanel() const noexcept;
};

/** The assistant's window "AI Patch Assistant". The editor creates it on first use and
    keeps it until the editor goes; closing it only hides it, so a running request goes
    on and its result waits in the panel. */
class AiPatchWindow : public juce::DocumentWindow
{
public:
    AiPatchWindow (TalvorProcessor& processor, std::function<void()> editorRefresh);
    ~AiPatchWindow() override;

    AiPatchPanel* getPanel() const noexcept;
    AiPatchViewport* getViewport() const noexcept;

    void closeButtonPressed() override;

    /** Takes the height the panel has for its connection kind (and the title allowance),
        as far as the screen's work area allows, and stays on the screen. */
    void fitToPanel();

private:
    TalvorProcessor& processor;
};
} // namespace talvor
