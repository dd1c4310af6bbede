#pragma once

#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "editor/widgets/ModeBox.h"
#include "panels/PanelBase.h"

#include <array>
#include <memory>

namespace talvor
{
class CableHost;

/** Four swappable utility bays (one rack space), each with its type, two knobs, IN, MOD
    and OUT jacks and a level light. Bays 1 and 2 carry control voltages, 3 and 4 audio. */
class BulkheadPanel : public PanelBase
{
public:
    BulkheadPanel (juce::AudioProcessorValueTreeState& state, CableHost& cableHost, int moduleIndex,
                   const juce::String& moduleKey, const juce::String& instanceLabel);
    ~BulkheadPanel() override;

    static constexpr int bayCount = 4;

    /** Top of bay n's band, n = 1..4. */
    static constexpr int bayTop (int bay) noexcept { return 50 + 96 * (bay - 1); }

    /** The section caption of bay n: "BAY 1  CV" ... "BAY 4  AUDIO". */
    static juce::String bayCaption (int bay);

    std::array<std::unique_ptr<ModeBox>, bayCount> typeBoxes;
    std::array<std::unique_ptr<LabeledKnob>, bayCount> k1Knobs, k2Knobs;
    std::array<std::unique_ptr<Jack>, bayCount> inJacks, modJacks, outJacks;
    std::array<std::unique_ptr<Led>, bayCount> lights;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BulkheadPanel)
};
} // namespace talvor
