#pragma once

#include "editor/widgets/LabeledKnob.h"
#include "panels/PanelBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace talvor
{
class CableHost;
class Jack;
class Led;

/** The sixteen-band filter bank ("spc"): a vertical slider and a light per band, the Q,
    RESPONSE, TILT and LEVEL knobs and six jacks. Two rack spaces, no maker plate. */
class SpectraPanel : public PanelBase
{
public:
    SpectraPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                  const juce::String& moduleKey, const juce::String& instanceLabel);
    ~SpectraPanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    static constexpr int numBands = 16;

    /** The band legend under slider `band` (from 0): whole hertz below 1000, else the
        kilohertz with one decimal and "k" (35 .. 750, 1.1k .. 11.0k). */
    static juce::String bandLegend (int band);

    LabeledKnob qKnob, responseKnob, tiltKnob, levelKnob;
    std::array<std::unique_ptr<juce::Slider>, numBands> bandSliders;
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, numBands> bandAttachments;
    std::array<std::unique_ptr<Led>, numBands> bandLeds;
    std::unique_ptr<Jack> inJack, modJack, tiltJack, oddJack, evenJack, allJack;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectraPanel)
};
} // namespace talvor
