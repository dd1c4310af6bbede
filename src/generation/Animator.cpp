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
