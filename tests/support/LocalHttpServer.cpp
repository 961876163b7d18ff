/*
 * Answers HTTP requests over loopback from one background thread, so a test can script what a
 * client receives. The constructor opens the socket and starts run, which accepts a connection,
 * hands it to serve and closes it before taking the next. serve reads the request, then records it
 * and copies the matching route under mLock, but sends without the lock, so a test can call
 * setRoute or requests while an answer is stalled or held. The stall and hold waits watch
 * mStopping, which the destructor sets before joining the thread.
 */
#include "tests/support/LocalHttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace test_support
{
namespace
{
// One send may take only part of the bytes, so the loop continues from where the last one stopped.
// MSG_NOSIGNAL makes a write to a connection the client has closed return an error; without it
// SIGPIPE would end the test process.
bool sendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size())
    {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += (std::size_t)n;
    }
    return true;
}

const char* reasonFor(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}
} // namespace

HttpRoute HttpRoute::answer(int status, std::string body)
{
    HttpRoute route;
    route.status = status;
    route.body = std::move(body);
    return route;
}

HttpRoute HttpRoute::chunked(std::string body, std::size_t chunkSize)
{
    auto route = answer(200, std::move(body));
    route.chunkSize = chunkSize;
    return route;
}

HttpRoute HttpRoute::stalled(std::string body, int stallMs)
{
    auto route = answer(200, std::move(body));
    route.stallMs = stallMs;
    return route;
}

HttpRoute HttpRoute::held(std::string body, std::shared_ptr<std::atomic<bool>> release)
{
    auto route = answer(200, std::move(body));
    route.heldUntil = std::move(release);
    return route;
}

HttpRoute HttpRoute::cut(std::string body, long afterBytes)
{
    auto route = answer(200, std::move(body));
    route.cutAfterBytes = afterBytes;
    return route;
}

HttpRoute HttpRoute::redirect(std::string location)
{
    HttpRoute route;
    route.redirectTo = std::move(location);
    return route;
}

// The colon must stand exactly at name.size(), so asking for "Content" does not match
// "Content-Length: 5". The first matching line wins, and spaces before its value are dropped.
std::string HttpRequestRecord::header(const std::string& name) const
{
    std::size_t start = 0;
    while (start < headerText.size())
    {
        const std::size_t end = headerText.find("\r\n", start);
        const std::string line = headerText.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos && colon == name.size() && strncasecmp(line.c_str(), name.c_str(), colon) == 0)
        {
            std::size_t value = colon + 1;
            while (value < line.size() && line[value] == ' ')
                ++value;
            return line.substr(value);
        }
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return {};
}

LocalHttpServer::LocalHttpServer()
{
    mListenSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks the system for a free port, so getsockname has to follow bind to learn which one
    // was given.
    address.sin_port = 0;
    bind(mListenSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(mListenSocket, 16);
    socklen_t length = sizeof(address);
    getsockname(mListenSocket, reinterpret_cast<sockaddr*>(&address), &length);
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { run(); });
}

LocalHttpServer::~LocalHttpServer()
{
    mStopping = true;
    // The join comes before the close, so run cannot poll or accept on a descriptor that is
    // already closed.
    mThread.join();
    close(mListenSocket);
}

std::string LocalHttpServer::hostAndPort() const
{
    return "127.0.0.1:" + std::to_string(mPort);
}

std::string LocalHttpServer::url(const std::string& path) const
{
    return "http://" + hostAndPort() + path;
}

void LocalHttpServer::setRoute(const std::string& path, HttpRoute route)
{
    const std::lock_guard<std::mutex> hold(mLock);
    mRoutes[path] = std::move(route);
}

std::vector<HttpRequestRecord> LocalHttpServer::requests() const
{
    const std::lock_guard<std::mutex> hold(mLock);
    return mRequests;
}

