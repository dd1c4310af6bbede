#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace talvor
{
/** REPATCH's options: the "rp*" properties of the processor's state tree, written
    straight and without undo (an option is no edit of the patch). The controls mirror
    the tree when the panel opens; the value texts and the last Repatch line are read
    at every paint. */
class RepatchOptions : public juce::Component
{
public:
    explicit RepatchOptions (juce::AudioProcessorValueTreeState& parameterState);
    ~RepatchOptions() override;

    /** Stores the toggle under its key and refreshes which controls can be used. */
    void toggleChanged (juce::ToggleButton& toggle, const juce::Identifier& key);

    /** RESET TO DEFAULTS: removes the option keys (not the last Repatch figures) and
        shows the defaults. */
    void resetToDefaults();

    /** The four value readouts as painted: density, melodic amount, knob variation and
        stacking, each a whole percentage, or "rolled" for a rolled density or amount. */
    juce::StringArray valueTexts() const;

    /** "Last repatch: 46% / 37 cables" from the tree; empty before the first Repatch. */
    juce::String lastRepatchLine() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int panelWidth = 392;
    static constexpr int panelHeight = 588;

    juce::AudioProcessorValueTreeState* parameterState;

    juce::Slider density, melodic, knobVariation, stacking;

    juce::ToggleButton allModules { "Use every module" }, allOscillators { "Use every oscillator" },
        includeReverb { "Include reverb" }, includeDelay { "Include delay" }, includeMidi { "Include MIDI input" },
        reorder { "Reorder module positions" }, flowOrder { "...in signal-flow order" },
        rollDensity { "Roll the density each time" }, rollMelodic { "Roll the melodic amount" },
        useAnimatorLocks { "Use animator knob selection" };

    juce::TextButton soundDirection { "SOUND DIRECTION..." }, reset { "RESET TO DEFAULTS" };

private:
    void refreshEnabledStates();
    juce::ValueTree state() const { return parameterState->state; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RepatchOptions)
};

/** REKNOB's options: the "rk*" properties, written like RepatchOptions'. */
class ReknobOptions : public juce::Component
{
public:
    explicit ReknobOptions (juce::AudioProcessorValueTreeState& parameterState);
    ~ReknobOptions() override;

    /** RESET TO DEFAULTS: removes the three keys and shows the defaults. */
    void resetToDefaults();

    void paint (juce::Graphics& g) override;
    void resized() override;

    static constexpr int panelWidth = 392;
    static constexpr int panelHeight = 228;

    juce::AudioProcessorValueTreeState* parameterState;

    juce::Slider amount;
    juce::ToggleButton musical { "Keep oscillators and sequencers musical" },
        useAnimatorLocks { "Use animator knob selection" };
    juce::TextButton reset { "RESET TO DEFAULTS" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReknobOptions)
};

/** The "rp*" keys RESET TO DEFAULTS removes, in the panel's order. */
const std::array<const char*, 14>& repatchOptionKeys();
} // namespace talvor
