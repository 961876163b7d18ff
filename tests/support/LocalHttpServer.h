#pragma once
// A small HTTP/1.1 server for tests: listens on 127.0.0.1 on a port the system picks, answers each
// path from a table of routes and records every request it receives. One connection at a time;
// every answer closes its connection.
#include <juce_core/juce_core.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_support
{
struct HttpRoute
{
    int status = 200;
    /** Extra header lines, each without its line end. */
    std::vector<std::string> headers;
    std::string body;
    /** Sends the body in chunks of this many bytes with chunked transfer encoding (0: plain). */
    std::size_t chunkSize = 0;
    /** Waits this long after the headers before sending the body. */
    int stallMs = 0;
    /** When set, also holds the body back until the test sets it true: the test decides what the
        client shows meanwhile, whatever the machine's speed. */
    std::shared_ptr<std::atomic<bool>> heldUntil;
    /** Announces the whole body but closes the connection after this many bytes (-1: send all). */
    long cutAfterBytes = -1;
    /** When not empty, answers 302 with this Location. */
    std::string redirectTo;

    static HttpRoute answer(int status, std::string body);
    static HttpRoute chunked(std::string body, std::size_t chunkSize);
    static HttpRoute stalled(std::string body, int stallMs);
    static HttpRoute held(std::string body, std::shared_ptr<std::atomic<bool>> release);
    static HttpRoute cut(std::string body, long afterBytes);
    static HttpRoute redirect(std::string location);
};

struct HttpRequestRecord
{
    std::string method;
    std::string target;     ///< path and query as sent
    std::string headerText; ///< the header lines as received, each ended by CR LF
    std::string body;

    /** The value of a header (name compared without regard to case); "" when absent. */
    std::string header(const std::string& name) const;
};

class LocalHttpServer
{
public:
    /** Starts listening at once; unknown paths get 404. */
    LocalHttpServer();
    /** Stops and joins the server thread. */
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return mPort; }
    /** "127.0.0.1:<port>", the form TAMSOR_WEB_SERVER takes. */
    std::string hostAndPort() const;
    /** "http://127.0.0.1:<port>" + path. */
    std::string url(const std::string& path) const;

    /** Routes by path without the query. */
    void setRoute(const std::string& path, HttpRoute route);
    std::vector<HttpRequestRecord> requests() const;
    /** How many answers held back by a stall have ended their stall. A client that gives up on a
        stalled answer does so while this is still 0: the order shows it, whatever the machine's speed. */
    int stallsEnded() const { return mStallsEnded; }

private:
    void run();
    void serve(int connection);

    int mListenSocket = -1;
    int mPort = 0;
    std::atomic<bool> mStopping{false};
    std::atomic<int> mStallsEnded{0};
    mutable std::mutex mLock;
    std::map<std::string, HttpRoute> mRoutes;
    std::vector<HttpRequestRecord> mRequests;
    std::thread mThread;
};

/** Points the services at a server for the life of the object (TAMSOR_WEB_SERVER), then puts the
    previous value back. */
class ScopedWebServer
{
public:
    explicit ScopedWebServer(const std::string& hostAndPort);
    ~ScopedWebServer();

private:
    std::string mPrevious;
    bool mHadPrevious = false;
};
} // namespace test_support
