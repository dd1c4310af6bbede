#include "engine/UndoHistory.h"

#include "engine/TalvorProcessor.h"

#include <array>
#include <limits>
#include <optional>

namespace
{
/** What a save writes into the state outside any edit: the patch's name and the file
    and collection it is filed under. They describe the file on disk, not the patch. */
const std::array<juce::Identifier, 3> savedFileKeys { juce::Identifier ("patchName"), juce::Identifier ("libraryFile"),
                                                     juce::Identifier ("libraryCollection") };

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
} // namespace

juce::MemoryBlock compressSnapshot (const juce::MemoryBlock& blob)
{
    juce::MemoryBlock compressed;
    {
        juce::MemoryOutputStream out (compressed, false);
        // Level 1: an edit pays for two snapshots, and the fastest level already shrinks
        // the repetitive XML of a state about tenfold.
        juce::GZIPCompressorOutputStream zip (out, 1);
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
        if (stateStamp() == h.lastRecordedStamp)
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
    if (onMessageThread && stateChanges == nullptr)
        stateChanges = std::make_unique<StateChangeCount> (*this);

    juce::MemoryBlock current;
    getStateInformation (current);

    if (current != h.pendingSnapshot)
    {
        if (h.entries.empty())
        {
            h.entries.push_back (compressSnapshot (h.pendingSnapshot));
            h.editChangedFile.push_back (false);
        }
        else
        {
            // The entry at the position takes the state as the edit found it, so changes
            // made outside any edit since the last step (display settings and the like)
            // are kept when this edit is undone. The redo tail is cut. When nothing has
            // changed since the last edit recorded that entry, it already holds this state.
            if (h.lastRecordedPosition != h.position || h.lastRecorded != h.pendingSnapshot)
                h.entries[static_cast<size_t> (h.position)] = compressSnapshot (h.pendingSnapshot);
            h.entries.erase (h.entries.begin() + h.position + 1, h.entries.end());
            h.editChangedFile.resize (h.entries.size());
        }

        ++h.changeCounter;
        h.entries.push_back (compressSnapshot (current));
        h.editChangedFile.push_back (savedFileText (parameters.state) != h.pendingFile);

        if (h.entries.size() > static_cast<size_t> (maxUndoEntries))
        {
            h.entries.pop_front();
            h.editChangedFile.pop_front();
        }

        h.position = static_cast<int> (h.entries.size()) - 1;
        h.lastRecorded = std::move (current);
        h.lastRecordedStamp = onMessageThread ? lastWrittenStamp : StateStamp();
        h.lastRecordedPosition = h.position;
    }

    h.pendingSnapshot.reset();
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
    h.lastRecorded.reset();
    h.lastRecordedPosition = -1;
    {
        juce::MemoryBlock current;
        getStateInformation (current);
        h.entries[static_cast<size_t> (h.position)] = compressSnapshot (current);
    }

    const auto restored = decompressSnapshot (h.entries[static_cast<size_t> (target)]);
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
