#include "platform/RegularFile.h"

#include "platform/KeptFile.h"
#include "platform/OutsideBytes.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform
{
namespace
{
juce::String kindProblem(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISFIFO(mode))
        return "it is a named pipe (FIFO), not a file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a file";
    if (S_ISDIR(mode))
        return "it is a folder, not a file";
    return "it is not a file";
}

// Per thread: a window's thread does not wait while a worker beside it may.
thread_local bool opensWaitForLeases = true;
thread_local bool leaseRefused = false;
/** How many leaseRefusedDuring calls run on this thread, one inside another. */
thread_local int readsTold = 0;

juce::String openProblem(int error)
{
    if (error == ENOENT || error == ENOTDIR)
        return "the file does not exist";
    if (error == EWOULDBLOCK)
        return "another program holds the file and has not let go of it";
    return "the file cannot be read (" + systemErrorText(error) + ")";
}

/** How long the kernel gives a lease's holder to let go before it takes the lease away. */
std::chrono::seconds leaseBreakTime()
{
    long seconds = 45; // the kernel's default
    std::ifstream setting("/proc/sys/fs/lease-break-time");
    if (!(setting >> seconds) || seconds < 0)
        seconds = 45;
    return std::chrono::seconds(std::min(seconds, 120L));
}

/** open() without waiting on anything but a lease. Another process's lease (a file server's
    oplock, a file-sync program) makes the open fail with EWOULDBLOCK, having asked the holder to
    let go; it is tried again until the holder does, and at most for the time the kernel gives
    before it breaks the lease itself (capped, so a strange setting cannot hold the program for
    ever). Each try is non-blocking: a FIFO swapped in meanwhile is still not waited on. */
int openOnceLeaseLetGo(const char* path, int flags, mode_t permissions = 0666)
{
    int descriptor = ::open(path, flags | O_NONBLOCK, permissions);
    if (descriptor >= 0 || errno != EWOULDBLOCK)
        return descriptor;
    if (!opensWaitForLeases)
    {
        leaseRefused = true;
        return descriptor;
    }
    const auto deadline = std::chrono::steady_clock::now() + leaseBreakTime() + std::chrono::seconds(1);
    auto pause = std::chrono::milliseconds(1);
    for (;;)
    {
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
        descriptor = ::open(path, flags | O_NONBLOCK, permissions);
        if (descriptor >= 0 || errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline)
            return descriptor;
        // A thread asked to end gives the wait up: whoever asked may be the window, waiting for it.
        if (juce::Thread::currentThreadShouldExit())
        {
            leaseRefused = true;
            return descriptor;
        }
    }
}
} // namespace

int openWaitingOnlyForLease(const char* path, int flags, unsigned permissions)
{
    return openOnceLeaseLetGo(path, flags, (mode_t)permissions);
}

LeaseWaiting::LeaseWaiting(bool waits) : mBefore(std::exchange(opensWaitForLeases, waits))
{
}

LeaseWaiting::~LeaseWaiting()
{
    opensWaitForLeases = mBefore;
}

bool takeLeaseRefusal()
{
    return std::exchange(leaseRefused, false);
}

bool leaseRefusedDuring(bool waits, const std::function<void()>& read)
{
    // A read inside another one: a refusal the outer read met stays noted for it, and one met here
    // is the outer read's too.
    const bool before = takeLeaseRefusal();
    {
        const LeaseWaiting waiting(waits);
        struct Told
        {
            Told() { ++readsTold; }
            ~Told() { --readsTold; }
        } told;
        read();
    }
    const bool refused = takeLeaseRefusal();
    leaseRefused = before || (refused && readsTold > 0);
    return refused;
}

