/*
 * Exercises the knob animator of TalvorProcessor: switching it on and off through the shared
 * state, the seeded draws of rate and band for each racked float knob, and what each timer tick
 * writes to the parameters. The AnimatorRig fixture builds a fresh processor with an osc1-only
 * rack for each test. It clears the held-knob and pressed-parameter registries, which are reached
 * through free functions rather than the processor, before and after each test. Ticks call
 * timerCallback directly, so results do not depend on a running message loop. PropertyWrites
 * counts how often one state property is written, which shows whether a repeated switch writes
 * again.
 */
#include "editor/widgets/PressedParameters.h"
#include "generation/Animator.h"
#include "generation/HeldKnobs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** Counts writes of one property of a tree. */
struct PropertyWrites : juce::ValueTree::Listener
{
    // Copies the ValueTree handle, which in JUCE refers to the same shared tree, and registers on
    // it; the destructor unregisters so the tree never calls back into a destroyed counter.
    PropertyWrites (juce::ValueTree t, juce::Identifier k) : tree (std::move (t)), key (std::move (k)) { tree.addListener (this); }
    ~PropertyWrites() override { tree.removeListener (this); }

    // Every property change on the tree arrives here; only changes of key are counted.
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& changed) override
    {
        if (changed == key)
            ++count;
    }

    juce::ValueTree tree;
    juce::Identifier key;
    int count = 0;
};

/** A processor whose rack holds the given modules; held and pressed sets emptied. */
struct AnimatorRig : ::testing::Test
{
    // Registries are cleared before the processor is built, so its construction and first rack see
    // no holds left by an earlier test.
    void SetUp() override
    {
        heldKnobRegistry().clear();
        pressedParameters().clear();
        processor = std::make_unique<TalvorProcessor>();
        rack ({ "osc1" });
    }

    // Clearing again after the processor is destroyed keeps this test's holds and presses out of
    // later tests in the same binary.
    void TearDown() override
    {
        processor.reset();
        heldKnobRegistry().clear();
        pressedParameters().clear();
    }

    // Places each key in its own consecutive slot: { "osc1", "envA" } puts osc1 at 0 and envA at
    // 1.
    void rack (std::initializer_list<const char*> keys)
    {
        CabinetLayout layout;
        int space = 0;
        for (const char* key : keys)
            layout.emplace_back (key, space++);
        processor->setCabinetLayout (layout);
    }

    // The tree the animation settings are kept in: animOn is read from it here, and animSpeed and
    // animAmount are written to it before the calls that use them.
    juce::ValueTree state() { return processor->getParameterState().state; }

    // Looks a parameter up by ID; the EXPECT names an unknown ID in the failure message.
    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor->getParameterState().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // getAnimator is null until animation is first switched on; after switching off it still
    // exists while the glide runs.
    TalvorProcessor::Animator& animator()
    {
        auto* a = processor->getAnimator();
        EXPECT_NE (a, nullptr);
        return *a;
    }

    // Linear search of the animator's entries by parameter ID; null means the knob is not
    // animated. The result points into the entries vector, so values needed across a refresh are
    // copied first.
    const AnimatedKnob* entryOf (const char* id)
    {
        for (const auto& entry : animator().entries)
            if (entry.parameter != nullptr && entry.parameter->getParameterID() == id)
                return &entry;
        return nullptr;
    }

    // One call stands for one 50 ms timer step, run without waiting on the real timer.
    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            animator().timerCallback();
    }

    std::unique_ptr<TalvorProcessor> processor;
};
} // namespace

// Switching on twice must reuse the same Animator and write animOn once, with the timer at 50 ms;
// two offs add only one more write, giving 2 in all.
TEST_F (AnimatorRig, SwitchingOnTwiceKeepsOneAnimatorAndWritesOnce)
{
    PropertyWrites writes (state(), "animOn");

    setAnimationOn (*processor, true);
    auto* first = processor->getAnimator();
    setAnimationOn (*processor, true);

    EXPECT_EQ (processor->getAnimator(), first);
    EXPECT_EQ (writes.count, 1);
    EXPECT_TRUE ((bool) state().getProperty ("animOn"));
    EXPECT_TRUE (first->isTimerRunning());
    EXPECT_EQ (first->getTimerInterval(), 50);

    setAnimationOn (*processor, false);
    setAnimationOn (*processor, false);
    EXPECT_EQ (writes.count, 2);
    EXPECT_FALSE ((bool) state().getProperty ("animOn"));
}

