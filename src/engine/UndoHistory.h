#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

/** A state blob deflated at level 1 in the zlib format, as the undo history keeps it. */
juce::MemoryBlock compressSnapshot (const juce::MemoryBlock& blob);

/** The blob back from compressSnapshot's form; empty when the data does not inflate. */
juce::MemoryBlock decompressSnapshot (const juce::MemoryBlock& compressed);

/** Deflates state blobs into the zlib format as compressSnapshot does, for blobs that
    mostly repeat the one before: the text is cut into pieces where the text itself says
    (so that an insertion or a removal moves no later cut), each piece deflated on its own
    and ended on a byte; a piece the last blob also held is taken as it was deflated then. */
class SnapshotCompressor
{
public:
    juce::MemoryBlock compress (const juce::MemoryBlock& blob);

private:
    struct Piece
    {
        juce::MemoryBlock text;
        juce::MemoryBlock deflated;
        uint32_t adler = 1;
    };

    // The last blob's pieces, by their length and the hash that cut them.
    std::unordered_multimap<uint64_t, Piece> kept;
};

/** Deflates undo entries on a thread of its own, one after another in the order they were
    handed over, with one SnapshotCompressor, so an edit need not wait for it. Each blob gets
    a ticket; collect waits for every blob handed over so far and returns them by ticket.
    When no thread can be made, a blob is deflated as it is handed over. The thread touches
    nothing but this object's own members, and the destructor stops it and waits for it. */
class UndoEntryCompressor
{
public:
    UndoEntryCompressor() = default;
    ~UndoEntryCompressor();
    UndoEntryCompressor (const UndoEntryCompressor&) = delete;
    UndoEntryCompressor& operator= (const UndoEntryCompressor&) = delete;

    /** Hands the blob over to be deflated; the ticket names its result in collect's list. */
    uint64_t add (juce::MemoryBlock blob);

    /** Waits until every blob handed over is deflated, and returns those not yet collected,
        each with its ticket, in the order they were handed over. */
    std::vector<std::pair<uint64_t, juce::MemoryBlock>> collect();

private:
    struct Job
    {
        uint64_t ticket = 0;
        juce::MemoryBlock blob;
        bool deflated = false; // false: still the blob (deflating it failed on the thread)
    };

    void run();
    static void deflate (SnapshotCompressor& compressor, Job& job);

    std::mutex lock;
    std::condition_variable wake, finishedOne;
    std::deque<Job> queued;
    std::vector<Job> finished;
    size_t unfinished = 0; // queued or being deflated
    uint64_t nextTicket = 1;
    bool stopping = false;
    bool noThread = false;
    std::thread worker;
    SnapshotCompressor compressor; // the thread's alone (add's, when there is no thread)
};
