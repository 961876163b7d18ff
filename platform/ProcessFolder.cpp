#include "platform/ProcessFolder.h"
#include "platform/OutsideBytes.h"

#include "platform/DurableReplace.h"
#include "platform/KeptFile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform
{
namespace
{
constexpr const char* ownerLockName = "owner.lock";
constexpr const char* sweepLockName = "sweep.lock";
constexpr const char* makingPrefix = ".new-";
constexpr const char* endedRecord = "ended\n";

ProcessFolder::TestHooks& hooks()
{
    // Never destroyed: a clean end's record (an atexit call registered before these were first
    // asked for) still reaches the hooks after the statics are gone.
    static auto* installed = new ProcessFolder::TestHooks();
    return *installed;
}

void reached(ProcessFolder::Step step, const std::string& folderName)
{
    if (const auto& at = hooks().at)
        at(step, folderName);
}

int lockCall(int descriptor, int operation)
{
    const auto& stand = hooks().flock;
    return stand ? stand(descriptor, operation) : ::flock(descriptor, operation);
}

/** The file system offers no locks here at all (rather than: another holds it). */
bool locksRefused(int error)
{
    return error == ENOLCK || error == EOPNOTSUPP;
}

/** "<pid>-<8 hex digits>", as freshName makes them. */
bool isClaimName(const std::string& name)
{
    const auto dash = name.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 10 || name[0] == '0' || name.size() != dash + 9)
        return false;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const char c = name[i];
        const bool fits =
            i < dash ? (c >= '0' && c <= '9') : i == dash || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (!fits)
            return false;
    }
    return true;
}

bool isMakingName(const std::string& name)
{
    const std::string prefix = makingPrefix;
    return name.compare(0, prefix.size(), prefix) == 0 && isClaimName(name.substr(prefix.size()));
}

std::string freshName()
{
    std::random_device device;
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%08x", (unsigned)device());
    return std::to_string((long)::getpid()) + "-" + suffix;
}

/** The names in an open folder, "." and ".." left out; the descriptor stays open. None when the
    folder cannot be read (short of descriptors, say): nothing can then be told of what is in it. */
std::optional<std::vector<std::string>> namesIn(int folderDescriptor)
{
    const int listing = ::fcntl(folderDescriptor, F_DUPFD_CLOEXEC, 0);
    if (listing < 0)
        return std::nullopt;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr)
    {
        ::close(listing);
        return std::nullopt;
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    for (;;)
    {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr)
            break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const bool whole = errno == 0;
    ::closedir(dir);
    return whole ? std::optional<std::vector<std::string>>(std::move(names)) : std::nullopt;
}

std::string readSmallFile(const char* path)
{
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return {};
    char text[512];
    const ssize_t got = ::read(descriptor, text, sizeof text - 1);
    ::close(descriptor);
    return got > 0 ? std::string(text, (size_t)got) : std::string();
}

/** The boot and the pid namespace: where a pid and a start time name one process. Empty when
    unknown. */
std::string thisSystem()
{
    std::string boot = readSmallFile("/proc/sys/kernel/random/boot_id");
    while (!boot.empty() && (boot.back() == '\n' || boot.back() == ' '))
        boot.pop_back();
    char space[128] = {};
    const ssize_t got = ::readlink("/proc/self/ns/pid", space, sizeof space - 1);
    if (boot.empty() || boot.find(' ') != std::string::npos || got <= 0)
        return {};
    std::string where = boot + "/" + std::string(space, (size_t)got);
    return where.find(' ') == std::string::npos ? where : std::string();
}

/** The process's start time in clock ticks since the boot, or -1 when there is no such process. */
long long startTimeOf(long pid)
{
    const std::string stat = readSmallFile(("/proc/" + std::to_string(pid) + "/stat").c_str());
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // The start time is the 22nd field; the name, the 2nd, ends at the last ')'.
    for (int index = 3; index <= 22; ++index)
        if (!(fields >> field))
            return -1;
    try
    {
        return std::stoll(field);
    }
    catch (...)
    {
        return -1;
    }
}

