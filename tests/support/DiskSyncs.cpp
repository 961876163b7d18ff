/*
 * Puts its own versions of file calls such as open, read, rename and fsync in front of the C
 * library's, so a test can watch them, run code at an exact moment or make them fail with a chosen
 * errno. A scoped object writes its settings into shared state under a mutex. The replaced call
 * looks there, acts on a match and otherwise passes the call on, through dlsym or straight to the
 * kernel. Each kind of scoped object has one set of slots: a second one overwrites the first, and
 * destroying either switches both off.
 */
#include "tests/support/DiskSyncs.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace
{
/** The strings and functions of the faults, made on first use and never destroyed: the calls
    below run from the first static constructor to the end of the process, also on threads still
    working while exit destroys the statics. */
struct KeptValues
{
    // Guarded by watcherLock; an empty function here means nobody is watching.
    std::function<void(int)> currentWatcher;
    // From here to beforeMakeFolderAction, and for the two failingUnlink fields, pathFaultLock is
    // the guard.
    std::function<void(const std::string&, const std::string&)> renameWatcher;
    std::string failingRenameFrom;
    std::function<void()> failingRenameMeanwhile;
    std::string failingReplaceTarget;
    std::string beforeRenameFrom;
    std::function<void()> beforeRenameAction;
    std::string beforeMakeFolderPath;
    std::function<void()> beforeMakeFolderAction;
    // Guarded by readFaultLock, together with the error and the open counts it belongs to.
    std::string failingReadPath;
    // openWatcherLock guards this path and the two watchers after it; lockRefusalWatcher has
    // lockRefusalLock.
    std::string watchedOpenPath;
    std::function<void(int)> openWatcher;
    std::function<void(const std::string&)> createWatcher;
    std::function<void(int)> lockRefusalWatcher;
    std::string failingUnlinkName;
    std::function<void()> failingUnlinkMeanwhile;
};

KeptValues& kept()
{
    // Only the pointer is static, so no destructor is run at exit, and the language makes the
    // first initialisation safe when several threads arrive together.
    static auto* values = new KeptValues();
    return *values;
}

std::mutex watcherLock;
// Zero means no fault. Being atomic, it lets fsync check it without holding watcherLock.
std::atomic<int> folderSyncError{0};
std::atomic<int> folderSyncFailures{0};

// Keeps each path and its error in step: a call must not see a new path with an old error. An
// error of 0 switches its fault off.
std::mutex pathFaultLock;
int failingRenameError = 0;
int failingReplaceError = 0;
int noReplaceError = 0;
int linkError = 0;
int failingUnlinkError = 0;
int failingUnlinks = 0;

std::mutex readFaultLock;
int failingReadError = 0;
// An inclusive range of opens, counted from 1.
int firstFailingRead = 0, lastFailingRead = 0;
int readsOfPath = 0;
// Lets open skip the mutex and the path comparison while no read fault is set.
std::atomic<bool> readFaultArmed{false};
// The one descriptor whose reads fail, or -1 for none. A later failing open takes the place of an
// earlier one.
std::atomic<int> failingDescriptor{-1};
std::atomic<int> readFailures{0};

std::mutex openWatcherLock;
int opensOfWatchedPath = 0;
std::atomic<bool> openWatcherArmed{false};
std::atomic<bool> createWatcherArmed{false};

/** The mode an open's last argument holds when the open may make a file; none otherwise. */
mode_t modeArgument(int flags, va_list arguments)
{
    // O_TMPFILE shares a bit with O_DIRECTORY, so all its bits are compared; a plain test would
    // take a folder open for one that carries a mode. Reading an argument the caller did not pass
    // would be undefined.
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

/** The C library's own function (or a sanitizer's in front of it), which ours hands calls on to. */
template <typename Function> Function nextDefinition(const char* name)
{
    // RTLD_NEXT searches only the objects loaded after this one. A default lookup could find our
    // own function again and recurse without end.
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" int open(const char* path, int flags, ...)
{
    using OpenFunction = int (*)(const char*, int, ...);
    static const auto systemOpen = nextDefinition<OpenFunction>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    // O_RDONLY is 0 and cannot be tested as a bit, hence the mask. Opens for writing are neither
    // reported nor counted.
    if (openWatcherArmed.load() && (flags & O_ACCMODE) == O_RDONLY)
    {
        std::function<void(int)> watcher;
        int number = 0;
        {
            // The function is copied under the lock, so the copy stays whole even if the
            // ScopedOpenWatcher ends on another thread before the call below.
            std::lock_guard<std::mutex> hold(openWatcherLock);
            if (kept().openWatcher && kept().watchedOpenPath == path)
            {
                watcher = kept().openWatcher;
                number = ++opensOfWatchedPath;
            }
        }
        // Outside the lock: the watcher may open files itself.
        if (watcher)
            watcher(number);
    }
    bool failReads = false;
    if (readFaultArmed.load() && (flags & O_ACCMODE) == O_RDONLY)
    {
        std::lock_guard<std::mutex> hold(readFaultLock);
        if (failingReadError != 0 && kept().failingReadPath == path)
        {
            // With first 2 and last 3, open 1 works, opens 2 and 3 are hit, and open 4 works
            // again.
            const int number = ++readsOfPath;
            if (number >= firstFailingRead && number <= lastFailingRead)
            {
                // Permission errors are reported by the open itself. Another error, such as EIO,
                // lets the open succeed and shows up when the descriptor is read.
                if (failingReadError == EACCES || failingReadError == EPERM)
                {
                    ++readFailures;
                    errno = failingReadError;
                    return -1;
                }
                failReads = true;
            }
        }
    }
    // The descriptor can be marked only once the real open has given its number; a failed open
    // leaves the earlier mark alone.
    const int descriptor = systemOpen(path, flags, mode);
    if (failReads && descriptor >= 0)
        failingDescriptor = descriptor;
    return descriptor;
}

extern "C" int openat(int folder, const char* path, int flags, ...)
{
    using OpenatFunction = int (*)(int, const char*, int, ...);
    static const auto systemOpenat = nextDefinition<OpenatFunction>("openat");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    // The watcher hears of the call before it is made, so also when the file already exists or the
    // open then fails. It gets the path as passed, which may be relative to `folder`.
    if (createWatcherArmed.load() && (flags & O_CREAT) != 0)
    {
        std::function<void(const std::string&)> watcher;
        {
            std::lock_guard<std::mutex> hold(openWatcherLock);
            watcher = kept().createWatcher;
        }
        // Outside the lock: the watcher may make files itself.
        if (watcher)
            watcher(path);
    }
    return systemOpenat(folder, path, flags, mode);
}

extern "C" ssize_t read(int descriptor, void* buffer, size_t size)
{
    using ReadFunction = ssize_t (*)(int, void*, size_t);
    static const auto systemRead = nextDefinition<ReadFunction>("read");
    // The test for negative numbers keeps read(-1) from matching the idle value -1.
    if (descriptor >= 0 && descriptor == failingDescriptor.load())
    {
        std::lock_guard<std::mutex> hold(readFaultLock);
        // Checked again under the lock, because the ScopedReadFailure may have ended since the
        // descriptor was compared.
        if (failingReadError != 0)
        {
            ++readFailures;
            errno = failingReadError;
            return -1;
        }
    }
    return systemRead(descriptor, buffer, size);
}

extern "C" int close(int descriptor)
{
    using CloseFunction = int (*)(int);
    static const auto systemClose = nextDefinition<CloseFunction>("close");
    // A copy, since a failed exchange overwrites its first argument and the real close still needs
    // the number.
    int failing = descriptor;
    // The mark goes before the real close: afterwards another thread's open could get the same
    // number at once, and its reads would fail.
    failingDescriptor.compare_exchange_strong(failing, -1);
    return systemClose(descriptor);
}

namespace
{
/** A rename of the process: the faults and watchers of the tests first, then `perform`. Paths
    relative to a folder other than the working one (a kept file's temporary name) match no fault
    by `from`. */
int faultedRename(const char* from, const char* to, unsigned flags, const std::function<int()>& perform)
{
    std::function<void(const std::string&, const std::string&)> watcher;
    {
        std::unique_lock<std::mutex> hold(pathFaultLock);
        if (failingRenameError != 0 && kept().failingRenameFrom == from)
        {
            const int error = failingRenameError;
            // With a `meanwhile` the fault works once: it is cleared and the lock released first,
            // so the function can rename the same path itself. Without one, each rename of the
            // path fails until the scope ends.
            if (auto meanwhile = std::move(kept().failingRenameMeanwhile))
            {
                failingRenameError = 0;
                kept().failingRenameMeanwhile = nullptr;
                hold.unlock();
                meanwhile();
            }
            // Set after `meanwhile`, whose own calls may change errno.
            errno = error;
            return -1;
        }
        // Matches the destination, whatever the source, and stays on until the scope ends.
        if (failingReplaceError != 0 && kept().failingReplaceTarget == to)
        {
            errno = failingReplaceError;
            return -1;
        }
        if (kept().beforeRenameAction && kept().beforeRenameFrom == from)
        {
            // Taken out before it runs, so it happens once and may itself rename the same path
            // without starting over.
            auto action = std::move(kept().beforeRenameAction);
            kept().beforeRenameAction = nullptr;
            hold.unlock();
            action();
            // The remaining checks read shared state, including what the action may just have
            // changed.
            hold.lock();
        }
        // Only renameat2 can pass this flag; rename and renameat hand in 0 and are not refused
        // here.
        if (noReplaceError != 0 && (flags & RENAME_NOREPLACE) != 0)
        {
            errno = noReplaceError;
            return -1;
        }
        watcher = kept().renameWatcher;
    }
    // Runs without the lock, so renames on other threads are not held up.
    const int result = perform();
    const int error = errno;
    if (result == 0 && watcher)
        watcher(from, to);
    // The watcher may have changed errno; the caller must see what the rename left.
    errno = error;
    return result;
}
} // namespace

extern "C" int rename(const char* from, const char* to)
{
    // The direct system call does not pass through our renameat, so faults and watchers apply once
    // per rename.
    return faultedRename(from, to, 0, [&] { return (int)::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to); });
}

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    return faultedRename(from, to, 0, [&] { return (int)::syscall(SYS_renameat, fromFolder, from, toFolder, to); });
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags)
{
    return faultedRename(from, to, flags,
                         [&] { return (int)::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags); });
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags)
{
    {
        std::lock_guard<std::mutex> hold(pathFaultLock);
        // Applies to each linkat whatever its paths, so a caller that falls back from a refused
        // renameat2 to a hard link can be refused there too.
        if (linkError != 0)
        {
            errno = linkError;
            return -1;
        }
    }
    return (int)::syscall(SYS_linkat, fromFolder, from, toFolder, to, flags);
}

