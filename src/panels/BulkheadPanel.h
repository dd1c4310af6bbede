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
class ModeBox;

/** The four swappable utility bays ("mm"): per bay a type box, K1 and K2, IN, MOD and OUT
    jacks and a level light. Bays 1 and 2 carry control voltages, bays 3 and 4 audio.
    One rack space, no maker plate. */
class BulkheadPanel : public PanelBase
{
public:
    BulkheadPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                   const juce::String& moduleKey, const juce::String& instanceLabel);
    ~BulkheadPanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    static constexpr int numBays = 4;

    /** The section caption of bay 1..4: "BAY 1  CV" .. "BAY 4  AUDIO". */
    static juce::String bayCaption (int bay);

    // Position i serves bay i + 1.
    std::array<std::unique_ptr<ModeBox>, numBays> typeBoxes;
    std::array<std::unique_ptr<LabeledKnob>, numBays> k1Knobs, k2Knobs;
    std::array<std::unique_ptr<Jack>, numBays> inJacks, modJacks, outJacks;
    std::array<std::unique_ptr<Led>, numBays> lights;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BulkheadPanel)
};
} // namespace talvor
