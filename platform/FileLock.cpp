#include "platform/FileLock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform
{
namespace
{
/** The lock file when it is a plain file of this user (made when missing), else -1. */
int openOwnLockFile(const std::string& path)
{
    // O_NOFOLLOW: a link planted here must not make us create or lock a file elsewhere.
    const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (descriptor < 0)
        return -1;
    struct stat status
    {
    };
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid())
        return descriptor;
    ::close(descriptor);
    errno = EPERM;
    return -1;
}

std::string containingFolder(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
} // namespace

ScopedFileLock::ScopedFileLock(const std::string& targetBytes, int waitMilliseconds)
{
    mDescriptor = openOwnLockFile(targetBytes + ".lock");
    mOnLockFile = mDescriptor >= 0;
    if (mDescriptor < 0)
        mDescriptor = ::open(containingFolder(targetBytes).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mDescriptor < 0)
    {
        mError = errno;
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    while (::flock(mDescriptor, LOCK_EX | LOCK_NB) != 0)
    {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline)
        {
            mError = errno == EINTR ? EWOULDBLOCK : errno;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    mLocked = true;
}

std::optional<std::uint64_t> ScopedFileLock::generation() const
{
    if (!mOnLockFile)
        return std::nullopt;
    char text[32];
    ssize_t got;
    do
        got = ::pread(mDescriptor, text, sizeof text, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return std::nullopt;
    std::uint64_t number = 0;
    for (ssize_t i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
        number = number * 10 + (std::uint64_t)(text[i] - '0');
    return number;
}

bool ScopedFileLock::setGeneration(std::uint64_t number)
{
    if (!mOnLockFile)
        return false;
    const auto text = std::to_string(number) + "\n";
    ssize_t written;
    do
        written = ::pwrite(mDescriptor, text.data(), text.size(), 0);
    while (written < 0 && errno == EINTR);
    // A holder that reads a number cut short or lost only does more than it must: it saves all its
    // values.
    return written == (ssize_t)text.size() && ::ftruncate(mDescriptor, (off_t)text.size()) == 0 &&
           ::fdatasync(mDescriptor) == 0;
}

ScopedFileLock::~ScopedFileLock()
{
    if (mDescriptor >= 0)
        ::close(mDescriptor); // closing releases the lock
}
} // namespace platform
