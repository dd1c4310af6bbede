#pragma once

// A full disk for one scope: the files this process writes may not grow past a limit.

#include <csignal>
#include <sys/resource.h>

namespace marrowind::test
{

/** Limits the size of files this process may write, for one scope. SIGXFSZ is ignored
    meanwhile, so a write past the limit fails with EFBIG, as on a full disk, instead of
    ending the program. The limit holds for every thread: keep the scope to the write
    under test. */
struct FileSizeLimit
{
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;

    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
    }

    ~FileSizeLimit()
    {
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

    FileSizeLimit (const FileSizeLimit&) = delete;
    FileSizeLimit& operator= (const FileSizeLimit&) = delete;
};

} // namespace marrowind::test
