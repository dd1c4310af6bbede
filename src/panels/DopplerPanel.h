#pragma once

#include "panels/PanelBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace talvor
{
class CableHost;
class Jack;
class LabeledKnob;
class Led;

/** The frequency shifter ("shf"): the large SHIFT knob, MIX, the input and its CV, the
    UP, DOWN and RING outputs and a light showing the upward-shifted level. One rack
    space, no maker plate. */
class DopplerPanel : public PanelBase
{
public:
    DopplerPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                  const juce::String& moduleKey, const juce::String& instanceLabel);
    ~DopplerPanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    std::unique_ptr<LabeledKnob> shiftKnob, mixKnob;
    std::unique_ptr<Jack> inJack, cvJack, upJack, downJack, ringJack;
    std::unique_ptr<Led> led;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DopplerPanel)
};
} // namespace talvor