extern "C" int unlinkat(int folder, const char* name, int flags)
{
    std::function<void()> meanwhile;
    int error = 0;
    {
        std::lock_guard<std::mutex> hold(pathFaultLock);
        if (failingUnlinkError != 0 && kept().failingUnlinkName == name)
        {
            // With a count of 2, the first call lowers it to 1 and keeps the error, the second
            // reaches 0, fails and clears it, and the third goes to the kernel. A count of 1 fails
            // once.
            error = --failingUnlinks > 0 ? failingUnlinkError : std::exchange(failingUnlinkError, 0);
            // Moved out, so it runs at the first failure only, even when more are to follow.
            meanwhile = std::move(kept().failingUnlinkMeanwhile);
            kept().failingUnlinkMeanwhile = nullptr;
        }
    }
    if (error != 0)
    {
        if (meanwhile)
            meanwhile();
        errno = error;
        return -1;
    }
    return (int)::syscall(SYS_unlinkat, folder, name, flags);
}

extern "C" int mkdir(const char* path, mode_t mode)
{
    std::function<void()> action;
    {
        std::lock_guard<std::mutex> hold(pathFaultLock);
        if (kept().beforeMakeFolderAction && kept().beforeMakeFolderPath == path)
        {
            // Runs once, before the folder is made. If the action makes that folder itself, the
            // mkdir below fails with EEXIST.
            action = std::move(kept().beforeMakeFolderAction);
            kept().beforeMakeFolderAction = nullptr;
        }
    }
    if (action)
        action();
    return (int)::syscall(SYS_mkdirat, AT_FDCWD, path, mode);
}

