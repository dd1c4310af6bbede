#pragma once

#include "editor/widgets/RClickSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace talvor
{

/** What the two knob widgets share: the slider set up as a rotary knob with its cap
    role, bound to the parameter (when the id exists), reset by double-click, and held
    still by a right click. */
struct KnobBinding
{
    /** Sets the slider up and binds it; returns the parameter, or null when the state
        has no such id (the knob then stays unbound). `knob` is repainted on a hold. */
    static juce::RangedAudioParameter* bind (RClickSlider& slider, juce::AudioProcessorValueTreeState& state,
                                             const juce::String& parameterId, int capRole,
                                             std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>& attachment,
                                             juce::Component& knob);

    /** Holds a free knob, frees a held one, then tells the editor. */
    static void toggleHold (const juce::String& parameterId, juce::Component& knob);

    /** The held knob's ring, drawn while the animation runs. */
    static void drawHeldMarker (juce::Graphics& g, const juce::AudioProcessorValueTreeState& state,
                                const juce::String& parameterId, juce::Rectangle<float> ellipse);
};

} // namespace talvor
