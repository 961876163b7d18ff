#pragma once
// The test programs' own fsync, which stands in for the C library's (a program's own definition
// comes first): a test can watch what a save asks of the disk and when, or have the disk fail to
// write a folder's entries out. Without a watcher or a fault it syncs as the system does.
#include <functional>

namespace test_support
{
/** While it lives, `watcher` is called with the descriptor before every fsync of the process. */
class ScopedDiskSyncWatcher
{
public:
    explicit ScopedDiskSyncWatcher(std::function<void(int descriptor)> watcher);
    ~ScopedDiskSyncWatcher();
    ScopedDiskSyncWatcher(const ScopedDiskSyncWatcher&) = delete;
    ScopedDiskSyncWatcher& operator=(const ScopedDiskSyncWatcher&) = delete;
};

/** While it lives, fsync of a folder fails with `error`; files still sync. */
class ScopedFolderSyncFailure
{
public:
    explicit ScopedFolderSyncFailure(int error);
    ~ScopedFolderSyncFailure();
    ScopedFolderSyncFailure(const ScopedFolderSyncFailure&) = delete;
    ScopedFolderSyncFailure& operator=(const ScopedFolderSyncFailure&) = delete;

    /** How many folder syncs failed so far. */
    int failures() const;
};
} // namespace test_support
