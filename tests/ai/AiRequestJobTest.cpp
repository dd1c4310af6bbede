/*
 * Tests the background job behind the AI patch panel from start to finish. A job takes either a
 * pasted reply or a reply from a fake HTTP provider, builds the candidate patch on a scripted
 * processor, renders an audition, and reports its status, stage, summary and resulting patch
 * state. The test thread is the message thread, so runToTheEnd starts the job's thread and then
 * pumps messages until the job says it has finished. Further tests cover cancelling during each
 * stage, exceptions, a connection check, roll requests, and jobs that are deleted while still
 * busy, which are kept as retired until their thread ends.
 */
#include "ai/AiPatchPanel.h"
#include "ai/KeyStore.h"
#include "FakeProvider.h"
#include "ReplyBuilder.h"
#include "ScriptedProcessor.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

using namespace marrowind::test;
using namespace talvor;
using Job = AiPatchPanel::Job;

namespace
{
/** Sparse pulses of 0.1, one sample in a hundred: peak 0.1, RMS 0.01 at "out.master" 5. */
float quietPulses (juce::int64 position, int) { return position % 100 == 0 ? 0.1f : 0.0f; }

/** A sine of 0.3 on both channels: passes the audition as it is. */
float fairSine (juce::int64 position, int)
{
    // The period is 480 samples. The peak is 0.3 and the RMS is about 0.212 (0.3 divided by the
    // square root of 2).
    return 0.3f * std::sin (2.0f * juce::MathConstants<float>::pi * static_cast<float> (position % 480) / 480.0f);
}

/** A job for a pasted reply (or, with a provider, an API connection) whose candidate is
    a scripted processor loaded with its own default patch, as the panel prepares it. */
std::unique_ptr<Job> makeJob (const juce::String& replyText, bool fresh, bool keepRack,
                              std::function<float (juce::int64, int)> signal = fairSine)
{
    // The patch state is saved before the candidate moves into the job, so beforeState is the
    // candidate's own default patch.
    auto job = std::make_unique<Job>();
    auto candidate = std::make_unique<ScriptedProcessor>();
    candidate->signal = std::move (signal);
    // With a reference of 5, a master of 5 plays the signal at its written level and a master of
    // 10 doubles it, as the raised-master case checks with peak 0.2.
    candidate->masterReference = 5.0f;
    candidate->deleteMorpher();
    job->beforeState = candidate->createPatchState();
    job->candidate = std::move (candidate);
    job->fresh = fresh;
    job->keepRack = keepRack;
    job->prompt = "A soft bell.";
    // The pasted-reply kind makes the job use pastedReply. Tests with a provider switch the kind
    // and set an endpoint afterwards.
    job->connection.kind = AiConnectionKind::otherApp;
    job->pastedReply = replyText;
    return job;
}

// The cast holds only for jobs made by makeJob, whose candidate is always a ScriptedProcessor.
ScriptedProcessor& scriptOf (Job& job) { return static_cast<ScriptedProcessor&> (*job.candidate); }

/** Starts the job and runs the message loop (the test's thread is the message thread)
    until it has finished. */
bool runToTheEnd (Job& job, int timeoutMs = 60000)
{
    job.startThread();
    // pumpMessagesUntil returns false on timeout, so the callers' ASSERT stops the test instead of
    // reading a job that is still running.
    return pumpMessagesUntil ([&job] { return job.finished.load(); }, timeoutMs);
}

// Returns -1 when no PARAM has id "out.master", a value no real master level takes here.
float masterOf (const juce::XmlElement& document)
{
    for (auto* param : document.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == "out.master")
            return static_cast<float> (param->getDoubleAttribute ("value"));
    return -1.0f;
}

juce::String newRackReply (float master)
{
    return ReplyBuilder::newRack()
        .set ("modules", R"([["osc1", -2], ["out", -2]])")
        .set ("parameters", "[[\"out.master\", " + juce::String (master) + "]]")
        .set ("summary", R"("Two sparse clicks.")")
        .text();
}

// Declaration order matters: the memory store is built before the scope that installs it, and
// outlives it when torn down.
struct JobTest : ::testing::Test
{
    MemoryKeyStore keys;
    ScopedKeyStore scope { keys };
};
} // namespace

