#pragma once

#include "engine/TalvorProcessor.h"

#include <cstdint>
#include <vector>

/** One knob that the Animator moves; values are normalised (0..1). */
struct AnimatedKnob
{
    juce::RangedAudioParameter* parameter = nullptr; // null once dropped during a glide
    float last = 0.0f;      // the value read back after the last step
    float centre = 0.0f;    // where the knob rests
    float lower = 0.0f;     // travel band
    float upper = 1.0f;
    float rate = 0.0f;      // cycles per second before the speed factor
    float speedRate = 0.0f; // rate times the speed factor
    float phase = 0.0f;     // radians, 0..2 pi
    float depth = 0.0f;     // swing on each side of the centre
    bool stepped = false;   // moves in whole units of the parameter's own range
};

/** The knob animation: a 20 Hz message-thread timer of the processor that swings the
    float knobs of the racked modules on slow sines around their centres, and glides them
    back in 8 steps when switched off. It writes through the host-notifying path, so
    knobs, attachments and the audio follow, and never makes undo entries. Held knobs
    and knobs under the mouse are left alone; a knob moved by anyone else becomes its
    own new centre.

    The processor owns at most one; it exists from the first switch-on.
*/
class TalvorProcessor::Animator : public juce::Timer
{
public:
    explicit Animator (TalvorProcessor& owner);
    ~Animator() override;

    /** Rebuilds the entries for the racked modules. keep: entries that already exist stay
        as they are and no new seed is taken (a knob-choice or rack change); otherwise the
        next seed is taken and every entry is drawn afresh around the current values. */
    void setUp (bool keep);

    void timerCallback() override;

    bool on = false;
    int glideTick = 0; // steps of the glide back done since switching off, 0..8
    TalvorProcessor& processor;
    std::vector<AnimatedKnob> entries;
    uint32_t seedCounter = 0;

    static constexpr int timerHz = 20;
    static constexpr int glideSteps = 8;

private:
    void stepAnimating();
    void stepGlidingBack();

    /** Every float parameter with the module index that owns it (-1 for none), in the
        processor's parameter order; the set never changes, so it is listed once. */
    struct FloatParameter
    {
        juce::RangedAudioParameter* parameter;
        int moduleIndex;
    };
    std::vector<FloatParameter> floatParameters;

    JUCE_DECLARE_NON_COPYABLE (Animator)
};

/** The factor "animSpeed" gives every rate: 2^((speed - 0.5) * 5), speed clamped to 0..1. */
float animationSpeedFactor (const juce::ValueTree& state);

/** Switches the animation on (a new Animator, set up afresh) or off (the knobs glide
    back), and stores "animOn". Nothing happens, not even the store, when the animation
    already is as asked. */
void setAnimationOn (TalvorProcessor& processor, bool on);

/** After a patch load, a factory program, a cleared rack, a generated patch or Reknob:
    the Animator forgets its knobs and, while on, sets itself up afresh. Without an
    Animator nothing happens. */
void resetAnimation (TalvorProcessor& processor);

/** While on: a fresh set-up with the next seed (the options changed). */
void reseedAnimation (TalvorProcessor& processor);

/** While on: a set-up that keeps the seed and the existing entries (held knobs or the
    rack changed). */
void refreshAnimation (TalvorProcessor& processor);

/** The rates follow "animSpeed" at once, without a new set-up. */
void applyAnimationSpeed (TalvorProcessor& processor);

/** True while the processor has an Animator that is on. */
bool isAnimationOn (const TalvorProcessor& processor);
