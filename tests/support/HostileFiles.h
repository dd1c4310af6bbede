#pragma once

// Files from the user's folders that a reader must refuse without hanging, crashing or
// reading without end: the same kinds for every reader, so each reader's test is one table.

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marrowind::test
{

enum class HostileKind
{
    procLink,     // a link to a /proc file: size 0, and its content runs on far past any cap
    fifo,         // opening it for reading waits for a writer, for ever
    deviceLink,   // a link to /dev/zero: a device without end
    folder,       // a folder with the file's name
    overCap,      // a plain file one byte past the reader's cap
    unclosedRoot  // 8 MB of a root start tag that never closes
};

struct HostileCase
{
    const char* what;
    HostileKind kind;
};

inline const std::vector<HostileCase>& hostileCases()
{
    static const std::vector<HostileCase> cases {
        { "link to a /proc file", HostileKind::procLink },
        { "FIFO", HostileKind::fifo },
        { "link to a device", HostileKind::deviceLink },
        { "folder", HostileKind::folder },
        { "file past the cap", HostileKind::overCap },
        { "unclosed root tag of 8 MB", HostileKind::unclosedRoot },
    };
    return cases;
}

/** Puts the hostile thing at `file` (its folder made first); `capBytes` is the reader's cap. */
inline bool makeHostile (HostileKind kind, const juce::File& file, int64_t capBytes)
{
    file.getParentDirectory().createDirectory();
    const auto path = file.getFullPathName().toStdString();
    switch (kind)
    {
        // pagemap has 8 bytes for every page of the address space, megabytes of them.
        case HostileKind::procLink: return ::symlink ("/proc/self/pagemap", path.c_str()) == 0;
        case HostileKind::fifo: return ::mkfifo (path.c_str(), 0600) == 0;
        case HostileKind::deviceLink: return ::symlink ("/dev/zero", path.c_str()) == 0;
        case HostileKind::folder: return file.createDirectory().wasOk();
        case HostileKind::overCap:
        {
            // Sparse: past the cap without writing it.
            const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const bool ok = fd >= 0 && ::ftruncate (fd, static_cast<off_t> (capBytes + 1)) == 0;
            if (fd >= 0)
                ::close (fd);
            return ok;
        }
        case HostileKind::unclosedRoot:
        {
            // Just under the patch reader's 8 MB, so only the XML itself refuses it there.
            const std::string text = "<?xml version=\"1.0\"?>\n<PARAMS favoriteActive=\"1\" patchName=\"Broken\" kind=\"1\" x=\""
                                   + std::string (8 * 1024 * 1024 - 4096, 'x');
            return file.replaceWithData (text.data(), text.size());
        }
    }
    return false;
}

/** Removes what makeHostile put there (the link itself, never what it points at). */
inline void removeHostile (const juce::File& file)
{
    struct stat info {};
    const auto path = file.getFullPathName().toStdString();
    if (::lstat (path.c_str(), &info) != 0)
        return;
    if (S_ISDIR (info.st_mode))
        file.deleteRecursively();
    else
        ::unlink (path.c_str());
}

/** Rewrites a file in place with text of the same size and puts its modification time
    back: to every look (inode, size, time) it is the version it was, so a reader that
    keeps what it read by that identity goes on showing the old text. Nothing the program
    writes does this; it shows that a reader read nothing again. */
inline bool rewriteKeepingIdentity (const juce::File& file, const juce::String& text)
{
    struct stat before {};
    const auto path = file.getFullPathName().toStdString();
    if (::stat (path.c_str(), &before) != 0 || static_cast<size_t> (before.st_size) != text.getNumBytesAsUTF8())
        return false;

    const int fd = ::open (path.c_str(), O_WRONLY);
    if (fd < 0)
        return false;
    const bool written = ::pwrite (fd, text.toRawUTF8(), text.getNumBytesAsUTF8(), 0)
                      == static_cast<ssize_t> (text.getNumBytesAsUTF8());
    ::close (fd);

    const timespec times[2] { { 0, UTIME_OMIT }, before.st_mtim };
    return written && ::utimensat (AT_FDCWD, path.c_str(), times, 0) == 0;
}

/** Ends the whole test program with a message when the scope is not left in time: a
    reader that blocks for ever must fail the run, not hang it. No timing is asserted. */
class Watchdog
{
public:
    explicit Watchdog (const juce::String& what, int seconds = 60)
        : thread ([this, text = what.toStdString(), seconds] {
              std::unique_lock<std::mutex> held (lock);
              if (! woken.wait_for (held, std::chrono::seconds (seconds), [this] { return done; }))
              {
                  std::fprintf (stderr, "WATCHDOG: %s did not return within %d s\n", text.c_str(), seconds);
                  std::fflush (stderr);
                  std::_Exit (70);
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> held (lock);
            done = true;
        }
        woken.notify_all();
        thread.join();
    }

private:
    std::mutex lock;
    std::condition_variable woken;
    bool done = false;
    std::thread thread;
};

/** While it lives, a thread swaps `file` back and forth between a plain file holding
    `text` and a FIFO, each swap one atomic rename, so a reader meets either at any moment,
    between any two of its steps. */
class FifoSwapper
{
public:
    FifoSwapper (const juce::File& file, const juce::String& text)
        : target (file),
          plain (file.getSiblingFile ("." + file.getFileName() + ".plain")),
          pipe (file.getSiblingFile ("." + file.getFileName() + ".pipe")),
          staging (file.getSiblingFile ("." + file.getFileName() + ".next"))
    {
        file.getParentDirectory().createDirectory();
        plain.replaceWithText (text);
        ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600);
        swapOnce (plain); // a plain file first
        thread = std::thread ([this] {
            while (! stop.load())
            {
                swapOnce (pipe);
                swapOnce (plain);
                swaps.fetch_add (2);
            }
        });

        // On a busy machine the thread may not run before a short test has read all it
        // reads: the swapping has begun before the reading does.
        while (swaps.load() == 0)
            std::this_thread::yield();
    }

    ~FifoSwapper()
    {
        stop = true;
        thread.join();
        for (const auto& f : { target, plain, pipe, staging })
            ::unlink (f.getFullPathName().toRawUTF8());
    }

    int swapCount() const { return swaps.load(); }

private:
    void swapOnce (const juce::File& from)
    {
        // A second name for the plain file or the FIFO, renamed over the target.
        ::unlink (staging.getFullPathName().toRawUTF8());
        if (::link (from.getFullPathName().toRawUTF8(), staging.getFullPathName().toRawUTF8()) == 0)
            ::rename (staging.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8());
    }

    juce::File target, plain, pipe, staging;
    std::atomic<bool> stop { false };
    std::atomic<int> swaps { 0 };
    std::thread thread;
};

} // namespace marrowind::test
