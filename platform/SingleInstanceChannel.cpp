#include "platform/SingleInstanceChannel.h"
#include "platform/OutsideBytes.h"

#include "platform/KeptFile.h"
#include "platform/Utf8Text.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform
{
namespace
{

/** Waits until `fd` is ready for `events`; false on a time-out or an error. */
bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd entry{fd, events, 0};
    for (;;)
    {
        const int ready = poll(&entry, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}

bool writeAll(int fd, const char* data, size_t size, int timeoutMs)
{
    while (size > 0)
    {
        if (!waitFor(fd, POLLOUT, timeoutMs))
            return false;
        const auto written = send(fd, data, size, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= (size_t)written;
    }
    return true;
}

// A busy instance answers a probe or a hand-over within this; one that takes longer counts as live.
constexpr int probeTimeoutMs = 1000;

// A launch ends its line with a zero byte, which no launch line holds, and keeps the connection open
// to confirm the receipt. A line that ends with the connection (as earlier versions sent it) cannot
// be confirmed: it is acted on at its receipt, which is the one those versions wait for.
constexpr char lineEnd = '\0';
constexpr char receiptToConfirm = '2';
constexpr char receiptOfUnconfirmedLine = '1';
constexpr char confirmation = '1';
// A sender confirms as soon as the receipt comes; one that takes longer has stopped or died.
constexpr int confirmationTimeoutMs = 2000;

/** Whether the sender confirmed its receipt. When this is false no confirmation can be written any
    more: reading is shut first, which a later write fails on, so the sender, which counts its line
    as handed over once its confirmation is written, decides as this end does. */
bool receiptConfirmed(int connection)
{
    char byte = 0;
    const auto readByte = [&]
    {
        for (;;)
        {
            const auto received = recv(connection, &byte, 1, MSG_DONTWAIT);
            if (received < 0 && errno == EINTR)
                continue;
            return received == 1;
        }
    };
    if (waitFor(connection, POLLIN, confirmationTimeoutMs) && readByte())
        return byte == confirmation;
    shutdown(connection, SHUT_RD);
    // One written just before the shut is in: its sender was told it was written.
    return readByte() && byte == confirmation;
}

/** The socket file's identity, to tell ours from one made later at the same path. */
bool fileIdentity(const char* path, dev_t& device, ino_t& inode)
{
    struct stat info;
    if (lstat(path, &info) != 0)
        return false;
    device = info.st_dev;
    inode = info.st_ino;
    return true;
}

// A claim holds the lock for a probe at most; a start waits a little longer than that for it.
constexpr int claimTimeoutMs = 3 * probeTimeoutMs;

/** An exclusive lock on "<socket>.lock", held while one instance checks and claims the socket path
    or removes its socket. Without it, a launch started at the same moment probed the socket that
    the other had bound but not yet listened on, took it for a stale one and replaced it. The file
    stays: a holder that dies loses the lock with its descriptor, so a leftover file blocks nobody. */
class ClaimLock
{
public:
    /** Gives up waiting once `stop` is set. */
    explicit ClaimLock(const juce::File& socketFile, const std::atomic<bool>* stop = nullptr)
    {
        const auto path = pathBytesOf(socketFile) + ".lock";
        // As for the socket, a link or another user's file is not taken: O_NOFOLLOW and the owner
        // check. O_NONBLOCK, so that a FIFO planted there cannot hold the open.
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
        struct stat info;
        if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid())
            return;
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds(claimTimeoutMs);
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline ||
                (stop != nullptr && stop->load()))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        locked = true;
    }
    ~ClaimLock()
    {
        if (fd >= 0)
            close(fd);
    }
    ClaimLock(const ClaimLock&) = delete;
    ClaimLock& operator=(const ClaimLock&) = delete;

    bool held() const { return locked; }

private:
    int fd = -1;
    bool locked = false;
};
} // namespace

juce::File SingleInstanceChannel::socketFileFor(const juce::String& name)
{
    sockaddr_un probe;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
    {
        const auto file = juce::File(runtime).getChildFile(name + ".socket");
        if (unixSocketAddress(file, probe))
            return file;
    }
    // Any local user can make files in /tmp: the sockets go into a folder only we can enter.
    const auto folder = privateFolderIn(juce::File("/tmp"), "tamsor");
    return folder == juce::File() ? juce::File() : folder.getChildFile(name + ".socket");
}

bool SingleInstanceChannel::sendToRunningInstance(const juce::String& name, const juce::String& message, int timeoutMs)
{
    const int fd = connectUnixSocket(socketFileFor(name), SOCK_STREAM, timeoutMs);
    if (fd < 0)
        return false;
    auto bytes = message.toStdString();
    bytes.resize(std::min(bytes.size(), (size_t)maxMessageBytes));
    bytes.push_back(lineEnd);
    char receipt = 0;
    const bool receipted = writeAll(fd, bytes.data(), bytes.size(), timeoutMs) && waitFor(fd, POLLIN, timeoutMs) &&
                           recv(fd, &receipt, 1, 0) == 1 && receipt == receiptToConfirm;
    // Decided here: once the confirmation is written the receiver acts on the line, and a receiver
    // that stopped waiting for it has shut its reading, so the write fails and this launch runs on.
    const bool handedOver = receipted && writeAll(fd, &confirmation, 1, timeoutMs);
    close(fd);
    return handedOver;
}

SingleInstanceChannel::SingleInstanceChannel(const juce::String& channelName)
    : name(channelName), socketFile(socketFileFor(channelName))
{
}

SingleInstanceChannel::~SingleInstanceChannel()
{
    if (waiter.joinable())
    {
        {
            const std::lock_guard<std::mutex> guard(waitLock);
            stopWaiting = true;
        }
        waitWake.notify_all();
        waiter.join();
    }
    if (listener.joinable())
    {
        const char stop = 1;
        [[maybe_unused]] const auto ignored = write(stopPipe[1], &stop, 1);
        listener.join();
    }
    if (listenSocket >= 0)
    {
        // Only the file this channel made, removed before the socket closes: until then the socket
        // answers a probe, so no other start takes the path over, and its file's inode cannot be
        // reused. Under the lock, so that a start waits for the path to be free rather than find a
        // socket that is going.
        const ClaimLock claim(socketFile);
        dev_t device = 0;
        ino_t inode = 0;
        const auto path = pathBytesOf(socketFile);
        if (fileIdentity(path.c_str(), device, inode) && device == boundDevice && inode == boundInode)
            unlink(path.c_str());
        close(listenSocket);
    }
    for (int fd : stopPipe)
        if (fd >= 0)
            close(fd);
}

bool SingleInstanceChannel::listen(Handler onMessage)
{
    return claimAndListen(onMessage, probeTimeoutMs, nullptr);
}

bool SingleInstanceChannel::claimAndListen(Handler& onMessage, int probeMs, const std::atomic<bool>* stop)
{
    if (listenSocket >= 0)
        return true;
    sockaddr_un address;
    if (!unixSocketAddress(socketFile, address))
        return false;
    makeFolders(socketFile.getParentDirectory());
    const ClaimLock claim(socketFile, stop);
    if (!claim.held())
        return false;

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        // A socket file of ours that nobody answers on is left over from an instance that died.
        // Anything else at the path (another user's socket, a link, a file) is left alone.
        bool stale = false;
        if (errno == EADDRINUSE && isOwnSocketFile(socketFile))
        {
            const int live = connectUnixSocket(socketFile, SOCK_STREAM, probeMs);
            stale = live < 0 && errno == ECONNREFUSED;
            if (live >= 0)
                close(live);
        }
        // A socket whose bind failed is not bound again: a fresh one takes the freed name.
        close(fd);
        fd = stale && unlink(address.sun_path) == 0 ? socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
        if (fd < 0)
            return false;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        {
            close(fd);
            return false;
        }
    }
    if (!fileIdentity(address.sun_path, boundDevice, boundInode) || ::listen(fd, 8) != 0 ||
        pipe2(stopPipe, O_CLOEXEC) != 0)
    {
        close(fd);
        unlink(address.sun_path);
        return false;
    }
    listenSocket = fd;
    handler = std::move(onMessage);
    listener = std::thread([this] { run(); });
    return true;
}

