#include "platform/SingleInstanceChannel.h"

#include "platform/Utf8Text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform
{
bool unixSocketAddress(const juce::File& file, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    const auto path = file.getFullPathName().toStdString();
    if (path.size() >= sizeof(address.sun_path))
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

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

int connectTo(const juce::File& file)
{
    sockaddr_un address;
    if (!unixSocketAddress(file, address))
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        const int error = errno; // the caller tells a stale socket by it
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}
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
    return juce::File("/tmp").getChildFile(name + "-" + juce::String((int)getuid()) + ".socket");
}

bool SingleInstanceChannel::sendToRunningInstance(const juce::String& name, const juce::String& message, int timeoutMs)
{
    const int fd = connectTo(socketFileFor(name));
    if (fd < 0)
        return false;
    const auto bytes = message.toStdString();
    const auto size = std::min(bytes.size(), (size_t)maxMessageBytes);
    bool delivered = writeAll(fd, bytes.data(), size, timeoutMs);
    if (delivered)
    {
        shutdown(fd, SHUT_WR);
        char receipt = 0;
        delivered = waitFor(fd, POLLIN, timeoutMs) && recv(fd, &receipt, 1, 0) == 1 && receipt == '1';
    }
    close(fd);
    return delivered;
}

SingleInstanceChannel::SingleInstanceChannel(const juce::String& channelName)
    : name(channelName), socketFile(socketFileFor(channelName))
{
}

SingleInstanceChannel::~SingleInstanceChannel()
{
    if (listener.joinable())
    {
        const char stop = 1;
        [[maybe_unused]] const auto ignored = write(stopPipe[1], &stop, 1);
        listener.join();
    }
    if (listenSocket >= 0)
    {
        close(listenSocket);
        unlink(socketFile.getFullPathName().toRawUTF8());
    }
    for (int fd : stopPipe)
        if (fd >= 0)
            close(fd);
}

bool SingleInstanceChannel::listen(std::function<void(const juce::String&)> onMessage)
{
    if (listenSocket >= 0)
        return true;
    sockaddr_un address;
    if (!unixSocketAddress(socketFile, address))
        return false;
    socketFile.getParentDirectory().createDirectory();

    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    {
        // A socket file that nobody answers on is left over from an instance that died.
        bool stale = false;
        if (errno == EADDRINUSE)
        {
            const int live = connectTo(socketFile);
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
    if (::listen(fd, 8) != 0 || pipe2(stopPipe, O_CLOEXEC) != 0)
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
    // A sender that stalls is dropped after a short wait, so it cannot block later launches.
    while (waitFor(connection, POLLIN, 2000))
    {
        const auto received = recv(connection, buffer, sizeof(buffer), 0);
        if (received < 0 && errno == EINTR)
            continue;
        if (received <= 0)
            break;
        message.append(buffer, (size_t)received);
        if (message.size() > (size_t)maxMessageBytes)
            return;
    }
    const char receipt = '1';
    writeAll(connection, &receipt, 1, 1000);
    // An empty connection is another launch probing whether this instance is alive.
    if (handler && !message.empty())
        if (const auto text = messageText(message); text.isNotEmpty())
            handler(text);
}
} // namespace platform
