/*
 * Builds ANIMATE's option panel: a three-way knob choice, plus sliders and toggles that each write
 * one property of the processor's state tree with no undo manager and then call back to the
 * editor. AnimationKnobSelection turns a radio click into setMode. For "all" and "none", setMode
 * rewrites the held knob list before it stores the mode. AnimateOptions sends amount, variance,
 * the roll toggles, the musical toggle and reset to onChange, but sends speed to onSpeedChange. It
 * repaints wherever a painted read-out depends on the value.
 */
#include "generation/AnimateOptions.h"

#include "editor/look/Theme.h"
#include "engine/StateTreeNames.h"
#include "generation/Animator.h"
#include "generation/HeldKnobs.h"
#include "generation/OptionRows.h"
#include "generation/RandomSettings.h"

#include <cmath>

using namespace talvor::optionRows;

namespace
{
using stateTree::animKnobModeKey;
} // namespace

namespace talvor
{
AnimationKnobSelection::AnimationKnobSelection (juce::AudioProcessorValueTreeState& parameters,
                                                std::function<void()> changeCallback)
    : parameterState (parameters), onChange (std::move (changeCallback))
{
    // A missing or unrecognised mode falls through the checks below and selects custom.
    const auto mode = parameterState.state.getProperty (animKnobModeKey).toString();

    const std::pair<juce::ToggleButton*, const char*> choices[] = { { &allKnobs, "all" },
                                                                    { &noKnobs, "none" },
                                                                    { &custom, "custom" } };
    for (auto [button, buttonMode] : choices)
    {
        button->setName (button->getButtonText());
        button->setRadioGroupId (radioGroup, juce::dontSendNotification);
        button->setColour (juce::ToggleButton::textColourId, text);
        button->setColour (juce::ToggleButton::tickColourId, theme().accent);
        const juce::String chosen (buttonMode);
        // The button is captured as a pointer and the mode as its own String. setMode runs only
        // for the button that ends up ticked, so the button a radio click turns off calls nothing.
        button->onClick = [this, toggle = button, chosen] {
            if (toggle->getToggleState())
                setMode (chosen);
        };
        addAndMakeVisible (*button);
    }

    // Ticking with dontSendNotification fires no onClick, so showing the stored mode changes no
    // state.
    auto& shown = mode == "all" ? allKnobs : mode == "none" ? noKnobs : custom;
    shown.setToggleState (true, juce::dontSendNotification);
}

AnimationKnobSelection::~AnimationKnobSelection() = default;

void AnimationKnobSelection::setMode (const juce::String& mode)
{
    auto& state = parameterState.state;

    // For custom, the held set stays as the user built it and only the mode is stored.
    if (mode != "custom")
    {
        // Only float parameters are collected, the same kind the Animator moves.
        juce::StringArray floatIds;
        for (auto* p : parameterState.processor.getParameters())
            if (auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (p))
                floatIds.add (parameter->getParameterID());

        // replaceHeldKnobs gets true only for "all". The resulting set is then written to the tree
        // as a string.
        replaceHeldKnobs (mode == "all", floatIds);
        state.setProperty (knobHeldKey, heldKnobsToString(), nullptr);
    }

    // The mode is written after the held knobs, so onChange sees both.
    state.setProperty (animKnobModeKey, mode, nullptr);

    if (onChange)
        onChange();
}

void AnimationKnobSelection::resized()
{
    // The two choices share the first row; custom takes the whole second row, 24 pixels down.
    allKnobs.setBounds (0, 0, 110, 21);
    noKnobs.setBounds (116, 0, 110, 21);
    custom.setBounds (0, 24, getWidth(), 21);
}
} // namespace talvor

