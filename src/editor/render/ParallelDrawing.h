#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing on helper threads. What a task handed to them may and may not call is
// render/README.md's "Thread rules": read them before giving the helpers new work.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace talvor
{
namespace drawing_helpers
{
/** How many helper threads the calls below may share: half the machine's cores, at most
    4 (none on 2 cores). More take more of the message thread's share, but on a busy
    machine it waits the longer for the last of them to be given a core. */
size_t helperCount();

/** Runs task (context) here and on up to helpersWanted of the kept helper threads that
    are free to join in, and returns once every run of it has ended. The helpers are made
    on first use and sleep between calls. A call never waits for a helper to come free:
    a busy helper (or none to be had) leaves all of it to this thread, so calls made at
    once from different threads, or from inside a helper's task, finish on their own. The
    task must return once there is nothing left to take, however many run it. The first
    exception a run of it throws is thrown here after all runs have ended. */
void shareWithHelpers (size_t helpersWanted, void (*task) (void*), void* context);

/** A task handed to one of the kept helper threads, to run while the thread that handed it
    over goes on with other work. That thread takes it back before it touches anything the
    task reads or writes: takeBack returns once the task has ended, waiting for the helper
    that took it up, or running it there and then when none did (none free, none on this
    machine). Handed over and taken back on one thread; destroying it takes it back. */
class HandedTask
{
public:
    HandedTask();
    ~HandedTask();

    HandedTask (const HandedTask&) = delete;
    HandedTask& operator= (const HandedTask&) = delete;

    /** Hands the task over; one handed over before must have been taken back. */
    void handOver (void (*task) (void*), void* context);

    /** Hands over a task that takes items until none are left (as forEachOnThreads' tasks
        do) to every helper free to join in; takeBack runs it on its own thread as well, to
        take what is left, before it waits for the helpers still inside. */
    void handOutItems (void (*task) (void*), void* context);

    /** Returns once the task handed over has ended (at once when none is). An exception the
        task threw comes out of here. */
    void takeBack();

    /** Whether a task is handed over and not yet taken back. */
    bool isHandedOver() const noexcept { return handedOver; }

private:
    struct State;
    std::unique_ptr<State> state;
    bool handedOver = false;

    void hand (void (*task) (void*), void* context, size_t helpers, bool takesItems);
};
/** Items 0 to count - 1, each taken once by whichever thread runs take next: a task for
    shareWithHelpers or HandedTask::handOutItems. Once an item fails no run begins another,
    and the failure comes out of the run that met it. */
template <typename Work>
class ItemsToTake
{
public:
    ItemsToTake (size_t itemCount, Work workToDo) : count (itemCount), work (std::move (workToDo)) {}

    static void take (void* context)
    {
        auto& items = *static_cast<ItemsToTake*> (context);

        for (size_t i = items.next++; i < items.count; i = items.next++)
        {
            try
            {
                items.work (i);
            }
            catch (...)
            {
                items.next = items.count;
                throw;
            }
        }
    }

private:
    std::atomic<size_t> next { 0 };
    const size_t count;
    Work work;
};
} // namespace drawing_helpers

/** Calls work (i) for every i below count, on this thread and, when there are at least
    itemsPerThread for each, a few kept helper threads (see above), and returns when all
    are done. Should a call of work throw, no further items are begun and the exception
    comes out of here once the items under way have ended. */
template <typename Work>
inline void forEachOnThreads (size_t count, size_t itemsPerThread, Work&& work)
{
    const size_t helpers = std::min (drawing_helpers::helperCount(), count / std::max (itemsPerThread, (size_t) 1));

    if (helpers == 0)
    {
        for (size_t i = 0; i < count; ++i)
            work (i);
        return;
    }

    drawing_helpers::ItemsToTake items (count, [&work] (size_t i) { work (i); });
    drawing_helpers::shareWithHelpers (helpers, decltype (items)::take, &items);
}

/** The pixels of a software image seen as an image of their own. A thread draws into them
    through a Graphics of its own on such a view: an image's data tells its listeners of
    every new context, which two threads may not do at once on the same image. Threads
    drawing through views of the same pixels keep to rows apart. */
class PixelsView final : public juce::ImagePixelData
{
public:
    explicit PixelsView (const juce::Image::BitmapData& pixelsToShow)
        : ImagePixelData (pixelsToShow.pixelFormat, pixelsToShow.width, pixelsToShow.height), pixels (pixelsToShow)
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y, juce::Image::BitmapData::ReadWriteMode) override
    {
        const auto offset = (size_t) x * (size_t) pixels.pixelStride + (size_t) y * (size_t) pixels.lineStride;
        bitmap.data = pixels.data + offset;
        bitmap.size = (size_t) height * (size_t) pixels.lineStride - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = pixels.lineStride;
        bitmap.pixelStride = pixels.pixelStride;
    }

    Ptr clone() override
    {
        juce::Image copy (pixelFormat, width, height, false);
        const juce::Image::BitmapData to (copy, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < height; ++y)
            std::memcpy (to.getLinePointer (y), pixels.getLinePointer (y), (size_t) width * (size_t) pixels.pixelStride);

        return copy.getPixelData();
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    const juce::Image::BitmapData& pixels;
};

/** Draws areas of an image's pixels in bands of rows, a few bands at once: draw (within,
    view) gets the parts of the areas in one band and a view of the pixels to draw them
    through. What a pixel gets must not depend on where the band's clip begins, so each
    of the spans of rows in keepWhole lies inside one band. (The renderer's own drawing
    of a shape through a clip that cuts its rows, an ellipse say, can round an edge
    pixel apart from that shape drawn through a clip that holds it whole; coverage kept
    from one rasterising comes out the same however it is cut.) */
template <typename Draw>
inline void drawInBandsOnThreads (const juce::Image::BitmapData& pixels, const std::vector<juce::Rectangle<int>>& areas,
                                  const std::vector<juce::Range<int>>& keepWhole, Draw&& draw)
{
    constexpr int bands = 16;
    const int height = pixels.height;
    const int bandRows = std::max (16, (height + bands - 1) / bands);

    // A band may not begin inside a span kept whole.
    std::vector<bool> inside ((size_t) height + 1, false);
    for (const auto& span : keepWhole)
        for (int y = std::max (span.getStart() + 1, 0); y < std::min (span.getEnd(), height); ++y)
            inside[(size_t) y] = true;

    std::vector<int> edges { 0 };
    for (int y = bandRows; y < height; y += bandRows)
    {
        int edge = std::max (y, edges.back() + 1);
        while (edge < height && inside[(size_t) edge])
            ++edge;

        if (edge < height)
            edges.push_back (edge);
    }
    edges.push_back (height);

    forEachOnThreads (edges.size() - 1, 2, [&] (size_t band)
    {
        const juce::Rectangle<int> rows (0, edges[band], pixels.width, edges[band + 1] - edges[band]);
        std::vector<juce::Rectangle<int>> within;

        for (const auto& r : areas)
            if (const auto part = r.getIntersection (rows); ! part.isEmpty())
                within.push_back (part);

        if (! within.empty())
            draw (within, juce::Image (new PixelsView (pixels)));
    });
}

/** Copies a rectangle of one image's pixels into the same rectangle of another's, row by
    row (same format; the rectangle lies within both). */
inline void copyRectangle (const juce::Image::BitmapData& from, const juce::Image::BitmapData& to, juce::Rectangle<int> r)
{
    for (int y = r.getY(); y < r.getBottom(); ++y)
        std::memcpy (to.getPixelPointer (r.getX(), y), from.getPixelPointer (r.getX(), y),
                     (size_t) r.getWidth() * (size_t) to.pixelStride);
}

/** Copies these areas of one image into the same areas of another of its size and format,
    in bands of rows a few at once. */
inline void copyAreasInBands (const juce::Image& from, const juce::Image& to, const std::vector<juce::Rectangle<int>>& areas)
{
    const juce::Image::BitmapData source (from, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData target (to, juce::Image::BitmapData::readWrite);
    const auto bounds = from.getBounds().getIntersection (to.getBounds());

    drawInBandsOnThreads (target, areas, {}, [&] (const std::vector<juce::Rectangle<int>>& within, const juce::Image&)
    {
        for (const auto& area : within)
            copyRectangle (source, target, area.getIntersection (bounds));
    });
}
} // namespace talvor
