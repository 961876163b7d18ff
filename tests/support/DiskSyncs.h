#pragma once
// The test programs' own fsync, rename (renameat, renameat2), linkat, unlinkat, mkdir, open, openat, read, close and
// flock, which stand in for the C library's (a program's own definition comes first): a test can watch what a save asks
// of the disk and when, have the disk fail to write a folder's entries out, to rename a file, to link one or to read
// one, or act between a check and a make. Without a watcher or a fault they do what the system does.
#include <cerrno>
#include <functional>
#include <string>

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

/** While it lives, `watcher` is called with the descriptor after every flock of the process that
    found the lock held (EWOULDBLOCK): a test can let go of a lock another holder waits for. */
class ScopedLockRefusalWatcher
{
public:
    explicit ScopedLockRefusalWatcher(std::function<void(int descriptor)> watcher);
    ~ScopedLockRefusalWatcher();
    ScopedLockRefusalWatcher(const ScopedLockRefusalWatcher&) = delete;
    ScopedLockRefusalWatcher& operator=(const ScopedLockRefusalWatcher&) = delete;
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

/** While it lives, `watcher` is called with both paths after every rename of the process. */
class ScopedRenameWatcher
{
public:
    explicit ScopedRenameWatcher(std::function<void(const std::string& from, const std::string& to)> watcher);
    ~ScopedRenameWatcher();
    ScopedRenameWatcher(const ScopedRenameWatcher&) = delete;
    ScopedRenameWatcher& operator=(const ScopedRenameWatcher&) = delete;
};

/** While it lives, a rename of the file at `from` fails with `error` and renames nothing. Given
    `meanwhile`, only the first such rename fails, once `meanwhile` has run in its place (another
    process's step at that moment, which may rename the file itself). */
class ScopedRenameFailure
{
public:
    ScopedRenameFailure(std::string from, int error, std::function<void()> meanwhile = nullptr);
    ~ScopedRenameFailure();
    ScopedRenameFailure(const ScopedRenameFailure&) = delete;
    ScopedRenameFailure& operator=(const ScopedRenameFailure&) = delete;
};

/** While it lives, every rename onto the path `target` (a kept file's last step) fails with `error`
    and renames nothing. */
class ScopedReplaceFailure
{
public:
    ScopedReplaceFailure(std::string target, int error);
    ~ScopedReplaceFailure();
    ScopedReplaceFailure(const ScopedReplaceFailure&) = delete;
    ScopedReplaceFailure& operator=(const ScopedReplaceFailure&) = delete;
};

/** While it lives, the first rename of the file at `from` runs `action` first (another process's
    step between a check and the rename), then renames. */
class ScopedBeforeRename
{
public:
    ScopedBeforeRename(std::string from, std::function<void()> action);
    ~ScopedBeforeRename();
    ScopedBeforeRename(const ScopedBeforeRename&) = delete;
    ScopedBeforeRename& operator=(const ScopedBeforeRename&) = delete;
};

/** While it lives, renames asked not to replace fail with `renameError` (EINVAL: a file system that
    does not know the flag) and, given a `linkError`, hard links fail with it (EPERM: a FAT file
    system, which has none). */
class ScopedNoReplaceRefused
{
public:
    explicit ScopedNoReplaceRefused(int renameError = EINVAL, int linkError = 0);
    ~ScopedNoReplaceRefused();
    ScopedNoReplaceRefused(const ScopedNoReplaceRefused&) = delete;
    ScopedNoReplaceRefused& operator=(const ScopedNoReplaceRefused&) = delete;
};

/** While it lives, the first `times` unlinkat calls of the name `name` (as the call gives it) fail
    with `error` and delete nothing, the first once `meanwhile` has run in its place (another
    process's step then). */
class ScopedUnlinkFailure
{
public:
    ScopedUnlinkFailure(std::string name, int error, std::function<void()> meanwhile = nullptr, int times = 1);
    ~ScopedUnlinkFailure();
    ScopedUnlinkFailure(const ScopedUnlinkFailure&) = delete;
    ScopedUnlinkFailure& operator=(const ScopedUnlinkFailure&) = delete;
};

/** While it lives, `watcher` is called with the number of the open (counting each open of the file at `path` for
    reading from 1) before the file is opened: a test can act between a process's reads of one file. */
class ScopedOpenWatcher
{
public:
    ScopedOpenWatcher(std::string path, std::function<void(int number)> watcher);
    ~ScopedOpenWatcher();
    ScopedOpenWatcher(const ScopedOpenWatcher&) = delete;
    ScopedOpenWatcher& operator=(const ScopedOpenWatcher&) = delete;
};

/** While it lives, `watcher` is called with the name before every openat of the process that may
    make a file (O_CREAT): a test can hold a writer while it makes its file. */
class ScopedCreateWatcher
{
public:
    explicit ScopedCreateWatcher(std::function<void(const std::string& name)> watcher);
    ~ScopedCreateWatcher();
    ScopedCreateWatcher(const ScopedCreateWatcher&) = delete;
    ScopedCreateWatcher& operator=(const ScopedCreateWatcher&) = delete;
};

/** While it lives, the first making of the folder at `path` runs `action` first (another process
    that makes it between a look and the make), then makes it. */
class ScopedBeforeMakeFolder
{
public:
    ScopedBeforeMakeFolder(std::string path, std::function<void()> action);
    ~ScopedBeforeMakeFolder();
    ScopedBeforeMakeFolder(const ScopedBeforeMakeFolder&) = delete;
    ScopedBeforeMakeFolder& operator=(const ScopedBeforeMakeFolder&) = delete;
};

/** While it lives, the reads of the file at `path` numbered `first` to `last` (counting each open
    of it for reading from 1) fail with `error`: EACCES and EPERM fail the open itself, any other
    error every read of the opened file. */
class ScopedReadFailure
{
public:
    ScopedReadFailure(std::string path, int error, int first = 1, int last = 1 << 30);
    ~ScopedReadFailure();
    ScopedReadFailure(const ScopedReadFailure&) = delete;
    ScopedReadFailure& operator=(const ScopedReadFailure&) = delete;

    /** How many times the file was opened for reading so far. */
    int reads() const;
    /** How many opens or reads failed so far. */
    int failures() const;
};
} // namespace test_support
