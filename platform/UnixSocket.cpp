/*
 * Ties both ends of a Unix-domain socket to one effective user id. A connect passes through the
 * checks in order: the path becomes an address, the file must be a socket of this user, the
 * connection must succeed before the deadline, and the process that answered must have the same
 * uid. Only then does the caller get the descriptor. No state is kept between calls.
 */
#include "platform/UnixSocket.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform
{
bool unixSocketAddress(const juce::File& file, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    const auto path = file.getFullPathName().toStdString();
    // The terminator must fit too: with Linux's 108-byte sun_path, a path of 107 bytes passes and
    // one of 108 is refused.
    if (path.empty() || path.front() != '/' || path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

juce::File privateFolderIn(const juce::File& base, const juce::String& prefix)
{
    const auto folder = base.getChildFile(prefix + "-" + juce::String((juce::int64)geteuid()));
    const auto path = folder.getFullPathName().toStdString();
    // EEXIST is no failure here, but it says nothing about what stands at the path, so the checks
    // below decide.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // lstat: a link planted under our name may point anywhere.
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return {};
    // Mode 0755 & 077 leaves 055, so the folder is narrowed to 0700; 0700 leaves 0 and needs no
    // chmod.
    if ((info.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return {};
    return folder;
}

bool isOwnSocketFile(const juce::File& file)
{
    struct stat info;
    return ::lstat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISSOCK(info.st_mode) &&
           info.st_uid == geteuid();
}

bool peerIsSameUser(int socket)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    return getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof(peer) &&
           peer.uid == geteuid();
}

int connectUnixSocket(const juce::File& file, int type, int timeoutMs)
{
    sockaddr_un address;
    if (!unixSocketAddress(file, address))
    {
        errno = ENAMETOOLONG;
        return -1;
    }
    struct stat info;
    if (::lstat(address.sun_path, &info) != 0)
        return -1;
    if (!S_ISSOCK(info.st_mode) || info.st_uid != geteuid())
    {
        errno = EPERM;
        return -1;
    }
    const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    // The error is set after close, which may change errno itself.
    const auto fail = [fd](int error)
    {
        close(fd);
        errno = error;
        return -1;
    };
    // A Unix socket reports a full queue as EAGAIN at once and has no pending connect to poll for:
    // try again until the deadline.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0);
    for (;;)
    {
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
            break;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error == EINPROGRESS)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd wait{fd, POLLOUT, 0};
            int result = 0;
            socklen_t size = sizeof(result);
            if (poll(&wait, 1, (int)std::max<std::int64_t>(0, left.count())) <= 0)
                return fail(ETIMEDOUT);
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &result, &size) != 0 || result != 0)
                return fail(result != 0 ? result : errno);
            break;
        }
        // Only a full queue is worth another try; other errors, such as ECONNREFUSED, end the call
        // at once.
        if (error != EAGAIN)
            return fail(error);
        const auto now = Clock::now();
        if (now >= deadline)
            return fail(ETIMEDOUT);
        // The sleep is cut to the time left, so one last connect is tried at about the deadline. A
        // timeout of 0 makes a single try when the queue is full.
        std::this_thread::sleep_for(std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(10)));
    }
    // The lstat above judged the file, which may have been replaced since; this judges the process
    // actually reached.
    if (!peerIsSameUser(fd))
        return fail(EPERM);
    // O_NONBLOCK served only the timed connect. Clearing just that bit keeps the other flags.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return fail(errno);
    return fd;
}
} // namespace platform
