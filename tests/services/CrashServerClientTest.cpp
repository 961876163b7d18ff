// Registration with a crash server succeeds only on a complete, well-formed answer from the
// socket's peer, and a dump request stays bounded whatever descriptors the server handed over.
#include "services/crash/CrashServerClient.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/SocketListeners.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// The server's process id in an answer; the test's server is this process, the socket's peer.
enum class ServerId
{
    peer,
    zero,
    allOnes,    // pid -1 to prctl: any process may attach
    notThePeer, // a real process, but not the one at the other end
    beyondPids,
};

std::uint32_t processIdFor(ServerId id)
{
    switch (id)
    {
    case ServerId::peer:
        return (std::uint32_t)getpid();
    case ServerId::zero:
        return 0;
    case ServerId::allOnes:
        return 0xFFFFFFFFu;
    case ServerId::notThePeer:
        return (std::uint32_t)getppid();
    case ServerId::beyondPids:
        return 0x80000000u;
    }
    return 0;
}

struct AnswerCase
{
    const char* what;
    std::uint32_t tag;
    ServerId processId;
    int descriptors;
    bool registers;
};

void PrintTo(const AnswerCase& answer, std::ostream* out)
{
    *out << answer.what;
}

class CrashServerAnswers : public ::testing::TestWithParam<AnswerCase>
{
};

/** A message with more descriptors than the protocol's three, which the client's own sender refuses
    to send. */
void sendWithDescriptors(int socket, const crash::CrashServerMessage& message, const int* descriptors, int count)
{
    std::uint8_t bytes[crash::crashServerMessageSize];
    crash::encodeCrashServerMessage(message, bytes);
    iovec part{bytes, sizeof bytes};
    alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = CMSG_SPACE((size_t)count * sizeof(int));
    cmsghdr* rights = CMSG_FIRSTHDR(&header);
    rights->cmsg_level = SOL_SOCKET;
    rights->cmsg_type = SCM_RIGHTS;
    rights->cmsg_len = CMSG_LEN((size_t)count * sizeof(int));
    std::memcpy(CMSG_DATA(rights), descriptors, (size_t)count * sizeof(int));
    ASSERT_EQ(sendmsg(socket, &header, MSG_NOSIGNAL), (ssize_t)sizeof bytes);
}
} // namespace

