/*
 * Moves free float knobs on a timer. While on, each knob swings in a sine around its own centre
 * within a band, at a rate drawn per module and per knob from a seeded Random. When turned off,
 * the same timer glides each knob back to its centre over glideSteps ticks, then clears the
 * entries and stops. A knob that is pressed or moved by anyone else is recentred while swinging,
 * or dropped while gliding. The free functions switch the Animator on and off, store animOnKey,
 * and rebuild or rescale its entries when settings change.
 */
#include "generation/Animator.h"

#include "editor/widgets/PressedParameters.h"
#include "engine/StateTreeNames.h"
#include "generation/HeldKnobs.h"
#include "generation/KnobPasses.h"
#include "generation/RandomSettings.h"

#include <cmath>
#include <unordered_map>

namespace
{
using stateTree::animOnKey;

constexpr float twoPi = juce::MathConstants<float>::twoPi;
// This is the time between ticks; it turns a rate in cycles per second into a phase step.
constexpr float stepSeconds = 1.0f / (float) TalvorProcessor::Animator::timerHz;

// A knob whose read-back value moved by more than this since the last step was moved by
// someone else (the user, a preset, the undo); values are written only when they move by
// more than the write threshold, which keeps host notifications and repaints down.
constexpr float movedThreshold = 0.002f;
constexpr float writeThreshold = 0.0015f;
// The glide writes almost every change, so each knob lands on its centre rather than stopping up
// to writeThreshold short of it.
constexpr float glideWriteThreshold = 0.00001f;

bool isPressed (juce::RangedAudioParameter* parameter)
{
    return pressedParameters().count (parameter) != 0;
}
} // namespace

//==============================================================================
void TalvorProcessor::setAnimator (std::unique_ptr<Animator> replacement)
{
    // Replacing the Animator destroys the previous one, whose destructor stops its timer.
    animator = std::move (replacement);
}

float animationSpeedFactor (const juce::ValueTree& state)
{
    // Each 0.2 of speed doubles the factor: 0 gives about 0.18, 0.5 gives 1 and 1 gives about
    // 5.66.
    const double speed = readSettingNumber (state, "animSpeed", 0.5, 0.0, 1.0);
    return (float) std::pow (2.0, (speed - 0.5) * 5.0);
}

TalvorProcessor::Animator::Animator (TalvorProcessor& owner) : processor (owner)
{
    for (auto* p : processor.getParameters())
    {
        // Choices, switches and whole-number parameters never move.
        if (auto* parameter = dynamic_cast<juce::AudioParameterFloat*> (p))
        {
            const auto owningKey = processor.moduleKeyOfParameter (parameter->getParameterID());
            // The module index is looked up once here. setUp skips any parameter whose index is
            // negative or outside the graph.
            floatParameters.push_back ({ parameter, processor.findModuleIndex (owningKey) });
        }
    }
}

TalvorProcessor::Animator::~Animator()
{
    stopTimer();
}

