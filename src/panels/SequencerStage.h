#pragma once

#include "editor/widgets/Led.h"
#include "editor/widgets/MiniKnob.h"
#include "panels/PanelControls.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace talvor
{
/** The controls of one sequencer stage: a pitch knob, a play/rest switch and the light
    that follows the running stage. The owning panel adds and places the three. */
struct SequencerStage
{
    /** `stageId` is the parameter id without the suffix ("seq2B", "rot"); `number` counts
        from 1. The knob binds `stageId.s<number>`, the switch `stageId.play<number>`. */
    SequencerStage (juce::AudioProcessorValueTreeState& state, const juce::String& stageId, int number);
    ~SequencerStage();

    MiniKnob knob;
    Led light;
    juce::TextButton playButton;

private:
    std::unique_ptr<juce::ButtonParameterAttachment> playAttachment;

    JUCE_DECLARE_NON_COPYABLE (SequencerStage)
};

} // namespace talvor
