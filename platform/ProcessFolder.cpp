#include "platform/ProcessFolder.h"

#include "platform/FileLock.h"
#include "platform/KeptFile.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform
{
namespace
{
constexpr const char* ownerLockName = "owner.lock";

/** The names in an open folder, "." and ".." left out; the descriptor stays open. */
std::vector<std::string> namesIn(int folderDescriptor)
{
    std::vector<std::string> names;
    const int listing = ::fcntl(folderDescriptor, F_DUPFD_CLOEXEC, 0);
    if (listing < 0)
        return names;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr)
    {
        ::close(listing);
        return names;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

int openFolderIn(int parentDescriptor, const std::string& name)
{
    return ::openat(parentDescriptor, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

/** True unless the folder's lock can be taken: a folder that cannot be looked into counts as held. A
    folder without a lock file is nobody's (a claim makes it with its lock, under the sweep lock). */
bool isHeld(int parentDescriptor, const std::string& name)
{
    const int folder = openFolderIn(parentDescriptor, name);
    if (folder < 0)
        return true;
    const int lock = ::openat(folder, ownerLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int openError = errno;
    ::close(folder);
    if (lock < 0)
        return openError != ENOENT;
    const bool held = ::flock(lock, LOCK_EX | LOCK_NB) != 0;
    ::close(lock); // lets the lock go again
    return held;
}

/** Removes a folder of files (a folder inside it, which a claim never makes, keeps it). */
void removeFolder(int parentDescriptor, const std::string& name)
{
    const int folder = openFolderIn(parentDescriptor, name);
    if (folder >= 0)
    {
        for (const auto& entry : namesIn(folder))
            ::unlinkat(folder, entry.c_str(), 0);
        ::close(folder);
    }
    ::unlinkat(parentDescriptor, name.c_str(), AT_REMOVEDIR);
}

void sweepEndedHolders(int parentDescriptor)
{
    for (const auto& name : namesIn(parentDescriptor))
    {
        struct stat status
        {
        };
        if (::fstatat(parentDescriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode))
            continue;
        if (!isHeld(parentDescriptor, name))
            removeFolder(parentDescriptor, name);
    }
}

std::string freshName()
{
    std::random_device device;
    char suffix[20];
    std::snprintf(suffix, sizeof suffix, "%08x", (unsigned)device());
    return std::to_string((long)::getpid()) + "-" + suffix;
}
} // namespace

std::unique_ptr<ProcessFolder> ProcessFolder::claim(const juce::File& parent, int waitMilliseconds)
{
    if (parent == juce::File() || !makeFolders(parent).wasOk())
        return nullptr;
    const std::string parentBytes = parent.getFullPathName().toStdString();
    const ScopedFileLock turn(parentBytes + "/sweep", waitMilliseconds);
    if (!turn.locked())
        return nullptr;
    const int parentDescriptor = ::open(parentBytes.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentDescriptor < 0)
        return nullptr;

    sweepEndedHolders(parentDescriptor);

    std::unique_ptr<ProcessFolder> claimed;
    for (int attempt = 0; attempt < 8 && claimed == nullptr; ++attempt)
    {
        const std::string name = freshName();
        if (::mkdirat(parentDescriptor, name.c_str(), 0700) != 0)
        {
            if (errno == EEXIST)
                continue;
            break;
        }
        const int folder = openFolderIn(parentDescriptor, name);
        const int lock =
            folder < 0 ? -1 : ::openat(folder, ownerLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (folder >= 0)
            ::close(folder);
        if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0)
        {
            claimed.reset(new ProcessFolder(parent, parent.getChildFile(juce::String(name)), lock));
            break;
        }
        if (lock >= 0)
            ::close(lock);
        removeFolder(parentDescriptor, name);
        break;
    }
    ::close(parentDescriptor);
    return claimed;
}

ProcessFolder::ProcessFolder(juce::File parent, juce::File folder, int lockDescriptor)
    : mParent(std::move(parent)), mFolder(std::move(folder)), mLockDescriptor(lockDescriptor),
      mClaimingProcess((long)::getpid())
{
}

ProcessFolder::~ProcessFolder()
{
    ::close(mLockDescriptor); // closing lets the lock go
}

bool ProcessFolder::stillHeld() const
{
    struct stat own
    {
    };
    struct stat there
    {
    };
    if ((long)::getpid() != mClaimingProcess)
        return false;
    const auto lockPath = mFolder.getChildFile(ownerLockName).getFullPathName().toStdString();
    return ::fstat(mLockDescriptor, &own) == 0 && ::lstat(lockPath.c_str(), &there) == 0 &&
           own.st_dev == there.st_dev && own.st_ino == there.st_ino;
}
} // namespace platform
