#pragma once

#include "editor/widgets/Jack.h"
#include "editor/widgets/LabeledKnob.h"
#include "editor/widgets/Led.h"
#include "editor/widgets/ModeBox.h"
#include "panels/PanelBase.h"
#include "panels/PanelControls.h"

#include <memory>

namespace talvor
{
class CableHost;

/** The clock with two dividers and a ratchet (one rack space). Its four lights show the
    TICK, DIV A, DIV B and RATCHET pulses as they stand at the end of each block. */
class PulsarPanel : public PanelBase
{
public:
    PulsarPanel (juce::AudioProcessorValueTreeState& state, CableHost& cableHost, int moduleIndex,
                 const juce::String& moduleKey, const juce::String& instanceLabel);
    ~PulsarPanel() override;

    std::unique_ptr<LabeledKnob> rate, swing, divA, divB, limit, density;
    ModeBox rule, set;
    ParameterToggle run;
    std::unique_ptr<Jack> clockIn, ratchetIn, tickOut, tockOut, divAOut, divBOut, ratchetOut;
    Led tickLight, divALight, divBLight, ratchetLight;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PulsarPanel)
};
} // namespace talvor
