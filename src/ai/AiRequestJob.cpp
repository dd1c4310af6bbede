/*
 * Runs one AI patch request on its own thread, either a connection check or a generation that
 * builds the prompt, gets a reply (pasted or from a provider), applies it to a candidate processor
 * and auditions the result. The job thread hands its results back through atomics (stage, progress
 * figures, finished) and plain fields (status, reply, audition, summary, afterState). Prompt
 * building, applying the patch and the master raise run under a MessageManagerLock. The audition
 * runs on the job thread. Jobs end through retire(), which asks the thread to exit and waits
 * stopWaitMs. A job still running at that point on the message thread passes to a keeper, which
 * deletes it on a 100 ms timer once its thread has ended.
 */
#include "ai/AiPatchPanel.h"

#include "ai/AiReply.h"

#include <cmath>
#include <mutex>
#include <vector>

namespace talvor
{

namespace
{
using Job = AiPatchPanel::Job;

/** Holds retired jobs whose threads were still running after the stop wait, and deletes
    each on the message thread once its thread has ended. At shutdown it waits for the
    rest: every one of them has been asked to stop, so each ends at its next check. */
class JobKeeper : public juce::DeletedAtShutdown,
                  private juce::Timer
{
public:
    /** The keeper, created on first use (message thread). */
    static JobKeeper& get()
    {
        // Created without a lock; retire() only reaches this on the message thread, so two callers
        // never race here.
        if (instance == nullptr)
            instance = new JobKeeper();
        return *instance;
    }

    static JobKeeper* getIfExists() { return instance; }

    // The keeper is deleted at shutdown. Every job it still holds was signalled before it was
    // kept, so each unbounded wait below ends at that job's next exit check.
    ~JobKeeper() override
    {
        stopTimer();
        for (auto* job : takeAll())
        {
            job->waitForThreadToExit (-1);
            delete job;
        }
        // Cleared so that getIfExists() returns null after shutdown, and the static counters
        // report no retired jobs.
        instance = nullptr;
    }

    // Takes ownership of the job. Restarting the 100 ms timer on each call revives the sweep after
    // deleteEnded() has stopped it.
    void keep (Job* job)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            jobs.push_back (job);
        }
        startTimer (100);
    }

    // Counts every kept job, including ones that have ended but have not yet been swept by the
    // timer.
    int numRunning()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return static_cast<int> (jobs.size());
    }

    /** Deletes the jobs whose threads have ended; true when none is left. */
    bool deleteEnded()
    {
        // Ended jobs are collected under the lock and deleted after it is released, so destructors
        // never run while the list is locked.
        std::vector<Job*> ended;
        bool empty = false;
        {
            const std::lock_guard<std::mutex> guard (lock);
            for (auto it = jobs.begin(); it != jobs.end();)
            {
                if (! (*it)->isThreadRunning())
                {
                    ended.push_back (*it);
                    it = jobs.erase (it);
                }
                else
                {
                    ++it;
                }
            }
            empty = jobs.empty();
        }

        for (auto* job : ended)
            delete job;
        return empty;
    }

private:
    JobKeeper() = default;

    // The timer stops itself once the list is empty; keep() starts it again.
    void timerCallback() override
    {
        if (deleteEnded())
            stopTimer();
    }

    std::vector<Job*> takeAll()
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Empties the list in one step, so the destructor can wait on and delete the jobs without
        // holding the lock.
        return std::exchange (jobs, {});
    }

    static inline JobKeeper* instance = nullptr;
    std::mutex lock;
    std::vector<Job*> jobs;
};

// False when no MessageManager exists yet, for example in a test or a tool without a GUI.
bool isMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}
} // namespace

//==============================================================================
Job::Job() : juce::Thread ("MWD Codex patch")
{
}

Job::~Job()
{
    // Never a forced stop: a killed thread would leave the candidate, the provider
    // request and its watchdog half-way. retire() keeps a slow job until it has ended,
    // so this wait only lasts long for a job deleted without it.
    signalThreadShouldExit();
    // A short wait first, then an unbounded one; the job is never deleted while its thread still
    // runs.
    if (! waitForThreadToExit (stopWaitMs))
        waitForThreadToExit (-1);
}