TEST_P(CrashServerAnswers, RegisterOnlyOnAWellFormedAnswer)
{
    const auto& answer = GetParam();
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    const crash::CrashClientInfoEntry info[1] = {{u"prod", u"Test"}};
    crash::CrashServerClient client("\\\\.\\pipe\\CrashTests\\Pair", 5, info, 1);

    crash::CrashServerMessage request, acknowledgement;
    bool acknowledged = false;
    std::thread server(
        [&]
        {
            if (!crash::receiveCrashServerMessage(ends[1], request))
                return;
            crash::CrashServerMessage response;
            response.tag = answer.tag;
            response.processId = processIdFor(answer.processId);
            int handles[4] = {eventfd(0, EFD_NONBLOCK), eventfd(0, EFD_NONBLOCK), eventfd(0, EFD_NONBLOCK),
                              eventfd(0, EFD_NONBLOCK)};
            if (answer.descriptors <= 3)
                crash::sendCrashServerMessage(ends[1], response, handles, answer.descriptors);
            else
                sendWithDescriptors(ends[1], response, handles, answer.descriptors);
            for (int fd : handles)
                close(fd);
            acknowledged = crash::receiveCrashServerMessage(ends[1], acknowledgement);
            close(ends[1]);
        });
    const bool registered = client.announce(ends[0]);
    close(ends[0]); // a server still waiting for the acknowledgement sees the hang-up
    server.join();

    EXPECT_EQ(registered, answer.registers);
    EXPECT_EQ(client.isRegistered(), answer.registers);
    EXPECT_EQ(request.tag, (std::uint32_t)crash::registrationRequest);
    EXPECT_EQ(request.processId, (std::uint32_t)getpid());
    EXPECT_EQ(request.dumpType, 5u);
    EXPECT_EQ(request.clientInfoCount, 1u);
    EXPECT_EQ(request.clientInfoAddress, (std::uint64_t)(std::uintptr_t)info);
    if (answer.registers)
    {
        EXPECT_TRUE(acknowledged);
        EXPECT_EQ(acknowledgement.tag, (std::uint32_t)crash::registrationAcknowledgement);
        EXPECT_EQ(acknowledgement.processId, 0u);
        EXPECT_EQ(client.getServerProcessId(), getpid());
    }
    else
    {
        // Without a registration a dump cannot be asked for.
        EXPECT_FALSE(client.askForDump(nullptr, nullptr));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Registration, CrashServerAnswers,
    ::testing::Values(AnswerCase{"complete", crash::registrationResponse, ServerId::peer, 3, true},
                      AnswerCase{"wrong tag", crash::registrationAcknowledgement, ServerId::peer, 3, false},
                      AnswerCase{"no server id", crash::registrationResponse, ServerId::zero, 3, false},
                      AnswerCase{"server id all ones", crash::registrationResponse, ServerId::allOnes, 3, false},
                      AnswerCase{"server id not the peer", crash::registrationResponse, ServerId::notThePeer, 3, false},
                      AnswerCase{"server id beyond pids", crash::registrationResponse, ServerId::beyondPids, 3, false},
                      AnswerCase{"two descriptors", crash::registrationResponse, ServerId::peer, 2, false},
                      AnswerCase{"no descriptors", crash::registrationResponse, ServerId::peer, 0, false},
                      AnswerCase{"four descriptors", crash::registrationResponse, ServerId::peer, 4, false}),
    [](const auto& info) { return juce::String(info.param.what).removeCharacters(" ").toStdString(); });

TEST(CrashServerMessages, EncodeLittleEndianAtTheirOffsets)
{
    crash::CrashServerMessage message;
    message.tag = 1;
    message.processId = 0x01020304;
    message.dumpType = 2;
    message.clientInfoCount = 3;
    message.requestingThreadIdAddress = 0x1122334455667788ull;
    message.clientInfoAddress = 0xAABBull;
    std::uint8_t bytes[crash::crashServerMessageSize];
    crash::encodeCrashServerMessage(message, bytes);
    EXPECT_EQ(bytes[4], 0x04);
    EXPECT_EQ(bytes[7], 0x01);
    EXPECT_EQ(bytes[12], 3);
    EXPECT_EQ(bytes[16], 0x88);
    EXPECT_EQ(bytes[23], 0x11);
    EXPECT_EQ(bytes[40], 0xBB);
    const auto back = crash::decodeCrashServerMessage(bytes);
    EXPECT_EQ(back.requestingThreadIdAddress, message.requestingThreadIdAddress);
    EXPECT_EQ(back.clientInfoAddress, message.clientInfoAddress);
    EXPECT_EQ(back.processId, message.processId);

    EXPECT_EQ(crash::crashServerSocketFile("\\\\.\\pipe\\BreakpadCrashServices\\TestServer").getFileName(),
              "TestServer.socket");
}

namespace
{
// What a server hands over as the dump-request event, the dump-done event and the server-alive
// descriptor. The server's own ends stay open (in `kept`) for the whole test: it neither goes away
// nor answers, unless the request and done events are one event.
enum class Handed
{
    event,         // non-blocking eventfd, as the protocol has it
    blockingEvent, // eventfd without O_NONBLOCK
    devZero,
    emptyPipe, // a blocking pipe's read end with nothing in it
    pipeAtEnd, // a pipe's read end whose writer has closed
    fullPipe,  // a blocking pipe's write end with no room left
};

struct DumpCase
{
    const char* what;
    Handed request, done;
    bool sameEvent; // the request and done events are one: the request answers itself
    bool dumped;
};

void PrintTo(const DumpCase& c, std::ostream* out)
{
    *out << c.what;
}

int make(Handed kind, std::vector<int>& kept)
{
    int ends[2] = {-1, -1};
    switch (kind)
    {
    case Handed::event:
        return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    case Handed::blockingEvent:
        return eventfd(0, EFD_CLOEXEC);
    case Handed::devZero:
        return open("/dev/zero", O_RDONLY | O_CLOEXEC);
    case Handed::emptyPipe:
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        kept.push_back(ends[1]);
        return ends[0];
    case Handed::pipeAtEnd:
        EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
        EXPECT_EQ(write(ends[1], "x", 1), 1);
        close(ends[1]);
        return ends[0];
    case Handed::fullPipe:
    {
        EXPECT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
        const char block[4096] = {};
        while (write(ends[1], block, sizeof block) > 0)
        {
        }
        fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) & ~O_NONBLOCK);
        kept.push_back(ends[0]);
        return ends[1];
    }
    }
    return -1;
}