void TalvorProcessor::Animator::setUp (bool keep)
{
    // The first entry of a parameter wins.
    std::unordered_map<juce::RangedAudioParameter*, AnimatedKnob> previous;
    previous.reserve (entries.size());
    // Entries a glide has dropped have a null parameter and are left out.
    for (const auto& entry : entries)
        if (entry.parameter != nullptr)
            previous.emplace (entry.parameter, entry);
    entries.clear();

    // With keep, the current seed is reused, so a refresh repeats the same draws. A counter still
    // at 0 is advanced anyway, so the seed is never built from 0.
    if (! keep || seedCounter == 0)
        ++seedCounter;

    // The same counter gives the same motion: the first set-up of every new Animator
    // uses counter 1.
    const uint32_t seed = seedCounter * 0x9E3779B1u;
    // The draws come in a fixed order: the amount roll, the variance roll, one weight per racked
    // module in layout order, then one rate per new knob. The same counter, rack and settings
    // therefore give the same motion.
    juce::Random random ((juce::int64) seed);

    const auto& state = processor.getParameterState().state;

    // A rolled amount falls between 0.15 and 0.90; a rolled variance falls between 0 and 1.
    const float amount = readSettingBool (state, "animAmountRandom", false)
                             ? 0.15f + 0.75f * random.nextFloat()
                             : (float) readSettingNumber (state, "animAmount", 0.35, 0.0, 1.0);
    const float variance = readSettingBool (state, "animVarianceRandom", false)
                               ? random.nextFloat()
                               : (float) readSettingNumber (state, "animVariance", 0.5, 0.0, 1.0);
    const bool musical = readSettingBool (state, "animMelodic", true);
    const float speedFactor = animationSpeedFactor (state);

    // Every racked module gets its own speed weight; 0 marks a module out of the rack.
    std::vector<float> weights ((size_t) processor.getGraph().getNumModules(), 0.0f);
    for (const auto& placed : processor.getCabinetLayout())
    {
        const int moduleIndex = processor.findModuleIndex (placed.first);
        if (moduleIndex >= 0 && moduleIndex < (int) weights.size())
            weights[(size_t) moduleIndex] = random.nextFloat() * 0.12f * (variance + 0.25f) + 0.03f;
    }

    // Depth is a normalised half-swing: amount 0.35 gives 0.105 either side of the centre.
    const float depth = amount * 0.3f;

    for (const auto& [parameter, moduleIndex] : floatParameters)
    {
        if (moduleIndex < 0 || moduleIndex >= (int) weights.size() || weights[(size_t) moduleIndex] <= 0.0f)
            continue;

        const auto& id = parameter->getParameterID();
        if (! isKnobFree (id))
            continue;

        const float v = parameter->getValue();
        const auto found = previous.find (parameter);
        const AnimatedKnob* old = found != previous.end() ? &found->second : nullptr;
        // A knob still within movedThreshold of the last value written has not been touched since,
        // so its old centre and phase still apply.
        const bool oldStillInPlace = old != nullptr && std::abs (v - old->last) <= movedThreshold;

        // keep carries the old entry over with its rate, depth and band, and recentres it only if
        // it was moved. Kept knobs draw no random numbers.
        if (keep && old != nullptr)
        {
            auto entry = *old;
            if (! oldStillInPlace)
            {
                entry.last = entry.centre = v;
                entry.phase = 0.0f;
            }
            entries.push_back (entry);
            continue;
        }

        AnimatedKnob entry;
        entry.parameter = parameter;
        // Taking the old centre stops a knob caught mid-swing from adopting its swung value as its
        // new centre.
        entry.centre = oldStillInPlace ? old->centre : v;
        entry.last = v;
        entry.depth = depth;
        // The rate is in cycles per second. With variance 0.5 the first factor runs from 0.6 to
        // 1.16; times a weight of 0.03 to 0.12, that gives about 0.018 to 0.14 Hz before the speed
        // factor.
        entry.rate = (random.nextFloat() * 0.8f * (variance + 0.2f) + 0.6f) * weights[(size_t) moduleIndex];
        entry.speedRate = entry.rate * speedFactor;

        const auto band = knobBand (id);
        // The band is widened to take in the centre, so a centre outside knobBand's range still
        // lies inside the band.
        entry.lower = juce::jmin (band.lower, entry.centre);
        entry.upper = juce::jmax (band.upper, entry.centre);

        // A knob resting at the top of its band first moves down.
        entry.phase = entry.centre >= entry.upper - 0.0001f ? juce::MathConstants<float>::pi : 0.0f;
        entry.stepped = musical && id.endsWith (".transpose");

        // A knob still in place keeps its phase, so a reseed changes its rate and depth without
        // making it jump.
        if (oldStillInPlace)
            entry.phase = old->phase;

        entries.push_back (entry);
    }
}

void TalvorProcessor::Animator::timerCallback()
{
    if (on)
        stepAnimating();
    else
        stepGlidingBack();
}

void TalvorProcessor::Animator::stepAnimating()
{
    for (auto& entry : entries)
    {
        auto* parameter = entry.parameter;
        if (parameter == nullptr)
            continue;

        const float v = parameter->getValue();
        if (isPressed (parameter) || std::abs (v - entry.last) > movedThreshold)
        {
            // Someone else has the knob: it rests where they put it and swings around
            // that from the next step on.
            entry.last = entry.centre = v;
            entry.phase = 0.0f;
            continue;
        }

        // The phase advances by speedRate × 2π per second, so at speedRate 0.1 a full swing takes
        // 10 seconds whatever timerHz is.
        entry.phase += entry.speedRate * twoPi * stepSeconds;
        if (entry.phase > twoPi)
            entry.phase -= twoPi;

        float x = entry.centre + std::sin (entry.phase) * entry.depth;

        if (entry.stepped)
        {
            // A stepped knob is rounded in its real range, so a transpose lands on whole values,
            // then it is mapped back to 0 to 1.
            const auto& range = parameter->getNormalisableRange();
            const float real = range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, x));
            x = range.convertTo0to1 (range.snapToLegalValue (std::round (real)));
        }

        // A recentred knob can have its centre outside the band, so the clamp is widened to
        // include the centre again.
        x = juce::jlimit (juce::jmin (entry.centre, entry.lower), juce::jmax (entry.centre, entry.upper), x);

        if (std::abs (v - x) > writeThreshold)
            parameter->setValueNotifyingHost (x);

        // last is read back rather than taken from x, so any rounding by the parameter isn't
        // mistaken for a foreign move on the next step.
        entry.last = parameter->getValue();
    }
}

