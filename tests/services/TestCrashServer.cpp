/*
 * Plays the server's half of the crash handshake over a Unix SOCK_SEQPACKET socket, on a thread
 * that the constructor starts. A client's request is answered with two events and the read end of
 * a pipe; once the client acknowledges, the thread waits for the dump event and copies the crash
 * data out of the client's memory. The copied values are plain members written before the atomic
 * mRequestHandled is set, so they may be read only after waitForRequest() has returned true.
 */
#include "tests/services/TestCrashServer.h"

#include "platform/SingleInstanceChannel.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{
// Polls in slices of 50 ms so that a stop is noticed within about one slice. A hang-up also makes
// poll() return above 0, so true means that a read will not block, not that data is there.
bool waitReadable(int fd, int timeoutMs, const std::atomic<bool>& stopping)
{
    for (int waited = 0; waited < timeoutMs && !stopping; waited += 50)
    {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 50) > 0)
            return true;
    }
    return false;
}

// A partial copy counts as a failure: process_vm_readv() may return fewer bytes than asked for, or
// -1.
bool readRemote(pid_t process, std::uint64_t address, void* into, std::size_t size)
{
    iovec local{into, size};
    iovec remote{(void*)(std::uintptr_t)address, size};
    return process_vm_readv(process, &local, 1, &remote, 1, 0) == (ssize_t)size;
}
} // namespace

TestCrashServer::TestCrashServer(const juce::String& pipeName, Answer answer)
    : mAnswer(answer), mSocketFile(crash::crashServerSocketFile(pipeName))
{
    // bind() fails when the path already exists, so a socket file left behind by an earlier run
    // has to go first.
    mSocketFile.deleteFile();
    sockaddr_un address;
    platform::unixSocketAddress(mSocketFile, address);
    mListenSocket = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    bind(mListenSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(mListenSocket, 4);
    mThread = std::thread([this] { run(); });
}

TestCrashServer::~TestCrashServer()
{
    // The flag ends the waits, and the join comes before close() so that the thread never polls a
    // closed descriptor.
    mStopping = true;
    mThread.join();
    close(mListenSocket);
    mSocketFile.deleteFile();
}

bool TestCrashServer::waitForRequest(int timeoutMs)
{
    for (int waited = 0; waited < timeoutMs && !mRequestHandled; waited += 20)
        usleep(20 * 1000);
    return mRequestHandled;
}

void TestCrashServer::run()
{
    while (!mStopping)
    {
        if (!waitReadable(mListenSocket, 100, mStopping))
            continue;
        const int connection = accept4(mListenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // A client that fails the handshake is dropped and the next one is accepted; the thread
        // ends after the first client that registers.
        const bool served = serveOneClient(connection);
        close(connection);
        if (served)
            return;
    }
}

bool TestCrashServer::serveOneClient(int connection)
{
    crash::CrashServerMessage request;
    if (!waitReadable(connection, 5000, mStopping) || !crash::receiveCrashServerMessage(connection, request) ||
        request.tag != crash::registrationRequest)
        return false;

    const int dumpRequest = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    const int dumpDone = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    int alive[2];
    if (pipe2(alive, O_CLOEXEC) != 0)
        return false;

    crash::CrashServerMessage response;
    response.tag = crash::registrationResponse;
    response.processId = (std::uint32_t)getpid();
    const int handed[3] = {dumpRequest, dumpDone, alive[0]};
    const bool sent = crash::sendCrashServerMessage(connection, response, handed, 3);
    // The read end was handed on with the message. From here the open alive[1] is the sign that
    // the server lives.
    close(alive[0]);

    crash::CrashServerMessage acknowledgement;
    const bool acknowledged = sent && waitReadable(connection, 5000, mStopping) &&
                              crash::receiveCrashServerMessage(connection, acknowledgement) &&
                              acknowledgement.tag == crash::registrationAcknowledgement;
    mClientProcessId = (pid_t)request.processId;
    mRegistered = acknowledged;

    if (acknowledged && waitReadable(dumpRequest, 30000, mStopping))
    {
        std::uint64_t value = 0;
        (void)!read(dumpRequest, &value, sizeof(value));
        std::uint64_t exceptionAddress = 0;
        readRemote(mClientProcessId, request.requestingThreadIdAddress, &mRequestingThreadId,
                   sizeof(mRequestingThreadId));
        // The client gives the address of a pointer, so it takes two reads: the first fetches the
        // record's address, the second the record.
        if (readRemote(mClientProcessId, request.exceptionInfoAddress, &exceptionAddress, sizeof(exceptionAddress)))
            readRemote(mClientProcessId, exceptionAddress, &mRecord, sizeof(mRecord));
        if (mAnswer == Answer::dumpDone)
        {
            const std::uint64_t one = 1;
            (void)!write(dumpDone, &one, sizeof(one));
        }
        close(alive[1]); // for dieOnRequest this is the server going away before it answers
        alive[1] = -1;
        // Set last, after the copied values and the answer, because waitForRequest() returns as
        // soon as it sees this.
        mRequestHandled = true;
    }
    if (alive[1] >= 0)
        close(alive[1]);
    close(dumpRequest);
    close(dumpDone);
    return acknowledged;
}