//==============================================================================
AnimateOptions::AnimateOptions (juce::AudioProcessorValueTreeState& parameters, std::function<void()> changeCallback,
                                std::function<void()> speedCallback, std::function<void()> knobChoiceCallback)
    : parameterState (parameters),
      knobChoice (parameters, std::move (knobChoiceCallback)),
      onChange (std::move (changeCallback)),
      onSpeedChange (std::move (speedCallback))
{
    auto tree = parameterState.state;
    addAndMakeVisible (knobChoice);

    // These defaults (0.35, 0.5 and 0.5) are the ones reset restores and the Animator falls back
    // to when a property is missing.
    setUpSlider (amount, tree, "animAmount", 0.0, 1.0, 0.01, 0.35);
    setUpSlider (variance, tree, "animVariance", 0.0, 1.0, 0.01, 0.5);
    setUpSlider (speed, tree, "animSpeed", 0.0, 1.0, 0.01, 0.5);
    amount.setName ("How far the knobs travel");
    variance.setName ("How much modules differ");
    speed.setName ("How fast it all moves");

    setUpToggle (musical, tree, "animMelodic", true);
    setUpToggle (rollAmount, tree, "animAmountRandom", false);
    setUpToggle (rollVariance, tree, "animVarianceRandom", false);
    rollAmount.setName ("Roll the amount each patch");
    rollVariance.setName ("Roll the variance each patch");
    // A rolled value is drawn for each patch, so its slider stays disabled while the roll is on.
    amount.setEnabled (! rollAmount.getToggleState());
    variance.setEnabled (! rollVariance.getToggleState());

    // slider is captured by reference and key is a string literal, so both outlive the lambda.
    // Each move writes the property; changed() then calls onChange and repaints the percent
    // read-out.
    const auto bindSlider = [this] (juce::Slider& slider, const char* key) {
        slider.onValueChange = [this, &slider, key] {
            parameterState.state.setProperty (key, slider.getValue(), nullptr);
            changed();
        };
    };
    bindSlider (amount, "animAmount");
    bindSlider (variance, "animVariance");

    // Speed calls onSpeedChange rather than onChange, and it repaints because paint shows its
    // factor.
    speed.onValueChange = [this] {
        parameterState.state.setProperty ("animSpeed", speed.getValue(), nullptr);
        if (onSpeedChange)
            onSpeedChange();
        repaint();
    };

    const auto bindRoll = [this] (juce::ToggleButton& toggle, juce::Slider& slider, const char* key) {
        // The property is written first, then the slider is enabled only while the roll is off.
        toggle.onClick = [this, &toggle, &slider, key] {
            parameterState.state.setProperty (key, toggle.getToggleState(), nullptr);
            slider.setEnabled (! toggle.getToggleState());
            changed();
        };
    };
    bindRoll (rollAmount, amount, "animAmountRandom");
    bindRoll (rollVariance, variance, "animVarianceRandom");

    // No repaint is needed here, because paint draws nothing from the musical toggle.
    musical.onClick = [this] {
        parameterState.state.setProperty ("animMelodic", musical.getToggleState(), nullptr);
        if (onChange)
            onChange();
    };

    reset.setName (reset.getButtonText());
    reset.onClick = [this] {
        // The knob choice and the held knobs stay as they are.
        for (const char* key : { "animAmount", "animVariance", "animMelodic", "animSpeed", "animAmountRandom",
                                 "animVarianceRandom" })
            parameterState.state.removeProperty (key, nullptr);

        // Removing the properties makes every reader fall back to its default. The widgets are set
        // with dontSendNotification so their handlers don't write the properties back, and
        // changed() runs once at the end.
        amount.setValue (0.35, juce::dontSendNotification);
        variance.setValue (0.5, juce::dontSendNotification);
        speed.setValue (0.5, juce::dontSendNotification);
        musical.setToggleState (true, juce::dontSendNotification);
        rollAmount.setToggleState (false, juce::dontSendNotification);
        rollVariance.setToggleState (false, juce::dontSendNotification);
        amount.setEnabled (true);
        variance.setEnabled (true);
        changed();
    };

    // The casts give the initializer list a single element type.
    for (juce::Component* c : { (juce::Component*) &amount, (juce::Component*) &variance, (juce::Component*) &speed,
                                (juce::Component*) &musical, (juce::Component*) &rollAmount,
                                (juce::Component*) &rollVariance, (juce::Component*) &reset })
        addAndMakeVisible (c);

    setSize (panelWidth, panelHeight);
}

AnimateOptions::~AnimateOptions() = default;

void AnimateOptions::changed()
{
    if (onChange)
        onChange();
    repaint();
}

void AnimateOptions::paint (juce::Graphics& g)
{
    g.fillAll (background);

    const int w = getWidth();
    drawLine (g, "ANIMATE", talvor::theme().accent, 12.0f, true, { 16, 10, 200, 18 });
    drawLine (g, "Which knobs move", text, 11.0f, false, { 16, 36, 240, 16 });
    drawLine (g, "How fast it all moves", text, 11.0f, false, { 16, 112, 240, 16 });
    drawLine (g, "How far the knobs travel", text, 11.0f, false, { 16, 164, 240, 16 });
    drawLine (g, "How much modules differ", text, 11.0f, false, { 16, 238, 240, 16 });

    const auto right = juce::Justification::right;
    // This is the same curve as animationSpeedFactor: speed 0 gives about 0.18x, 0.5 gives 1.00x
    // and 1 gives about 5.66x. Each 0.2 of slider travel doubles the factor.
    const float factor = (float) std::pow (2.0, (speed.getValue() - 0.5) * 5.0);
    drawLine (g, juce::String (factor, 2) + "x", value, 11.0f, false, { w - 116, 112, 100, 16 }, right);
    drawLine (g, percent (amount.getValue()), value, 11.0f, false, { w - 116, 164, 100, 16 }, right);
    drawLine (g, percent (variance.getValue()), value, 11.0f, false, { w - 116, 238, 100, 16 }, right);

    drawLine (g, "Click ANIMATE to start and stop it.", hint, 10.0f, false, { 16, getHeight() - 30, 300, 16 });
}

void AnimateOptions::resized()
{
    // Each control sits 20 pixels under the label paint draws for it: labels at 36, 112, 164 and
    // 238, controls at 56, 132, 184 and 258. Each roll toggle follows 22 pixels under its slider.
    const int w = getWidth() - 32;
    knobChoice.setBounds (16, 56, w, 46);
    speed.setBounds (16, 132, w, 20);
    amount.setBounds (16, 184, w, 20);
    rollAmount.setBounds (16, 206, w, 20);
    variance.setBounds (16, 258, w, 20);
    rollVariance.setBounds (16, 280, w, 20);
    musical.setBounds (16, 312, w, 21);
    reset.setBounds (getWidth() - 150, getHeight() - 34, 134, 24);
}