// Pins the draws of the first seed: weight is 0.8966352 × 0.12 × 0.75 + 0.03 = 0.1106972, and rate
// is (0.8678852 × 0.8 × 0.7 + 0.6) × 0.1106972 = 0.1202189. Coarse sits at 0.5, so its band runs
// from 0.15 to 0.85 and it starts at phase 0.
TEST_F (AnimatorRig, FirstSetUpDrawsFromTheFirstSeed)
{
    // The stream itself: weight first, then the rate of the first float knob.
    juce::Random stream ((juce::int64) 0x9E3779B1u);
    EXPECT_NEAR (stream.nextFloat(), 0.8966352f, 1e-6f);
    EXPECT_NEAR (stream.nextFloat(), 0.8678852f, 1e-6f);

    setAnimationOn (*processor, true);
    EXPECT_EQ (animator().seedCounter, 1u);

    const auto* coarse = entryOf ("osc1.coarse");
    ASSERT_NE (coarse, nullptr);
    EXPECT_NEAR (coarse->rate, 0.1202189f, 1e-6f); // weight 0.1106972
    EXPECT_NEAR (coarse->speedRate, coarse->rate, 1e-7f);
    EXPECT_NEAR (coarse->depth, 0.105f, 1e-6f);
    EXPECT_NEAR (coarse->centre, 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ (coarse->lower, 0.15f);
    EXPECT_FLOAT_EQ (coarse->upper, 0.85f);
    EXPECT_EQ (coarse->phase, 0.0f);

    // One tick from phase 0 moves coarse 0.0039647 above its centre of 0.5.
    tick();
    EXPECT_NEAR (parameter ("osc1.coarse").getValue(), 0.5039647f, 1e-5f);
}

// Reseeding draws from the next seed and makes seedCounter 2; refreshAnimation leaves the counter
// at 2 and keeps rate, phase and centre of each entry unchanged.
TEST_F (AnimatorRig, ReseedTakesTheNextSeedAndRefreshKeepsIt)
{
    setAnimationOn (*processor, true);
    reseedAnimation (*processor);
    EXPECT_EQ (animator().seedCounter, 2u);

    juce::Random stream ((juce::int64) 0x3C6EF362u);
    // The same two draws in the same order as for the first seed: weight falls in 0.03 to 0.12,
    // and rate is that weight times a factor from 0.6 to 1.16.
    const float weight = stream.nextFloat() * 0.12f * 0.75f + 0.03f;
    const float rate = (stream.nextFloat() * 0.8f * 0.7f + 0.6f) * weight;
    ASSERT_NE (entryOf ("osc1.coarse"), nullptr);
    EXPECT_NEAR (entryOf ("osc1.coarse")->rate, rate, 1e-6f);

    tick (3);
    // Copied by value, since refreshAnimation may replace the entries the pointer would refer to.
    const auto before = *entryOf ("osc1.coarse");
    refreshAnimation (*processor);
    EXPECT_EQ (animator().seedCounter, 2u);
    const auto* after = entryOf ("osc1.coarse");
    ASSERT_NE (after, nullptr);
    EXPECT_EQ (after->rate, before.rate);
    EXPECT_EQ (after->phase, before.phase);
    EXPECT_EQ (after->centre, before.centre);

    // A new Animator starts from the first seed again.
    setAnimationOn (*processor, false);
    setAnimationOn (*processor, true);
    EXPECT_EQ (animator().seedCounter, 1u);
    EXPECT_NEAR (entryOf ("osc1.coarse")->rate, 0.1202189f, 1e-6f);
}

// A value written by the host between ticks becomes the new centre with the phase reset to 0, and
// the next tick moves above it. A knob in pressedParameters keeps its value on every tick of the
// press, and its centre follows it.
TEST_F (AnimatorRig, AMovedOrPressedKnobBecomesTheCentre)
{
    setAnimationOn (*processor, true);
    tick (4);

    auto& coarse = parameter ("osc1.coarse");
    coarse.setValueNotifyingHost (0.3f);
    tick();
    EXPECT_FLOAT_EQ (coarse.getValue(), 0.3f);
    EXPECT_FLOAT_EQ (entryOf ("osc1.coarse")->centre, 0.3f);
    EXPECT_EQ (entryOf ("osc1.coarse")->phase, 0.0f);

    tick();
    EXPECT_GT (coarse.getValue(), 0.3f); // swings around the new centre

    auto& fine = parameter ("osc1.fine");
    const float held = fine.getValue();
    pressedParameters().insert (&fine);
    tick (5);
    EXPECT_FLOAT_EQ (fine.getValue(), held);
    EXPECT_FLOAT_EQ (entryOf ("osc1.fine")->centre, held);
    pressedParameters().erase (&fine);
}

// animSpeed 1.0 makes ten ticks carry coarse more than 0.01 from its centre. After switching off,
// the animator keeps ticking: seven ticks still leave coarse off centre, and the eighth puts it
// exactly on centre, empties entries and stops the timer.
TEST_F (AnimatorRig, SwitchingOffGlidesBackToTheCentresInEightSteps)
{
    state().setProperty ("animSpeed", 1.0, nullptr);
    setAnimationOn (*processor, true);
    tick (10);

    auto& coarse = parameter ("osc1.coarse");
    const float centre = entryOf ("osc1.coarse")->centre;
    ASSERT_GT (std::abs (coarse.getValue() - centre), 0.01f);

    // A knob turned during the glide stays where it was put.
    auto& fine = parameter ("osc1.fine");

    setAnimationOn (*processor, false);
    tick();
    // Turned after the first glide tick; the glide must not pull it back to its own centre.
    fine.setValueNotifyingHost (0.9f);
    tick (6);
    EXPECT_GT (std::abs (coarse.getValue() - centre), 1e-6f);
    EXPECT_TRUE (animator().isTimerRunning());

    tick();
    EXPECT_FLOAT_EQ (coarse.getValue(), centre);
    EXPECT_FLOAT_EQ (fine.getValue(), 0.9f);
    EXPECT_TRUE (animator().entries.empty());
    EXPECT_FALSE (animator().isTimerRunning());
}

// Even with animAmount at 1.0, osc10, which is not racked, gets no entry, and neither does
// transpose, which is not a float knob. Read through its own range, transpose must stay a whole
// number on each of 100 ticks and end at 5.
TEST_F (AnimatorRig, OnlyFloatKnobsOfRackedModulesMove)
{
    auto& other = parameter ("osc10.coarse");
    auto& transpose = parameter ("osc1.transpose");
    transpose.setValueNotifyingHost (transpose.convertTo0to1 (5.0f));
    const float otherBefore = other.getValue();

    state().setProperty ("animAmount", 1.0, nullptr);
    setAnimationOn (*processor, true);
    EXPECT_EQ (entryOf ("osc10.coarse"), nullptr);
    EXPECT_EQ (entryOf ("osc1.transpose"), nullptr);

    for (int i = 0; i < 100; ++i)
    {
        tick();
        const float real = transpose.convertFrom0to1 (transpose.getValue());
        ASSERT_EQ (real, std::round (real));
    }

    EXPECT_EQ (other.getValue(), otherBefore);
    EXPECT_FLOAT_EQ (transpose.convertFrom0to1 (transpose.getValue()), 5.0f);

    // With only osc1 racked, every remaining entry must map back to that module key.
    for (const auto& entry : animator().entries)
        EXPECT_EQ (processor->moduleKeyOfParameter (entry.parameter->getParameterID()), "osc1");
}

// A single registered hold keeps that knob out of entries while its neighbour stays in. Holding
// every float parameter with replaceHeldKnobs leaves a four-module rack with no entries, and
// twenty ticks change no parameter of any kind.
TEST_F (AnimatorRig, HeldKnobsStayStillAndNoKnobsMovesNothing)
{
    heldKnobRegistry().insert ("osc1.coarse");
    setAnimationOn (*processor, true);
    EXPECT_EQ (entryOf ("osc1.coarse"), nullptr);
    EXPECT_NE (entryOf ("osc1.fine"), nullptr);
    setAnimationOn (*processor, false);

    juce::StringArray floats;
    for (auto* p : processor->getParameters())
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (p))
            floats.add (f->getParameterID());
    replaceHeldKnobs (false, floats);

    rack ({ "osc1", "envA", "lpgA", "fltA" });
    std::vector<float> before;
    for (auto* p : processor->getParameters())
        before.push_back (p->getValue());

    setAnimationOn (*processor, true);
    EXPECT_TRUE (animator().entries.empty());
    tick (20);

    // Values are compared in the same order getParameters returned them when the snapshot was
    // taken.
    size_t i = 0;
    for (auto* p : processor->getParameters())
        EXPECT_EQ (p->getValue(), before[i++]) << p->getName (100);
}

