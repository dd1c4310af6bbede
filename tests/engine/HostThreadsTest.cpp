// What a plug-in host may do from threads that are not the message thread: automate every
// parameter, change programs, save and restore the state, release the instance. The
// patch itself (state tree, rack, cables, undo history) stays the message thread's.

#include "engine/PatchState.h"
#include "engine/PatchTestHelpers.h"
#include "support/HostThreads.h"

#include <gtest/gtest.h>

#include <thread>

namespace marrowind::test
{
namespace
{
/** The test's thread is the message thread, with a message loop it runs itself. */
class HostThreads : public ::testing::Test
{
protected:
    void TearDown() override
    {
        processor.reset();
        runPostedMessages();
    }

    MessageThreadScope messageThread;
    std::unique_ptr<TalvorProcessor> processor = std::make_unique<TalvorProcessor>();
};

/** What each parameter holds: a float's normalised value, exact to the bit; the value an
    on/off, whole-number or choice parameter reads as (an on/off parameter keeps a host's
    raw 0.44, which reads as off and is saved as off). */
std::vector<float> heldValues (TalvorProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const bool isFloat = dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr;
        values.push_back (isFloat || ranged == nullptr ? parameter->getValue() : ranged->convertFrom0to1 (parameter->getValue()));
    }
    return values;
}

/** Every parameter at a random normalised value, as a host's automation leaves them. */
void randomiseParameters (TalvorProcessor& p, juce::int64 seed, bool notifying)
{
    juce::Random random (seed);
    for (auto* parameter : p.getParameters())
    {
        if (notifying)
            parameter->setValueNotifyingHost (random.nextFloat());
        else
            parameter->setValue (random.nextFloat());
    }
}

bool loadsIntoAFreshProcessor (const juce::MemoryBlock& blob)
{
    TalvorProcessor copy;
    auto document = parseStateBlob (blob.getData(), static_cast<int64_t> (blob.getSize()));
    return document != nullptr && copy.loadPatchState (*document);
}
} // namespace

//==============================================================================
TEST_F (HostThreads, TheValidatorsThreadTestRunsAndTheInstanceIsReleasedCleanly)
{
    const int lastProgram = runValidatorThreadScenario (*processor, 300, 0x68a2f86);

    // The last program asked for is the one the rack holds, applied on the message thread
    // as an undoable edit.
    EXPECT_EQ (processor->getCurrentProgram(), lastProgram);
    EXPECT_EQ (processor->createPatchState()->getIntAttribute ("preset"), lastProgram);
    const auto& history = processor->getUndoHistory();
    EXPECT_GE (history.entries.size(), 2u);
    EXPECT_EQ (history.position, static_cast<int> (history.entries.size()) - 1);
    EXPECT_TRUE (loadsIntoAFreshProcessor (stateBlob (*processor)));

    processor.reset(); // released on the message thread
}

//==============================================================================
TEST_F (HostThreads, AProgramChangeFromAnotherThreadLandsOnTheMessageThreadAsOneEdit)
{
    const auto before = stateBlob (*processor);
    const auto entriesBefore = processor->getUndoHistory().entries.size();

    std::thread host ([this] { processor->setCurrentProgram (7); });
    host.join(); // the call does not wait for the message thread

    // Asked for, reported at once, applied once the message loop turns.
    EXPECT_EQ (processor->getCurrentProgram(), 7);
    EXPECT_TRUE (processor->getUndoHistory().entries.size() == entriesBefore);
    runPostedMessages();

    EXPECT_EQ (processor->getCurrentProgram(), 7);
    EXPECT_EQ (processor->getUndoHistory().entries.size(), entriesBefore + 2);
    ASSERT_TRUE (processor->undoRedo (-1));
    EXPECT_TRUE (stateBlob (*processor) == before);
}

TEST_F (HostThreads, ProgramChangesOnTheMessageThreadAreOneEditEachAndTheLatestRequestWins)
{
    processor->setCurrentProgram (3);
    EXPECT_EQ (processor->getUndoHistory().entries.size(), 2u);
    processor->setCurrentProgram (3); // the current program: nothing happens
    EXPECT_EQ (processor->getUndoHistory().entries.size(), 2u);

    std::thread host ([this] {
        for (const int program : { 10, 11, 12 })
            processor->setCurrentProgram (program);
    });
    host.join();
    runPostedMessages();

    EXPECT_EQ (processor->getCurrentProgram(), 12);
    EXPECT_EQ (processor->createPatchState()->getIntAttribute ("preset"), 12);
}

