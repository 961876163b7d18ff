#pragma once
// Unix-domain sockets between processes of one user: a private folder for them and a connection
// that ends within a deadline. Any local user can make a file in /tmp, and a listener whose queue
// is full makes a blocking connect wait without end, so a client takes neither on trust.
#include <juce_core/juce_core.h>

#include <sys/un.h>

namespace platform
{
/** Fills a Unix-domain socket address for `file`; false when the path is not absolute or too long
    for one (an empty path would name an abstract socket). */
bool unixSocketAddress(const juce::File& file, sockaddr_un& address);

/** "<base>/<prefix>-<uid>", made with mode 0700 when missing: a folder that only this user can
    enter. A folder of ours that others could enter is closed to them. An empty File when the path
    is anything else: a link, a file, or a folder of another user. */
juce::File privateFolderIn(const juce::File& base, const juce::String& prefix);

/** True when `file` is a socket (not a link to one) that belongs to this process's user. */
bool isOwnSocketFile(const juce::File& file);

/** True when the process at the other end of a connected socket (for a listener, the one that
    listened) runs as this process's user. */
bool peerIsSameUser(int socket);

/** Connects a socket of `type` (SOCK_STREAM, SOCK_SEQPACKET) to `file`, waiting at most
    `timeoutMs` for a listener whose queue is full. Returns a blocking, close-on-exec descriptor,
    or -1 with errno: ENOENT no socket there, ECONNREFUSED nobody listens (a socket left over),
    ETIMEDOUT the listener took no connection in time, EPERM the socket file or its listener
    belongs to another user. */
int connectUnixSocket(const juce::File& file, int type, int timeoutMs);
} // namespace platform