bool isLeaseHeldElsewhere(const juce::File& file, bool forUpdate)
{
    const std::string path = pathBytesOf(file);
    struct stat status
    {
    };
    // Nothing but a regular file is opened, as for the open it stands for.
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    const int descriptor = ::open(path.c_str(), (forUpdate ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor >= 0)
    {
        ::close(descriptor);
        return false;
    }
    return errno == EWOULDBLOCK;
}

juce::String notRegularFileProblem(const char* path)
{
    struct stat status
    {
    };
    if (path == nullptr || ::stat(path, &status) != 0)
        return {};
    return kindProblem(status.st_mode);
}

juce::String notRegularFileProblem(const juce::File& file)
{
    return notRegularFileProblem(pathBytesOf(file).c_str());
}

int openRegularFileForReading(const char* path, juce::String& problem)
{
    return openRegularFile(path, O_RDONLY, problem);
}

int openRegularFile(const char* path, int accessMode, juce::String& problem)
{
    problem = {};
    struct stat status
    {
    };
    if (path == nullptr || *path == 0)
    {
        problem = openProblem(ENOENT);
        return -1;
    }
    // A device is not even opened: opening some of them has effects of its own.
    if (::stat(path, &status) == 0 && !S_ISREG(status.st_mode))
    {
        problem = kindProblem(status.st_mode);
        return -1;
    }
    const int descriptor = openOnceLeaseLetGo(path, accessMode | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0)
    {
        const int error = errno;
        // A socket swapped in after the look refuses the open itself.
        problem = error == ENXIO ? kindProblem(S_IFSOCK) : openProblem(error);
        return -1;
    }
    if (::fstat(descriptor, &status) != 0)
        problem = openProblem(errno);
    else
        problem = kindProblem(status.st_mode);
    if (problem.isNotEmpty())
    {
        ::close(descriptor);
        return -1;
    }
    // Reads of a regular file ignore the flag; it is taken off so that nothing later sees it.
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    return descriptor;
}

int openRegularFileForReading(const juce::File& file, juce::String& problem)
{
    return openRegularFileForReading(pathBytesOf(file).c_str(), problem);
}

std::FILE* openRegularFileStream(const char* path, bool forUpdate)
{
    juce::String problem;
    const int descriptor = openRegularFile(path, forUpdate ? O_RDWR : O_RDONLY, problem);
    if (descriptor < 0)
        return nullptr;
    std::FILE* stream = ::fdopen(descriptor, forUpdate ? "r+b" : "rb");
    if (stream == nullptr)
        ::close(descriptor);
    return stream;
}

RegularFileInputStream::RegularFileInputStream(const juce::File& file)
{
    mDescriptor = openRegularFileForReading(file, mProblem);
}

RegularFileInputStream::~RegularFileInputStream()
{
    if (mDescriptor >= 0)
        ::close(mDescriptor);
}

juce::int64 RegularFileInputStream::getTotalLength()
{
    struct stat status
    {
    };
    return mDescriptor >= 0 && ::fstat(mDescriptor, &status) == 0 ? juce::int64(status.st_size) : -1;
}

bool RegularFileInputStream::isExhausted()
{
    return mDescriptor < 0 || mPosition >= getTotalLength();
}

int RegularFileInputStream::read(void* destination, int maxBytes)
{
    if (mDescriptor < 0 || maxBytes <= 0)
        return 0;
    auto* bytes = static_cast<char*>(destination);
    int total = 0;
    while (total < maxBytes)
    {
        const ssize_t got = ::read(mDescriptor, bytes + total, size_t(maxBytes - total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += int(got);
    }
    mPosition += total;
    return total;
}

juce::int64 RegularFileInputStream::getPosition()
{
    return mPosition;
}

bool RegularFileInputStream::setPosition(juce::int64 position)
{
    if (mDescriptor < 0)
        return false;
    const off_t at = ::lseek(mDescriptor, off_t(juce::jmax(juce::int64(0), position)), SEEK_SET);
    if (at < 0)
        return false;
    mPosition = juce::int64(at);
    return true;
}
} // namespace platform
