#pragma once
// The user's file-size limit (ulimit -f) for a stretch of a test, with SIGXFSZ ignored as the
// program ignores it: a write past the limit then fails with EFBIG instead of ending the process.
// The limit holds even for root, unlike a read-only folder.
#include <sys/resource.h>

#include <csignal>

namespace test_support
{
struct ScopedFileSizeLimit
{
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        applied = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~ScopedFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    bool applied = false;
    rlimit saved{};
    void (*previousHandler)(int) = nullptr;
};
} // namespace test_support
