#include "engine/UndoHistory.h"

#include "engine/StateTreeNames.h"
#include "engine/TalvorProcessor.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <limits>
#include <optional>

namespace
{
/** What a save writes into the state outside any edit: the patch's name and the file
    and collection it is filed under. They describe the file on disk, not the patch. */
const std::array<juce::Identifier, 3> savedFileKeys { stateTree::patchNameKey, stateTree::libraryFileKey,
                                                     stateTree::libraryCollectionKey };

/** The three properties as one text, absent ones told apart from empty ones. */
juce::String savedFileText (const juce::ValueTree& state)
{
    juce::String text;
    for (const auto& key : savedFileKeys)
        if (const auto* value = state.getPropertyPointer (key))
            text << value->toString().length() << ':' << value->toString() << ';';
        else
            text << "-;";
    return text;
}

// Pieces of about 16 kB: long enough for deflate to find the text's repeats, short
// enough that a changed cable or knob deflates little of the rest again.
constexpr size_t shortestPiece = 4096;
constexpr size_t longestPiece = 65536;
constexpr int cutShift = 56; // a cut at one tag in 256
constexpr size_t cutHashBytes = 24;

/** The hash of the text at a '<' that decides whether a piece ends before it: of the bytes
    past the tag's first eight, which in a state are mostly the same ("<PARAM i"). */
uint64_t cutHash (const uint8_t* at, const uint8_t* end) noexcept
{
    if (static_cast<size_t> (end - at) < cutHashBytes)
    {
        uint64_t hash = 14695981039346656037ull;
        for (const auto* p = at; p < end; ++p)
            hash = (hash ^ *p) * 1099511628211ull;
        return hash;
    }

    uint64_t first = 0, second = 0;
    std::memcpy (&first, at + 8, sizeof (first));
    std::memcpy (&second, at + 16, sizeof (second));
    // A product's top bits depend on every bit of what was multiplied.
    return first * 0x9e3779b97f4a7c15ull + second * 0xc2b2ae3d27d4eb4full;
}

/** The piece deflated at level 1 on its own, raw, ended on a byte with no final block. */
juce::MemoryBlock deflatePiece (const uint8_t* text, size_t size)
{
    z_stream stream {};
    // Level 1: an edit pays for a snapshot, and the fastest level already shrinks the
    // repetitive XML of a state about tenfold.
    if (deflateInit2 (&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};

    juce::MemoryBlock out (deflateBound (&stream, static_cast<uLong> (size)) + 16);
    stream.next_in = const_cast<Bytef*> (text);
    stream.avail_in = static_cast<uInt> (size);
    stream.next_out = static_cast<Bytef*> (out.getData());
    stream.avail_out = static_cast<uInt> (out.getSize());
    const int result = deflate (&stream, Z_SYNC_FLUSH);
    const auto written = out.getSize() - stream.avail_out;
    deflateEnd (&stream);

    if (result != Z_OK || stream.avail_in != 0)
        return {};
    out.setSize (written);
    return out;
}
} // namespace

juce::MemoryBlock compressSnapshot (const juce::MemoryBlock& blob)
{
    return SnapshotCompressor().compress (blob);
}

juce::MemoryBlock SnapshotCompressor::compress (const juce::MemoryBlock& blob)
{
    const auto* text = static_cast<const uint8_t*> (blob.getData());
    const auto* end = text + blob.getSize();

    juce::MemoryBlock compressed;
    std::unordered_multimap<uint64_t, Piece> pieces;
    bool failed = false;
    {
        juce::MemoryOutputStream out (compressed, false);
        out.preallocate (blob.getSize() / 6 + 64);

        // zlib's header for a deflate stream with a 32 kB window at the fastest level.
        out.writeByte (0x78);
        out.writeByte (0x01);

        uLong adler = adler32 (0L, Z_NULL, 0);

        const auto addPiece = [&] (const uint8_t* from, const uint8_t* to, uint64_t startHash)
        {
            const auto size = static_cast<size_t> (to - from);
            if (size == 0)
                return;
            const uint64_t key = startHash ^ (static_cast<uint64_t> (size) * 0x9e3779b97f4a7c15ull);

            Piece piece;
            const auto [first, last] = kept.equal_range (key);
            for (auto it = first; it != last; ++it)
                if (it->second.text.getSize() == size && std::memcmp (it->second.text.getData(), from, size) == 0)
                {
                    piece = std::move (it->second);
                    kept.erase (it);
                    break;
                }

            if (piece.text.isEmpty())
            {
                piece.text.append (from, size);
                piece.deflated = deflatePiece (from, size);
                piece.adler = static_cast<uint32_t> (adler32 (adler32 (0L, Z_NULL, 0), from, static_cast<uInt> (size)));
                failed = failed || piece.deflated.isEmpty();
            }

            out.write (piece.deflated.getData(), piece.deflated.getSize());
            adler = adler32_combine (adler, piece.adler, static_cast<z_off_t> (size));
            pieces.emplace (key, std::move (piece));
        };

        const uint8_t* pieceStart = text;
        uint64_t pieceHash = 0;
        const uint8_t* at = text;
        while (at < end)
        {
            const auto* next = static_cast<const uint8_t*> (std::memchr (at, '<', static_cast<size_t> (end - at)));
            if (next == nullptr)
                next = end;

            // A text without tags for long is cut at a fixed length.
            while (static_cast<size_t> (next - pieceStart) > longestPiece)
            {
                addPiece (pieceStart, pieceStart + longestPiece, pieceHash);
                pieceStart += longestPiece;
                pieceHash = 0;
            }

            if (next == end)
                break;

            if (static_cast<size_t> (next - pieceStart) >= shortestPiece)
            {
                const auto hash = cutHash (next, end);
                if ((hash >> cutShift) == 0)
                {
                    addPiece (pieceStart, next, pieceHash);
                    pieceStart = next;
                    pieceHash = hash;
                }
            }
            at = next + 1;
        }
        addPiece (pieceStart, end, pieceHash);

        // The final block, empty and stored, then the text's checksum.
        const uint8_t finalBlock[] = { 0x01, 0x00, 0x00, 0xff, 0xff };
        out.write (finalBlock, sizeof (finalBlock));
        for (int shift = 24; shift >= 0; shift -= 8)
            out.writeByte (static_cast<char> ((adler >> shift) & 0xff));
    }

    kept = std::move (pieces);

    // Should deflate ever fail, the whole blob the usual way.
    if (failed)
    {
        kept.clear();
        compressed.reset();
        juce::MemoryOutputStream whole (compressed, false);
        juce::GZIPCompressorOutputStream zip (whole, 1);
        zip.write (blob.getData(), blob.getSize());
        zip.flush();
    }
    return compressed;
}

juce::MemoryBlock decompressSnapshot (const juce::MemoryBlock& compressed)
{
    juce::MemoryInputStream in (compressed, false);
    juce::GZIPDecompressorInputStream unzip (&in, false, juce::GZIPDecompressorInputStream::zlibFormat);

    juce::MemoryBlock blob;
    unzip.readIntoMemoryBlock (blob);
    return blob;
}

//==============================================================================
UndoEntryCompressor::~UndoEntryCompressor()
{
    {
        const std::lock_guard<std::mutex> held (lock);
        stopping = true;
    }
    wake.notify_all();
    if (worker.joinable())
        worker.join();
}

void UndoEntryCompressor::deflate (SnapshotCompressor& with, Job& job)
{
    try
    {
        auto compressed = with.compress (job.blob);
        job.blob = std::move (compressed);
        job.deflated = true;
    }
    catch (...)
    {
        // Out of memory on the thread: the blob goes back as it is, for collect to try again.
        with = SnapshotCompressor();
    }
}

uint64_t UndoEntryCompressor::add (juce::MemoryBlock blob)
{
    std::unique_lock<std::mutex> held (lock);
    const auto ticket = nextTicket++;

    if (! worker.joinable() && ! noThread)
    {
        try
        {
            worker = std::thread ([this] { run(); });
        }
        catch (...)
        {
            noThread = true;
        }
    }

    Job job { ticket, std::move (blob), false };
    if (noThread)
    {
        deflate (compressor, job);
        finished.push_back (std::move (job));
        return ticket;
    }

    queued.push_back (std::move (job));
    ++unfinished;
    held.unlock();
    wake.notify_one();
    return ticket;
}

std::vector<std::pair<uint64_t, juce::MemoryBlock>> UndoEntryCompressor::collect()
{
    std::vector<Job> jobs;
    {
        std::unique_lock<std::mutex> held (lock);
        finishedOne.wait (held, [this] { return unfinished == 0; });
        jobs.swap (finished);
    }

    std::vector<std::pair<uint64_t, juce::MemoryBlock>> results;
    results.reserve (jobs.size());
    for (auto& job : jobs)
        results.emplace_back (job.ticket, job.deflated ? std::move (job.blob) : compressSnapshot (job.blob));
    return results;
}

void UndoEntryCompressor::run()
{
    std::unique_lock<std::mutex> held (lock);
    for (;;)
    {
        wake.wait (held, [this] { return stopping || ! queued.empty(); });
        if (stopping)
            return; // the history is going: what is left is nobody's

        auto job = std::move (queued.front());
        queued.pop_front();
        held.unlock();

        deflate (compressor, job);

        held.lock();
        finished.push_back (std::move (job));
        --unfinished;
        finishedOne.notify_all();
    }
}

void TalvorProcessor::UndoHistory::deflateInto (size_t index, juce::MemoryBlock blob, bool inBackground)
{
    if (inBackground)
        deflating.emplace_back (index, compressor.add (std::move (blob)));
    else
        entries[index] = compressSnapshot (blob);
}

void TalvorProcessor::UndoHistory::settle()
{
    if (deflating.empty())
        return;

    auto results = compressor.collect();
    for (const auto& [index, ticket] : deflating)
        for (auto& result : results)
            if (result.first == ticket && index < entries.size())
                entries[index] = std::move (result.second);
    deflating.clear();
}

//==============================================================================
void TalvorProcessor::beginEdit()
{
    auto& h = undoHistory;
    if (h.editDepth == std::numeric_limits<int>::max())
        return;

    if (h.editDepth++ > 0)
        return; // nested: the outermost edit records

    stopPreview();
    cancelMorph();
    h.pendingSnapshot.reset();
    h.pendingFile = savedFileText (parameters.state);

    // The state the last edit recorded is taken again only when something it was written
    // from has changed since: edits in a row start where the one before ended.
    if (h.lastRecorded.getSize() > 0 && ! h.lastRecordedStamp.values.empty()
        && juce::MessageManager::existsAndIsCurrentThread())
    {
        putEngineStateInTree();
        if (stateMatchesStamp (h.lastRecordedStamp))
        {
            h.pendingSnapshot = h.lastRecorded;
            return;
        }
    }

    getStateInformation (h.pendingSnapshot);
}

void TalvorProcessor::endEdit()
{
    auto& h = undoHistory;
    if (h.editDepth < 1)
        return; // an end without a begin changes nothing

    if (--h.editDepth > 0)
        return;

    // The blob notes what it was written from once the tree's changes are counted.
    const bool onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    if (onMessageThread)
        countStateChanges();

    juce::MemoryBlock current;
    getStateInformation (current);

    if (current != h.pendingSnapshot)
    {
        // Entries move and are replaced below: none may still be on its way in.
        h.settle();

        // Where the state as the edit found it goes, when it is to be deflated.
        std::optional<size_t> foundAt;
        if (h.entries.empty())
        {
            h.entries.emplace_back();
            h.editChangedFile.push_back (false);
            foundAt = 0;
        }
        else
        {
            // The entry at the position takes the state as the edit found it, so changes
            // made outside any edit since the last step (display settings and the like)
            // are kept when this edit is undone. The redo tail is cut. When nothing has
            // changed since the last edit recorded that entry, it already holds this state.
            if (h.lastRecordedPosition != h.position || h.lastRecorded != h.pendingSnapshot)
                foundAt = static_cast<size_t> (h.position);
            h.entries.erase (h.entries.begin() + h.position + 1, h.entries.end());
            h.editChangedFile.resize (h.entries.size());
        }

        ++h.changeCounter;
        h.entries.emplace_back();
        h.editChangedFile.push_back (savedFileText (parameters.state) != h.pendingFile);

        if (h.entries.size() > static_cast<size_t> (maxUndoEntries))
        {
            h.entries.pop_front();
            h.editChangedFile.pop_front();
            if (foundAt.has_value())
                foundAt = *foundAt > 0 ? std::optional<size_t> (*foundAt - 1) : std::nullopt;
        }

        h.position = static_cast<int> (h.entries.size()) - 1;
        if (foundAt.has_value())
            h.deflateInto (*foundAt, std::move (h.pendingSnapshot), onMessageThread);
        h.deflateInto (static_cast<size_t> (h.position), current, onMessageThread);

        h.lastRecorded = std::move (current);
        h.lastRecordedStamp = onMessageThread ? lastWrittenStamp : StateStamp();
        h.lastRecordedPosition = h.position;
    }

    h.pendingSnapshot.reset();
}

void TalvorProcessor::writeStateForNextEdit()
{
    // Taken up by the next edit as an edit in a row takes up the state the one before
    // left, and written again by it should anything change meanwhile.
    auto& h = undoHistory;
    if (h.editDepth != 0 || h.lastRecorded.getSize() > 0 || ! juce::MessageManager::existsAndIsCurrentThread())
        return;

    countStateChanges();

    // Kept even without a stamp to check it by (the edit then writes the state again), so
    // that it is written once, not on every idle tick.
    writeStateBlob (h.lastRecorded);
    h.lastRecordedStamp = lastWrittenStamp;
    h.lastRecordedPosition = -1;
}

void TalvorProcessor::performEdit (const std::function<void()>& edit)
{
    jassert (edit != nullptr); // an edit without a body is a programming error
    if (edit == nullptr)
        return;

    beginEdit();
    ++heldNotifications.depth;
    try
    {
        edit();
    }
    catch (...)
    {
        // Close the edit, recording whatever the function changed before it threw, so
        // the history is never left with an edit open that would block undo for good.
        releaseHeldNotifications();
        cancelMorph();
        endEdit();
        throw;
    }

    // The editor follows the change before the edit takes its closing snapshot, as it
    // did when it was told during the function.
    releaseHeldNotifications();
    cancelMorph();
    endEdit();
}

bool TalvorProcessor::undoRedo (int direction)
{
    auto& h = undoHistory;
    if (h.editDepth != 0)
        return false;
    if (direction != -1 && direction != 1)
        return false;

    const int target = h.position + direction;
    if (target < 0 || target >= static_cast<int> (h.entries.size()))
        return false;

    // A save is no edit, so no step undoes it: unless the edit this step crosses changed
    // the patch's name or file (a load, a roll), what the last save wrote stays, and the
    // title keeps naming the file on disk.
    const auto crossed = static_cast<size_t> (direction < 0 ? h.position : target);
    const bool keepSavedFile = crossed >= h.editChangedFile.size() || ! h.editChangedFile[crossed];
    std::array<std::optional<juce::var>, savedFileKeys.size()> savedFile;
    for (size_t i = 0; i < savedFileKeys.size(); ++i)
        if (const auto* value = parameters.state.getPropertyPointer (savedFileKeys[i]))
            savedFile[i] = *value;

    // The current state is refreshed before leaving it, so a step back returns to it exactly.
    h.settle();
    h.lastRecorded.reset();
    h.lastRecordedPosition = -1;
    {
        juce::MemoryBlock current;
        getStateInformation (current);
        h.deflateInto (static_cast<size_t> (h.position), std::move (current), juce::MessageManager::existsAndIsCurrentThread());
    }

    auto restored = decompressSnapshot (h.entries[static_cast<size_t> (target)]);
    if (restored.isEmpty() || restored.getSize() > static_cast<size_t> (std::numeric_limits<int>::max()))
        return false;

    cancelMorph();
    lastStateRestored = false;
    setStateInformation (restored.getData(), static_cast<int> (restored.getSize()));
    cancelMorph();

    // A step whose state did not load was not taken: the position keeps naming the
    // state the rack is in.
    if (! lastStateRestored)
        return false;

    // The editor's next idle tick writes the state as the step left it for the next edit
    // (writeStateForNextEdit), as after any load. Written there, it also keeps each
    // parameter's text for the tree the step loaded, which the edit's closing snapshot
    // would otherwise check entry by entry.

    if (keepSavedFile)
        for (size_t i = 0; i < savedFileKeys.size(); ++i)
        {
            if (savedFile[i].has_value())
                parameters.state.setProperty (savedFileKeys[i], *savedFile[i], nullptr);
            else
                parameters.state.removeProperty (savedFileKeys[i], nullptr);
        }

    h.position = target;
    ++h.changeCounter;
    return true;
}