void LocalHttpServer::run()
{
    while (!mStopping)
    {
        pollfd waiting{mListenSocket, POLLIN, 0};
        // The 50 ms limit bounds how long an idle server takes to notice mStopping.
        if (poll(&waiting, 1, 50) <= 0)
            continue;
        const int connection = accept4(mListenSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        serve(connection);
        close(connection);
    }
}

void LocalHttpServer::serve(int connection)
{
    // Read the head, then as much body as Content-Length announces.
    std::string received;
    char buffer[65536];
    std::size_t headEnd = std::string::npos;
    // Appends what one recv delivers; false after five seconds of silence, at the end of the
    // stream or on an error.
    auto receiveMore = [&]
    {
        pollfd ready{connection, POLLIN, 0};
        if (poll(&ready, 1, 5000) <= 0)
            return false;
        const ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return false;
        received.append(buffer, (std::size_t)n);
        return true;
    };
    // The blank line can arrive split over two reads, so the whole buffer is searched again each
    // time. A client that stops before its head is complete gets no answer and leaves no record.
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos)
        if (!receiveMore())
            return;

    HttpRequestRecord request;
    const std::size_t lineEnd = received.find("\r\n");
    const std::string requestLine = received.substr(0, lineEnd);
    const std::size_t firstSpace = requestLine.find(' ');
    const std::size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    // headEnd is where the last header line's own CR LF begins, and the 2 added keeps that line
    // end. For "GET / HTTP/1.1", then "A: b", lineEnd is 14 and headEnd 20, so 6 characters are
    // taken from 16: "A: b" with its CR LF.
    request.headerText = received.substr(lineEnd + 2, headEnd + 2 - (lineEnd + 2));
    const std::size_t bodyLength = (std::size_t)std::strtoull(request.header("Content-Length").c_str(), nullptr, 10);
    // A body that stops short of its announced length is still recorded and answered, with the
    // part that came.
    while (received.size() < headEnd + 4 + bodyLength)
        if (!receiveMore())
            break;
    request.body = received.substr(headEnd + 4, bodyLength);

    HttpRoute route;
    route.status = 404;
    {
        const std::lock_guard<std::mutex> hold(mLock);
        // Recorded before any byte is sent, so a client that has its answer can count on finding
        // its request in requests().
        mRequests.push_back(request);
        const auto path = request.target.substr(0, request.target.find('?'));
        if (const auto found = mRoutes.find(path); found != mRoutes.end())
            route = found->second;
    }
    // A redirect overrides the route's status, but its other headers and body are still sent.
    if (!route.redirectTo.empty())
    {
        route.status = 302;
        route.headers.push_back("Location: " + route.redirectTo);
    }

    std::string head = "HTTP/1.1 " + std::to_string(route.status) + " " + reasonFor(route.status) + "\r\n";
    for (const auto& line : route.headers)
        head += line + "\r\n";
    head += "Connection: close\r\n";
    // The announced length is that of the full body even if cutAfterBytes shortens it below; that
    // mismatch is how the client can tell the transfer was cut.
    if (route.chunkSize > 0)
        head += "Transfer-Encoding: chunked\r\n";
    else
        head += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
    head += "\r\n";
    if (!sendAll(connection, head))
        return;
    // Sleeps in 20 ms slices to notice mStopping, so the stall is rounded up: a stallMs of 50
    // takes three slices, 60 ms.
    for (int waited = 0; waited < route.stallMs && !mStopping; waited += 20)
        usleep(20 * 1000);
    if (route.stallMs > 0 && !mStopping)
        ++mStallsEnded;
    while (route.heldUntil && !*route.heldUntil && !mStopping)
        usleep(20 * 1000);

    std::string body;
    if (route.chunkSize > 0)
    {
        // Each chunk is preceded by its size in hexadecimal. Ten bytes with a chunkSize of 4 go
        // out as chunks of 4, 4 and 2, and the zero-sized chunk after the loop ends the body.
        for (std::size_t at = 0; at < route.body.size(); at += route.chunkSize)
        {
            const std::string chunk = route.body.substr(at, route.chunkSize);
            char size[32];
            std::snprintf(size, sizeof(size), "%zx\r\n", chunk.size());
            body += size + chunk + "\r\n";
        }
        body += "0\r\n\r\n";
    }
    else
        body = route.body;
    // For a chunked body the limit also counts the size lines and line ends. A limit at or beyond
    // the body's length cuts nothing.
    if (route.cutAfterBytes >= 0 && (std::size_t)route.cutAfterBytes < body.size())
        body.resize((std::size_t)route.cutAfterBytes);
    sendAll(connection, body);
    shutdown(connection, SHUT_WR);
}

ScopedWebServer::ScopedWebServer(const std::string& hostAndPort)
{
    if (const char* previous = std::getenv("TAMSOR_WEB_SERVER"))
    {
        // Copied before setenv below, which may invalidate the pointer getenv returned. The
        // separate flag lets a variable that was set but empty be put back instead of removed.
        mPrevious = previous;
        mHadPrevious = true;
    }
    setenv("TAMSOR_WEB_SERVER", hostAndPort.c_str(), 1);
}

ScopedWebServer::~ScopedWebServer()
{
    if (mHadPrevious)
        setenv("TAMSOR_WEB_SERVER", mPrevious.c_str(), 1);
    else
        unsetenv("TAMSOR_WEB_SERVER");
}
} // namespace test_support
