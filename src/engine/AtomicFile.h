#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace talvor
{

/** Replaces a file with new contents so that a reader, a crash or a full disk never
    leaves half a file behind, and reports success only when every byte has reached
    the disk.

    The bytes go to a hidden temporary file beside the target (".Name_temp1a2b3c.ext",
    created exclusively, so nothing already there is touched), every write's count is
    checked, the file is flushed to the disk, renamed over the target in one step and
    the folder is flushed so the rename itself is kept. Any shortfall (a short write,
    a full disk, a size limit, a failed flush or rename) fails the whole replacement:
    the temporary file is removed and the target keeps its old contents, or stays
    absent when it had none.

    The target's folder must exist. Returns an error naming what went wrong, or ok. */
juce::Result replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes);

juce::Result replaceFileAtomically (const juce::File& target, const juce::MemoryBlock& contents);

/** The text as UTF-8, without a byte-order mark. */
juce::Result replaceFileAtomically (const juce::File& target, const juce::String& text);

/** The hidden temporary file a replacement of target starts with: in target's folder,
    "." + the target's name without extension + "_temp" + a random hex number + the
    target's extension. */
juce::File hiddenTemporaryFileFor (const juce::File& target);

/** A new folder inside parent, named prefix + "-" + six random characters, made by this
    call alone (an existing name, a link included, is never taken) and readable by this
    user only (mode 0700): a place in a shared folder such as /tmp that no one else can
    have prepared. An empty file when none could be made. */
juce::File makePrivateFolder (const juce::File& parent, const juce::String& prefix);

//==============================================================================
/** What tells one version of a file from another: the file system and inode it lives
    at, its size and its modification time in nanoseconds. Every replacement through
    replaceFileAtomically makes a new inode, and an edit in place moves the time, so a
    reader may keep what it made of a file for as long as the identity holds. */
struct FileIdentity
{
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = -1;
    int64_t modifiedNanoseconds = 0;
    bool regular = false; // a plain file (after following links), the only kind ever read

    bool operator== (const FileIdentity& other) const noexcept
    {
        return device == other.device && inode == other.inode && size == other.size
            && modifiedNanoseconds == other.modifiedNanoseconds && regular == other.regular;
    }
    bool operator!= (const FileIdentity& other) const noexcept { return ! operator== (other); }
};

/** The identity of what the path leads to (links followed), or nothing when nothing is
    there. Looks at the file without opening it, so it never blocks on a FIFO. */
std::optional<FileIdentity> identifyFile (const juce::File& file);

/** Why readBoundedFile gave no bytes. */
enum class FileReadError
{
    none,
    missing,    // nothing at the path, or it could not be opened
    notRegular, // a folder, FIFO, socket or device (after following links)
    tooLarge,   // more than the cap, whatever the file's size claimed
    unreadable  // a read failed, or would have blocked
};

/** A whole file read by readBoundedFile. */
struct BoundedFile
{
    FileReadError error = FileReadError::missing;
    juce::MemoryBlock bytes;
    FileIdentity identity; // of the file that was opened, from its own descriptor

    bool ok() const noexcept { return error == FileReadError::none; }
};

/** The one reader of files from the user's folders (patches, favourites, presets, AI
    files, settings): reads a whole plain file of at most maxBytes, and refuses
    everything else without ever blocking or reading without end.

    The path is looked at first, so folders, FIFOs and devices are refused without being
    opened. Then one descriptor is opened without blocking and without becoming a
    controlling terminal, and everything is decided on that descriptor: a link is
    followed only into a plain file (fstat on the descriptor, so a file swapped for a
    FIFO or a device between the look and the open is refused too), and at most one byte
    past the cap is read, so a file that grows, or a /proc file that claims size 0 and
    never ends, is refused once it passes the cap. A read that would block (a /proc file
    that waits for data) is refused as unreadable. */
BoundedFile readBoundedFile (const juce::File& file, size_t maxBytes);

/** The text of a file from the user's folders through readBoundedFile: UTF-8, an
    optional byte-order mark removed. Nothing when the file is refused or its bytes are
    not UTF-8. */
std::optional<juce::String> readBoundedTextFile (const juce::File& file, size_t maxBytes);

/** The text cut to at most maxBytes of UTF-8 without splitting a character: how names
    are made to fit the 255 bytes a file name may hold. */
juce::String cutToUtf8Bytes (const juce::String& text, size_t maxBytes);

/** Whether the bytes are UTF-8 that a juce::String may hold. */
bool isUtf8Text (const char* start, size_t size) noexcept;

} // namespace talvor
