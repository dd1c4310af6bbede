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

/** The noise and random-voltage source ("sou"): three noise colours, two smooth randoms
    with their level lights, the stepped random and two held randoms. One rack space, no
    maker plate. */
class UncertaintyDrivePanel : public PanelBase
{
public:
    UncertaintyDrivePanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                           const juce::String& moduleKey, const juce::String& instanceLabel);
    ~UncertaintyDrivePanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    /** RATE 1, RATE 2, N, SKEW. */
    std::array<std::unique_ptr<LabeledKnob>, 4> knobs;
    /** The thirteen jacks, noise row first, in creation order. */
    std::vector<std::unique_ptr<Jack>> jacks;
    /** The levels of smooth random 1 and 2. */
    std::array<std::unique_ptr<Led>, 2> lights;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UncertaintyDrivePanel)
};
} // namespace talvor