extern "C" int fsync(int descriptor)
{
    {
        // Held while the watcher runs, so a watcher must not call fsync or create or destroy a
        // ScopedDiskSyncWatcher: the mutex is not recursive. It is told before the sync, also when
        // that is then made to fail.
        std::lock_guard<std::mutex> hold(watcherLock);
        if (kept().currentWatcher)
            kept().currentWatcher(descriptor);
    }
    struct stat status
    {
    };
    // fstat tells folders from files, so file syncs still work. If fstat fails, the kernel gets
    // the call and reports the error itself.
    if (const int error = folderSyncError.load();
        error != 0 && ::fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode))
    {
        ++folderSyncFailures;
        errno = error;
        return -1;
    }
    return (int)::syscall(SYS_fsync, descriptor);
}

namespace
{
std::mutex lockRefusalLock;
} // namespace

extern "C" int flock(int descriptor, int operation)
{
    const int result = (int)::syscall(SYS_flock, descriptor, operation);
    // This error means another holder has the lock and the caller asked not to wait. Other
    // failures are not reported to the watcher.
    if (result != 0 && errno == EWOULDBLOCK)
    {
        std::lock_guard<std::mutex> hold(lockRefusalLock);
        if (kept().lockRefusalWatcher)
            kept().lockRefusalWatcher(descriptor);
        // Restored because the watcher may have changed it, and callers tell "held by another" by
        // this value.
        errno = EWOULDBLOCK;
    }
    return result;
}

