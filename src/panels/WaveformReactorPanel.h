#pragma once

#include "panels/PanelBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

namespace talvor
{
class CableHost;
class Jack;
class LabeledKnob;
class Led;
class ModeBox;
class SemitoneStepper;

/** The dual folding oscillator ("osc"): the primary oscillator on top, the modulation
    oscillator below, jacks along the bottom edge, and a light that pulses with the
    modulation oscillator. One rack space, no maker plate. */
class WaveformReactorPanel : public PanelBase
{
public:
    WaveformReactorPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                          const juce::String& moduleKey, const juce::String& instanceLabel);
    ~WaveformReactorPanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    /** Coarse frequency, fine, timbre, symmetry, modulation frequency, modulation index. */
    std::array<std::unique_ptr<LabeledKnob>, 6> knobs;
    std::unique_ptr<SemitoneStepper> transpose;
    /** Order, modulation wave, modulation destination. */
    std::array<std::unique_ptr<ModeBox>, 3> modeBoxes;
    /** In creation order: PITCH, TIMBRE, MOD, SINE, OUT, SYM, FREQ, INDEX. */
    std::vector<std::unique_ptr<Jack>> jacks;
    std::unique_ptr<Led> light;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformReactorPanel)
};
} // namespace talvor