//==============================================================================
// A host restoring a project: every parameter comes back exactly, whatever the host set
// in between and from whichever thread, and also while the parameter state still has
// values of its own to flush into the tree.
TEST_F (HostThreads, ARestoreBringsEveryParameterBackExactly)
{
    struct Case
    {
        const char* title;
        bool setOnAnotherThread;
        bool notifying;
        bool restoreOnAnotherThread;
        int loopMilliseconds; // message loop between setting and restoring: pending flushes
    };

    const Case cases[] = {
        { "set and restored on the message thread", false, true, false, 0 },
        { "set from a host thread, flushed, restored on the message thread", true, true, false, 150 },
        { "set from a host thread, restored at once from it", true, true, true, 0 },
        { "set without notifying, restored from a host thread", true, false, true, 30 },
    };

    juce::int64 seed = 0x4480378;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);

        // Saved values a host gave (most are not where a real default would put them).
        randomiseParameters (*processor, ++seed, true);
        const auto saved = heldValues (*processor);
        const auto blob = stateBlob (*processor);

        const auto set = [&] { randomiseParameters (*processor, ++seed, c.notifying); };
        if (c.setOnAnotherThread)
            std::thread (set).join();
        else
            set();

        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (c.loopMilliseconds);
        runMessageLoopWhile ([&] { return juce::Time::getMillisecondCounter() < end; });

        const auto restore = [&] { processor->setStateInformation (blob.getData(), static_cast<int> (blob.getSize())); };
        if (c.restoreOnAnotherThread)
        {
            std::atomic<bool> done { false };
            std::thread host ([&] { restore(); done = true; });
            runMessageLoopWhile ([&] { return ! done.load(); });
            host.join();
        }
        else
        {
            restore();
        }

        const auto restored = heldValues (*processor);
        const auto parameters = processor->getParameters();
        int wrong = 0;
        for (size_t i = 0; i < saved.size(); ++i)
            if (restored[i] != saved[i] && ++wrong <= 5)
                ADD_FAILURE() << parameters[static_cast<int> (i)]->getName (64) << " came back at " << restored[i]
                              << " where " << saved[i] << " was saved";
        EXPECT_EQ (wrong, 0);

        // The state taken now is the one restored.
        EXPECT_TRUE (stateBlob (*processor) == blob);
    }
}

//==============================================================================
TEST_F (HostThreads, AStateTakenOnAHostThreadWhileTheUserEditsLoads)
{
    std::vector<juce::MemoryBlock> states;
    std::atomic<bool> saving { true };

    std::thread host ([&] {
        for (int i = 0; i < 20; ++i)
        {
            juce::MemoryBlock blob;
            processor->getStateInformation (blob);
            states.push_back (std::move (blob));
        }
        saving = false;
    });

    // The user plays: knobs, cables and the rack change, each an edit, between deliveries.
    juce::Random random (42);
    const auto cable = cableBetween (*processor, "osc2", 0, "out", 1);
    for (int edit = 0; saving.load(); ++edit)
    {
        processor->performEdit ([&] {
            setParameterValue (*processor, "osc1.timbre", random.nextFloat() * 10.0f);
            if (edit % 2 == 0)
                processor->addCableAndNotify (cable);
            else
                processor->removeCableAndNotify (cable);
            processor->setCabinetSize (edit % 3 == 0 ? 12 : 24);
        });
        juce::dispatchNextMessageOnSystemQueue (true);
    }
    host.join();

    ASSERT_EQ (states.size(), 20u);
    for (const auto& blob : states)
        EXPECT_TRUE (loadsIntoAFreshProcessor (blob));
}

//==============================================================================
// A host thread whose call the message thread cannot take: it is asked to stop by the
// message thread, which waits for it, or the message loop is not turning at all.
TEST_F (HostThreads, AHostCallNeverDeadlocksWithAMessageThreadWaitingForIt)
{
    struct Saver : juce::Thread
    {
        explicit Saver (TalvorProcessor& p) : juce::Thread ("host saver"), processor (p) {}
        void run() override { processor.getStateInformation (blob); }
        TalvorProcessor& processor;
        juce::MemoryBlock blob { 16, true };
    };

    // The message thread stops the thread and waits for it without turning its loop: the
    // call is given up, and nothing is written.
    Saver saver (*processor);
    saver.startThread();
    juce::Thread::sleep (50);
    EXPECT_TRUE (saver.stopThread (10000));
    EXPECT_TRUE (saver.blob.isEmpty());

    // A plain thread joined from the message thread: once the loop has not turned for a
    // while, the call runs on the calling thread, which nothing else then competes with.
    juce::MemoryBlock blob;
    std::thread ([&] { processor->getStateInformation (blob); }).join();
    EXPECT_TRUE (loadsIntoAFreshProcessor (blob));
    runPostedMessages();
}

//==============================================================================
// Destruction right after heavy traffic, with program changes still queued: the instance
// goes from the message thread and from a host thread, and nothing posted runs after.
TEST_F (HostThreads, AProcessorReleasedRightAfterHeavyTrafficFreesCleanly)
{
    for (const bool releasedOnAHostThread : { false, true })
    {
        SCOPED_TRACE (releasedOnAHostThread ? "released on a host thread" : "released on the message thread");
        auto p = std::make_unique<TalvorProcessor>();

        std::thread host ([&p] {
            juce::Random random (7);
            for (int round = 0; round < 20; ++round)
            {
                randomiseParameters (*p, random.nextInt64(), true);
                p->setCurrentProgram (random.nextInt (p->getNumPrograms()));
            }
        });
        // The loop turns a little: some requests are applied, the last may still wait.
        runMessageLoopWhile ([&] { return juce::dispatchNextMessageOnSystemQueue (true); });
        host.join();

        if (releasedOnAHostThread)
        {
            std::atomic<bool> released { false };
            std::thread releaser ([&] { p.reset(); released = true; });
            runMessageLoopWhile ([&] { return ! released.load(); });
            releaser.join();
        }
        else
        {
            p.reset();
        }

        runPostedMessages();
    }
}
} // namespace marrowind::test