void Job::retire (Job* job)
{
    if (job == nullptr)
        return;

    job->signalThreadShouldExit();
    // Off the message thread, the job is deleted here and its destructor blocks this caller until
    // the thread ends. The keeper relies on a message-thread timer, so it is used only from the
    // message thread.
    if (job->waitForThreadToExit (stopWaitMs) || ! isMessageThread())
    {
        delete job;
        return;
    }

    JobKeeper::get().keep (job);
}

int Job::numRetiredJobsRunning()
{
    auto* keeper = JobKeeper::getIfExists();
    return keeper != nullptr ? keeper->numRunning() : 0;
}

// Sweeps every 5 ms until no retired job is left. A negative timeout waits for as long as it
// takes. Returns true at once when no keeper was ever created.
bool Job::waitForRetiredJobs (int timeoutMs)
{
    auto* keeper = JobKeeper::getIfExists();
    if (keeper == nullptr)
        return true;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    while (! keeper->deleteEnded())
    {
        if (timeoutMs >= 0 && juce::Time::getMillisecondCounterHiRes() - start >= timeoutMs)
            return false;
        juce::Thread::sleep (5);
    }
    return true;
}

//==============================================================================
void Job::run()
{
    // Any exception becomes the generic status. finished is set last, after status and the results
    // have been written.
    try
    {
        if (checkOnly)
        {
            // The check sends no prompt and reports no progress; an empty message means the
            // connection answered.
            const auto result = sendProviderRequest (connection, {}, [this] { return threadShouldExit(); }, {}, true, requestLimits);
            status = result.message;
        }
        else
        {
            runGeneration();
        }
    }
    catch (...)
    {
        status = AiJobText::couldNotFinish;
    }

    finished.exchange (true);
}

