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

/** The two-track, 16-stage sequencer (two rack spaces). Each track has its clock input,
    CV and pulse outputs, rate/glide/stage-count knobs, run and quantise switches, root
    and scale, a gate-length slider and sixteen stages; track B sits 192 px below A. */
class FlightPathPanel : public PanelBase
{
public:
    FlightPathPanel (juce::AudioProcessorValueTreeState& state, CableHost& cableHost, int moduleIndex,
                     const juce::String& moduleKey, const juce::String& instanceLabel);
    ~FlightPathPanel() override;

    static constexpr int stageCount = 16;

    /** Top of track t's control row (78 for A, 270 for B). */
    static constexpr int trackRowY (int track) noexcept { return 78 + 192 * track; }

    /** The gate length as its text box shows it: whole percent, halves to even. */
    static juce::String gateLengthText (double value);

    struct Track
    {
        Track (juce::AudioProcessorValueTreeState& state, const juce::String& trackId);
        ~Track();

        std::unique_ptr<LabeledKnob> rate, glide, stages;
        juce::Slider gateLength { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
        std::unique_ptr<juce::SliderParameterAttachment> gateAttachment;
        ParameterToggle run, quantise;
        ModeBox root, scale;
        std::unique_ptr<Jack> clockIn, cvOut, pulseOut;
        std::array<std::unique_ptr<SequencerStage>, stageCount> stepControls;
    };

    std::array<std::unique_ptr<Track>, 2> tracks;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FlightPathPanel)
};
} // namespace talvor
