#pragma once

#include "panels/PanelBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <utility>
#include <vector>

namespace talvor
{
class CableHost;

/** One panel class for three module types: the macro oscillator ("atl"), the twisted dual
    oscillator ("pdx", two rack spaces) and the dual ladder filter ("cas").

    Every widget is kept with its fixed rectangle, so resized only applies the stored
    rectangles, and the face is drawn entirely from the section frames and the small
    captions that the constructor lists. No maker plate, no lights. */
class NewSoundPanel : public PanelBase
{
public:
    NewSoundPanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                   const juce::String& moduleKey, const juce::String& instanceLabel, const juce::String& typePrefix);
    ~NewSoundPanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;

    struct Control
    {
        std::unique_ptr<juce::Component> component;
        juce::Rectangle<int> bounds;
    };

    /** Every knob, mode box, stepper and jack, in creation order, with its rectangle. */
    std::vector<Control> controls;
    /** The section frames of the face: (area, caption). */
    std::vector<std::pair<juce::Rectangle<int>, juce::String>> sections;
    /** The small captions above the mode boxes: (text, area). */
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> captions;

private:
    void addKnob (const juce::String& suffix, const juce::String& label, juce::Rectangle<int> bounds);
    void addModeBox (const juce::String& suffix, const juce::String& caption, int x, int y, int width,
                     const juce::StringArray& items);
    void addStepper (juce::Rectangle<int> bounds);
    void addJack (int port, bool output, int kind, const juce::String& label, int x, int y);

    void buildMacroOscillator();
    void buildLadderFilter();
    void buildTwistedOscillator();

    juce::AudioProcessorValueTreeState& parameters;
    CableHost& host;
    const int moduleIndex;
    const juce::String moduleKey;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewSoundPanel)
};
} // namespace talvor
