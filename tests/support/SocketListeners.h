#pragma once
// Listeners on Unix-domain sockets that a client must neither wait for nor trust: one whose queue
// is full, and one of another user; and a sender of another user, whom a listener must not trust.
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test_support
{
/** Listens on `path` with the smallest queue and never accepts; its queue is filled with
    connections of its own, so that the next connect finds it full. */
class FullQueueListener
{
public:
    FullQueueListener(const std::string& path, int type);
    ~FullQueueListener();
    FullQueueListener(const FullQueueListener&) = delete;
    FullQueueListener& operator=(const FullQueueListener&) = delete;

    /** True once a connection of its own found the queue full. */
    bool full() const { return mFull; }
    /** Stops listening: a connect still waiting for it ends. */
    void close();

private:
    std::string mPath;
    int mListener = -1;
    std::vector<int> mQueued;
    bool mFull = false;
};

/** Runs `call` on a thread of its own and waits for it (a minute at most); a call that has not
    returned by then is made to, by `release`. True when it returned by itself. */
bool returnsUnreleased(const std::function<void()>& call, const std::function<void()>& release);

/** The uid and gid of "nobody"; false when there is no such user. */
bool nobodyUser(uid_t& uid, gid_t& gid);

/** A listener of `type` on `path` in a child process that makes it another user's: either the
    socket file is given to "nobody", or the process turns into "nobody" before it listens. It
    takes every connection; on a stream it reads to the sender's end and answers "1", as a running
    instance does. Needs root (chown, setuid). */
class OtherUserListener
{
public:
    enum class Foreign
    {
        socketFile,
        process,
    };
    OtherUserListener(const std::string& path, int type, Foreign what);
    /** Ends the child and removes the socket file. */
    ~OtherUserListener();
    OtherUserListener(const OtherUserListener&) = delete;
    OtherUserListener& operator=(const OtherUserListener&) = delete;

    /** True once the child listens. */
    bool ready() const { return mReady; }
    /** The number of non-empty messages it has been handed so far. */
    int messagesTaken();

private:
    std::string mPath;
    pid_t mChild = -1;
    int mReports = -1;
    bool mReady = false;
    int mMessages = 0;
};

enum class OtherUserSend
{
    notConnected,
    noReceipt,
    receipted,
};

/** Sends `message` to the stream listener on `path` from a child process turned into "nobody", as
    a launch does: writes it, ends its side and waits for the one-byte receipt. The socket file and
    its folders must let that user in. Needs root (setuid). */
OtherUserSend sendAsOtherUser(const std::string& path, const std::string& message);
} // namespace test_support
