#pragma once

#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "panels/PanelBase.h"

#include <memory>
#include <vector>

namespace talvor
{
class CableHost;

/** Noise and random voltages (one rack space): white, pink and red noise, two smooth
    random voltages with their rate inputs and level lights, a stepped random voltage of
    2^N states and two held random voltages, each with its clock input. */
class UncertaintyDrivePanel : public PanelBase
{
public:
    UncertaintyDrivePanel (juce::AudioProcessorValueTreeState& state, CableHost& cableHost, int moduleIndex,
                           const juce::String& moduleKey, const juce::String& instanceLabel);
    ~UncertaintyDrivePanel() override;

    std::unique_ptr<LabeledKnob> rate1, rate2, levels, skew;
    Led smooth1Light, smooth2Light;
    /** The thirteen jacks in creation order: noise, smooth 1, smooth 2, stepped, held. */
    std::vector<std::unique_ptr<Jack>> jacks;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UncertaintyDrivePanel)
};
} // namespace talvor
