#pragma once

#include "panels/PanelBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace talvor
{
class CableHost;
class Jack;
class LabeledKnob;
class Led;
class ModeBox;

/** The clock with dividers and ratchets ("pen"): the pendulum (rate, swing, density, run),
    two dividers and the ratchet, with a light for each of TICK, DIV A, DIV B and RATCHET
    in that order. One rack space, no maker plate. */
class PulsarPanel : public PanelBase
{
public:
    PulsarPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                 const juce::String& moduleKey, const juce::String& instanceLabel);
    ~PulsarPanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    /** RATE, SWING, DIV A, DIV B, LIMIT, DENSITY. */
    std::array<std::unique_ptr<LabeledKnob>, 6> knobs;
    std::unique_ptr<ModeBox> ruleBox, setBox;
    std::unique_ptr<juce::TextButton> runButton;
    std::unique_ptr<juce::ButtonParameterAttachment> runAttachment;
    /** CLK, RAT IN, TICK, TOCK, DIV A, DIV B, RATCHET. */
    std::array<std::unique_ptr<Jack>, 7> jacks;
    /** TICK, DIV A, DIV B, RATCHET. */
    std::array<std::unique_ptr<Led>, 4> lights;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PulsarPanel)
};
} // namespace talvor
