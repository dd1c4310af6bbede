#pragma once

#include "editor/widgets/Led.h"
#include "editor/widgets/MiniKnob.h"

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

/** A toggle text button ("RUN", "QUANT") bound to a two-state parameter. */
struct ParameterToggle
{
    ParameterToggle (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
                     const juce::String& text);
    ~ParameterToggle();

    juce::TextButton button;

private:
    std::unique_ptr<juce::ButtonParameterAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE (ParameterToggle)
};

/** Draws a legend of a panel face: legendInk, the plain font of `height`. */
void drawLegend (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                 juce::Justification justification);
} // namespace talvor
