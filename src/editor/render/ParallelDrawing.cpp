#include "editor/render/ParallelDrawing.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace talvor::drawing_helpers
{
namespace
{
/** Set once the helpers have been shut down at the program's end: any later call does
    its work alone. (Constant-initialised, so it outlives every object with a destructor.) */
std::atomic<bool> ended { false };

/** One call's task as the helpers see it: it lives on the calling thread's stack until
    the call has taken back the seats no helper claimed and seen every helper leave it. */
struct SharedTask
{
    void (*task) (void*) = nullptr;
    void* context = nullptr;
    size_t seatsLeft = 0; // helpers that may still join in
    size_t running = 0;   // helpers inside the task now
    size_t joined = 0;    // helpers that took a seat
    std::exception_ptr failure;
    SharedTask* nextWaiting = nullptr;
    std::condition_variable allLeft;
};

/** The helper threads, made once and kept until the program ends. Tasks wait in a list,
    oldest first, while they have seats left; a helper that wakes takes a seat of the
    oldest, runs it and goes back to sleep when the list is empty. */
class HelperPool
{
public:
    HelperPool()
    {
        try
        {
            threads.reserve (helperCount());
            for (size_t t = 0; t < helperCount(); ++t)
                threads.emplace_back ([this] { serve(); });
        }
        catch (...)
        {
            // No more threads to be had: the ones made share the work, or the callers do it all.
        }
    }

    ~HelperPool()
    {
        ended = true;
        {
            const std::lock_guard lock (mutex);
            stopping = true;
        }
        wake.notify_all();

        for (auto& thread : threads)
            thread.join();
    }

    /** Offers the task to the helpers; false when there are none to offer it to. */
    bool offer (SharedTask& shared)
    {
        const auto seats = shared.seatsLeft;
        {
            const std::lock_guard lock (mutex);
            if (threads.empty() || stopping)
                return false;

            auto** last = &waiting;
            while (*last != nullptr)
                last = &(*last)->nextWaiting;
            *last = &shared;
        }

        for (size_t i = 0; i < seats; ++i)
            wake.notify_one();
        return true;
    }

    /** Takes back the seats no helper claimed and waits for the helpers inside to leave. */
    void finish (SharedTask& shared)
    {
        std::unique_lock lock (mutex);
        unlist (shared);
        shared.seatsLeft = 0;
        shared.allLeft.wait (lock, [&] { return shared.running == 0; });
    }

private:
    void unlist (SharedTask& shared)
    {
        for (auto** link = &waiting; *link != nullptr; link = &(*link)->nextWaiting)
        {
            if (*link == &shared)
            {
                *link = shared.nextWaiting;
                shared.nextWaiting = nullptr;
                return;
            }
        }
    }

    void serve()
    {
        std::unique_lock lock (mutex);

        for (;;)
        {
            wake.wait (lock, [this] { return stopping || waiting != nullptr; });
            if (stopping)
                return;

            auto& shared = *waiting;
            if (--shared.seatsLeft == 0)
                unlist (shared);
            ++shared.running;
            ++shared.joined;
            lock.unlock();

            std::exception_ptr failure;
            try
            {
                shared.task (shared.context);
            }
            catch (...)
            {
                failure = std::current_exception();
            }

            lock.lock();
            if (failure != nullptr && shared.failure == nullptr)
                shared.failure = failure;

            // Told while the lock is held: the caller cannot see the count reach nought, and
            // return, before this is done with its task.
            if (--shared.running == 0)
                shared.allLeft.notify_one();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    SharedTask* waiting = nullptr;
    bool stopping = false;
    std::vector<std::thread> threads;
};

HelperPool& pool()
{
    static HelperPool helpers;
    return helpers;
}
} // namespace

size_t helperCount()
{
    static const size_t count = []
    {
        const auto cores = (size_t) std::max (1u, std::thread::hardware_concurrency());
        return std::min (cores > 2 ? cores / 2 : 0, (size_t) 4);
    }();
    return count;
}

void shareWithHelpers (size_t helpersWanted, void (*task) (void*), void* context)
{
    SharedTask shared;
    shared.task = task;
    shared.context = context;
    shared.seatsLeft = std::min (helpersWanted, helperCount());

    bool offered = false;
    if (shared.seatsLeft > 0 && ! ended)
    {
        try
        {
            offered = pool().offer (shared);
        }
        catch (...)
        {
            // Helpers that cannot be had leave all of it to this thread.
        }
    }

    std::exception_ptr failure;
    try
    {
        task (context);
    }
    catch (...)
    {
        failure = std::current_exception();
    }

    if (offered)
    {
        pool().finish (shared);
        if (failure == nullptr)
            failure = shared.failure;
    }

    if (failure != nullptr)
        std::rethrow_exception (failure);
}

struct HandedTask::State
{
    SharedTask shared;
    bool offered = false;
    bool takesItems = false;
};

HandedTask::HandedTask() : state (std::make_unique<State>()) {}

HandedTask::~HandedTask()
{
    try
    {
        takeBack();
    }
    catch (...)
    {
        // Nobody is left to be told.
    }
}

void HandedTask::handOver (void (*task) (void*), void* context)
{
    hand (task, context, 1, false);
}

void HandedTask::handOutItems (void (*task) (void*), void* context)
{
    hand (task, context, helperCount(), true);
}

void HandedTask::hand (void (*task) (void*), void* context, size_t helpers, bool takesItems)
{
    jassert (! handedOver);
    auto& shared = state->shared;
    shared.task = task;
    shared.context = context;
    shared.seatsLeft = std::min (helpers, helperCount());
    shared.running = 0;
    shared.joined = 0;
    shared.failure = nullptr;
    state->offered = false;
    state->takesItems = takesItems;
    handedOver = true;

    if (shared.seatsLeft > 0 && ! ended)
    {
        try
        {
            state->offered = pool().offer (shared);
        }
        catch (...)
        {
            // No helper to be had: takeBack runs it.
        }
    }
}

void HandedTask::takeBack()
{
    if (! std::exchange (handedOver, false))
        return;

    auto& shared = state->shared;
    std::exception_ptr failure;

    // Items are taken here too while the helpers go on with theirs.
    if (state->takesItems)
    {
        try
        {
            shared.task (shared.context);
        }
        catch (...)
        {
            failure = std::current_exception();
        }
    }

    if (state->offered)
        pool().finish (shared);

    if (shared.joined == 0 && ! state->takesItems)
        shared.task (shared.context);

    if (failure == nullptr)
        failure = std::exchange (shared.failure, nullptr);

    if (failure != nullptr)
        std::rethrow_exception (failure);
}
} // namespace talvor::drawing_helpers
