#include "generation/Morpher.h"

TalvorProcessor::Morpher::Morpher (TalvorProcessor& owner) : processor (owner)
{
}

TalvorProcessor::Morpher::~Morpher()
{
    stopTimer();
}

void TalvorProcessor::Morpher::timerCallback()
{
    // Slot requests and morph steps arrive with preset-slot loading (see the class note).
    juce::ignoreUnused (processor);
}
