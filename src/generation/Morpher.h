#pragma once

#include "engine/TalvorProcessor.h"

#include <cstdint>
#include <vector>

/** The preset computer's Morpher: a 30 Hz message-thread timer that follows program
    changes aimed at the first preset computer and glides the parameters from their
    values to the loaded slot's.

    What exists here is what the processor relies on today: the morph state that
    `TalvorProcessor::cancelMorph` clears, and the timer that the module registry
    starts for the live processor. Reacting to slot requests and stepping a morph
    belong to preset-slot loading in the patch generation code, which fills in
    timerCallback(); until then a tick leaves everything as it is, so `running`
    stays false and no parameter moves.
*/
class TalvorProcessor::Morpher : public juce::Timer
{
public:
    explicit Morpher (TalvorProcessor& owner);
    ~Morpher() override;

    void timerCallback() override;

    bool running = false;
    std::vector<float> startValues;  // one entry per morphed parameter
    std::vector<float> targetValues; // likewise
    int32_t seenRequestCount = 0;    // the first preset computer's slot requests already handled

private:
    TalvorProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (Morpher)
};
