#pragma once

#include "panels/PanelBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace talvor
{
class CableHost;
class ContactPlate;
class Jack;
class LabeledKnob;
class Led;
class SemitoneStepper;

/** The touch keys ("kbd", two rack spaces): fifteen hexagonal pads that play the panel's
    own module directly (key, pressure, gate), a transpose stepper, the glide knob and
    the three outputs. No maker plate.

    The pad band is x 20..590, y 150..320: x picks the pad, y the pressure (1 at the top,
    0.1 at the bottom). A held pad is let go on any release outside a header drag, and
    when the panel is hidden or destroyed, so a rack change or a closing editor never
    leaves the gate high. */
class ContactPlatePanel : public PanelBase
{
public:
    ContactPlatePanel (juce::AudioProcessorValueTreeState& parameters, CableHost& cableHost, int moduleIndex,
                       const juce::String& moduleKey, const juce::String& instanceLabel, ContactPlate* module);
    ~ContactPlatePanel() override;

    void resized() override;
    void paintPanel (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void visibilityChanged() override;

    static constexpr int numPads = 15;

    /** The centre of pad 0..14. */
    static juce::Point<float> padCentre (int pad) noexcept { return { 39.0f + 38.0f * (float) pad, 232.0f }; }

    /** The pad being touched, -1 when none. */
    int getPressedKey() const noexcept { return pressedKey; }

    std::unique_ptr<SemitoneStepper> transpose;
    std::unique_ptr<LabeledKnob> glide;
    std::unique_ptr<Jack> pitchOut, pulseOut, pressOut;
    std::unique_ptr<Led> touchLight;

private:
    /** Plays the pad under `position`; a drag on the held pad only changes the pressure. */
    void touchAt (juce::Point<float> position, bool newPress);
    /** Lets go of the held pad. */
    void release();

    ContactPlate* const plate;
    int pressedKey = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContactPlatePanel)
};
} // namespace talvor
