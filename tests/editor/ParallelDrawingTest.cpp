// A new rack's cable and flow layers are drawn in bands of rows on a few threads, each
// through its own view of the layer's pixels. Drawn that way, every pixel must come out
// exactly as drawing the same shapes in one go makes it, wherever the bands fall.

#include "editor/render/ParallelDrawing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace
{
constexpr float drawingScale = 0.776f;

/** Where the shapes lie (before the scale): small ones, as plugs are, many rows apart. */
std::vector<juce::Point<float>> shapePlaces()
{
    std::vector<juce::Point<float>> places;
    juce::Random random (31);
    for (int i = 0; i < 90; ++i)
        places.push_back ({ random.nextFloat() * 860.0f, random.nextFloat() * 640.0f });
    return places;
}

/** Gradient ellipses, short strokes and translucent fills over each other, drawn through
    a scale as the layers are, at fractions of a pixel. */
void drawShapes (juce::Graphics& g)
{
    g.addTransform (juce::AffineTransform::scale (drawingScale));
    juce::Random random (7);

    for (const auto p : shapePlaces())
    {
        const auto colour = juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                          (juce::uint8) random.nextInt (256), (juce::uint8) (80 + random.nextInt (176)));
        juce::Path curve;
        curve.startNewSubPath (p.x, p.y);
        curve.cubicTo (p.x + 12.0f, p.y + 9.0f, p.x - 8.0f, p.y + 14.0f, p.x + 3.0f, p.y + 21.0f);
        g.setColour (colour);
        g.strokePath (curve, juce::PathStrokeType (4.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        g.setGradientFill (juce::ColourGradient (colour.brighter(), p.x - 3.0f, p.y - 4.0f, colour.darker(), p.x + 4.0f,
                                                 p.y + 5.0f, true));
        g.fillEllipse (p.x - 7.3f, p.y - 7.3f, 14.6f, 14.6f);
        g.setColour (colour.withAlpha (0.3f));
        g.fillRect (juce::Rectangle<float> (p.x, p.y, 9.3f, 13.7f));
    }
}

/** The rows each shape covers, with a pixel to spare. */
std::vector<juce::Range<int>> shapeRows()
{
    std::vector<juce::Range<int>> rows;
    for (const auto p : shapePlaces())
    {
        const auto box = (juce::Rectangle<float> (p.x - 10.0f, p.y - 10.0f, 24.0f, 35.0f) * drawingScale)
                             .getSmallestIntegerContainer()
                             .expanded (1);
        rows.push_back ({ box.getY(), box.getBottom() });
    }
    return rows;
}

juce::Image blank()
{
    return juce::Image (juce::Image::ARGB, 701, 529, true);
}

juce::RectangleList<int> clipOf (const std::vector<juce::Rectangle<int>>& areas)
{
    juce::RectangleList<int> clip;
    for (const auto& area : areas)
        clip.addWithoutMerging (area);
    return clip;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                ++differing;
    return differing;
}

/** Holds every helper, and the thread that shares with them, inside items of one call
    until released (at the latest when it goes). */
class EveryHelperHeld
{
public:
    EveryHelperHeld()
        : helpers (talvor::drawing_helpers::helperCount()), holder ([this]
          {
              talvor::forEachOnThreads (helpers + 1, 1, [this] (size_t)
              {
                  std::unique_lock lock (mutex);
                  ++blocked;
                  changed.notify_all();
                  changed.wait (lock, [this] { return released; });
              });
          })
    {
        std::unique_lock lock (mutex);
        changed.wait (lock, [this] { return blocked == helpers + 1; });
    }

    ~EveryHelperHeld() { release(); }

    void release()
    {
        {
            const std::lock_guard lock (mutex);
            released = true;
        }
        changed.notify_all();

        if (holder.joinable())
            holder.join();
    }

private:
    const size_t helpers;
    std::mutex mutex;
    std::condition_variable changed;
    size_t blocked = 0;
    bool released = false;
    std::thread holder;
};
} // namespace

TEST (ParallelDrawing, ShapesDrawnInBandsOfRowsAreThePixelsDrawnInOneGo)
{
    const std::vector<std::vector<juce::Rectangle<int>>> cases {
        { { 0, 0, 701, 529 } },                                               // the whole image
        { { 10, 3, 200, 500 }, { 300, 40, 380, 33 }, { 250, 450, 451, 79 } }, // areas apart, across bands
    };

    for (size_t c = 0; c < cases.size(); ++c)
    {
        const auto& areas = cases[c];
        auto whole = blank();
        {
            juce::Graphics g (whole);
            g.reduceClipRegion (clipOf (areas));
            drawShapes (g);
        }

        auto banded = blank();
        int bandsDrawn = 0;
        {
            const juce::Image::BitmapData pixels (banded, juce::Image::BitmapData::readWrite);
            std::atomic<int> drawn { 0 };
            const auto drawBand = [&drawn] (const std::vector<juce::Rectangle<int>>& within, const juce::Image& view)
            {
                ++drawn;
                juce::Graphics g (view);
                g.reduceClipRegion (clipOf (within));
                drawShapes (g);
            };
            talvor::drawInBandsOnThreads (pixels, areas, shapeRows(), drawBand);
            bandsDrawn = drawn;
        }

        EXPECT_GT (bandsDrawn, 1) << "case " << c;
        EXPECT_EQ (differingPixels (whole, banded), 0) << "case " << c;
    }
}

TEST (ParallelDrawing, EveryItemIsDoneOnce)
{
    for (const size_t count : { (size_t) 0, (size_t) 1, (size_t) 7, (size_t) 2000 })
    {
        auto done = std::make_unique<std::atomic<int>[]> (count + 1);
        talvor::forEachOnThreads (count, 4, [&] (size_t i) { ++done[i]; });

        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ (done[i].load(), 1) << "item " << i << " of " << count;
        EXPECT_EQ (done[count].load(), 0);
    }
}

namespace
{
/** Counts of the items of one call, checked once the call has returned. */
struct ItemCounts
{
    explicit ItemCounts (size_t itemCount) : count (itemCount), done (std::make_unique<std::atomic<int>[]> (itemCount)) {}

    void take (size_t i)
    {
        // A little work of its own, so that calls overlap and helpers come and go.
        volatile float sink = 0.0f;
        for (int k = 0; k < 200; ++k)
            sink = sink + (float) k;
        ++done[i];
    }

    int wrongCounts() const
    {
        int wrong = 0;
        for (size_t i = 0; i < count; ++i)
            wrong += done[i].load() != 1 ? 1 : 0;
        return wrong;
    }

    size_t count;
    std::unique_ptr<std::atomic<int>[]> done;
};
} // namespace

TEST (ParallelDrawing, EveryItemIsDoneOnceWhenCallsComeAtOnceOrFromInsideItems)
{
    struct Case
    {
        const char* name;
        int callers;         // threads making calls at the same time
        size_t outerItems;   // items of each call (0: the call's items make no calls)
        size_t innerItems;   // items of a call made from inside an item
        size_t itemsPerThread;
    };

    const Case cases[] = {
        { "calls at once", 4, 0, 700, 2 },
        { "calls inside items", 1, 12, 300, 4 },
        { "calls at once, calls inside items", 3, 9, 150, 1 },
        { "calls inside items too few to share", 2, 5, 3, 8 },
    };

    for (const auto& c : cases)
    {
        std::vector<std::thread> callers;
        std::atomic<int> wrong { 0 };

        for (int t = 0; t < c.callers; ++t)
        {
            callers.emplace_back ([&]
            {
                for (int call = 0; call < 25; ++call)
                {
                    if (c.outerItems == 0)
                    {
                        ItemCounts items (c.innerItems);
                        talvor::forEachOnThreads (items.count, c.itemsPerThread, [&] (size_t i) { items.take (i); });
                        wrong += items.wrongCounts();
                        continue;
                    }

                    ItemCounts outer (c.outerItems);
                    talvor::forEachOnThreads (outer.count, 1, [&] (size_t i)
                    {
                        ItemCounts inner (c.innerItems);
                        talvor::forEachOnThreads (inner.count, c.itemsPerThread, [&] (size_t j) { inner.take (j); });
                        wrong += inner.wrongCounts();
                        outer.take (i);
                    });
                    wrong += outer.wrongCounts();
                }
            });
        }

        for (auto& caller : callers)
            caller.join();

        EXPECT_EQ (wrong.load(), 0) << c.name;
    }
}

TEST (ParallelDrawing, ACallMadeWhileEveryHelperIsBusyFinishesOnItsOwn)
{
    EveryHelperHeld held;

    // Now a call from here, and one nested in an item of it, must need none of them. (The
    // wait below only keeps a hang from holding up the suite.)
    ItemCounts items (400);
    auto call = std::async (std::launch::async, [&]
    {
        talvor::forEachOnThreads (items.count, 1, [&] (size_t i)
        {
            if (i == 0)
            {
                ItemCounts inner (50);
                talvor::forEachOnThreads (inner.count, 1, [&] (size_t j) { inner.take (j); });
                EXPECT_EQ (inner.wrongCounts(), 0);
            }
            items.take (i);
        });
    });
    const bool finished = call.wait_for (std::chrono::seconds (60)) == std::future_status::ready;
    held.release();
    call.get();

    EXPECT_TRUE (finished) << "the call waited for busy helpers";
    EXPECT_EQ (items.wrongCounts(), 0);
}

TEST (ParallelDrawing, TheHelperThreadsAreKeptFromCallToCall)
{
    // A number for each thread that ever takes an item (thread ids of ended threads come back).
    static std::atomic<int> threadsSeen { 0 };
    std::mutex mutex;
    std::set<int> threads;

    for (int call = 0; call < 40; ++call)
    {
        ItemCounts items (64);
        talvor::forEachOnThreads (items.count, 1, [&] (size_t i)
        {
            items.take (i);
            const std::lock_guard lock (mutex);
            thread_local const int thread = threadsSeen++;
            threads.insert (thread);
        });
        ASSERT_EQ (items.wrongCounts(), 0);
    }

    EXPECT_LE (threads.size(), talvor::drawing_helpers::helperCount() + 1);
}

TEST (ParallelDrawing, AnItemThatThrowsStopsTheCallAndComesOutOfIt)
{
    for (const size_t throwing : { (size_t) 0, (size_t) 37, (size_t) 399 })
    {
        std::atomic<int> running { 0 };
        std::atomic<int> stillRunningAtReturn { -1 };

        try
        {
            talvor::forEachOnThreads (400, 1, [&] (size_t i)
            {
                ++running;
                volatile float sink = 0.0f;
                for (int k = 0; k < 2000; ++k)
                    sink = sink + (float) k;
                --running;

                if (i == throwing)
                    throw std::runtime_error ("item failed");
            });
            ADD_FAILURE() << "no exception came out, item " << throwing;
        }
        catch (const std::runtime_error& e)
        {
            stillRunningAtReturn = running.load();
            EXPECT_STREQ (e.what(), "item failed");
        }

        EXPECT_EQ (stillRunningAtReturn.load(), 0) << "item " << throwing;
    }

    // The helpers are still there for the next call.
    ItemCounts items (300);
    talvor::forEachOnThreads (items.count, 1, [&] (size_t i) { items.take (i); });
    EXPECT_EQ (items.wrongCounts(), 0);
}

// A task handed over runs once, on a helper while the caller goes on or, when none is to
// be had, on the caller as it takes the task back; either way it has ended, and what it
// wrote is seen, when takeBack returns. A failure comes out of takeBack; destroying the
// handle takes the task back too.
TEST (ParallelDrawing, AHandedTaskHasRunOnceWhenTakenBack)
{
    struct Work
    {
        std::atomic<int> runs { 0 };
        std::thread::id ranOn;
        std::vector<int> written;
    };

    const auto run = [] (void* context)
    {
        auto& work = *static_cast<Work*> (context);
        work.ranOn = std::this_thread::get_id();
        work.written.assign (10000, 7);
        ++work.runs;
    };

    talvor::drawing_helpers::HandedTask task;
    EXPECT_FALSE (task.isHandedOver());
    task.takeBack(); // nothing handed over: returns at once

    std::set<std::thread::id> threads;
    for (int round = 0; round < 50; ++round)
    {
        Work work;
        task.handOver (run, &work);
        EXPECT_TRUE (task.isHandedOver());
        task.takeBack();
        EXPECT_FALSE (task.isHandedOver());
        ASSERT_EQ (work.runs.load(), 1) << "round " << round;
        ASSERT_EQ (work.written.size(), 10000u);
        EXPECT_EQ (work.written.back(), 7);
        threads.insert (work.ranOn);
    }

    // Without helpers every run is the caller's own.
    if (talvor::drawing_helpers::helperCount() == 0)
        EXPECT_EQ (threads, std::set<std::thread::id> { std::this_thread::get_id() });

    Work failing;
    task.handOver ([] (void* context)
    {
        ++static_cast<Work*> (context)->runs;
        throw std::runtime_error ("task failed");
    }, &failing);
    EXPECT_THROW (task.takeBack(), std::runtime_error);
    EXPECT_EQ (failing.runs.load(), 1);
    EXPECT_FALSE (task.isHandedOver());

    Work dropped;
    {
        talvor::drawing_helpers::HandedTask handle;
        handle.handOver (run, &dropped);
    }
    EXPECT_EQ (dropped.runs.load(), 1);
}

// Items handed out are taken by the helpers while the caller goes on, and by the caller as
// it takes the task back: each exactly once, all of them done when takeBack returns, and
// the first failure thrown from it. With every helper busy the caller takes them all.
TEST (ParallelDrawing, ItemsHandedOutAreEachTakenOnceByTheTimeTheyAreTakenBack)
{
    struct Items
    {
        std::vector<std::atomic<int>> taken = std::vector<std::atomic<int>> (2000);
        std::atomic<size_t> next { 0 };
        std::mutex mutex;
        std::set<std::thread::id> threads;
        size_t failAt = std::numeric_limits<size_t>::max();

        static void take (void* context)
        {
            auto& items = *static_cast<Items*> (context);
            for (size_t i = items.next++; i < items.taken.size(); i = items.next++)
            {
                if (i == items.failAt)
                    throw std::runtime_error ("item failed");

                ++items.taken[i];
                const std::lock_guard lock (items.mutex);
                items.threads.insert (std::this_thread::get_id());
            }
        }

        bool eachTakenOnce() const
        {
            return std::all_of (taken.begin(), taken.end(), [] (const auto& count) { return count.load() == 1; });
        }
    };

    talvor::drawing_helpers::HandedTask task;

    for (int round = 0; round < 20; ++round)
    {
        Items items;
        task.handOutItems (Items::take, &items);
        EXPECT_TRUE (task.isHandedOver());
        task.takeBack();
        EXPECT_FALSE (task.isHandedOver());
        ASSERT_TRUE (items.eachTakenOnce()) << "round " << round;
    }

    Items failing;
    failing.failAt = 1500;
    task.handOutItems (Items::take, &failing);
    EXPECT_THROW (task.takeBack(), std::runtime_error);
    EXPECT_FALSE (task.isHandedOver());

    EveryHelperHeld held;
    Items alone;
    task.handOutItems (Items::take, &alone);
    task.takeBack();
    held.release();
    EXPECT_TRUE (alone.eachTakenOnce());
    EXPECT_EQ (alone.threads, std::set<std::thread::id> { std::this_thread::get_id() });
}

TEST (ParallelDrawing, ATaskHandedOverWhileEveryHelperIsBusyIsRunByTheCaller)
{
    EveryHelperHeld held;

    std::atomic<int> runs { 0 };
    std::thread::id ranOn;
    auto taken = std::async (std::launch::async, [&]
    {
        talvor::drawing_helpers::HandedTask task;
        std::pair<std::atomic<int>*, std::thread::id*> context { &runs, &ranOn };
        task.handOver ([] (void* c)
        {
            auto& [count, thread] = *static_cast<std::pair<std::atomic<int>*, std::thread::id*>*> (c);
            *thread = std::this_thread::get_id();
            ++*count;
        }, &context);
        task.takeBack();
        return std::this_thread::get_id();
    });
    const bool finished = taken.wait_for (std::chrono::seconds (60)) == std::future_status::ready;
    held.release();
    const auto caller = taken.get();

    EXPECT_TRUE (finished) << "takeBack waited for a busy helper";
    EXPECT_EQ (runs.load(), 1);
    EXPECT_EQ (ranOn, caller);
}