/** What a lock file tells of its holder. */
struct Record
{
    bool empty = false; ///< never recorded: its claim was killed first, or an earlier version's quit
    bool valid = false;
    bool ended = false;  ///< its holder let it go
    bool locked = false; ///< its holder holds the flock
    long pid = 0;
    long long start = -1;
    std::string system;
};

std::string recordOfThisProcess(bool locked)
{
    const long pid = (long)::getpid();
    const auto system = thisSystem();
    return std::to_string(pid) + " " + std::to_string(startTimeOf(pid)) + " " + (system.empty() ? "-" : system) +
           (locked ? " flock\n" : " open\n");
}

/** Written over the old record, then cut to its length: a kill between the two leaves the new
    record's line first, and never an empty file that no sweep could tell anything from. */
bool writeRecord(int lock, const std::string& text, const std::string& folderName)
{
    if (::pwrite(lock, text.data(), text.size(), 0) != (ssize_t)text.size())
        return false;
    reached(ProcessFolder::Step::recordWritten, folderName);
    return ::ftruncate(lock, (off_t)text.size()) == 0;
}

Record readRecord(int lock)
{
    Record record;
    char text[512];
    const ssize_t got = ::pread(lock, text, sizeof text - 1, 0);
    record.empty = got == 0;
    if (got <= 0)
        return record;
    // The first line is the record: what follows is an older, longer one's end, not yet cut off.
    const std::string whole(text, (size_t)got);
    const auto end = whole.find('\n');
    if (end == std::string::npos)
        return record;
    const std::string line = whole.substr(0, end + 1);
    if (line == endedRecord)
    {
        record.valid = record.ended = true;
        return record;
    }
    std::istringstream fields(line);
    std::string how;
    if (fields >> record.pid >> record.start >> record.system >> how && (how == "flock" || how == "open"))
    {
        record.valid = record.pid > 0;
        record.locked = how == "flock";
    }
    return record;
}

/** Sure that the holder has ended: a process of this system whose pid is gone or now another's. */
bool holderGone(const Record& record)
{
    const auto system = thisSystem();
    return record.valid && !system.empty() && record.system == system && startTimeOf(record.pid) != record.start;
}

bool ownedHere(int descriptor, bool wantFolder)
{
    struct stat status
    {
    };
    return ::fstat(descriptor, &status) == 0 && (wantFolder ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode)) &&
           status.st_uid == ::geteuid();
}

int openFolderIn(int parentDescriptor, const std::string& name)
{
    const int folder = ::openat(parentDescriptor, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0 && !ownedHere(folder, true))
    {
        ::close(folder);
        errno = EPERM;
        return -1;
    }
    return folder;
}

/** A plain file of this user, opened for writing (an exclusive flock on a network share needs a
    writable descriptor); never through a link, and never a FIFO or a device, which an open could
    wait on. -1 otherwise (errno ENOENT when there is nothing of the name). */
int openLockFile(int folderDescriptor, const char* name, int create)
{
    const int lock = ::openat(folderDescriptor, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | create, 0600);
    if (lock >= 0 && !ownedHere(lock, false))
    {
        ::close(lock);
        errno = EPERM;
        return -1;
    }
    return lock;
}

/** Whether the folder's holder has ended, its lock file open as `lock`. When it has, the lock stays
    taken by this descriptor (where the system offers locks) while the folder's files are deleted,
    so a second sweep leaves them alone. Where flock is refused, a lock file nothing can be told
    from counts as held, but for an empty one: no holder ever recorded itself there. */
bool holderEnded(int lock)
{
    const Record record = readRecord(lock);
    if (lockCall(lock, LOCK_EX | LOCK_NB) == 0)
        // Nobody holds the flock: let go, or never taken by a holder whose flock was refused.
        return !(record.valid && !record.ended && !record.locked) || holderGone(record);
    if (locksRefused(errno))
        return record.empty || record.ended || holderGone(record);
    return false;
}

bool isOwnFile(const std::string& name, const ProcessFolder::FileNames& ownFiles)
{
    if (ownFiles && ownFiles(name))
        return true;
    const auto target = keptTemporaryTarget(name);
    return target.has_value() && ownFiles && ownFiles(*target);
}

