#include "platform/KeptFile.h"

#include "platform/OutsideBytes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <pthread.h>
#include <random>

namespace platform
{
juce::String systemErrorText(int error)
{
    char buffer[256] = {};
    const char* text = strerror_r(error, buffer, sizeof buffer);
    return textFromOutside(text).value_or("error " + juce::String(error));
}

juce::String KeptFileOutcome::stepText() const
{
    switch (failedStep)
    {
    case Step::none:
        return {};
    case Step::opening:
    case Step::creating:
        return "it could not be created there";
    case Step::writing:
        return "writing it failed";
    case Step::syncingFile:
        return "writing it to the disk failed";
    case Step::renaming:
        return "it could not take the place of what is there";
    case Step::syncingFolder:
        return "it may not have reached the disk";
    }
    return {};
}

juce::String KeptFileOutcome::describe() const
{
    if (succeeded())
        return {};
    const auto name = textFromOutside(target.c_str()).value_or(juce::String(target.size()) + " bytes of a name");
    juce::String text = "\"" + name + "\": " + stepText();
    if (error != 0)
        text << " (" << systemErrorText(error) << ")";
    return text;
}

namespace
{
/** The folder part and the name part of a path. */
std::pair<std::string, std::string> splitPath(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

constexpr size_t temporaryNameKept = 200; // short enough for the longest name the system takes
constexpr const char* temporaryMark = "_temp";

// The temporary files of the kept writes in progress, where a handler of a signal that ends the
// process at once finds them. A slot is free, making (its writer claimed it and is making the file,
// which may not be there yet), listed (the file is there under the name in the slot), or taken by
// an end, which removes the file and never gives the slot back (the process ends). An end never
// waits for a writer that is making its file, which may need a lock the interrupted thread holds:
// it leaves the end to that writer, which looks for an end asked for as it leaves the making.
constexpr int slotFree = 0, slotMaking = 1, slotListed = 2, slotTaken = 3;
struct TemporarySlot
{
    std::atomic<int> state{slotFree};
    int folder = -1;
    char name[temporaryNameKept + 32] = {};
};
TemporarySlot temporarySlots[16];

// How the process ends once it was asked to end at once: 0 while it was not, else the signal's
// number, or exitStatusMark plus the exit status. The first asking decides.
constexpr int exitStatusMark = 1 << 16;
std::atomic<int> endAskedFor{0};

[[noreturn]] void endProcess(int end)
{
    if (end >= exitStatusMark)
        _exit(end - exitStatusMark);
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    sigaction(end, &defaultAction, nullptr);
    sigset_t signal;
    sigemptyset(&signal);
    sigaddset(&signal, end);
    pthread_sigmask(SIG_UNBLOCK, &signal, nullptr);
    raise(end);
    _exit(128 + end); // not reached: the default action ends the process
}

/** Removes the files of the listed slots and ends the process, unless a writer is making its file:
    that writer comes here once its file is listed. */
void endUnlessAWriterIsMaking(int end)
{
    bool making = false;
    for (auto& slot : temporarySlots)
    {
        int expected = slotListed;
        // Also a slot another end took and may not have removed yet: the second removal finds
        // nothing.
        if (slot.state.compare_exchange_strong(expected, slotTaken) || expected == slotTaken)
            ::unlinkat(slot.folder, slot.name, 0);
        else if (expected == slotMaking)
            making = true;
    }
    if (!making)
        endProcess(end);
}

void askForEnd(int end)
{
    int none = 0;
    endAskedFor.compare_exchange_strong(none, end);
    endUnlessAWriterIsMaking(endAskedFor.load());
}

/** Called by a writer as it leaves the making of its file (listed, or none made). */
void endIfAskedFor()
{
    if (const int end = endAskedFor.load())
        endUnlessAWriterIsMaking(end);
}

/** A slot claimed for a temporary file about to be made; -1 when every one is in use (the file is
    then left behind by an end at once, as by a kill). */
int claimSlot()
{
    for (int i = 0; i < (int)std::size(temporarySlots); ++i)
    {
        int expected = slotFree;
        if (temporarySlots[i].state.compare_exchange_strong(expected, slotMaking))
            return i;
    }
    return -1;
}

void unlistTemporary(int& index)
{
    if (index < 0)
        return;
    int expected = slotListed;
    // Taken by an end at once, which ends the process: the file is no longer this writer's.
    while (!temporarySlots[index].state.compare_exchange_strong(expected, slotFree))
    {
        expected = slotListed;
        ::pause();
    }
    index = -1;
}
} // namespace

void endBySignalRemovingTemporariesOfKeptWrites(int signalNumber)
{
    askForEnd(signalNumber);
}

void exitRemovingTemporariesOfKeptWrites(int exitStatus)
{
    askForEnd(exitStatusMark + (exitStatus & 0xff));
}

std::string keptTemporaryName(const std::string& name)
{
    static std::atomic<unsigned> counter{std::random_device{}()};
    const unsigned number = counter.fetch_add(0x9e3779b9u) ^ (unsigned)::getpid();
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", number);
    return "." + name.substr(0, temporaryNameKept) + temporaryMark + suffix;
}

std::optional<std::string> keptTemporaryTarget(const std::string& name)
{
    const size_t markLength = std::strlen(temporaryMark);
    const size_t tail = markLength + 8;
    if (name.size() < 2 + tail || name[0] != '.' || name.compare(name.size() - tail, markLength, temporaryMark) != 0)
        return std::nullopt;
    for (size_t i = name.size() - 8; i < name.size(); ++i)
        if (!std::isxdigit((unsigned char)name[i]) || std::isupper((unsigned char)name[i]))
            return std::nullopt;
    return name.substr(1, name.size() - 1 - tail);
}

namespace
{
/** Deletes the names of earlier kept writes' temporaries that are still a second name of the file
    named `name` in the folder: a link whose old name could not be removed (or a save killed
    between the two). Only names of temporaries of that file that lead to its very file, never
    through a link; another writer's temporary is a file of its own and stays. */
void removeTemporariesLeftOn(int folder, const std::string& name)
{
    const int target = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (target < 0)
        return;
    struct stat status
    {
    };
    // A file of one name has no temporary left on it: nothing to look for.
    if (::fstat(target, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink > 1)
    {
        const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* entries = listing < 0 ? nullptr : ::fdopendir(listing);
        if (entries == nullptr && listing >= 0)
            ::close(listing);
        while (entries != nullptr)
        {
            const dirent* entry = ::readdir(entries);
            if (entry == nullptr)
                break;
            const std::string entryName = entry->d_name;
            if (keptTemporaryTarget(entryName) == name && isSameFile(target, folder, entryName))
                ::unlinkat(folder, entryName.c_str(), 0);
        }
        if (entries != nullptr)
            ::closedir(entries);
    }
    ::close(target);
}
} // namespace

KeptFileWriter::KeptFileWriter(std::string targetBytes, unsigned permissions, ExistingTarget existing)
    : mExisting(existing)
{
    mOutcome.target = std::move(targetBytes);
    const auto [folder, name] = splitPath(mOutcome.target);
    if (name.empty() || name == "." || name == "..")
    {
        mOutcome.failedStep = KeptFileOutcome::Step::opening;
        mOutcome.error = EISDIR;
        return;
    }
    mFolder = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (mFolder < 0)
    {
        mOutcome.failedStep = KeptFileOutcome::Step::opening;
        mOutcome.error = errno;
        return;
    }
    mSlot = claimSlot();
    // An end asked for before the claim saw no writer making its file and may be ending the
    // process now: nothing is made behind its back.
    if (endAskedFor.load() != 0)
    {
        leaveSlot(slotFree);
        mOutcome.failedStep = KeptFileOutcome::Step::creating;
        mOutcome.error = EINTR;
        return;
    }
    for (int attempt = 0; attempt < 100 && mDescriptor < 0; ++attempt)
    {
        mTemporaryName = keptTemporaryName(name);
        mDescriptor =
            ::openat(mFolder, mTemporaryName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, (mode_t)permissions);
        if (mDescriptor < 0 && errno != EEXIST)
            break;
    }
    if (mDescriptor < 0)
    {
        mOutcome.failedStep = KeptFileOutcome::Step::creating;
        mOutcome.error = errno;
        mTemporaryName.clear();
        leaveSlot(slotFree);
        return;
    }
    if (mSlot >= 0 && mTemporaryName.size() < sizeof temporarySlots[mSlot].name)
    {
        auto& slot = temporarySlots[mSlot];
        slot.folder = mFolder;
        std::memcpy(slot.name, mTemporaryName.c_str(), mTemporaryName.size() + 1);
        leaveSlot(slotListed);
    }
    else
        leaveSlot(slotFree);
}

void KeptFileWriter::leaveSlot(int state)
{
    if (mSlot < 0)
        return;
    temporarySlots[mSlot].state = state;
    if (state == slotFree)
        mSlot = -1;
    endIfAskedFor();
}

KeptFileWriter::KeptFileWriter(const juce::File& target, ExistingTarget existing)
    : KeptFileWriter(pathBytesOf(target), 0644, existing)
{
}

KeptFileWriter::~KeptFileWriter()
{
    removeTemporary();
    if (mFolder >= 0)
        ::close(mFolder);
}

bool KeptFileWriter::write(const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0 && !failed())
    {
        const auto written = ::write(mDescriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that takes nothing without an error would loop for ever.
        if (written <= 0)
        {
            fail(written < 0 ? errno : EIO);
            break;
        }
        bytes += written;
        size -= (size_t)written;
    }
    return !failed();
}

void KeptFileWriter::fail(int error)
{
    if (failed())
        return;
    mOutcome.failedStep = KeptFileOutcome::Step::writing;
    mOutcome.error = error != 0 ? error : EIO;
}

KeptFileOutcome KeptFileWriter::commit()
{
    const bool replaces = mExisting == ExistingTarget::replace;
    if (!failed() && mDescriptor >= 0 && replaces)
        takePermissionsOfTarget();
    if (!failed() && mDescriptor >= 0)
    {
        using Step = ReplaceOutcome::Step;
        const auto targetName = splitPath(mOutcome.target).second;
        // An earlier save's, while it still leads to the file the target names: once replaced, the
        // old file would have no other name.
        removeTemporariesLeftOn(mFolder, targetName);
        const auto replaced = replaceFileDurably(mDescriptor, mFolder, mTemporaryName, mOutcome.target, replaces);
        mOutcome.error = replaced.error;
        if (replaced.failedStep == Step::none || replaced.failedStep == Step::syncingFolder)
            removeTemporariesLeftOn(mFolder, targetName);
        switch (replaced.failedStep)
        {
        case Step::none:
            forgetTemporary();
            break;
        case Step::syncingFile:
            mOutcome.failedStep = KeptFileOutcome::Step::syncingFile;
            break;
        case Step::renaming:
            mOutcome.failedStep = KeptFileOutcome::Step::renaming;
            // The complete file waits for commitAs, or the writer's end.
            if (!replaces && replaced.error == EEXIST)
                return mOutcome;
            break;
        case Step::syncingFolder:
            mOutcome.failedStep = KeptFileOutcome::Step::syncingFolder;
            forgetTemporary();
            break;
        }
    }
    // The bytes were synced before the rename: a late error of the file system shows there.
    removeTemporary();
    return mOutcome;
}

KeptFileOutcome KeptFileWriter::commitAs(const juce::File& otherTarget)
{
    const bool targetTaken =
        mOutcome.failedStep == KeptFileOutcome::Step::renaming && mOutcome.error == EEXIST && mDescriptor >= 0;
    if (!targetTaken)
        return mOutcome;
    mOutcome = {};
    mOutcome.target = pathBytesOf(otherTarget);
    return commit();
}

void KeptFileWriter::takePermissionsOfTarget()
{
    // Read just before the rename, so a settings file the user keeps at 0600 stays so. The mode of a
    // link that the rename replaces is no file's.
    struct stat status
    {
    };
    if (::lstat(mOutcome.target.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        ::fchmod(mDescriptor, status.st_mode & 07777) != 0)
        fail(errno);
}

void KeptFileWriter::forgetTemporary()
{
    unlistTemporary(mSlot);
    mTemporaryName.clear();
}

void KeptFileWriter::removeTemporary()
{
    // Removed before it is unlisted: an end at once in between would find it nowhere.
    if (!mTemporaryName.empty())
    {
        ::unlinkat(mFolder, mTemporaryName.c_str(), 0);
        mTemporaryName.clear();
    }
    unlistTemporary(mSlot);
    if (mDescriptor >= 0)
    {
        ::close(mDescriptor);
        mDescriptor = -1;
    }
}

bool isSameFile(int descriptor, int folder, const std::string& path)
{
    struct stat open
    {
    };
    struct stat there
    {
    };
    return ::fstat(descriptor, &open) == 0 && ::fstatat(folder, path.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == there.st_dev && open.st_ino == there.st_ino;
}

bool isSameFile(const std::string& first, const std::string& second)
{
    struct stat one
    {
    };
    struct stat other
    {
    };
    return ::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

juce::Result makeFolders(const juce::File& folder)
{
    if (folder.isDirectory())
        return juce::Result::ok();
    const auto parent = folder.getParentDirectory();
    if (parent == folder)
        return juce::Result::fail("there is no folder above it");
    if (const auto above = makeFolders(parent); above.failed())
        return above;
    if (::mkdir(folder.getFullPathName().toRawUTF8(), 0777) == 0)
        return juce::Result::ok();
    const int error = errno;
    // Made by another process between the look above and the make.
    if (error == EEXIST && folder.isDirectory())
        return juce::Result::ok();
    return juce::Result::fail(systemErrorText(error));
}

KeptFileOutcome writeKeptFile(const juce::File& target, const void* data, size_t size)
{
    KeptFileWriter writer(target);
    writer.write(data, size);
    return writer.commit();
}

KeptFileOutcome writeKeptFile(const juce::File& target, const void* data, size_t size, unsigned permissions)
{
    KeptFileWriter writer(pathBytesOf(target), permissions & 0777);
    // The umask took bits off as the file was made.
    if (writer.descriptor() >= 0 && ::fchmod(writer.descriptor(), (mode_t)(permissions & 07777)) != 0)
        writer.fail(errno);
    writer.write(data, size);
    return writer.commit();
}

KeptFileOutputStream::KeptFileOutputStream(const juce::File& target, size_t bufferSize, ExistingTarget existing)
    : mWriter(target, existing), mBufferSize(bufferSize)
{
    mBuffer.reserve(mBufferSize);
}

bool KeptFileOutputStream::write(const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    mPosition += (juce::int64)size;
    if (mBuffer.size() + size > mBufferSize)
    {
        flush();
        if (size >= mBufferSize)
            return mWriter.write(bytes, size);
    }
    mBuffer.insert(mBuffer.end(), bytes, bytes + size);
    return isOk();
}

void KeptFileOutputStream::flush()
{
    mWriter.write(mBuffer.data(), mBuffer.size());
    mBuffer.clear();
}

KeptFileOutcome KeptFileOutputStream::finish()
{
    flush();
    return mWriter.commit();
}
} // namespace platform
