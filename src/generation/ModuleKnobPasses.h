#pragma once

#include "engine/TalvorProcessor.h"
#include "generation/HeldKnobs.h"

#include <map>

/** Settings of their own for some module types: new configurations for twisted dual
    oscillators and dual ladder filters (Repatch), new types, settings and cables for
    utility bays, and the macro oscillator's model choice with its voicing ranges. Each
    draws only from the stream it is given; a locked float knob keeps its value, but
    every draw still happens, so the other knobs come out as they would have. */

void randomiseParadoxKnobs (TalvorProcessor& processor, juce::Random& stream, bool melodic, const HeldKnobSet& locked);

void randomiseCascadeKnobs (TalvorProcessor& processor, juce::Random& stream, bool melodic, const HeldKnobSet& locked);

/** The type of every utility bay of the rack, by its ".type" parameter id. */
using UtilityBayTypes = std::map<juce::String, int>;

enum UtilityBayType
{
    bayAtten = 0,
    baySlew = 1,
    bayAr = 2,
    bayVca = 3,
    bayLfo = 4
};

UtilityBayTypes collectUtilityBayTypes (TalvorProcessor& processor);

/** Gives every bay of the listed utility modules a type other than its previous one,
    settings for it, and cables: audio bays join an output feed, control bays drive a
    timbre, colour, warp, morph or cutoff input. Answers the audio bays put into output
    chains. */
int setUpUtilityBays (TalvorProcessor& processor, juce::Random& stream, const juce::StringArray& moduleKeys,
                      const UtilityBayTypes& previous, const HeldKnobSet& locked);

/** A model of the group (0 all, 1..6 the groups), never the current one and, unless
    allowed, never a struck model. */
int pickAtlasModel (juce::Random& stream, int current, int group, bool allowStruck);

/** How a macro-oscillator model is voiced: timbre and colour (knob units), their CV
    amounts, and the shortest attack and decay (seconds) of the envelope that gates it. */
struct AtlasVoicing
{
    float timbre = 0.0f;
    float colour = 0.0f;
    float timbreCv = 0.0f;
    float colourCv = 0.0f;
    float attack = 0.0f;
    float decay = 0.0f;
};

AtlasVoicing atlasModelEnvelopeRanges (juce::Random& stream, int model, bool harmonicColours);

/** Models that need trigger pulses: Plucked, Bell, Metal Drum, Kick, Cymbal, Snare. */
bool isStruckAtlasModel (int model);