namespace test_support
{
ScopedLockRefusalWatcher::ScopedLockRefusalWatcher(std::function<void(int)> watcher)
{
    std::lock_guard<std::mutex> hold(lockRefusalLock);
    kept().lockRefusalWatcher = std::move(watcher);
}

ScopedLockRefusalWatcher::~ScopedLockRefusalWatcher()
{
    // Waits for a watcher that is running, as flock calls it under this lock; afterwards it is not
    // called again.
    std::lock_guard<std::mutex> hold(lockRefusalLock);
    kept().lockRefusalWatcher = nullptr;
}

ScopedDiskSyncWatcher::ScopedDiskSyncWatcher(std::function<void(int)> watcher)
{
    std::lock_guard<std::mutex> hold(watcherLock);
    kept().currentWatcher = std::move(watcher);
}

ScopedDiskSyncWatcher::~ScopedDiskSyncWatcher()
{
    std::lock_guard<std::mutex> hold(watcherLock);
    kept().currentWatcher = nullptr;
}

ScopedFolderSyncFailure::ScopedFolderSyncFailure(int error)
{
    // Reset before the error is set, so a failure on another thread cannot be counted and then
    // wiped.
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
    std::lock_guard<std::mutex> hold(pathFaultLock);
    kept().renameWatcher = std::move(watcher);
}

ScopedRenameWatcher::~ScopedRenameWatcher()
{
    // A rename under way on another thread may already hold a copy of the watcher, so what it
    // captures must outlive such renames.
    std::lock_guard<std::mutex> hold(pathFaultLock);
    kept().renameWatcher = nullptr;
}

ScopedRenameFailure::ScopedRenameFailure(std::string from, int error, std::function<void()> meanwhile)
{
    std::lock_guard<std::mutex> hold(pathFaultLock);
    kept().failingRenameFrom = std::move(from);
    failingRenameError = error;
    kept().failingRenameMeanwhile = std::move(meanwhile);
}

ScopedRenameFailure::~ScopedRenameFailure()
{
    std::lock_guard<std::mutex> hold(pathFaultLock);
    failingRenameError = 0;
    kept().failingRenameFrom.clear();
    kept().failingRenameMeanwhile = nullptr;
}

ScopedReplaceFailure::ScopedReplaceFailure(std::string target, int error)
{
    std::lock_guard<std::mutex> hold(pathFaultLock);
    kept().failingReplaceTarget = std::move(target);
    failingReplaceError = error;
}

ScopedReplaceFailure::~ScopedReplaceFailure()
{
    std::lock_guard<std::mutex> hold(pathFaultLock);
    failingReplaceError = 0;
    kept().failingReplaceTarget.clear();
}

ScopedBeforeRename::ScopedBeforeRename(std::string from, std::function<void()> action)
{
    std::lock_guard<std::mutex> hold(pathFaultLock);
    kept().beforeRenameFrom = std::move(from);
    kept().beforeRenameAction = std::move(action);
}

ScopedBeforeRename::~ScopedBeforeRename()
{
    std::lock_guard<std::mutex> hold(pathFaultLock);
    // If the rename never came, the action is dropped without running.
    kept().beforeRenameAction = nullptr;
    kept().beforeRenameFrom.clear();
}

ScopedNoReplaceRefused::ScopedNoReplaceRefused(int renameError, int linkRefusal)
{
    std::lock_guard<std::mutex> hold(pathFaultLock);
    // Either value may be 0 to leave that call working: with a rename error and a link error of 0,
    // the hard link fallback succeeds.
    noReplaceError = renameError;
    linkError = linkRefusal;
}

ScopedNoReplaceRefused::~ScopedNoReplaceRefused()
{
    std::lock_guard<std::mutex> hold(pathFaultLock);
    noReplaceError = 0;
    linkError = 0;
}

ScopedUnlinkFailure::ScopedUnlinkFailure(std::string name, int error, std::function<void()> meanwhile, int times)
{
    std::lock_guard<std::mutex> hold(pathFaultLock);
    kept().failingUnlinkName = std::move(name);
    kept().failingUnlinkMeanwhile = std::move(meanwhile);
    failingUnlinkError = error;
    failingUnlinks = times;
}

ScopedUnlinkFailure::~ScopedUnlinkFailure()
{
    std::lock_guard<std::mutex> hold(pathFaultLock);
    failingUnlinkError = 0;
    kept().failingUnlinkMeanwhile = nullptr;
    kept().failingUnlinkName.clear();
}

ScopedBeforeMakeFolder::ScopedBeforeMakeFolder(std::string path, std::function<void()> action)
{
    std::lock_guard<std::mutex> hold(pathFaultLock);
    kept().beforeMakeFolderPath = std::move(path);
    kept().beforeMakeFolderAction = std::move(action);
}

ScopedBeforeMakeFolder::~ScopedBeforeMakeFolder()
{
    std::lock_guard<std::mutex> hold(pathFaultLock);
    kept().beforeMakeFolderAction = nullptr;
    kept().beforeMakeFolderPath.clear();
}

ScopedCreateWatcher::ScopedCreateWatcher(std::function<void(const std::string&)> watcher)
{
    std::lock_guard<std::mutex> hold(openWatcherLock);
    kept().createWatcher = std::move(watcher);
    // Armed last, once the watcher is in place.
    createWatcherArmed = true;
}

ScopedCreateWatcher::~ScopedCreateWatcher()
{
    std::lock_guard<std::mutex> hold(openWatcherLock);
    createWatcherArmed = false;
    kept().createWatcher = nullptr;
}

ScopedOpenWatcher::ScopedOpenWatcher(std::string path, std::function<void(int)> watcher)
{
    std::lock_guard<std::mutex> hold(openWatcherLock);
    kept().watchedOpenPath = std::move(path);
    kept().openWatcher = std::move(watcher);
    // Starts afresh, so the watcher gets 1 for the first matching open.
    opensOfWatchedPath = 0;
    openWatcherArmed = true;
}

ScopedOpenWatcher::~ScopedOpenWatcher()
{
    std::lock_guard<std::mutex> hold(openWatcherLock);
    openWatcherArmed = false;
    kept().openWatcher = nullptr;
    kept().watchedOpenPath.clear();
}

ScopedReadFailure::ScopedReadFailure(std::string path, int error, int first, int last)
{
    std::lock_guard<std::mutex> hold(readFaultLock);
    kept().failingReadPath = std::move(path);
    failingReadError = error;
    firstFailingRead = first;
    lastFailingRead = last;
    readsOfPath = 0;
    readFailures = 0;
    readFaultArmed = true;
}

ScopedReadFailure::~ScopedReadFailure()
{
    std::lock_guard<std::mutex> hold(readFaultLock);
    readFaultArmed = false;
    failingReadError = 0;
    kept().failingReadPath.clear();
    // A descriptor still open from the faulted range reads normally again.
    failingDescriptor = -1;
}

int ScopedReadFailure::reads() const
{
    std::lock_guard<std::mutex> hold(readFaultLock);
    // Counts read-only opens of the path while the fault is set, not calls of read.
    return readsOfPath;
}

int ScopedReadFailure::failures() const
{
    // Counts refused opens and failed read calls, so a reader that retries on one descriptor can
    // push it above reads().
    return readFailures.load();
}
} // namespace test_support
