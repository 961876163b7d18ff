#pragma once
// A file-size limit (RLIMIT_FSIZE) for one scope, with SIGXFSZ ignored as the program ignores it: a
// write past the limit stops short and the next one fails with EFBIG, instead of ending the test.
#include <sys/resource.h>

#include <csignal>

namespace test_support
{
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit(rlim_t bytes)
    {
        mLimited = getrlimit(RLIMIT_FSIZE, &mPrevious) == 0;
        mPreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = mPrevious;
        limit.rlim_cur = bytes;
        mLimited = mLimited && setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~ScopedFileSizeLimit()
    {
        if (mLimited)
            setrlimit(RLIMIT_FSIZE, &mPrevious);
        std::signal(SIGXFSZ, mPreviousHandler);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    /** False when the limit could not be set: the test has nothing to show. */
    bool limited() const { return mLimited; }

private:
    rlimit mPrevious{};
    void (*mPreviousHandler)(int) = SIG_DFL;
    bool mLimited = false;
};
} // namespace test_support