TEST_F (JobTest, AGenerationFromAPastedReplyAuditionsTheCandidate)
{
    auto job = makeJob (ReplyBuilder().set ("parameters", R"([["out.master", 6]])").text(), false, false);
    EXPECT_EQ (job->getThreadName(), "MWD Codex patch");
    ASSERT_TRUE (runToTheEnd (*job));

    EXPECT_EQ (job->status, "");
    // Stage 3 means the job got through the audition. Exactly one render ran, and the candidate
    // ends with no morpher or animator.
    EXPECT_EQ (job->stage.load(), 3);
    EXPECT_EQ (job->summary, "A soft choir.");
    // The name and summary are ReplyBuilder's defaults. The name is also written into the
    // after-state as "patchName".
    EXPECT_EQ (job->reply["name"].toString(), "Glass Choir");
    ASSERT_NE (job->afterState, nullptr);
    EXPECT_EQ (job->afterState->getStringAttribute ("patchName"), "Glass Choir");
    EXPECT_FLOAT_EQ (masterOf (*job->afterState), 6.0f);
    EXPECT_EQ (job->audition.audio.getNumSamples(), 1152000);
    EXPECT_EQ (job->audition.message, "");
    EXPECT_EQ (scriptOf (*job).preparations.load(), 1);
    EXPECT_EQ (job->candidate->getMorpher(), nullptr);
    EXPECT_EQ (job->candidate->getAnimator(), nullptr);
}

TEST_F (JobTest, TheMasterIsRaisedOnceForAQuietNewPatch)
{
    struct Case
    {
        const char* what;
        bool fresh;
        float master;
        std::function<float (juce::int64, int)> signal;
        // renders counts the candidate's preparations, one for each audition render, and note is
        // whether the summary ends with the sentence about raising the master.
        float expectedMaster;
        int renders;
        bool note;
        juce::String status;
    };

    // Silence still leaves an after-state, but the status carries this sentence.
    const juce::String notEnough = "The candidate did not produce enough sound. Try asking for a self-playing patch with connected output.";
    const Case cases[] = {
        // g = min (0.65 / 0.1, 0.04 / 0.01) = 4, so 5 becomes min (2 x 5, 10) = 10.
        { "quiet new patch", true, 5.0f, quietPulses, 10.0f, 2, true, "" },
        // 9.95 would only reach 10: not more than 0.1 above it.
        { "nearly full master", true, 9.95f, quietPulses, 9.95f, 1, false, "" },
        { "an edit", false, 5.0f, quietPulses, 5.0f, 1, false, "" },
        { "silence", true, 5.0f, [] (juce::int64, int) { return 0.0f; }, 5.0f, 1, false, notEnough },
    };

    for (const auto& c : cases)
    {
        const auto replyText = c.fresh ? newRackReply (c.master)
                                       : ReplyBuilder().set ("parameters", "[[\"out.master\", " + juce::String (c.master) + "]]").text();
        auto job = makeJob (replyText, c.fresh, false, c.signal);
        ASSERT_TRUE (runToTheEnd (*job)) << c.what;

        EXPECT_EQ (job->status, c.status) << c.what;
        EXPECT_EQ (scriptOf (*job).preparations.load(), c.renders) << c.what;
        ASSERT_NE (job->afterState, nullptr) << c.what;
        EXPECT_NEAR (masterOf (*job->afterState), c.expectedMaster, 1.0e-4) << c.what;
        EXPECT_EQ (job->summary.endsWith (" MWD raised the master level for a clearer audition."), c.note) << c.what;
        // Only the raised case renders twice. The second render's peak and RMS replace the
        // first's, and the reply's summary gets the note appended.
        if (c.renders == 2)
        {
            // The second render replaced the first: twice as loud through the scripted master.
            EXPECT_NEAR (job->audition.peak, 0.2, 1.0e-6);
            EXPECT_NEAR (job->audition.rms, 0.02, 1.0e-4);
            EXPECT_EQ (job->summary, "Two sparse clicks. MWD raised the master level for a clearer audition.");
        }
    }
}

