/*
 * Decides which parameters a Reknob keeps, then gives the rest of the current patch's knobs new
 * values from a seed. reknobPatch reads the lock, direction and arrangement settings from the
 * processor's state tree and hands them to reknobProtectedSet. It passes the resulting set to both
 * randomiseKnobs and applySmartIdea, so neither touches a protected parameter. Afterwards it marks
 * the patch idea, restarts the animation and notifies that the cables changed.
 */
#include "generation/Reknob.h"

#include "generation/Animator.h"
#include "generation/Arrangements.h"
#include "generation/KnobPasses.h"
#include "generation/RandomSettings.h"

namespace
{
bool endsWithAny (const juce::String& id, std::initializer_list<const char*> suffixes)
{
    for (const char* suffix : suffixes)
        if (id.endsWith (suffix))
            return true;
    return false;
}

bool startsWithAny (const juce::String& id, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes)
        if (id.startsWith (prefix))
            return true;
    return false;
}
} // namespace

HeldKnobSet reknobProtectedSet (TalvorProcessor& processor, const HeldKnobSet& locks, bool musical, bool arrangement)
{
    HeldKnobSet protectedIds;

    for (auto* p : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr)
            continue;

        const auto& id = parameter->getParameterID();
        // Locks protect float parameters only; a locked parameter of any other kind can still
        // move.
        const bool lockedFloat = dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr && locks.count (id) != 0;
        // The ".lev" test matches any id containing ".lev", which also covers ".level".
        const bool mix = endsWithAny (id, { ".level", ".master", ".gain", ".mix" }) || id.contains (".lev");
        const bool audioBay = id.startsWith ("mm") && endsWithAny (id, { "3.k1", "3.k2", "4.k1", "4.k2" });
        // None of this applies outside a musical direction. The seq, rot and pen prefixes count
        // only when an arrangement is also on.
        const bool tuningOrTiming =
            musical
            && ((arrangement && startsWithAny (id, { "seq", "rot", "pen" }))
                || endsWithAny (id, { ".coarse", ".fine", ".transpose", ".moddest", ".root", ".scale", ".quant", ".rate",
                                      ".attack", ".decay", ".glide" }));

        if (lockedFloat || mix || audioBay || tuningOrTiming)
            protectedIds.insert (id);
    }

    return protectedIds;
}

juce::String& reknobPatch (TalvorProcessor& processor, juce::String& patchName, int seed)
{
    auto& state = processor.getParameterState().state;
    // One stream seeded here drives randomiseKnobs, so the same seed and settings give the same
    // knobs.
    juce::Random stream ((juce::int64) seed);

    juce::StringArray keys;
    for (const auto& entry : processor.getCabinetLayout())
        keys.add (entry.first);

    const auto locks = readKnobLocks (state, readSettingBool (state, "rkUseAnimLocks", false));
    // Any direction above Explore counts as musical.
    const bool musical = effectiveSoundDirection (state) > soundDirectionExplore;
    const bool arrangement = readSettingBool (state, "smartArrangement", false);
    const auto protectedIds = reknobProtectedSet (processor, locks, musical, arrangement);

    const bool melodic = readSettingBool (state, "rkMelodic", true);
    // The amount is clamped to 0.05..1.0 with a 0.45 default, the same range and default as the
    // REKNOB panel's slider.
    const float amount = (float) readSettingNumber (state, "rkAmount", 0.45, 0.05, 1.0);

    randomiseKnobs (processor, stream, keys, amount, melodic, protectedIds);
    // This runs after randomiseKnobs, with the same seed, amount and protected set.
    applySmartIdea (processor, seed, amount, true, protectedIds);

    // The name is only read back, never changed; the caller receives it through the reference it
    // passed in.
    patchName = state.getProperty ("patchName", juce::String()).toString();
    state.setProperty ("patchIdea", "reknobbed", nullptr);

    resetAnimation (processor);
    processor.notifyCablesChanged();
    return patchName;
}
