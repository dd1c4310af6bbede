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

/** The three morphing filters ("flt"): per filter FREQ, Q, LEVEL and MORPH knobs, IN, CV
    and OUT jacks and a light showing the filter's output level. One rack space, no maker
    plate. */
class PrismPanel : public PanelBase
{
public:
    PrismPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                const juce::String& moduleKey, const juce::String& instanceLabel);
    ~PrismPanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    static constexpr int numFilters = 3;

    std::array<std::unique_ptr<LabeledKnob>, numFilters> freqKnobs, qKnobs, levelKnobs, morphKnobs;
    std::array<std::unique_ptr<Jack>, numFilters> inJacks, cvJacks, outJacks;
    std::array<std::unique_ptr<Led>, numFilters> leds;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrismPanel)
};
} // namespace talvor
