#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <set>

/** The parameters whose knob is under the user's hand right now, by identity. A knob
    inserts its parameter on a press and erases it on release or destruction; the knob
    Animator leaves these alone. Message thread only. */
using PressedParameterSet = std::set<const juce::AudioProcessorParameter*>;

PressedParameterSet& pressedParameters();
