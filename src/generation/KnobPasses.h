#pragma once

#include "engine/TalvorProcessor.h"
#include "generation/HeldKnobs.h"

/** Knob passes of the generator and Reknob: the general variation by parameter-id
    suffix and the smart-idea voicing. Each draws only from the stream it is given (or
    seeds from the seed it is given) and leaves locked float knobs alone. */

/** The normalised band a knob may travel in, from what its id says it controls:
    levels stay audible, attacks short, pitches and cutoffs away from the extremes. */
struct KnobBand
{
    float lower = 0.0f;
    float upper = 1.0f;
};

KnobBand knobBand (const juce::String& parameterId);

/** Varies every free float knob of the given modules by up to `amount` (normalised),
    inside its band. A key covers every id that starts with it. When melodic,
    transpositions take musical intervals and sequencer stages whole degrees. Nothing
    happens, and nothing is drawn, when amount is not above 0. */
void randomiseKnobs (TalvorProcessor& processor, juce::Random& stream, const juce::StringArray& moduleKeys,
                     float amount, bool melodic, const HeldKnobSet& locked);

/** One of five sound ideas voiced over the rack: oscillators, macro and twisted
    oscillators, ladder filters, envelope times (not for Reknob), reverb, delay and, for
    melodic directions, sequencer stages; every knob blended toward its target by
    `amount`. Stores the idea's name as "smartIdea". */
void applySmartIdea (TalvorProcessor& processor, int seed, float amount, bool reknob, const HeldKnobSet& locked);

/** The five sound ideas' names, by index. */
const juce::StringArray& smartIdeaNames();