TEST_F (JobTest, AReplyThatDoesNotFitNeedsAnotherTry)
{
    auto job = makeJob (ReplyBuilder().set ("modules", R"([["zzz9", 3]])").text(), false, false);
    ASSERT_TRUE (runToTheEnd (*job));
    EXPECT_EQ (job->status, "Candidate needs another try: Unknown or duplicate module: zzz9");
    EXPECT_EQ (job->afterState, nullptr);
    // A reply that fails to fit never reaches the audition: there is no after-state and no render.
    EXPECT_EQ (scriptOf (*job).preparations.load(), 0);

    // A reply that is no patch at all is reported as it is.
    job = makeJob ("Sorry, I cannot help with that.", false, false);
    // A reply that is not JSON stops at stage 2 with the plain-text message.
    ASSERT_TRUE (runToTheEnd (*job));
    EXPECT_EQ (job->status, "The response is not a complete JSON patch. Copy the full JSON response or try generating again.");
    EXPECT_EQ (job->stage.load(), 2);
}

TEST_F (JobTest, AnExceptionEndsTheJobWithTheCatchAllSentence)
{
    auto job = makeJob (ReplyBuilder().text(), false, false);
    // The bad_alloc from the tenth block is caught inside the job, which still sets finished and
    // reports the catch-all sentence.
    scriptOf (*job).onBlock = [] (int block) {
        if (block == 10)
            throw std::bad_alloc();
    };
    ASSERT_TRUE (runToTheEnd (*job));
    EXPECT_EQ (job->status, "The request could not finish. Your prompt is saved and your patch is unchanged.");
    EXPECT_TRUE (job->finished.load());
}

TEST_F (JobTest, ACancelWhileBuildingThePromptSendsNothing)
{
    FakeProvider server ([] (const FakeProvider::Request&) { return FakeProvider::Response(); });
    auto job = makeJob ({}, false, false);
    job->connection.kind = AiConnectionKind::chatApi;
    job->connection.endpoint = server.url ("/v1/chat/completions");
    job->connection.model = "m";

    // The message thread is busy (not pumping): the job waits for it to build the prompt,
    // and the stop request ends that wait.
    job->startThread();
    // The test does not pump messages here, so the job stays waiting for the message thread to
    // build its prompt. The loop only waits (at most about 5 s) for stage 1.
    for (int waited = 0; job->stage.load() != 1 && waited < 5000; ++waited)
        juce::Thread::sleep (1);
    job->signalThreadShouldExit();
    // Stopping the thread ends the wait, so no request reaches the server and the reply stays
    // void.
    ASSERT_TRUE (job->waitForThreadToExit (5000));
    EXPECT_TRUE (job->finished.load());
    EXPECT_EQ (job->status, "Cancelled.");
    EXPECT_TRUE (job->reply.isVoid());
    EXPECT_TRUE (server.requests().empty());
}

TEST_F (JobTest, ACancelDuringTheRequestOrTheAuditionLeavesThePatchUnchanged)
{
    FakeProvider server ([] (const FakeProvider::Request&) {
        FakeProvider::Response r;
        r.stall = true;
        return r;
    });

    auto job = makeJob ({}, false, false);
    job->connection.kind = AiConnectionKind::chatApi;
    job->connection.endpoint = server.url ("/v1/chat/completions");
    job->connection.model = "m";
    job->startThread();
    // The server stalls, so the job is left waiting for the reply with the request already sent,
    // which is the state to cancel in.
    ASSERT_TRUE (pumpMessagesUntil ([&job, &server] { return job->stage.load() == 2 && ! server.requests().empty(); }, 10000));
    EXPECT_TRUE (server.requests().front().body.contains ("A soft bell."));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    job->signalThreadShouldExit();
    ASSERT_TRUE (pumpMessagesUntil ([&job] { return job->finished.load(); }, 5000));
    // A stalled read is given up at once, not when the request times out; the margin is
    // for a loaded machine.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 3000.0);
    EXPECT_EQ (job->status, "Cancelled. Your patch is unchanged.");

    // During the audition.
    job = makeJob (ReplyBuilder().text(), false, false);
    auto* raw = job.get();
    // The raw pointer stays valid because the job outlives its render. The stop is asked for
    // inside block 50 and no later block is rendered, giving 51 blocks in total.
    scriptOf (*job).onBlock = [raw] (int block) {
        if (block == 50)
            raw->signalThreadShouldExit();
    };
    ASSERT_TRUE (runToTheEnd (*job));
    EXPECT_EQ (job->status, "Cancelled. Your patch is unchanged.");
    EXPECT_EQ (scriptOf (*job).blocksRendered.load(), 51);
}