void Job::runGeneration()
{
    const auto cancelTest = [this] { return threadShouldExit(); };
    // Called from the provider's watchdog thread, so each figure goes into its own atomic.
    const auto progress = [this] (ai::CodexPatchClient::Progress p) {
        elapsedSeconds.exchange (p.elapsedSeconds);
        secondsSinceData.exchange (p.secondsSinceData);
        receiving.exchange (p.receiving);
    };

    // A generation needs its candidate and the patch it starts from.
    if (candidate == nullptr || beforeState == nullptr)
    {
        status = AiJobText::couldNotFinish;
        return;
    }

    // 1. and 2. The prompt, from the candidate.
    stage.exchange (1);
    juce::String builtPrompt;
    {
        // The lock attempt is abandoned when this thread is asked to exit; a lock that was not
        // gained is treated as a cancel before anything is sent.
        const juce::MessageManagerLock mml (this);
        if (! mml.lockWasGained())
        {
            status = AiJobText::cancelledBeforeSending;
            return;
        }
        builtPrompt = buildPatchPrompt (*candidate, prompt, fresh, keepRack);
    }

    if (threadShouldExit())
    {
        status = AiJobText::cancelledBeforeSending;
        return;
    }

    // 3. and 4. The reply: pasted, or from the provider.
    stage.exchange (2);
    // otherApp never touches the network: the pasted reply is parsed here. Every other kind goes
    // to the provider with the cancel test and progress callback.
    const auto got = connection.kind == AiConnectionKind::otherApp
                         ? extractPatchText (pastedReply, false, AiConnectionKind::otherApp)
                         : sendProviderRequest (connection, builtPrompt, cancelTest, progress, false, requestLimits);
    // An empty message means the reply gave a usable patch; any text stops the job before the
    // patch is applied.
    status = got.message;
    reply = got.patch;

    // 5. Apply it to the candidate and listen to it.
    if (status.isEmpty() && ! threadShouldExit())
    {
        bool applied = false;
        {
            const juce::MessageManagerLock mml (this);
            if (mml.lockWasGained())
            {
                // The roll request adjusts the reply before the patch is applied, so the applied
                // patch already follows it.
                if (rollRequest.has_value())
                    enforceRollRequest (*rollRequest, reply);

                stage.exchange (3);
                // A non-empty problem leaves the job at needsAnotherTry followed by that text, and
                // skips the audition.
                const auto problem = applyAiPatch (*candidate, *beforeState, reply, fresh, keepRack);
                if (problem.isNotEmpty())
                {
                    status = AiJobText::needsAnotherTry + problem;
                }
                else
                {
                    applied = true;
                    if (rollRequest.has_value())
                    {
                        // The roll's tempo, sound direction and kind are recorded on the
                        // candidate's state tree.
                        auto state = candidate->getParameterState().state;
                        state.setProperty ("generationTempo", rollRequest->tempo, nullptr);
                        state.setProperty ("lastSoundDirection", rollRequest->soundDirection, nullptr);
                        state.setProperty ("patchIdea", rollRequest->repatch ? "AI Repatch" : "AI Random", nullptr);
                    }
                }
            }
        }

        if (applied)
        {
            const bool midiRequired = static_cast<bool> (reply["midiRequired"]);
            // Runs on this thread without the message lock, so a long render does not block the
            // GUI.
            auto result = auditionCandidate (*candidate, midiRequired, cancelTest);

            bool raised = false;
            bool gained = false;
            {
                const juce::MessageManagerLock mml (this);
                gained = mml.lockWasGained();
                if (gained)
                {
                    // A negative value means no raise is made.
                    const float master = masterRaiseFor (result);
                    if (master >= 0.0f)
                    {
                        auto* parameter = candidate->getParameterState().getParameter ("out.master");
                        parameter->setValueNotifyingHost (parameter->convertTo0to1 (master));
                        raised = true;
                    }
                }
            }

            // Rendered again so that the stored audition and its verdict match the raised level.
            if (raised)
                result = auditionCandidate (*candidate, midiRequired, cancelTest);

            audition = std::move (result);
            status = audition.message;

            // afterState is captured only when the earlier lock succeeded; a cancel in between
            // leaves it unset.
            if (gained)
            {
                const juce::MessageManagerLock mml (this);
                if (mml.lockWasGained())
                    afterState = candidate->createPatchState();
            }

            summary = reply["summary"].toString();
            if (raised)
                summary << AiJobText::masterRaised;
        }
    }

    // 6. A stop request wins over whatever happened meanwhile.
    if (threadShouldExit())
        status = AiJobText::cancelled;
}

// Only fresh patches that sound quiet but valid are raised. Example: peak 0.1, rms 0.01, current
// master 1: g = min(6.5, 4) = 4, sqrt(4)·1 = 2, and 2 > 1.1, so the result is 2.
float Job::masterRaiseFor (const AuditionResult& result)
{
    if (! fresh)
        return -1.0f;

    // Audible but soft: RMS of at least 0.00001 and below 0.02, with the peak below 0.3.
    const bool quietEnough = result.rms >= 0.00001 && result.rms < 0.02 && result.peak < 0.3;
    // The prefix matches the "not enough sound" verdict of auditionCandidate, so that verdict
    // still allows a raise.
    const bool judgedQuietOrFine = result.message.isEmpty() || result.message.startsWith ("The candidate did not produce enough sound");
    if (! quietEnough || ! judgedQuietOrFine)
        return -1.0f;

    auto* parameter = candidate->getParameterState().getParameter ("out.master");
    if (parameter == nullptr)
        return -1.0f;

    const float m = parameter->convertFrom0to1 (parameter->getValue());
    // g is the smaller of the gains that would bring the peak to 0.65 or the RMS to 0.04. The
    // 0.001 floor keeps the divisors from reaching zero.
    const float g = juce::jmin (0.65f / juce::jmax (static_cast<float> (result.peak), 0.001f),
                                0.04f / juce::jmax (static_cast<float> (result.rms), 0.001f));
    // Only the square root of the gain is applied, capped at 10. The raise counts only when it
    // adds more than 0.1.
    const float raised = juce::jmin (std::sqrt (g) * m, 10.0f);
    return raised > m + 0.1f ? raised : -1.0f;
}

} // namespace talvor
