/*
 * Plays the other side in tests of Unix-domain sockets: listeners with a full queue or a foreign
 * owner, and a foreign sender. The foreign roles run in forked children that give their socket
 * file or themselves to "nobody"; the ids and the address are prepared before the fork. The
 * listener child reports through a pipe, "R" once it listens and "M" for a non-empty message,
 * while the sender child answers with its exit code. Separately, returnsUnreleased times a call on
 * a second thread and has it released when it hangs.
 */
#include "tests/support/SocketListeners.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace test_support
{
namespace
{
sockaddr_un addressOf(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Leaves the last byte of the zeroed array as the terminator, so a path longer than the field
    // is cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
}

/** Reads one report byte from the child; 0 when none came within `timeoutMs`. */
char readReport(int fd, int timeoutMs)
{
    pollfd ready{fd, POLLIN, 0};
    char report = 0;
    // A child that exits closes the pipe's writing end: poll wakes and read gives 0 bytes, so its
    // failure shows without waiting out the timeout.
    if (poll(&ready, 1, timeoutMs) > 0 && read(fd, &report, 1) == 1)
        return report;
    return 0;
}

/** The child's part: async-signal-safe calls only, as the parent has other threads. */
[[noreturn]] void runOtherUserListener(const sockaddr_un& address, int type, OtherUserListener::Foreign what, uid_t uid,
                                       gid_t gid, int reports)
{
    const int listener = socket(AF_UNIX, type, 0);
    if (listener < 0 || bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        _exit(1);
    if (what == OtherUserListener::Foreign::socketFile && chown(address.sun_path, uid, gid) != 0)
        _exit(1);
    // The raw calls change this thread alone, which is all the child has.
    if (what == OtherUserListener::Foreign::process &&
        (syscall(SYS_setgroups, 0, nullptr) != 0 || syscall(SYS_setgid, gid) != 0 || syscall(SYS_setuid, uid) != 0))
        _exit(1);
    // Only now, after any change of user: Linux stores the credentials that a connecting client
    // reads with SO_PEERCRED when the socket starts to listen.
    if (listen(listener, 8) != 0 || write(reports, "R", 1) != 1)
        _exit(1);
    for (;;)
    {
        const int connection = accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        if (type == SOCK_STREAM)
        {
            char buffer[4096];
            ssize_t got = 0, total = 0;
            while ((got = read(connection, buffer, sizeof buffer)) > 0)
                total += got;
            // Reported before the receipt, so that the sender finds it counted when it returns.
            if (total > 0)
                (void)!write(reports, "M", 1);
            // A sender that refused us has gone already: no SIGPIPE may end the listener.
            (void)!send(connection, "1", 1, MSG_NOSIGNAL);
        }
        else
        {
            char buffer[64];
            if (recv(connection, buffer, sizeof buffer, 0) > 0)
                (void)!write(reports, "M", 1);
        }
        ::close(connection);
    }
}

/** The child's part of sendAsOtherUser: async-signal-safe calls only. */
[[noreturn]] void runOtherUserSender(const sockaddr_un& address, const char* message, size_t size, uid_t uid, gid_t gid)
{
    // The user changes last, since without root the groups could no longer be set.
    if (syscall(SYS_setgroups, 0, nullptr) != 0 || syscall(SYS_setgid, gid) != 0 || syscall(SYS_setuid, uid) != 0)
        _exit(int(OtherUserSend::notConnected));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        _exit(int(OtherUserSend::notConnected));
    // A listener that neither answers nor closes ends the wait in the end.
    const timeval bound{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
    (void)!send(fd, message, size, MSG_NOSIGNAL);
    // A listener that reads to the end, like runOtherUserListener, answers only after this.
    shutdown(fd, SHUT_WR);
    char receipt = 0;
    _exit(int(recv(fd, &receipt, 1, 0) == 1 ? OtherUserSend::receipted : OtherUserSend::noReceipt));
}
} // namespace

FullQueueListener::FullQueueListener(const std::string& path, int type) : mPath(path)
{
    const auto address = addressOf(path);
    mListener = socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (mListener < 0 || bind(mListener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(mListener, 0) != 0)
        return;
    for (int i = 0; i < 64 && !mFull; ++i)
    {
        // Non-blocking, so that a full queue gives EAGAIN instead of a wait. With a backlog of 0
        // Linux still holds one connection: the first connect is queued, the second finds the
        // queue full.
        const int fd = socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
            mQueued.push_back(fd);
        else
        {
            mFull = errno == EAGAIN;
            ::close(fd);
        }
    }
}

FullQueueListener::~FullQueueListener()
{
    close();
    for (int fd : mQueued)
        ::close(fd);
    unlink(mPath.c_str());
}

void FullQueueListener::close()
{
    if (mListener >= 0)
        ::close(mListener);
    // Lets the destructor call close again after a test did, without closing a number that by then
    // belongs to another descriptor.
    mListener = -1;
}

bool returnsUnreleased(const std::function<void()>& call, const std::function<void()>& release)
{
    std::mutex lock;
    std::condition_variable changed;
    bool returned = false;
    std::thread caller(
        [&]
        {
            call();
            std::lock_guard<std::mutex> hold(lock);
            returned = true;
            changed.notify_all();
        });
    bool byItself = false;
    {
        std::unique_lock<std::mutex> hold(lock);
        byItself = changed.wait_for(hold, std::chrono::minutes(1), [&] { return returned; });
    }
    // Called without the lock, which the caller thread needs to report its return. The release
    // must really end the call, or the join never finishes.
    if (!byItself)
        release();
    caller.join();
    return byItself;
}

bool nobodyUser(uid_t& uid, gid_t& gid)
{
    const passwd* entry = getpwnam("nobody");
    if (entry == nullptr)
        return false;
    uid = entry->pw_uid;
    gid = entry->pw_gid;
    return true;
}

OtherUserListener::OtherUserListener(const std::string& path, int type, Foreign what) : mPath(path)
{
    uid_t uid = 0;
    gid_t gid = 0;
    int reports[2];
    if (!nobodyUser(uid, gid) || pipe2(reports, O_CLOEXEC) != 0)
        return;
    const auto address = addressOf(path);
    mChild = fork();
    if (mChild == 0)
    {
        ::close(reports[0]);
        runOtherUserListener(address, type, what, uid, gid, reports[1]);
    }
    ::close(reports[1]);
    mReports = reports[0];
    // A dead child or a minute without "R" makes readReport give 0, which leaves this false.
    mReady = mChild > 0 && readReport(mReports, 60000) == 'R';
}

OtherUserListener::~OtherUserListener()
{
    if (mChild > 0)
    {
        kill(mChild, SIGKILL);
        int status = 0;
        waitpid(mChild, &status, 0);
    }
    if (mReports >= 0)
        ::close(mReports);
    unlink(mPath.c_str());
}

int OtherUserListener::messagesTaken()
{
    // Drains what has been reported so far without waiting and keeps the total. When no pipe was
    // made the descriptor is -1, which poll skips, so the count stays 0.
    while (readReport(mReports, 0) == 'M')
        ++mMessages;
    return mMessages;
}

OtherUserSend sendAsOtherUser(const std::string& path, const std::string& message)
{
    uid_t uid = 0;
    gid_t gid = 0;
    if (!nobodyUser(uid, gid))
        return OtherUserSend::notConnected;
    const auto address = addressOf(path);
    const pid_t child = fork();
    if (child == 0)
        runOtherUserSender(address, message.data(), message.size(), uid, gid);
    int status = 0;
    // A child ended by a signal has no exit code to turn back into a result, so it counts as
    // notConnected.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return OtherUserSend::notConnected;
    return OtherUserSend(WEXITSTATUS(status));
}
} // namespace test_support
