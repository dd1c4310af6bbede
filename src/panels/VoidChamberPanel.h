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

/** The reverb ("rev"): seven knobs, stereo in and out, and a light showing the wet level.
    One rack space with the maker plate. */
class VoidChamberPanel : public PanelBase
{
public:
    VoidChamberPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                      const juce::String& moduleKey, const juce::String& instanceLabel);
    ~VoidChamberPanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    /** DECAY, SIZE, PRE-DLY, DAMP, DIFFUSE, MOD, MIX. */
    std::array<std::unique_ptr<LabeledKnob>, 7> knobs;
    std::vector<std::unique_ptr<Jack>> jacks;
    std::unique_ptr<Led> led;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VoidChamberPanel)
};
} // namespace talvor