/** ".fuse_hidden" and 16 hex digits: what FUSE renames a file to that is deleted while a descriptor
    still has it open, until that one is closed. */
bool isFuseHiddenName(const std::string& name)
{
    const std::string prefix = ".fuse_hidden";
    if (name.size() != prefix.size() + 16 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (!std::isxdigit((unsigned char)name[i]))
            return false;
    return true;
}

/** A lock file that FUSE renamed as it was deleted (another sweep, or a closing descriptor, still
    had it open) and kept, as it sometimes does once all are closed: known as the program's by that
    name and a record in it (or none), and left only when its holder has ended, as its folder's
    lock file would be. A short plain file of this user, never reached through a link. */
bool isLeftLockFile(int folder, const std::string& name)
{
    if (!isFuseHiddenName(name))
        return false;
    const int lock = openLockFile(folder, name.c_str(), 0);
    if (lock < 0)
        return false;
    struct stat status
    {
    };
    const Record record = readRecord(lock);
    const bool left = ::fstat(lock, &status) == 0 && status.st_nlink == 1 && status.st_size < 512 &&
                      (record.empty || record.valid) && holderEnded(lock);
    ::close(lock);
    return left;
}

/** Deletes the program's files in a folder, its lock file left. True when nothing else is left. */
bool removeOwnFiles(int folder, const ProcessFolder::FileNames& ownFiles)
{
    const auto names = namesIn(folder);
    if (!names)
        return false;
    bool othersLeft = false;
    for (const auto& entry : *names)
    {
        if (entry == ownerLockName)
            continue;
        struct stat status
        {
        };
        const bool own =
            (isOwnFile(entry, ownFiles) && ::fstatat(folder, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) ||
            isLeftLockFile(folder, entry);
        if (!own || (::unlinkat(folder, entry.c_str(), 0) != 0 && errno != ENOENT))
            othersLeft = true;
    }
    return !othersLeft;
}

/** Whether the folder open as `folder` can go now: it holds only its lock file (nothing, without
    one), is still the one of that name, and its parent lets us delete it. */
bool canGo(int parentDescriptor, const std::string& name, int folder, bool withLockFile)
{
    const auto names = namesIn(folder);
    if (!names || names->size() != (withLockFile ? 1u : 0u) || (withLockFile && names->front() != ownerLockName))
        return false;
    return isSameFile(folder, parentDescriptor, name) &&
           ::faccessat(parentDescriptor, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

/** Deletes the program's files in a folder whose holder has ended and then the folder, its lock
    file last, once nothing else is left and the folder can go. Whatever fails keeps the lock file,
    so the folder stays known as the program's and a later sweep tries again. Closes `lock` (-1: the
    folder has no lock file). */
void removeEndedFolder(int parentDescriptor, const std::string& name, int folder, int lock,
                       const ProcessFolder::FileNames& ownFiles)
{
    const bool emptied = removeOwnFiles(folder, ownFiles) && canGo(parentDescriptor, name, folder, lock >= 0);
    reached(ProcessFolder::Step::sweepRemovedFiles, name);
    // Let go before the delete: some file systems (FUSE) only rename an open file that is deleted,
    // which would keep the folder. No claim can take the folder now: a claim's name is never made
    // twice, and a half-made folder was taken out of its maker's reach first.
    if (lock >= 0)
    {
        ::close(lock);
        reached(ProcessFolder::Step::sweepLetGo, name);
    }
    if (!emptied)
        return;
    if (lock >= 0)
    {
        ::unlinkat(folder, ownerLockName, 0);
        reached(ProcessFolder::Step::sweepRemovedLockFile, name);
    }
    // Removes nothing but an empty folder, whatever took the name meanwhile. Should it fail, the
    // folder is left with the program's name, no lock file and nothing else: a later sweep deletes it.
    ::unlinkat(parentDescriptor, name.c_str(), AT_REMOVEDIR);
}

/** Renames the half-made folder open as `folder` to a half-made name of this sweep's own, which
    its maker, should it still be at it, cannot rename into place: it finds its name gone and makes
    another. The new name in `aside`; false when the folder no longer has `name` (its maker renamed
    it into place first), cannot be renamed, or holds a file not the program's: that one is the
    user's and stays where it is. */
bool takeAside(int parentDescriptor, const std::string& parentBytes, const std::string& name, int folder,
               const ProcessFolder::FileNames& ownFiles, std::string& aside)
{
    const auto inside = namesIn(folder);
    if (!inside)
        return false;
    for (const auto& entry : *inside)
        if (entry != ownerLockName && !isOwnFile(entry, ownFiles) && !isLeftLockFile(folder, entry))
            return false;
    aside = makingPrefix + freshName();
    if (renameWithoutReplacing(parentDescriptor, name, parentBytes + "/" + aside) != 0)
        return false;
    const bool same = isSameFile(folder, parentDescriptor, aside);
    reached(ProcessFolder::Step::sweepTookAside, aside);
    return same;
}

void sweepEndedHolders(int parentDescriptor, const std::string& parentBytes, const ProcessFolder::FileNames& ownFiles)
{
    const auto names = namesIn(parentDescriptor);
    if (!names)
        return;
    for (const auto& name : *names)
    {
        const bool halfMade = isMakingName(name);
        if (!halfMade && !isClaimName(name))
            continue;
        const int folder = openFolderIn(parentDescriptor, name);
        if (folder < 0)
            continue;
        const int lock = openLockFile(folder, ownerLockName, 0);
        // A claim's folder has its lock file from the moment it has that name. Without one it is a
        // claim that ended before making it, one at it now (half-made), or a sweep cut short.
        const bool lockless = lock < 0 && errno == ENOENT;
        reached(ProcessFolder::Step::sweepOpened, name);
        const bool ended = lock >= 0 ? holderEnded(lock) : lockless;
        if (ended)
            reached(ProcessFolder::Step::sweepJudged, name);
        std::string current = name;
        if (ended && (!halfMade || takeAside(parentDescriptor, parentBytes, name, folder, ownFiles, current)))
            removeEndedFolder(parentDescriptor, current, folder, lock, ownFiles);
        else if (lock >= 0)
            ::close(lock);
        ::close(folder);
    }
}

/** Sweeps unless another process sweeps now: that one's sweep does the work, and waiting for it
    would hold up a window. Locks refused: sweeps all the same (a folder's own lock or record
    keeps it safe; the sweep lock only spares two sweeps the same work). */
void sweepUnlessAnotherDoes(int parentDescriptor, const std::string& parentBytes,
                            const ProcessFolder::FileNames& ownFiles)
{
    const int turn = openLockFile(parentDescriptor, sweepLockName, O_CREAT);
    if (turn >= 0 && lockCall(turn, LOCK_EX | LOCK_NB) != 0 && !locksRefused(errno))
    {
        ::close(turn);
        return;
    }
    sweepEndedHolders(parentDescriptor, parentBytes, ownFiles);
    if (turn >= 0)
        ::close(turn);
}

} // namespace

void ProcessFolder::setTestHooks(TestHooks installed)
{
    hooks() = std::move(installed);
}

std::unique_ptr<ProcessFolder> ProcessFolder::claim(const juce::File& parent, const FileNames& ownFiles,
                                                    juce::String* whyNot)
{
    const auto fail = [&](const juce::String& words)
    {
        if (whyNot != nullptr)
            *whyNot = "no folder of its own could be made in \"" + parent.getFullPathName() + "\" (" + words + ")";
        return nullptr;
    };
    if (parent == juce::File())
        return fail("no data folder");
    if (const auto made = makeFolders(parent); made.failed())
        return fail(made.getErrorMessage());
    const std::string parentBytes = pathBytesOf(parent);
    // Follows a parent that is a link: the user put the folder there. Nothing below it is followed.
    const int parentDescriptor = ::open(parentBytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentDescriptor < 0)
        return fail(systemErrorText(errno));

    sweepUnlessAnotherDoes(parentDescriptor, parentBytes, ownFiles);

    std::unique_ptr<ProcessFolder> claimed;
    int error = 0;
    for (int attempt = 0; attempt < 8 && claimed == nullptr; ++attempt)
    {
        // Built under a name sweeps take as half made, renamed once its lock is taken.
        const std::string name = freshName();
        const std::string making = makingPrefix + name;
        if (::mkdirat(parentDescriptor, making.c_str(), 0700) != 0)
        {
            error = errno;
            if (error == EEXIST)
                continue;
            break;
        }
        reached(Step::claimMadeFolder, making);
        const int folder = openFolderIn(parentDescriptor, making);
        int lock = folder < 0 ? -1 : openLockFile(folder, ownerLockName, O_CREAT | O_EXCL);
        error = lock < 0 ? errno : 0;
        reached(Step::claimMadeLockFile, making);
        bool locked = false;
        bool refused = false;
        if (lock >= 0)
        {
            locked = lockCall(lock, LOCK_EX | LOCK_NB) == 0;
            refused = !locked && locksRefused(errno);
            error = locked || refused ? 0 : errno;
            reached(Step::claimLocked, making);
        }
        // Otherwise a sweep took the lock before this claim: that sweep deletes the folder.
        const bool own = locked || refused;
        const bool written = own && writeRecord(lock, recordOfThisProcess(locked), making);
        if (own && !written)
            error = errno;
        const bool renamed = written && renameWithoutReplacing(parentDescriptor, making, parentBytes + "/" + name) == 0;
        if (written && !renamed)
            error = errno;
        if (renamed)
            reached(Step::claimNamed, name);
        // A sweep may have deleted the lock file before it was locked: the folder is then no one's.
        const bool ok = renamed && isSameFile(lock, parentDescriptor, name + "/" + ownerLockName);
        if (ok)
            claimed.reset(new ProcessFolder(parent, parent.getChildFile(juce::String(name)), lock, locked));
        else
        {
            if (renamed)
            {
                error = ENOENT;
                ::unlinkat(parentDescriptor, name.c_str(), AT_REMOVEDIR);
            }
            else
            {
                // Its own lock file goes, found through the folder even where a sweep took it aside
                // (the folder is then left empty for a later sweep): a sweep holding the lock (not
                // own) deletes it itself. It is let go first: FUSE only renames an open file that
                // is deleted. The name goes only while it names an empty folder.
                const bool ownLockFile = own && isSameFile(lock, folder, ownerLockName);
                if (lock >= 0)
                    ::close(std::exchange(lock, -1));
                if (ownLockFile)
                    ::unlinkat(folder, ownerLockName, 0);
                ::unlinkat(parentDescriptor, making.c_str(), AT_REMOVEDIR);
            }
            if (lock >= 0)
                ::close(lock);
        }
        if (folder >= 0)
            ::close(folder);
    }
    ::close(parentDescriptor);
    if (claimed == nullptr)
        return fail(systemErrorText(error != 0 ? error : EAGAIN));
    return claimed;
}

ProcessFolder::ProcessFolder(juce::File parent, juce::File folder, int lockDescriptor, bool locked)
    : mParent(std::move(parent)), mFolder(std::move(folder)), mLockDescriptor(lockDescriptor), mLocked(locked),
      mClaimingProcess((long)::getpid())
{
}

ProcessFolder::~ProcessFolder()
{
    recordEnded();
    ::close(mLockDescriptor); // closing lets the lock go
}

void ProcessFolder::recordEnded()
{
    // Without a flock only the record says the folder is let go (never from a forked child: the
    // folder is still its parent's).
    if (mLocked || mEndRecorded || !stillHeld())
        return;
    writeRecord(mLockDescriptor, endedRecord, mFolder.getFileName().toStdString());
    mEndRecorded = true;
}

bool ProcessFolder::stillHeld() const
{
    return (long)::getpid() == mClaimingProcess &&
           isSameFile(mLockDescriptor, AT_FDCWD, pathBytesOf(mFolder.getChildFile(ownerLockName)));
}
} // namespace platform
