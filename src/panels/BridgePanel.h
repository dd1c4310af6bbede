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

/** The output module ("out"): four inputs with level and pan, their CV jacks, the master
    level and the two output meters. One instance, fixed parameter ids, no maker plate. */
class BridgePanel : public PanelBase
{
public:
    BridgePanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex);
    ~BridgePanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    // Position i serves input i + 1.
    std::array<std::unique_ptr<LabeledKnob>, 4> levelKnobs, panKnobs;
    std::array<std::unique_ptr<Jack>, 4> inputJacks, levelJacks, panJacks;
    std::unique_ptr<LabeledKnob> masterKnob;
    std::unique_ptr<Led> leftLight, rightLight;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BridgePanel)
};
} // namespace talvor
