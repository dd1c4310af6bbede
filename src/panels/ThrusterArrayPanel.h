#pragma once

#include "panels/PanelBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace talvor
{
class CableHost;
class HoldButton;
class Jack;
class LabeledKnob;
class Led;
class ModeBox;
class ThrusterArray;

/** The four envelopes ("env"): per channel ATTACK and DECAY knobs, the mode box, a PULSE
    button that holds the envelope's gate open while pressed, TRIG/ATK/DEC inputs, the OUT
    jack and a light showing the envelope level. One rack space, no maker plate.

    PULSE plays the module directly (its manual gates), outside the patch and its undo
    history. Whatever gate the panel set is cleared again when the panel is hidden or
    destroyed, so a rack change or a closing editor never leaves an envelope held open. */
class ThrusterArrayPanel : public PanelBase
{
public:
    ThrusterArrayPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                        const juce::String& moduleKey, const juce::String& instanceLabel, ThrusterArray* module);
    ~ThrusterArrayPanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;
    void visibilityChanged() override;

    /** The channel face shared with the low-pass gates: four frames "CH 1" .. "CH 4". */
    static void paintChannelFrames (juce::Graphics& g);

    static constexpr int numChannels = 4;

    std::array<std::unique_ptr<LabeledKnob>, numChannels> attackKnobs, decayKnobs;
    std::array<std::unique_ptr<ModeBox>, numChannels> modeBoxes;
    std::array<std::unique_ptr<HoldButton>, numChannels> pulseButtons;
    std::array<std::unique_ptr<Jack>, numChannels> trigJacks, outJacks, attackJacks, decayJacks;
    std::array<std::unique_ptr<Led>, numChannels> leds;

    /** The module the PULSE buttons play; owned by the processor, may be null. */
    ThrusterArray* const module;

private:
    void setManualGate (int channel, bool held);
    void releaseManualGates();

    std::array<bool, numChannels> gateHeld {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThrusterArrayPanel)
};
} // namespace talvor
