/*
 * Builds the parameter-bound controls that sequencer panels share: stages, plain toggles and
 * legend text. attachToggle is the one binding path for both toggle types.
 */
#include "panels/SequencerStage.h"

#include "editor/look/Fonts.h"
#include "editor/render/Render.h"
#include "panels/PanelBase.h"

namespace talvor
{
namespace
{
std::unique_ptr<juce::ButtonParameterAttachment> attachToggle (juce::AudioProcessorValueTreeState& state,
                                                               const juce::String& parameterId, juce::Button& button)
{
    // A click flips the button's state, and the attachment passes that on to the parameter through
    // the state's undo manager.
    button.setClickingTogglesState (true);

    // An id the layout does not know leaves the button unbound rather than failing.
    if (auto* parameter = state.getParameter (parameterId))
        return std::make_unique<juce::ButtonParameterAttachment> (*parameter, button, state.undoManager);

    return nullptr;
}
} // namespace

SequencerStage::SequencerStage (juce::AudioProcessorValueTreeState& state, const juce::String& stageId, int number)
    : knob (state, stageId + ".s" + juce::String (number), capRole::plain),
      playButton (juce::String (number))
{
    playButton.setName ("Step " + juce::String (number) + " play");
    playButton.setTooltip ("On: play this step. Off: rest and hold the previous pitch.");
    // For stageId "rot" and number 3, the switch binds "rot.play3".
    playAttachment = attachToggle (state, stageId + ".play" + juce::String (number), playButton);
}

// playAttachment is declared after playButton, so it is destroyed first, while the button it
// listens to still exists. The same holds for ParameterToggle's attachment and button.
SequencerStage::~SequencerStage() = default;

ParameterToggle::ParameterToggle (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                                  const juce::String& text)
    : button (text)
{
    attachment = attachToggle (state, parameterId, button);
}

ParameterToggle::~ParameterToggle() = default;

void drawLegend (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                 juce::Justification justification)
{
    // The colour and font stay set on g after the call.
    g.setColour (PanelBase::legendInk());
    g.setFont (makeFont (height));
    drawKeptText (g, text, area, justification, false);
}
} // namespace talvor
