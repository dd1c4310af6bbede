#pragma once

/*  Stand-ins for the AI patch assistant as the editor uses it: a window with an empty
    panel (AiPatchPanel.h) that starts nothing. Replaced (this header, AiStandIns.cpp and
    the includes of it) when the assistant window and panel land; the panel's request job
    (AiRequestJob.cpp) is real.
*/

#include "ai/AiPatchPanel.h"
#include "engine/TalvorProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace talvor
{
/** The assistant's window "AI Patch Assistant"; closing it only hides it. */
class AiPatchWindow : public juce::DocumentWindow
{
public:
    AiPatchWindow (TalvorProcessor& processor, std::function<void()> editorRefresh);
    ~AiPatchWindow() override;

    AiPatchPanel* getPanel() noexcept;
    void closeButtonPressed() override;
};
} // namespace talvor
