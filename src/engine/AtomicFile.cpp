#include "engine/AtomicFile.h"

#include <cstring>
#include <limits>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace talvor
{
namespace
{
juce::Result failure (const juce::String& what, const juce::File& file)
{
    return juce::Result::fail (what + " " + file.getFullPathName());
}

#if ! JUCE_WINDOWS
juce::Result failureWithErrno (const juce::String& what, const juce::File& file, int error)
{
    return juce::Result::fail (what + " " + file.getFullPathName() + ": " + juce::String (std::strerror (error)));
}

/** Writes everything or reports why not. A write may take fewer bytes than offered (a
    size limit, a full disk, a signal); the rest is offered again until the system says
    no, so a shortfall always ends in an error and never in a silently shorter file. */
bool writeFully (int fd, const char* data, size_t numBytes, int& error)
{
    while (numBytes > 0)
    {
        const auto written = ::write (fd, data, numBytes);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        if (written == 0)
        {
            error = ENOSPC;
            return false;
        }
        data += written;
        numBytes -= static_cast<size_t> (written);
    }
    return true;
}

/** Flushes the folder, so that a rename into it survives a power cut. Systems that cannot
    flush a folder say so with EINVAL; that is no failure of ours. */
bool syncFolder (const juce::File& folder, int& error)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true; // a folder we may write into but not list; nothing more we can do

    bool ok = true;
    if (::fsync (fd) != 0 && errno != EINVAL && errno != ENOTSUP)
    {
        error = errno;
        ok = false;
    }
    ::close (fd);
    return ok;
}
#endif
} // namespace

juce::File hiddenTemporaryFileFor (const juce::File& target)
{
    return target.getParentDirectory().getChildFile ("." + target.getFileNameWithoutExtension() + "_temp"
                                                     + juce::String::toHexString (juce::Random::getSystemRandom().nextInt())
                                                     + target.getFileExtension());
}

juce::Result replaceFileAtomically (const juce::File& target, const juce::MemoryBlock& contents)
{
    return replaceFileAtomically (target, contents.getData(), contents.getSize());
}

juce::Result replaceFileAtomically (const juce::File& target, const juce::String& text)
{
    return replaceFileAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

#if ! JUCE_WINDOWS

juce::Result replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File() || target.isDirectory())
        return failure ("Cannot write a file at", target);

    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return failure ("No folder for", target);

    if (data == nullptr && numBytes > 0)
        return failure ("Nothing to write to", target);

    // A fresh name that nobody holds: created exclusively and never through a link, so
    // an existing file of that name (or a link planted there) is left alone and another
    // name is drawn.
    juce::File temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt)
    {
        temporary = hiddenTemporaryFileFor (target);
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return failureWithErrno ("Cannot create a temporary file beside", target, errno);
    }
    if (fd < 0)
        return failure ("No free temporary name beside", target);

    // From here the temporary file is ours; whatever fails removes it.
    const juce::TemporaryFile cleanup (target, temporary);

    int error = 0;
    bool ok = writeFully (fd, static_cast<const char*> (data), numBytes, error);

    if (ok)
    {
        // What the file holds must be what was meant, whatever the writes reported.
        struct stat written {};
        if (::fstat (fd, &written) != 0)
        {
            error = errno;
            ok = false;
        }
        else if (static_cast<uint64_t> (written.st_size) != static_cast<uint64_t> (numBytes))
        {
            error = EIO;
            ok = false;
        }
    }

    if (ok && ::fsync (fd) != 0)
    {
        error = errno;
        ok = false;
    }

    if (::close (fd) != 0 && ok)
    {
        error = errno;
        ok = false;
    }

    if (! ok)
        return failureWithErrno ("Could not write", target, error);

    if (::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return failureWithErrno ("Could not replace", target, errno);

    if (! syncFolder (folder, error))
        return failureWithErrno ("Could not keep", target, error);

    return juce::Result::ok();
}

#else

juce::Result replaceFileAtomically (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return failure ("Cannot write a file at", target);

    juce::File temporary;
    for (int attempt = 0; attempt < 16 && temporary == juce::File(); ++attempt)
    {
        const auto candidate = hiddenTemporaryFileFor (target);
        if (candidate.create().wasOk() && candidate.getSize() == 0)
            temporary = candidate;
    }
    if (temporary == juce::File())
        return failure ("Cannot create a temporary file beside", target);

    juce::TemporaryFile holder (target, temporary);
    bool ok = false;
    {
        juce::FileOutputStream out (temporary);
        ok = out.openedOk() && out.write (data, numBytes);
        out.flush();
        ok = ok && out.getStatus().wasOk();
    }
    ok = ok && temporary.getSize() == static_cast<juce::int64> (numBytes);

    if (! ok)
        return failure ("Could not write", target);

    if (! holder.overwriteTargetFileWithTemporary())
        return failure ("Could not replace", target);

    return juce::Result::ok();
}

#endif

