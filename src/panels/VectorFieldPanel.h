#pragma once

#include "editor/widgets/PanelDisplays.h"
#include "panels/PanelBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace talvor
{
class CableHost;
class Jack;
class LabeledKnob;

/** The quad spatial router ("rtr"): per source LEVEL, ANGLE, RADIUS and RATE knobs, the
    REV switch and IN, X and Y jacks; the four speaker outputs; and the spatial field, where
    each source is drawn as a circle that grows with its level. Two rack spaces, no maker
    plate.

    The field shows what the editor timer last stored through setSourceDisplay; sources 1
    and 2 wear the current finish's warm and accent colours. */
class VectorFieldPanel : public PanelBase
{
public:
    VectorFieldPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                      const juce::String& moduleKey, const juce::String& instanceLabel);
    ~VectorFieldPanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    static constexpr int numSources = 4;

    /** The field in panel coordinates. A source moved repaints it and the circles that reach
        past it (sourceDisplayArea). */
    static juce::Rectangle<int> fieldArea() { return vectorFieldArea; }

    /** Stores what the timer read of source `source` (0..3; non-finite values as 0) and
        repaints the field. */
    void setSourceDisplay (int source, float level, float x, float y);

    /** The colour source `source` (0..3) is drawn in. */
    static juce::Colour sourceColour (int source);

    std::array<std::unique_ptr<LabeledKnob>, numSources> levelKnobs, angleKnobs, radiusKnobs, rateKnobs;
    std::array<std::unique_ptr<juce::TextButton>, numSources> reverseButtons;
    std::array<std::unique_ptr<juce::ButtonParameterAttachment>, numSources> reverseAttachments;
    std::array<std::unique_ptr<Jack>, numSources> inJacks, xJacks, yJacks;
    std::unique_ptr<Jack> frontLeftJack, frontRightJack, rearLeftJack, rearRightJack;

    /** What the field shows of each source: level 0..1, x and y -1..1 (y +1 is the
        front). The editor timer writes it (vectorFieldDisplay) and repaints the field. */
    std::array<SourceDisplay, numSources> sources {};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VectorFieldPanel)
};
} // namespace talvor