void SingleInstanceChannel::listenOnceFree(Handler onMessage)
{
    // Without a path for the socket no try could ever succeed.
    sockaddr_un address;
    if (isListening() || waiter.joinable() || !unixSocketAddress(socketFile, address))
        return;
    waiter = std::thread([this, onMessage = std::move(onMessage)]() mutable { waitUntilFree(std::move(onMessage)); });
}

void SingleInstanceChannel::waitUntilFree(Handler onMessage)
{
    // The holder's socket file goes as it ends: a look at the path every tick is cheap, a try
    // connects to the holder and so is made only when the file changed, or now and then.
    constexpr auto tick = std::chrono::milliseconds(100);
    constexpr int ticksBetweenTries = 10;
    // A try that waits for the holder gives up sooner than a start does: the destructor joins it.
    constexpr int probeMs = 100;
    const auto path = pathBytesOf(socketFile);
    bool seen = false;
    dev_t seenDevice = 0;
    ino_t seenInode = 0;
    for (int ticks = 1;; ++ticks)
    {
        {
            std::unique_lock<std::mutex> lock(waitLock);
            if (waitWake.wait_for(lock, tick, [this] { return stopWaiting.load(); }))
                return;
        }
        dev_t device = 0;
        ino_t inode = 0;
        const bool unchanged =
            seen && fileIdentity(path.c_str(), device, inode) && device == seenDevice && inode == seenInode;
        if (unchanged && ticks % ticksBetweenTries != 0)
            continue;
        if (claimAndListen(onMessage, probeMs, &stopWaiting))
            return;
        seen = fileIdentity(path.c_str(), seenDevice, seenInode);
    }
}

