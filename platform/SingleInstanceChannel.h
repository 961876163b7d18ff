#pragma once
// Hands a second launch's command line to the instance that is already running. The running
// instance listens on a Unix-domain socket in the user's runtime folder; a later launch connects,
// writes its command line and waits for the one-byte receipt before it exits.
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <sys/un.h>

namespace platform
{
/** Fills a Unix-domain socket address for `file`; false when the path is too long for one. */
bool unixSocketAddress(const juce::File& file, sockaddr_un& address);

class SingleInstanceChannel
{
public:
    /** Longest message handed over; a longer one is cut here. */
    static constexpr int maxMessageBytes = 64 * 1024;

    /** The socket of the application called `name`: "<name>.socket" in $XDG_RUNTIME_DIR, else (or
        when that path would be too long for a socket address) "<name>-<uid>.socket" in /tmp. */
    static juce::File socketFileFor(const juce::String& name);

    /** Hands `message` to the running instance of `name`. True only when an instance took it and
        confirmed it within `timeoutMs`; false when none is running (also after a stale socket). */
    static bool sendToRunningInstance(const juce::String& name, const juce::String& message, int timeoutMs = 3000);

    explicit SingleInstanceChannel(const juce::String& name);

    /** Stops listening, joins the listener thread and removes the socket file it made. */
    ~SingleInstanceChannel();

    /** Starts listening: each message another launch hands over is passed to `onMessage` on the
        channel's own thread (the receiver posts it on). Removes a stale socket left by an instance
        that died. False when another live instance already listens, or the socket cannot be made. */
    bool listen(std::function<void(const juce::String&)> onMessage);

    bool isListening() const { return listenSocket >= 0; }

    /** The text of a received message: empty when it is longer than maxMessageBytes or is not
        well-formed UTF-8 without zero bytes (no launch sends such a line). */
    static juce::String messageText(const std::string& message);

private:
    void run();
    void serve(int connection);

    juce::String name;
    juce::File socketFile;
    std::function<void(const juce::String&)> handler;
    int listenSocket = -1;
    int stopPipe[2] = {-1, -1};
    std::thread listener;

    JUCE_DECLARE_NON_COPYABLE(SingleInstanceChannel)
};
} // namespace platform
