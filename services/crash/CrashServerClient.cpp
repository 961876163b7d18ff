#include "services/crash/CrashServerClient.h"

#include "platform/SingleInstanceChannel.h"
#include "platform/UnixSocket.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace crash
{
namespace
{
void closeIfOpen(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

constexpr int registrationTimeoutMs = 2000;
// An event's count is one read of 8 bytes; a descriptor still readable after a few is not an event.
constexpr int maxDrainReads = 4;

/** The process at the other end of a connected Unix-domain socket; 0 when it cannot be told or
    runs as another user. */
pid_t socketPeer(int socket)
{
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof(peer) || peer.uid != geteuid())
        return 0;
    return peer.pid;
}

/** Milliseconds on the monotonic clock (async-signal-safe). */
std::int64_t nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (std::int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

int msUntil(std::int64_t deadline)
{
    const std::int64_t left = deadline - nowMs();
    return left > 0 ? (int)left : 0;
}

/** Waits until the descriptor is ready for `events` or the deadline passes; false on time-out,
    error or hang-up without the wanted event. */
bool waitFor(int fd, short events, std::int64_t deadline)
{
    for (;;)
    {
        pollfd wait{fd, events, 0};
        const int ready = poll(&wait, 1, msUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 && (wait.revents & events) != 0;
    }
}

/** Clears the event's count without blocking. False when the descriptor does not act as a
    non-blocking event: a read that is not one whole count, or still readable after a few reads. */
bool drainEvent(int fd)
{
    // The server set up the descriptor and shares its flags: make sure no read here can block.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || ((flags & O_NONBLOCK) == 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0))
        return false;
    for (int i = 0; i < maxDrainReads; ++i)
    {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 0) == 0)
            return true;
        std::uint64_t count = 0;
        const ssize_t got = read(fd, &count, sizeof(count));
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        if (got != (ssize_t)sizeof(count))
            return false;
    }
    return false;
}
} // namespace

void encodeCrashServerMessage(const CrashServerMessage& message, std::uint8_t (&bytes)[crashServerMessageSize])
{
    storeU32(bytes, message.tag);
    storeU32(bytes + 4, message.processId);
    storeU32(bytes + 8, message.dumpType);
    storeU32(bytes + 12, message.clientInfoCount);
    storeU64(bytes + 16, message.requestingThreadIdAddress);
    storeU64(bytes + 24, message.exceptionInfoAddress);
    storeU64(bytes + 32, message.assertionAddress);
    storeU64(bytes + 40, message.clientInfoAddress);
}

CrashServerMessage decodeCrashServerMessage(const std::uint8_t (&bytes)[crashServerMessageSize])
{
    CrashServerMessage message;
    message.tag = loadU32(bytes);
    message.processId = loadU32(bytes + 4);
    message.dumpType = loadU32(bytes + 8);
    message.clientInfoCount = loadU32(bytes + 12);
    message.requestingThreadIdAddress = loadU64(bytes + 16);
    message.exceptionInfoAddress = loadU64(bytes + 24);
    message.assertionAddress = loadU64(bytes + 32);
    message.clientInfoAddress = loadU64(bytes + 40);
    return message;
}

bool sendCrashServerMessage(int socket, const CrashServerMessage& message, const int* descriptors, int descriptorCount)
{
    std::uint8_t bytes[crashServerMessageSize];
    encodeCrashServerMessage(message, bytes);
    iovec part{bytes, sizeof(bytes)};
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    if (descriptors != nullptr && descriptorCount > 0 && descriptorCount <= 3)
    {
        header.msg_control = control;
        header.msg_controllen = CMSG_SPACE((std::size_t)descriptorCount * sizeof(int));
        cmsghdr* rights = CMSG_FIRSTHDR(&header);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN((std::size_t)descriptorCount * sizeof(int));
        std::memcpy(CMSG_DATA(rights), descriptors, (std::size_t)descriptorCount * sizeof(int));
    }
    return sendmsg(socket, &header, MSG_NOSIGNAL) == (ssize_t)sizeof(bytes);
}

bool receiveCrashServerMessage(int socket, CrashServerMessage& message, int* descriptors, int maxDescriptors,
                               int* descriptorCount)
{
    std::uint8_t bytes[crashServerMessageSize] = {};
    iovec part{bytes, sizeof(bytes)};
    alignas(cmsghdr) char control[CMSG_SPACE(3 * sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    const ssize_t received = recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
    int kept = 0, attached = 0;
    for (cmsghdr* c = received >= 0 ? CMSG_FIRSTHDR(&header) : nullptr; c != nullptr; c = CMSG_NXTHDR(&header, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
        {
            const int count = (int)((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
            for (int i = 0; i < count; ++i)
            {
                int fd;
                std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                ++attached;
                if (descriptors != nullptr && kept < maxDescriptors)
                    descriptors[kept++] = fd;
                else
                    close(fd);
            }
        }
    // More descriptors than asked for is a cut message too, whether or not they filled the buffer.
    const bool whole = received == (ssize_t)sizeof(bytes) && (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) == 0 &&
                       attached <= maxDescriptors;
    if (!whole)
    {
        for (int i = 0; i < kept; ++i)
            closeIfOpen(descriptors[i]);
        kept = 0;
    }
    if (descriptorCount != nullptr)
        *descriptorCount = kept;
    if (whole)
        message = decodeCrashServerMessage(bytes);
    return whole;
}

juce::File crashServerSocketFile(const juce::String& pipeName)
{
    const auto name = pipeName.fromLastOccurrenceOf("\\", false, false).fromLastOccurrenceOf("/", false, false);
    return platform::SingleInstanceChannel::socketFileFor(name.isNotEmpty() ? name : juce::String("CrashServer"));
}

CrashServerClient::CrashServerClient(const juce::String& pipeName, std::uint32_t dumpType,
                                     const CrashClientInfoEntry* clientInfo, int clientInfoCount)
    : mPipeName(pipeName), mClientInfo(clientInfo), mClientInfoCount(clientInfo != nullptr ? clientInfoCount : 0),
      mDumpType(dumpType)
{
}

CrashServerClient::~CrashServerClient()
{
    closePipe();
    closeIfOpen(mDumpRequestEvent);
    closeIfOpen(mDumpDoneEvent);
    closeIfOpen(mServerAlive);
}

void CrashServerClient::closePipe()
{
    closeIfOpen(mSocket);
}

int CrashServerClient::openPipe()
{
    if (mSocket >= 0)
        return mSocket;
    // A busy server (its queue full) gets the registration time to take the connection; a socket
    // or a server of another user is none.
    const int fd = platform::connectUnixSocket(crashServerSocketFile(mPipeName), SOCK_SEQPACKET, registrationTimeoutMs);
    if (fd < 0)
        return -1;
    const timeval timeout{registrationTimeoutMs / 1000, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    mSocket = fd;
    return fd;
}

bool CrashServerClient::announce(int socket)
{
    CrashServerMessage request;
    request.tag = registrationRequest;
    request.processId = (std::uint32_t)getpid();
    request.dumpType = mDumpType;
    request.clientInfoCount = (std::uint32_t)mClientInfoCount;
    request.requestingThreadIdAddress = (std::uint64_t)(std::uintptr_t)&mRequestingThreadId;
    request.exceptionInfoAddress = (std::uint64_t)(std::uintptr_t)&mExceptionInfo;
    request.assertionAddress = (std::uint64_t)(std::uintptr_t)&mAssertion;
    request.clientInfoAddress = (std::uint64_t)(std::uintptr_t)mClientInfo;
    if (!sendCrashServerMessage(socket, request))
        return false;

    CrashServerMessage response;
    int handles[3] = {-1, -1, -1};
    int handleCount = 0;
    const bool received = receiveCrashServerMessage(socket, response, handles, 3, &handleCount);
    CrashServerMessage acknowledgement;
    acknowledgement.tag = registrationAcknowledgement;
    // Any process of the user may listen on the socket first: only the process at the other end of
    // it, running as this user, may name itself the server, as it is then allowed to read this
    // process's memory.
    const bool serverIsPeer = response.processId > 0 && response.processId <= (std::uint32_t)INT_MAX &&
                              (pid_t)response.processId == socketPeer(socket);
    if (!received || handleCount != 3 || response.tag != registrationResponse || !serverIsPeer ||
        !sendCrashServerMessage(socket, acknowledgement))
    {
        for (int& fd : handles)
            closeIfOpen(fd);
        return false;
    }
    closeIfOpen(mDumpRequestEvent);
    closeIfOpen(mDumpDoneEvent);
    closeIfOpen(mServerAlive);
    mDumpRequestEvent = handles[0];
    mDumpDoneEvent = handles[1];
    mServerAlive = handles[2];
    mServerProcessId = (pid_t)response.processId;
    // The server reads this process's memory when asked for a dump.
    prctl(PR_SET_PTRACER, (unsigned long)mServerProcessId, 0, 0, 0);
    return true;
}

bool CrashServerClient::askForDump(const CrashExceptionInfo* exceptionInfo, const CrashAssertionRecord* assertion)
{
    if (mDumpRequestEvent < 0)
        return false;
    mExceptionInfo = exceptionInfo;
    mRequestingThreadId = (std::uint32_t)syscall(SYS_gettid);
    if (assertion != nullptr)
        std::memcpy(&mAssertion, assertion, sizeof(mAssertion));
    else
        mAssertion = CrashAssertionRecord{};

    // The descriptors came from the server: every step is bounded by one deadline, whatever they are.
    const std::int64_t deadline = nowMs() + mDumpWaitMs;
    if (!drainEvent(mDumpDoneEvent))
        return false;
    const std::uint64_t one = 1;
    if (!waitFor(mDumpRequestEvent, POLLOUT, deadline))
        return false;
    const int requestFlags = fcntl(mDumpRequestEvent, F_GETFL);
    if (requestFlags < 0 ||
        ((requestFlags & O_NONBLOCK) == 0 && fcntl(mDumpRequestEvent, F_SETFL, requestFlags | O_NONBLOCK) != 0) ||
        write(mDumpRequestEvent, &one, sizeof(one)) != (ssize_t)sizeof(one))
        return false;

    pollfd waits[2] = {{mDumpDoneEvent, POLLIN, 0}, {mServerAlive, POLLIN, 0}};
    for (;;)
    {
        const int ready = poll(waits, 2, msUntil(deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        // The server going away at the same moment as it reports the dump still counts as done.
        if (ready <= 0 || (waits[0].revents & POLLIN) == 0)
            return false;
        std::uint64_t count = 0;
        return read(mDumpDoneEvent, &count, sizeof(count)) == (ssize_t)sizeof(count) && count > 0;
    }
}
} // namespace crash