void TalvorProcessor::Animator::stepGlidingBack()
{
    // stepsLeft counts this step, so on the final tick it is 1.
    const int stepsLeft = glideSteps - glideTick;

    for (auto& entry : entries)
    {
        auto* parameter = entry.parameter;
        if (parameter == nullptr)
            continue;

        const float v = parameter->getValue();
        if (! isKnobFree (parameter->getParameterID()) || isPressed (parameter) || std::abs (v - entry.last) > movedThreshold)
        {
            // Held, touched or moved during the glide: it stays where it is.
            entry.parameter = nullptr;
            continue;
        }

        // Each step covers 1/stepsLeft of the remaining distance, a straight line that ends on the
        // centre. From 0.7 towards a centre of 0.4 with 3 steps left, the knob goes to 0.6, then
        // 0.5, then exactly 0.4.
        const float target = stepsLeft <= 1 ? entry.centre : v + (entry.centre - v) / (float) stepsLeft;
        if (std::abs (v - target) > glideWriteThreshold)
            parameter->setValueNotifyingHost (target);

        entry.last = parameter->getValue();
    }

    // After the last glide step the entries are cleared and the timer stops. The Animator stays in
    // place with on set to false.
    if (++glideTick >= glideSteps)
    {
        entries.clear();
        stopTimer();
    }
}

//==============================================================================
bool isAnimationOn (const TalvorProcessor& processor)
{
    const auto* animator = processor.getAnimator();
    return animator != nullptr && animator->on;
}

void setAnimationOn (TalvorProcessor& processor, bool on)
{
    // Nothing happens when the state already matches, so the off branch always finds an Animator
    // to stop.
    if (on == isAnimationOn (processor))
        return;

    if (on)
    {
        // A glide in progress stops where the knobs stand.
        auto fresh = std::make_unique<TalvorProcessor::Animator> (processor);
        fresh->on = true;
        fresh->startTimerHz (TalvorProcessor::Animator::timerHz);
        processor.setAnimator (std::move (fresh));
        // setUp is reached through getAnimator because fresh is empty after the move.
        processor.getAnimator()->setUp (false);
    }
    else
    {
        auto* animator = processor.getAnimator();
        animator->on = false;
        // Resetting the glide count lets the already running timer switch from swinging to gliding
        // on its next tick.
        animator->glideTick = 0;
        animator->startTimerHz (TalvorProcessor::Animator::timerHz);
    }

    // The on state is stored in the tree without undo.
    processor.getParameterState().state.setProperty (animOnKey, on, nullptr);
}

void resetAnimation (TalvorProcessor& processor)
{
    auto* animator = processor.getAnimator();
    if (animator == nullptr)
        return;

    // With no previous entries, setUp(false) centres every knob on its current value and starts
    // each phase afresh. When the Animator is off, the glide stops moving knobs, but the timer
    // still runs out its remaining ticks.
    animator->entries.clear();
    if (animator->on)
        animator->setUp (false);
}

void reseedAnimation (TalvorProcessor& processor)
{
    // A new seed draws new rates and rolls, while knobs still in place keep their centre and
    // phase.
    if (isAnimationOn (processor))
        processor.getAnimator()->setUp (false);
}

void refreshAnimation (TalvorProcessor& processor)
{
    // keep uses the same seed: existing knobs carry on unchanged, newly free knobs join and knobs
    // no longer free drop out.
    if (isAnimationOn (processor))
        processor.getAnimator()->setUp (true);
}

void applyAnimationSpeed (TalvorProcessor& processor)
{
    auto* animator = processor.getAnimator();
    if (animator == nullptr)
        return;

    const float factor = animationSpeedFactor (processor.getParameterState().state);
    // Only speedRate changes and the phase is left alone, so knobs change speed without jumping.
    for (auto& entry : animator->entries)
        entry.speedRate = entry.rate * factor;
}
