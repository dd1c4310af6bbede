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
class SemitoneStepper;

/** The wavefolding oscillator ("tws"): frequency, twist and crush on top, the modulation
    oscillator below, and a light that pulses with it. One rack space, no maker plate. */
class WarpCorePanel : public PanelBase
{
public:
    WarpCorePanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                   const juce::String& moduleKey, const juce::String& instanceLabel);
    ~WarpCorePanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    /** Coarse frequency, fine, twist, crush, modulation frequency, modulation index. */
    std::array<std::unique_ptr<LabeledKnob>, 6> knobs;
    std::unique_ptr<SemitoneStepper> transpose;
    std::unique_ptr<ModeBox> modDestination;
    std::unique_ptr<Jack> pitchIn, twistIn, mainOut, modOut;
    std::unique_ptr<Led> light;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WarpCorePanel)
};
} // namespace talvor