void SingleInstanceChannel::run()
{
    for (;;)
    {
        pollfd entries[2] = {{listenSocket, POLLIN, 0}, {stopPipe[0], POLLIN, 0}};
        if (poll(entries, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (entries[1].revents != 0)
            return;
        if ((entries[0].revents & POLLIN) == 0)
            continue;
        const int connection = accept4(listenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
        {
            // Lines come only from launches of this user.
            if (peerIsSameUser(connection))
                serve(connection);
            close(connection);
        }
    }
}

juce::String SingleInstanceChannel::messageText(const std::string& message)
{
    // Any process of the user can write to the socket: the framework's string code trusts its input.
    // The framework's own check lets overlong forms through, which decode to other characters
    // ("/" among them) than the bytes show.
    if (message.size() > (size_t)maxMessageBytes || !isValidUtf8(message.data(), message.size()))
        return {};
    return juce::String::fromUTF8(message.data(), (int)message.size());
}

void SingleInstanceChannel::serve(int connection)
{
    std::string message;
    char buffer[4096];
    bool confirms = false;
    // A sender that stalls is dropped after a short wait, so it cannot block later launches.
    while (!confirms && waitFor(connection, POLLIN, 2000))
    {
        const auto received = recv(connection, buffer, sizeof(buffer), 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            break;
        message.append(buffer, (size_t)received);
        if (message.size() > (size_t)maxMessageBytes + 1)
            return;
        // The sender sends nothing after its line's end until the receipt.
        confirms = message.back() == lineEnd;
    }
    if (confirms)
        message.pop_back();
    else if (message.size() > (size_t)maxMessageBytes)
        return;
    // Nothing to take: a start without a photo, or (an empty connection) another launch probing
    // whether this instance is alive.
    Outcome outcome;
    if (handler && !message.empty())
        if (const auto text = messageText(message); text.isNotEmpty())
            if (outcome = handler(text); !outcome)
                return; // no receipt: the sender opens its own window
    const char receipt = confirms ? receiptToConfirm : receiptOfUnconfirmedLine;
    bool handedOver = writeAll(connection, &receipt, 1, 1000);
    if (confirms)
        handedOver = handedOver && receiptConfirmed(connection);
    if (outcome)
        outcome(handedOver);
}
} // namespace platform
