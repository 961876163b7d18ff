#pragma once
// Hands a second launch's command line to the instance that is already running. The running
// instance listens on a Unix-domain socket in the user's runtime folder; a later launch connects,
// writes its command line, waits for the one-byte receipt and confirms that it saw it before it
// exits. The running instance acts on the line only once it reads that confirmation, so a line
// whose sender stopped waiting (and opened a window of its own) is not opened a second time. Both
// ends talk only to a process of the same user.
#include "platform/UnixSocket.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <sys/types.h>

namespace platform
{
class SingleInstanceChannel
{
public:
    /** Longest message handed over; a longer one is cut here. */
    static constexpr int maxMessageBytes = 64 * 1024;

    /** The socket of the application called `name`: "<name>.socket" in $XDG_RUNTIME_DIR, else (or
        when that path would be too long for a socket address) in this user's private folder
        "/tmp/tamsor-<uid>" (privateFolderIn). An empty File when that folder is not ours. */
    static juce::File socketFileFor(const juce::String& name);

    /** Hands `message` to the running instance of `name`. True only when an instance of this user
        took it, its receipt came within `timeoutMs` and this launch's confirmation of it was written:
        the instance acts on the line then, and only then. False when none is running (also after a
        stale socket), when the socket or its listener is another user's, or when the listener takes
        no connection, or sends no receipt, within `timeoutMs`. */
    static bool sendToRunningInstance(const juce::String& name, const juce::String& message, int timeoutMs = 3000);

    /** What a listener does with a line it took, told once on the channel's thread whether the
        sender confirmed the receipt: true, the line is the listener's to act on; false, the sender
        had stopped waiting (it opens the line itself), so the line is let go. */
    using Outcome = std::function<void(bool handedOver)>;
    /** Takes a handed-over line: what to do once the sender's answer is known, or an empty Outcome
        to refuse the line. */
    using Handler = std::function<Outcome(const juce::String&)>;

    explicit SingleInstanceChannel(const juce::String& name);

    /** Stops listening or waiting to, joins its threads and removes the socket file it made (under
        the lock, so that a start at that moment waits for the path to be free). */
    ~SingleInstanceChannel();

    /** Starts listening: each message another launch of this user hands over is passed to
        `onMessage` on the channel's own thread, and a receipt goes back only when it returns an
        Outcome: a receiver that will not open it (one that is ending) returns none, and the sender
        then runs on by itself. The Outcome says whether the sender confirmed the receipt (the
        receiver posts the line on then); the confirmation is waited for a short time at most, so a
        sender that stopped or died cannot hold the channel. Probes are always answered,
        and a message that is no launch line is confirmed untold. Removes a stale socket
        of ours left by an instance that died. Of instances that start at the same moment exactly
        one listens: each checks and claims the path under a lock on "<socket>.lock" beside it.
        False when another live instance already listens (also one too busy to answer), when the
        path holds anything but a socket of ours, when the lock file is a link or not a file of
        ours, or when the socket cannot be made. */
    bool listen(Handler onMessage);

    /** For a start whose listen failed while another instance holds the channel (one that is
        ending refuses launches but listens until it is gone): tries again on a thread of its own
        until this channel listens, as listen does, or is destroyed. A try is made as soon as the
        socket file that another instance listened on is gone or replaced, and now and then
        otherwise (a holder that died leaves its file). Of several that wait, one takes the channel
        and the others wait on. Calls nothing on the message thread. */
    void listenOnceFree(Handler onMessage);

    bool isListening() const { return listenSocket.load() >= 0; }

    /** The text of a received message: empty when it is longer than maxMessageBytes or is not
        well-formed UTF-8 without zero bytes (no launch sends such a line). */
    static juce::String messageText(const std::string& message);

private:
    bool claimAndListen(Handler& onMessage, int probeMs, const std::atomic<bool>* stop);
    void waitUntilFree(Handler onMessage);
    void run();
    void serve(int connection);

    juce::String name;
    juce::File socketFile;
    Handler handler;
    std::atomic<int> listenSocket{-1};
    // The socket file this channel made: only that one is removed at the end.
    dev_t boundDevice = 0;
    ino_t boundInode = 0;
    int stopPipe[2] = {-1, -1};
    std::thread listener;
    // listenOnceFree's thread and what stops it.
    std::thread waiter;
    std::mutex waitLock;
    std::condition_variable waitWake;
    std::atomic<bool> stopWaiting{false};

    JUCE_DECLARE_NON_COPYABLE(SingleInstanceChannel)
};
} // namespace platform
