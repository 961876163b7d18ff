#pragma once
// A lock between processes for a read-modify-write of a file that several processes of the program
// rewrite (the settings of a window and of a drawing run at the same time): an flock on
// "<file>.lock" beside it. The lock file stays; a holder that dies loses the lock with its
// descriptor.
#include <cstdint>
#include <optional>
#include <string>

namespace platform
{
class ScopedFileLock
{
public:
    /** Waits for the lock on "<targetBytes>.lock" (the system's path), `waitMilliseconds` at most: a
        holder keeps it for one rewrite, and one that hangs must not hang this process. The lock
        file is made when missing. A lock path that holds something else (a link, a folder, another
        user's file) is not followed or touched: the target's folder is locked instead. */
    explicit ScopedFileLock(const std::string& targetBytes, int waitMilliseconds = 10000);
    /** Releases the lock. */
    ~ScopedFileLock();
    ScopedFileLock(const ScopedFileLock&) = delete;
    ScopedFileLock& operator=(const ScopedFileLock&) = delete;

    bool locked() const { return mLocked; }
    /** Why the lock could not be had: the system's error number (EWOULDBLOCK: waited too long). */
    int error() const { return mError; }

    /** A number the holders keep in the lock file for each other (0 while none was kept), or
        nothing when there is no lock file of ours to keep it in (the folder is locked instead).
        Holders change it only while they hold the lock. */
    std::optional<std::uint64_t> generation() const;
    /** Keeps `number` in the lock file, synced; false when it cannot be kept. */
    bool setGeneration(std::uint64_t number);

private:
    int mDescriptor = -1;
    bool mOnLockFile = false; ///< else the target's folder is locked
    bool mLocked = false;
    int mError = 0;
};
} // namespace platform
