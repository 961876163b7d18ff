#include "tests/support/DiskSyncs.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
std::mutex watcherLock;
std::function<void(int)> currentWatcher;
std::atomic<int> folderSyncError{0};
std::atomic<int> folderSyncFailures{0};

std::mutex renameLock;
std::function<void(const std::string&, const std::string&)> renameWatcher;
std::string failingRenameFrom;
int failingRenameError = 0;
} // namespace

extern "C" int rename(const char* from, const char* to)
{
    std::function<void(const std::string&, const std::string&)> watcher;
    {
        std::lock_guard<std::mutex> hold(renameLock);
        if (failingRenameError != 0 && failingRenameFrom == from)
        {
            errno = failingRenameError;
            return -1;
        }
        watcher = renameWatcher;
    }
    const int result = (int)::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to);
    const int error = errno;
    if (result == 0 && watcher)
        watcher(from, to);
    errno = error;
    return result;
}

extern "C" int fsync(int descriptor)
{
    {
        std::lock_guard<std::mutex> hold(watcherLock);
        if (currentWatcher)
            currentWatcher(descriptor);
    }
    struct stat status
    {
    };
    if (const int error = folderSyncError.load();
        error != 0 && ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode))
    {
        ++folderSyncFailures;
        errno = error;
        return -1;
    }
    return (int)::syscall(SYS_fsync, descriptor);
}

namespace test_support
{
ScopedDiskSyncWatcher::ScopedDiskSyncWatcher(std::function<void(int)> watcher)
{
    std::lock_guard<std::mutex> hold(watcherLock);
    currentWatcher = std::move(watcher);
}

ScopedDiskSyncWatcher::~ScopedDiskSyncWatcher()
{
    std::lock_guard<std::mutex> hold(watcherLock);
    currentWatcher = nullptr;
}

ScopedFolderSyncFailure::ScopedFolderSyncFailure(int error)
{
    folderSyncFailures = 0;
    folderSyncError = error;
}

ScopedFolderSyncFailure::~ScopedFolderSyncFailure()
{
    folderSyncError = 0;
}

int ScopedFolderSyncFailure::failures() const
{
    return folderSyncFailures.load();
}

ScopedRenameWatcher::ScopedRenameWatcher(std::function<void(const std::string&, const std::string&)> watcher)
{
    std::lock_guard<std::mutex> hold(renameLock);
    renameWatcher = std::move(watcher);
}

ScopedRenameWatcher::~ScopedRenameWatcher()
{
    std::lock_guard<std::mutex> hold(renameLock);
    renameWatcher = nullptr;
}

ScopedRenameFailure::ScopedRenameFailure(std::string from, int error)
{
    std::lock_guard<std::mutex> hold(renameLock);
    failingRenameFrom = std::move(from);
    failingRenameError = error;
}

ScopedRenameFailure::~ScopedRenameFailure()
{
    std::lock_guard<std::mutex> hold(renameLock);
    failingRenameError = 0;
    failingRenameFrom.clear();
}
} // namespace test_support
