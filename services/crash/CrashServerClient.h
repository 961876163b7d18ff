#pragma once
// The client side of an out-of-process crash server. The server listens on a sequenced-packet
// Unix-domain socket in the user's runtime folder, named after the last part of the pipe name
// ("\\.\pipe\Services\TestServer" -> "<runtime>/TestServer.socket"). Registration is one request
// and one response (which carries three descriptors), then an acknowledgement; after that a dump
// is asked for through the descriptors alone, so it works from a signal handler.
//
// Registration message (48 bytes, little-endian):
//   0 tag (1 request, 2 response, 3 acknowledgement)   4 process id (client's, or server's)
//   8 dump type   12 number of client information entries
//   16 address of the requesting-thread-id field (uint32)
//   24 address of the exception-information field (a CrashExceptionInfo pointer)
//   32 address of the assertion record   40 address of the client information entries
// The response carries, as SCM_RIGHTS in this order: the dump-request event, the dump-done event
// (both non-blocking eventfds) and the server-alive descriptor (readable or hung up once the
// server has gone). The acknowledgement is all zero but its tag. The server reads the client's
// fields with process_vm_readv; the client allows that with PR_SET_PTRACER, for the socket's peer
// alone. Any process of the user may listen first: nothing the server sends is trusted further. A
// socket or a server of another user is never used.
#include "services/crash/CrashDumpFormat.h"

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace crash
{
/** A name and a value reported to the crash server, each at most 64 UTF-16 units including the
    terminator. */
struct CrashClientInfoEntry
{
    char16_t name[64];
    char16_t value[64];
};

inline constexpr std::size_t crashServerMessageSize = 48;

enum CrashServerTag : std::uint32_t
{
    registrationRequest = 1,
    registrationResponse = 2,
    registrationAcknowledgement = 3,
};

struct CrashServerMessage
{
    std::uint32_t tag = 0;
    std::uint32_t processId = 0;
    std::uint32_t dumpType = 0;
    std::uint32_t clientInfoCount = 0;
    std::uint64_t requestingThreadIdAddress = 0;
    std::uint64_t exceptionInfoAddress = 0;
    std::uint64_t assertionAddress = 0;
    std::uint64_t clientInfoAddress = 0;
};

void encodeCrashServerMessage(const CrashServerMessage& message, std::uint8_t (&bytes)[crashServerMessageSize]);
CrashServerMessage decodeCrashServerMessage(const std::uint8_t (&bytes)[crashServerMessageSize]);

/** Sends one message with up to 3 descriptors attached (SCM_RIGHTS). */
bool sendCrashServerMessage(int socket, const CrashServerMessage& message, const int* descriptors = nullptr,
                            int descriptorCount = 0);
/** Receives one whole message (up to the socket's receive time-out) and the descriptors attached
    to it. False for a short, cut or failed message, or one with more than `maxDescriptors`
    descriptors, in which case no descriptor stays open. */
bool receiveCrashServerMessage(int socket, CrashServerMessage& message, int* descriptors = nullptr,
                               int maxDescriptors = 0, int* descriptorCount = nullptr);

/** The socket a crash server with this pipe name listens on. */
juce::File crashServerSocketFile(const juce::String& pipeName);

/** One registration with a crash server. Created and announced at start-up (any thread); only
    askForDump runs later, from the crashing thread's signal handler. */
class CrashServerClient
{
public:
    /** `clientInfo` (count entries) must outlive the client; the server reads it in place. */
    CrashServerClient(const juce::String& pipeName, std::uint32_t dumpType, const CrashClientInfoEntry* clientInfo,
                      int clientInfoCount);
    /** Closes the socket and the three descriptors the server sent. */
    ~CrashServerClient();
    CrashServerClient(const CrashServerClient&) = delete;
    CrashServerClient& operator=(const CrashServerClient&) = delete;

    /** Connects to the server (the socket held already, else waiting up to 2000 ms for a busy
        server); -1 when there is none, or when the socket file or the server belongs to another
        user. The client keeps the socket until it is closed by closePipe or the destructor. */
    int openPipe();
    void closePipe();
    /** Sends the registration and receives the response (2000 ms at most); needs tag 2, the
        process id of the socket's peer (its credentials, which must be this user's) as the
        server's and three descriptors,
        then sends the acknowledgement and lets the server trace this process. On success the
        client keeps the descriptors and the server's process id. */
    bool announce(int socket);
    bool isRegistered() const { return mDumpRequestEvent >= 0; }
    pid_t getServerProcessId() const { return mServerProcessId; }

    /** Asks the server for a dump of this process: stores the exception information and the
        calling thread's id where the server reads them, copies the assertion record (or clears
        it), then signals the request and waits for the done event, all within the dump wait limit
        (15000 ms). True only when the server reports the dump done before it goes away. False at
        once when the done descriptor does not read as a non-blocking event (a few 8-byte counts at
        most), whatever the server handed over. Async-signal-safe. */
    bool askForDump(const CrashExceptionInfo* exceptionInfo, const CrashAssertionRecord* assertion);
    /** Changes the dump wait limit (tests shorten it). */
    void setDumpWaitLimit(int milliseconds) { mDumpWaitMs = milliseconds > 0 ? milliseconds : 0; }

private:
    juce::String mPipeName;
    int mSocket = -1;
    const CrashClientInfoEntry* mClientInfo = nullptr;
    int mClientInfoCount = 0;
    std::uint32_t mDumpType = 0;
    int mDumpRequestEvent = -1;
    int mDumpDoneEvent = -1;
    int mServerAlive = -1;
    pid_t mServerProcessId = 0;
    int mDumpWaitMs = 15000;
    // Read by the server from this process's memory.
    volatile std::uint32_t mRequestingThreadId = 0;
    const CrashExceptionInfo* volatile mExceptionInfo = nullptr;
    CrashAssertionRecord mAssertion;
};
} // namespace crash