TEST_F (JobTest, AProviderGenerationReportsProgress)
{
    FakeProvider server ([] (const FakeProvider::Request&) {
        FakeProvider::Response r;
        // The answer trickles in across a second boundary, in more than one read's worth.
        r.body = juce::String::repeatedString (" ", 20000) + R"({"choices":[{"message":{"content":)"
               + juce::JSON::toString (ReplyBuilder().text()) + "}}]}";
        // The 20000 leading spaces push the reply past the 16384-byte pause point. The 1.5 s pause
        // makes the elapsed time reach at least one second while data is arriving.
        r.pauseAfterBytes = 16384;
        r.pauseMs = 1500;
        return r;
    });

    auto job = makeJob ({}, false, false);
    job->connection.kind = AiConnectionKind::chatApi;
    job->connection.endpoint = server.url ("/v1/chat/completions");
    job->connection.model = "m";
    job->connection.apiKey = "typed-key";
    ASSERT_TRUE (runToTheEnd (*job));
    EXPECT_EQ (job->status, "");
    EXPECT_TRUE (job->receiving.load());
    EXPECT_GE (job->elapsedSeconds.load(), 1);
    EXPECT_LE (job->secondsSinceData.load(), job->elapsedSeconds.load());
    ASSERT_EQ (server.requests().size(), 1u);
    // The typed key goes out as a Bearer authorization header.
    EXPECT_EQ (server.requests().front().header ("authorization"), "Bearer typed-key");
    EXPECT_NE (job->afterState, nullptr);
}

TEST_F (JobTest, AConnectionCheckOnlyAsksForTheModels)
{
    FakeProvider server ([] (const FakeProvider::Request&) {
        FakeProvider::Response r;
        r.body = R"({"data":[]})";
        return r;
    });

    auto check = std::make_unique<Job>();
    // A connection check sends only a models request, to /v1/models under the same host, and stays
    // at stage 0.
    check->checkOnly = true;
    check->connection.kind = AiConnectionKind::claudeApi;
    check->connection.endpoint = server.url ("/v1/messages");
    check->connection.model = "m";
    ASSERT_TRUE (runToTheEnd (*check));
    EXPECT_EQ (check->status, "");
    EXPECT_EQ (check->stage.load(), 0);
    EXPECT_EQ (server.requests().front().path, "/v1/models");

    check = std::make_unique<Job>();
    check->checkOnly = true;
    check->connection.kind = AiConnectionKind::otherApp;
    // A pasted-reply connection has nothing to check, so the job reports this sentence.
    ASSERT_TRUE (runToTheEnd (*check));
    EXPECT_EQ (check->status, "Choose an API connection.");
}

