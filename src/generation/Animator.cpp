#include "generation/Animator.h"

TalvorProcessor::Animator::Animator (TalvorProcessor& owner) : processor (owner)
{
}

TalvorProcessor::Animator::~Animator()
{
    stopTimer();
}

void TalvorProcessor::Animator::timerCallback()
{
    // Knob animation steps arrive with the patch generation code (see the class note).
    juce::ignoreUnused (processor);
}

void resetAnimation (TalvorProcessor& processor)
{
    // The Animator holds no animated knobs until knob animation is built, so there is
    // nothing to forget or set up again yet.
    if (processor.getAnimator() == nullptr)
        return;
}