juce::File makePrivateFolder (const juce::File& parent, const juce::String& prefix)
{
#if ! JUCE_WINDOWS
    // mkdtemp makes the folder with mode 0700 and fails rather than take a name that is
    // there already, whatever it is.
    auto path = parent.getChildFile (prefix + "-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (path.data()) == nullptr)
        return {};
    return juce::File (juce::String::fromUTF8 (path.c_str()));
#else
    // The user's own temporary folder is not shared.
    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto folder = parent.getChildFile (prefix + "-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
        if (! folder.exists() && folder.createDirectory().wasOk())
            return folder;
    }
    return {};
#endif
}

//==============================================================================
bool isUtf8Text (const char* start, size_t size) noexcept
{
    // Runs of ASCII eight bytes at a time; from the first byte above it on, the
    // framework's own check.
    size_t i = 0;
    for (; i + 8 <= size; i += 8)
    {
        uint64_t word = 0;
        std::memcpy (&word, start + i, sizeof (word));
        if ((word & 0x8080808080808080ull) != 0)
            break;
    }

    // Every byte before i is ASCII, so a character starts at i.
    return i == size || juce::CharPointer_UTF8::isValidString (start + i, static_cast<int> (size - i));
}

juce::String cutToUtf8Bytes (const juce::String& text, size_t maxBytes)
{
    if (text.getNumBytesAsUTF8() <= maxBytes)
        return text;

    // Back up over continuation bytes (10xxxxxx) to the start of a character.
    const char* utf8 = text.toRawUTF8();
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char> (utf8[end]) & 0xc0) == 0x80)
        --end;
    return juce::String::fromUTF8 (utf8, static_cast<int> (end));
}

std::optional<juce::String> readBoundedTextFile (const juce::File& file, size_t maxBytes)
{
    const auto read = readBoundedFile (file, maxBytes);
    if (! read.ok())
        return std::nullopt;

    auto* start = static_cast<const char*> (read.bytes.getData());
    auto size = read.bytes.getSize();
    if (size >= 3 && std::memcmp (start, "\xef\xbb\xbf", 3) == 0)
    {
        start += 3;
        size -= 3;
    }

    if (size > static_cast<size_t> (std::numeric_limits<int>::max()) || ! isUtf8Text (start, size))
        return std::nullopt;
    return juce::String::fromUTF8 (start, static_cast<int> (size));
}

#if ! JUCE_WINDOWS

namespace
{
FileIdentity identityOf (const struct stat& info) noexcept
{
    FileIdentity identity;
    identity.device = static_cast<uint64_t> (info.st_dev);
    identity.inode = static_cast<uint64_t> (info.st_ino);
    identity.size = static_cast<int64_t> (info.st_size);
    identity.modifiedNanoseconds = static_cast<int64_t> (info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.regular = S_ISREG (info.st_mode);
    return identity;
}
} // namespace

std::optional<FileIdentity> identifyFile (const juce::File& file)
{
    struct stat info {};
    if (file == juce::File() || ::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;
    return identityOf (info);
}

BoundedFile readBoundedFile (const juce::File& file, size_t maxBytes)
{
    BoundedFile result;

    // A look first: a FIFO, a device or a folder is refused without being opened, since
    // opening some devices already does something.
    const auto looked = identifyFile (file);
    if (! looked.has_value())
        return result;
    if (! looked->regular)
    {
        result.error = FileReadError::notRegular;
        return result;
    }

    // Then one open, and everything decided on what was opened: the name may have been
    // swapped for a FIFO or a device since the look. Without O_NONBLOCK opening a FIFO
    // would wait for a writer, for ever.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return result;

    struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closer { fd };

    struct stat info {};
    if (::fstat (fd, &info) != 0)
    {
        result.error = FileReadError::unreadable;
        return result;
    }
    result.identity = identityOf (info);
    if (! result.identity.regular)
    {
        result.error = FileReadError::notRegular;
        return result;
    }
    if (static_cast<uint64_t> (info.st_size) > maxBytes)
    {
        result.error = FileReadError::tooLarge;
        return result;
    }

    // At most one byte past the cap: a file that grew since fstat is refused too, and a
    // /proc file, which says it is empty, cannot feed us without end.
    const size_t limit = maxBytes + 1;
    auto& data = result.bytes;
    // Files of /proc say they are empty and may take reads only in whole records.
    data.setSize (juce::jmin (limit, juce::jmax (static_cast<size_t> (info.st_size) + 1, size_t { 4096 })));
    size_t filled = 0;

    for (;;)
    {
        if (filled == data.getSize())
        {
            if (data.getSize() >= limit)
                break;
            data.setSize (juce::jmin (limit, data.getSize() * 2 + 4096));
        }

        const auto got = ::read (fd, static_cast<char*> (data.getData()) + filled, data.getSize() - filled);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            // EAGAIN included: a file that has to wait for its data is not one of ours.
            result.error = FileReadError::unreadable;
            data.reset();
            return result;
        }
        if (got == 0)
            break;
        filled += static_cast<size_t> (got);
    }

    if (filled > maxBytes)
    {
        result.error = FileReadError::tooLarge;
        data.reset();
        return result;
    }

    data.setSize (filled);
    result.error = FileReadError::none;
    return result;
}

#else

std::optional<FileIdentity> identifyFile (const juce::File& file)
{
    if (! file.exists())
        return std::nullopt;

    FileIdentity identity;
    identity.size = file.getSize();
    identity.modifiedNanoseconds = file.getLastModificationTime().toMilliseconds() * 1000000;
    identity.regular = file.existsAsFile();
    identity.inode = static_cast<uint64_t> (file.getFileIdentifier());
    return identity;
}

BoundedFile readBoundedFile (const juce::File& file, size_t maxBytes)
{
    BoundedFile result;
    const auto looked = identifyFile (file);
    if (! looked.has_value())
        return result;
    result.identity = *looked;
    if (! looked->regular)
    {
        result.error = FileReadError::notRegular;
        return result;
    }

    juce::FileInputStream in (file);
    if (! in.openedOk())
        return result;
    if (in.getTotalLength() > static_cast<juce::int64> (maxBytes))
    {
        result.error = FileReadError::tooLarge;
        return result;
    }

    const auto read = in.readIntoMemoryBlock (result.bytes, static_cast<ssize_t> (maxBytes + 1));
    if (read > maxBytes)
    {
        result.error = FileReadError::tooLarge;
        result.bytes.reset();
        return result;
    }
    result.error = FileReadError::none;
    return result;
}

#endif

} // namespace talvor
