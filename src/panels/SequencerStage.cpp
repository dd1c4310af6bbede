#include "panels/SequencerStage.h"

#include "panels/PanelBase.h"

namespace talvor
{
SequencerStage::SequencerStage (juce::AudioProcessorValueTreeState& state, const juce::String& stageId, int number)
    : knob (state, stageId + ".s" + juce::String (number), capRole::plain),
      playButton (juce::String (number))
{
    playButton.setName ("Step " + juce::String (number) + " play");
    playButton.setTooltip ("On: play this step. Off: rest and hold the previous pitch.");
    playAttachment = attachToggle (state, stageId + ".play" + juce::String (number), playButton);
}

SequencerStage::~SequencerStage() = default;
} // namespace talvor