TEST_F (JobTest, ARollRequestShapesTheReplyAndTheCandidate)
{
    AiRollRequest roll;
    roll.repatch = false;
    roll.caseSize = 8;
    roll.theme = 5;
    roll.cableTheme = 2;
    roll.soundDirection = 2;
    roll.tempo = 123.5;
    roll.lockedControls = { "osc1.coarse" };

    // The reply asks for MIDI and sets the locked osc1.coarse. The roll overrides the first and
    // drops the second, leaving one parameter row.
    auto job = makeJob (ReplyBuilder::newRack()
                            .set ("modules", R"([["osc1", -2], ["out", -2]])")
                            .set ("parameters", R"([["osc1.coarse", 3], ["out.master", 5]])")
                            .set ("midiRequired", "true")
                            .text(),
                        true, false);
    job->rollRequest = roll;
    ASSERT_TRUE (runToTheEnd (*job));
    ASSERT_EQ (job->status, "");

    EXPECT_EQ (static_cast<int> (job->reply["caseSize"]), 8);
    EXPECT_FALSE (static_cast<bool> (job->reply["midiRequired"]));
    EXPECT_TRUE (scriptOf (*job).midiSeen.empty()); // no note: MIDI is never required of a roll
    EXPECT_EQ (job->reply["parameters"].size(), 1);

    const auto& after = *job->afterState;
    // The roll's tempo, direction, theme, cable theme and case size end up in the after-state, and
    // "patchIdea" is "AI Random" because it is not a repatch.
    EXPECT_EQ (after.getDoubleAttribute ("generationTempo"), 123.5);
    EXPECT_EQ (after.getIntAttribute ("lastSoundDirection"), 2);
    EXPECT_EQ (after.getStringAttribute ("patchIdea"), "AI Random");
    EXPECT_EQ (after.getIntAttribute ("theme"), 5);
    EXPECT_EQ (after.getIntAttribute ("cableway"), 2);
    EXPECT_EQ (after.getChildByName ("CABINET")->getIntAttribute ("size"), 8);
}

TEST_F (JobTest, DeletingAJobStuckInAStalledRequestReturnsCleanly)
{
    FakeProvider server ([] (const FakeProvider::Request&) {
        FakeProvider::Response r;
        r.stall = true;
        return r;
    });

    auto job = makeJob ({}, false, false);
    job->connection.kind = AiConnectionKind::chatApi;
    job->connection.endpoint = server.url ("/v1/chat/completions");
    job->connection.model = "m";
    job->startThread();
    ASSERT_TRUE (pumpMessagesUntil ([&server] { return ! server.requests().empty(); }, 10000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // Deleting a job whose request has stalled must return within 2 s and leave no retired job
    // behind.
    job.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
    EXPECT_EQ (Job::numRetiredJobsRunning(), 0);
}

TEST_F (JobTest, AJobThatOutlastsTheStopWaitIsKeptUntilItEnds)
{
    // A render that ignores the stop request for longer than the stop wait: one block that
    // goes on until the test lets it end.
    auto job = makeJob (ReplyBuilder().text(), false, false);
    // The flags are shared pointers so the block callback holds its own copies, which stay valid
    // however long the retired job keeps running.
    const auto inSlowBlock = std::make_shared<std::atomic<bool>> (false);
    const auto letItEnd = std::make_shared<std::atomic<bool>> (false);
    const auto slowBlockDone = std::make_shared<std::atomic<bool>> (false);
    scriptOf (*job).onBlock = [inSlowBlock, letItEnd, slowBlockDone] (int block) {
        if (block == 1)
        {
            *inSlowBlock = true;
            // The block waits for the test's go-ahead but gives up after 60 s, so a failed test
            // cannot hang forever.
            for (int waited = 0; ! letItEnd->load() && waited < 60000; waited += 5)
                juce::Thread::sleep (5);
            *slowBlockDone = true;
        }
    };
    job->startThread();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return inSlowBlock->load(); }, 20000));

    const auto start = juce::Time::getMillisecondCounterHiRes();
    // reset() waits about Job::stopWaitMs for the thread and then gives up. The job is left
    // running and counted as retired rather than freed.
    job.reset();
    const auto waited = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_GE (waited, Job::stopWaitMs - 50.0);
    EXPECT_LT (waited, Job::stopWaitMs + 5000.0); // gives up, however busy the machine
    EXPECT_FALSE (slowBlockDone->load()); // not killed, not freed: still running
    EXPECT_EQ (Job::numRetiredJobsRunning(), 1);

    // The keeper deletes it from the message loop once its thread has ended.
    letItEnd->store (true);
    // Once the slow block ends, the job's thread finishes and the keeper deletes it on the message
    // loop, bringing the retired count back to 0.
    EXPECT_TRUE (pumpMessagesUntil ([] { return Job::numRetiredJobsRunning() == 0; }, 20000));
    EXPECT_TRUE (slowBlockDone->load());
    // With no retired jobs left, a zero wait succeeds.
    EXPECT_TRUE (Job::waitForRetiredJobs (0));
}
