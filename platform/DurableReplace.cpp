#include "platform/DurableReplace.h"

#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform
{
namespace
{
/** The folder holding `path`: what comes before its last separator. */
std::string folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}
} // namespace

int renameWithoutReplacing(const std::string& fromPath, const std::string& toPath)
{
    return renameWithoutReplacing(AT_FDCWD, fromPath, toPath);
}

namespace
{
/** How a file system, a kernel or a sandbox says it does not do the call at all, rather than that
    this file may not: EINVAL (the file system does not know the no-replace flag), ENOSYS (nor does
    the kernel, or a FUSE file system has no links), EPERM (FAT has no hard links; a sandbox refuses
    calls it does not know), EOPNOTSUPP and EXDEV (network shares that offer no links). */
bool notOffered(int error)
{
    return error == EINVAL || error == ENOSYS || error == EPERM || error == EOPNOTSUPP || error == EXDEV;
}
} // namespace

int renameWithoutReplacing(int fromFolder, const std::string& fromName, const std::string& toPath)
{
    if (::renameat2(fromFolder, fromName.c_str(), AT_FDCWD, toPath.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (!notOffered(errno))
        return errno;
    if (::linkat(fromFolder, fromName.c_str(), AT_FDCWD, toPath.c_str(), 0) == 0)
    {
        // Should the old name stay, the file has two: it is in its place all the same. Taking the
        // new name away again could take another process's file that replaced it meanwhile.
        ::unlinkat(fromFolder, fromName.c_str(), 0);
        return 0;
    }
    if (!notOffered(errno))
        return errno;
    // Neither (FAT, some network shares): the name is looked at just before a plain rename. Only a
    // file that takes it in that moment is replaced, where refusing would fail every save there.
    struct stat status
    {
    };
    if (::lstat(toPath.c_str(), &status) == 0)
        return EEXIST;
    if (errno != ENOENT)
        return errno;
    return ::renameat(fromFolder, fromName.c_str(), AT_FDCWD, toPath.c_str()) == 0 ? 0 : errno;
}

int syncToDisk(const std::string& path)
{
    // Read-only suffices: fsync writes out the file's data whichever descriptor asks. Another
    // program's lease on the file holds it only as the lease-aware open lets it.
    const int descriptor = openWaitingOnlyForLease(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return errno;
    const int error = syncDescriptorToDisk(descriptor);
    ::close(descriptor);
    return error;
}

int syncDescriptorToDisk(int descriptor)
{
    while (::fsync(descriptor) != 0)
    {
        // EINVAL: a file system that offers no syncing, where there is nothing more to do.
        if (errno != EINTR)
            return errno == EINVAL ? 0 : errno;
    }
    return 0;
}

ReplaceOutcome replaceFileDurably(const std::string& temporaryPath, const std::string& targetPath)
{
    ReplaceOutcome outcome;
    if ((outcome.error = syncToDisk(temporaryPath)) != 0)
        outcome.failedStep = ReplaceOutcome::Step::syncingFile;
    else if (std::rename(temporaryPath.c_str(), targetPath.c_str()) != 0)
        outcome = {ReplaceOutcome::Step::renaming, errno};
    else if ((outcome.error = syncToDisk(folderOf(targetPath))) != 0)
        outcome.failedStep = ReplaceOutcome::Step::syncingFolder;
    return outcome;
}

ReplaceOutcome replaceFileDurably(int temporaryDescriptor, int temporaryFolder, const std::string& temporaryName,
                                  const std::string& targetPath, bool replaceExisting)
{
    const auto rename = [&]
    {
        if (!replaceExisting)
            return renameWithoutReplacing(temporaryFolder, temporaryName, targetPath);
        return ::renameat(temporaryFolder, temporaryName.c_str(), AT_FDCWD, targetPath.c_str()) == 0 ? 0 : errno;
    };
    ReplaceOutcome outcome;
    if ((outcome.error = syncDescriptorToDisk(temporaryDescriptor)) != 0)
        outcome.failedStep = ReplaceOutcome::Step::syncingFile;
    else if ((outcome.error = rename()) != 0)
        outcome.failedStep = ReplaceOutcome::Step::renaming;
    else if ((outcome.error = syncToDisk(folderOf(targetPath))) != 0)
        outcome.failedStep = ReplaceOutcome::Step::syncingFolder;
    return outcome;
}
} // namespace platform
