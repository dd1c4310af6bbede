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

/** The stereo delay ("dly"). With SYNC on it shows DIV A, DIV B and TEMPO in place of the
    two time knobs; with PING-PONG on it hides X-FEED. One rack space with the maker plate.

    The face follows the two switches however they change: a click, undo, a preset, a
    paste, a loaded patch or a roll. The panel listens to both parameters and brings the
    controls in line on the message thread. */
class TimeRiftPanel : public PanelBase,
                      private juce::AudioProcessorParameter::Listener,
                      private juce::AsyncUpdater
{
public:
    TimeRiftPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                   const juce::String& moduleKey, const juce::String& instanceLabel);
    ~TimeRiftPanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    /** Time knobs without SYNC, division and tempo knobs with it; X-FEED only while
        PING-PONG is off. Repaints the panel. */
    void updateSyncControls();

    std::unique_ptr<LabeledKnob> timeA, timeB, feedback, crossFeed, damp, rate, depth, mix, divA, divB, tempo;
    juce::TextButton syncButton, pingPongButton;
    std::unique_ptr<juce::ButtonParameterAttachment> syncAttachment, pingPongAttachment;
    /** The ".sync" parameter, looked up once; null when the state has none. */
    juce::RangedAudioParameter* syncParameter = nullptr;
    std::vector<std::unique_ptr<Jack>> jacks;
    std::unique_ptr<Led> ledA, ledB;

private:
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;

    juce::RangedAudioParameter* pingPongParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeRiftPanel)
};
} // namespace talvor