/** Registers the client with a server of this process that hands over these descriptors. */
bool registerHanding(crash::CrashServerClient& client, const int (&handed)[3])
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    std::thread server(
        [&]
        {
            crash::CrashServerMessage request, acknowledgement, response;
            if (!crash::receiveCrashServerMessage(ends[1], request))
                return;
            response.tag = crash::registrationResponse;
            response.processId = (std::uint32_t)getpid();
            crash::sendCrashServerMessage(ends[1], response, handed, 3);
            crash::receiveCrashServerMessage(ends[1], acknowledgement);
        });
    const bool registered = client.announce(ends[0]);
    server.join();
    close(ends[0]);
    close(ends[1]);
    return registered;
}

/** askForDump in a child process, so that a request that never returns is ended: the child's exit
    code (1 dumped, 0 not), or -1 when it had not returned after a minute. */
int askForDumpInChild(crash::CrashServerClient& client)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(client.askForDump(nullptr, nullptr) ? 1 : 0);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        usleep(10 * 1000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

class CrashServerDescriptors : public ::testing::TestWithParam<DumpCase>
{
};
} // namespace

TEST_P(CrashServerDescriptors, ADumpRequestEndsWithinItsLimit)
{
    const auto& c = GetParam();
    std::vector<int> kept;
    int handed[3];
    handed[0] = make(c.request, kept);
    handed[1] = c.sameEvent ? dup(handed[0]) : make(c.done, kept);
    int alive[2];
    ASSERT_EQ(pipe2(alive, O_CLOEXEC), 0);
    kept.push_back(alive[1]); // the server stays
    handed[2] = alive[0];
    for (int fd : handed)
        ASSERT_GE(fd, 0);

    {
        crash::CrashServerClient client("\\\\.\\pipe\\CrashTests\\Hostile", 0, nullptr, 0);
        ASSERT_TRUE(registerHanding(client, handed));
        client.setDumpWaitLimit(200);
        const int result = askForDumpInChild(client);
        EXPECT_NE(result, -1) << "the dump request did not return";
        EXPECT_EQ(result, c.dumped ? 1 : 0);
    }
    for (int fd : handed)
        close(fd);
    for (int fd : kept)
        close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    HostileServer, CrashServerDescriptors,
    ::testing::Values(DumpCase{"request answered at once", Handed::event, Handed::event, true, true},
                      DumpCase{"no answer", Handed::event, Handed::event, false, false},
                      DumpCase{"done event is dev zero", Handed::event, Handed::devZero, false, false},
                      DumpCase{"done event is a blocking empty pipe", Handed::event, Handed::emptyPipe, false, false},
                      DumpCase{"done event is a pipe at its end", Handed::event, Handed::pipeAtEnd, false, false},
                      DumpCase{"done event blocks", Handed::event, Handed::blockingEvent, false, false},
                      DumpCase{"request event is a full blocking pipe", Handed::fullPipe, Handed::event, false, false}),
    [](const auto& info) { return juce::String(info.param.what).removeCharacters(" ").toStdString(); });

TEST(CrashServerSockets, ABusyServerOrAServerOfAnotherUserIsNotRegisteredWith)
{
    test_support::TempFolder runtime;
    test_support::ScopedEnvironment environment("XDG_RUNTIME_DIR", runtime.folder.getFullPathName().toRawUTF8());
    const juce::String pipe = "\\\\.\\pipe\\CrashTests\\Socket";
    const auto path = crash::crashServerSocketFile(pipe).getFullPathName().toStdString();
    {
        // A server whose queue is full: the start carries on without one.
        test_support::FullQueueListener busy(path, SOCK_SEQPACKET);
        ASSERT_TRUE(busy.full());
        crash::CrashServerClient client(pipe, 0, nullptr, 0);
        int socket = 0;
        EXPECT_TRUE(test_support::returnsUnreleased([&] { socket = client.openPipe(); }, [&] { busy.close(); }))
            << "the connect waited for the full queue";
        EXPECT_LT(socket, 0);
    }
    if (geteuid() != 0)
        GTEST_SKIP() << "making files and processes of another user needs root";
    using Foreign = test_support::OtherUserListener::Foreign;
    for (const auto what : {Foreign::socketFile, Foreign::process})
    {
        SCOPED_TRACE(what == Foreign::socketFile ? "socket file of another user" : "server of another user");
        test_support::OtherUserListener other(path, SOCK_SEQPACKET, what);
        ASSERT_TRUE(other.ready());
        crash::CrashServerClient client(pipe, 0, nullptr, 0);
        const int socket = client.openPipe();
        EXPECT_LT(socket, 0);
        EXPECT_FALSE(socket >= 0 && client.announce(socket));
    }
}
