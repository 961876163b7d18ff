#include "tests/support/DiskSyncs.h"

#include <atomic>
#include <cerrno>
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
} // namespace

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
} // namespace test_support