// envA1.attack at 0.5 sits at the top of its band: upper is 0.5 and the phase starts at pi instead
// of 0, so the first tick takes it below 0.5.
TEST_F (AnimatorRig, AKnobAtTheTopOfItsBandFirstMovesDown)
{
    rack ({ "envA" });
    auto& attack = parameter ("envA1.attack");
    attack.setValueNotifyingHost (0.5f);

    setAnimationOn (*processor, true);
    const auto* entry = entryOf ("envA1.attack");
    ASSERT_NE (entry, nullptr);
    EXPECT_FLOAT_EQ (entry->upper, 0.5f);
    EXPECT_FLOAT_EQ (entry->phase, juce::MathConstants<float>::pi);

    tick();
    EXPECT_LT (attack.getValue(), 0.5f);
}

// animSpeed 1.0 scales speedRate by 2^2.5, about 5.657, and a value that is not a number leaves
// speedRate equal to the drawn rate. resetAnimation takes the second seed, as a reseed does, and
// centres coarse on the 0.7 just given to it.
TEST_F (AnimatorRig, SpeedAndResetFollowTheSettings)
{
    setAnimationOn (*processor, true);
    const float rate = entryOf ("osc1.coarse")->rate;

    state().setProperty ("animSpeed", 1.0, nullptr);
    applyAnimationSpeed (*processor);
    EXPECT_NEAR (entryOf ("osc1.coarse")->speedRate, rate * std::pow (2.0f, 2.5f), 1e-6f);

    state().setProperty ("animSpeed", "nan", nullptr);
    applyAnimationSpeed (*processor);
    EXPECT_NEAR (entryOf ("osc1.coarse")->speedRate, rate, 1e-7f);

    // A patch load's reset draws afresh around the current values.
    parameter ("osc1.coarse").setValueNotifyingHost (0.7f);
    resetAnimation (*processor);
    EXPECT_EQ (animator().seedCounter, 2u);
    EXPECT_FLOAT_EQ (entryOf ("osc1.coarse")->centre, 0.7f);

    // A cleared rack keeps only the MIDI and output modules to animate.
    processor->clearRack();
    EXPECT_EQ (entryOf ("osc1.coarse"), nullptr);
    // Without this, an empty entries list would let the loop below pass while checking nothing.
    ASSERT_FALSE (animator().entries.empty());
    for (const auto& entry : animator().entries)
        EXPECT_TRUE (entry.parameter->getParameterID().startsWith ("out.")) << entry.parameter->getParameterID();
}

// With animation never switched on, every call returns without creating an Animator, and
// setAnimationOn with false does not write animOn at all.
TEST_F (AnimatorRig, WithoutAnAnimatorTheCallsDoNothing)
{
    resetAnimation (*processor);
    reseedAnimation (*processor);
    refreshAnimation (*processor);
    applyAnimationSpeed (*processor);
    setAnimationOn (*processor, false);

    EXPECT_EQ (processor->getAnimator(), nullptr);
    EXPECT_FALSE (state().hasProperty ("animOn"));
}
