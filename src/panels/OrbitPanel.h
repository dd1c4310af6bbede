#pragma once

#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/ModeBox.h"
#include "panels/PanelBase.h"
#include "panels/SequencerStage.h"

#include <array>
#include <memory>

namespace talvor
{
class CableHost;

/** The twelve-stage circular sequencer (two rack spaces): the controls in a column on
    the left, the stages on a ring around the gate knob, stage 1 at the top, running
    clockwise. The editor timer lights the running stage through getLights(). */
class OrbitPanel : public PanelBase
{
public:
    OrbitPanel (juce::AudioProcessorValueTreeState& state, CableHost& cableHost, int moduleIndex,
                const juce::String& moduleKey, const juce::String& instanceLabel);
    ~OrbitPanel() override;

    static constexpr int stageCount = 12;

    /** Where stage `index` (0..11) sits on the ring, `radius` px from the ring's centre,
        each coordinate truncated to a whole pixel. */
    static juce::Point<int> ringPoint (int index, double radius);

    std::unique_ptr<LabeledKnob> rate, glide, stages, gatePercent;
    ParameterToggle run, quantise;
    ModeBox root;
    std::unique_ptr<ModeBox> scale;
    std::unique_ptr<Jack> clockIn, cvOut, pulseOut, rateIn, glideIn, stagesIn;
    std::array<std::unique_ptr<SequencerStage>, stageCount> stepControls;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrbitPanel)
};
} // namespace talvor
