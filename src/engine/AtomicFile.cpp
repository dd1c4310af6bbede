#include "engine/AtomicFile.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstring>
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

} // namespace talvor
