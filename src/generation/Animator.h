#pragma once

#include "engine/TalvorProcessor.h"

/** The knob animation timer. The processor owns it from the first time knob animation
    is switched on and deletes it in its destructor.

    What exists here is the object the processor holds and destroys. Choosing the
    animated knobs, their rates and centres, and leaving held or pressed knobs alone
    belong to the patch generation code, which fills in the set-up and timerCallback();
    until then a tick moves no parameter.
*/
class TalvorProcessor::Animator : public juce::Timer
{
public:
    explicit Animator (TalvorProcessor& owner);
    ~Animator() override;

    void timerCallback() override;

private:
    TalvorProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (Animator)
};

/** After a patch load, a factory program or a rack clear: the Animator, when there is
    one, forgets its animated knobs and, while animation runs, sets itself up again for
    the new patch. Without an Animator nothing happens. */
void resetAnimation (TalvorProcessor& processor);
